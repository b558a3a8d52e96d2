// The plain records of the graphics interface (POINT, SIZE, RECT) and the
// scaling of integer coordinates.
#pragma once

#include <cstdint>

namespace qel {

struct TPoint {
    int32_t x = 0;
    int32_t y = 0;
};
struct TSize {
    int32_t cx = 0;
    int32_t cy = 0;
};
struct TRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

// a * b / c computed in 64 bits, rounded to nearest with halves away from
// zero; -1 when c is 0.
int MulDiv(int a, int b, int c);

}  // namespace qel
