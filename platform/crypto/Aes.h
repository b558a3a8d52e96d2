// The AES block cipher in CBC mode, with 128-bit or 256-bit keys.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace qel {

using TAesBlock = std::array<uint8_t, 16>;

// Encrypts or decrypts data, a whole number of 16-byte blocks, with a key of
// 16 or 32 bytes and the initialisation vector iv; no padding is added or
// removed. A key or data of another length raises EAssertionFailed.
std::string AesCbcEncrypt(std::string_view key, const TAesBlock& iv, std::string_view data);
std::string AesCbcDecrypt(std::string_view key, const TAesBlock& iv, std::string_view data);

}  // namespace qel
