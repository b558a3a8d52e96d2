// SHA-2 digests (SHA-256, SHA-384, SHA-512).
#pragma once

#include <string>
#include <string_view>

namespace qel {

// The digest of data with the SHA-2 function of the given size in bits
// (256, 384 or 512; EAssertionFailed otherwise): 32, 48 or 64 bytes.
std::string Sha2(unsigned bits, std::string_view data);

}  // namespace qel
