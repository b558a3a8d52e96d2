/*
 * Hashes the bytes of data in one pass through a nettle context that lives for one call.
 */
#include "platform/crypto/Md5.h"

#include <nettle/md5.h>

namespace qel {

TMd5Digest Md5(std::string_view data) {
    md5_ctx ctx;
    md5_init(&ctx);
    md5_update(&ctx, data.size(), reinterpret_cast<const uint8_t*>(data.data()));
    TMd5Digest d{};
    md5_digest(&ctx, d.size(), d.data());
    return d;
}

}  // namespace qel
