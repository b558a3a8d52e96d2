// MD5 digests.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace qel {

using TMd5Digest = std::array<uint8_t, 16>;

TMd5Digest Md5(std::string_view data);

}  // namespace qel
