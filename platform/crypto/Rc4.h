// The RC4 stream cipher.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qel {

// An RC4 key stream. Copying a keyed object copies its position, so a state
// keyed once can start any number of messages from the first key byte.
class TRc4 {
public:
    TRc4() = default;
    // Keys the cipher with 1 to 256 bytes (EAssertionFailed otherwise).
    TRc4(const void* key, size_t keyLength) { Init(key, keyLength); }

    void Init(const void* key, size_t keyLength);
    // Encrypts (or decrypts) len bytes from src into dst, continuing the key
    // stream; dst may equal src. EAssertionFailed before Init.
    void Crypt(const void* src, void* dst, size_t len);
    bool Keyed() const { return fKeyed; }

private:
    // The cipher's permutation and its two indices.
    static constexpr size_t kStateSize = 258;
    alignas(8) uint8_t fState[kStateSize] = {};
    bool fKeyed = false;
};

}  // namespace qel
