#include "platform/Random.h"

#include <random>
#include <sys/random.h>

namespace qel {

void RandomBytes(void* buffer, size_t count) {
    auto* p = static_cast<uint8_t*>(buffer);
    while (count > 0) {
        ssize_t n = getrandom(p, count, 0);
        if (n <= 0) {
            // No system source: fall back to the library's device.
            std::random_device rd;
            for (; count > 0; --count) *p++ = uint8_t(rd());
            return;
        }
        // getrandom may deliver fewer bytes than asked for, so the loop goes on with the rest.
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
