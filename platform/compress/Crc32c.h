// The CRC-32C (Castagnoli) checksum.
#pragma once

#include <cstdint>
#include <string_view>

namespace qel {

uint32_t Crc32c(uint32_t crc, std::string_view data);

}  // namespace qel
