/*
 * Scales integers through 64-bit magnitudes, restoring the sign last.
 */
#include "platform/sys/Geometry.h"

#include <cstdlib>

namespace qel {

int MulDiv(int a, int b, int c) {
    if (c == 0) return -1;
    int64_t num = int64_t(a) * int64_t(b);
    bool negative = (num < 0) != (c < 0);
    uint64_t n = uint64_t(num < 0 ? -num : num);
    uint64_t d = uint64_t(c < 0 ? -int64_t(c) : int64_t(c));
    // Adding half the divisor rounds: 7 * 1 / 2 gives (7 + 1) / 2 = 4, and -7 gives -4.
    uint64_t q = (n + d / 2) / d;
    int64_t r = negative ? -int64_t(q) : int64_t(q);
    // A result beyond 32 bits also gives -1.
    if (r > INT32_MAX || r < INT32_MIN) return -1;
    return int(r);
}

}  // namespace qel
