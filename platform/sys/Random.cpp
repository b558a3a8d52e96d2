/*
 * Fills buffers from getrandom, looping because one call may return fewer bytes than asked. The
 * two fill functions part ways on failure: RandomBytes turns to std::random_device, while
 * SecureRandomBytes throws.
 */
#include "platform/sys/Random.h"

#include <sys/random.h>
#include <cerrno>
#include <random>

#include "platform/sys/SysUtils.h"

namespace qel {

void RandomBytes(void* buffer, size_t count) {
    auto* p = static_cast<uint8_t*>(buffer);
    while (count > 0) {
        ssize_t n = getrandom(p, count, 0);
        if (n <= 0) {
            // No system source: fall back to the library's device.
            std::random_device rd;
            // Continues where getrandom stopped, keeping one byte of each draw.
            for (; count > 0; --count) *p++ = uint8_t(rd());
            return;
        }
        p += n;
        count -= size_t(n);
    }
}

void SecureRandomBytes(void* buffer, size_t count) {
    auto* p = static_cast<uint8_t*>(buffer);
    while (count > 0) {
        ssize_t n = getrandom(p, count, 0);
        // A signal interrupted the call before it delivered bytes, so the same request is
        // repeated.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw EStreamError("the system's random source cannot be read");
        p += n;
        count -= size_t(n);
    }
}

uint32_t Random32() {
    uint32_t v;
    RandomBytes(&v, sizeof v);
    return v;
}

}  // namespace qel
