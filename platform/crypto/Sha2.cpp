/*
 * Computes a SHA-2 digest by choosing nettle's context and functions for the requested bit count
 * and running them through one shared template.
 */
#include "platform/crypto/Sha2.h"

#include <nettle/sha2.h>
#include <cstdint>

#include "platform/sys/SysUtils.h"

namespace qel {

namespace {

// Ctx, Init, Update and Digest must belong to the same hash. The size is in bytes, so 384 bits
// gives a string of 48 raw bytes, not hex digits.
template <typename Ctx, void (*Init)(Ctx*), void (*Update)(Ctx*, size_t, const uint8_t*),
          void (*Digest)(Ctx*, size_t, uint8_t*)>
std::string Run(size_t size, std::string_view data) {
    Ctx ctx;
    Init(&ctx);
    Update(&ctx, data.size(), reinterpret_cast<const uint8_t*>(data.data()));
    std::string d(size, '\0');
    Digest(&ctx, size, reinterpret_cast<uint8_t*>(d.data()));
    return d;
}

}  // namespace

std::string Sha2(unsigned bits, std::string_view data) {
    switch (bits) {
        case 256: return Run<sha256_ctx, sha256_init, sha256_update, sha256_digest>(SHA256_DIGEST_SIZE, data);
        case 384: return Run<sha384_ctx, sha384_init, sha384_update, sha384_digest>(SHA384_DIGEST_SIZE, data);
        case 512: return Run<sha512_ctx, sha512_init, sha512_update, sha512_digest>(SHA512_DIGEST_SIZE, data);
        default: break;
    }
    throw EAssertionFailed("SHA-2 digests have 256, 384 or 512 bits");
}

}  // namespace qel
