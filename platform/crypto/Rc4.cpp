/*
 * Keeps nettle's RC4 state as raw bytes in fState, copying it into a real context for each call;
 * Init must run before Crypt.
 */
#include "platform/crypto/Rc4.h"

#include <cstring>

#include <nettle/arcfour.h>

#include "platform/sys/SysUtils.h"

namespace qel {

// Init and Crypt copy sizeof(arcfour_ctx) bytes to and from fState, so the two sizes have to
// agree.
static_assert(sizeof(arcfour_ctx) == 258, "unexpected arcfour state size");

void TRc4::Init(const void* key, size_t keyLength) {
    Assert(key != nullptr && keyLength >= ARCFOUR_MIN_KEY_SIZE && keyLength <= ARCFOUR_MAX_KEY_SIZE,
           "RC4 key of 1 to 256 bytes expected");
    arcfour_ctx ctx;
    arcfour_set_key(&ctx, keyLength, static_cast<const uint8_t*>(key));
    std::memcpy(fState, &ctx, sizeof ctx);
    fKeyed = true;
}

void TRc4::Crypt(const void* src, void* dst, size_t len) {
    Assert(fKeyed, "RC4 used before it was keyed");
    if (len == 0) return;
    arcfour_ctx ctx;
    std::memcpy(&ctx, fState, sizeof ctx);
    arcfour_crypt(&ctx, len, static_cast<uint8_t*>(dst), static_cast<const uint8_t*>(src));
    // Storing the advanced state lets the next call continue the key stream.
    std::memcpy(fState, &ctx, sizeof ctx);
}

}  // namespace qel
