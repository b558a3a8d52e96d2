// The twelve standard Type1 fonts.
#pragma once

#include <cstdint>

namespace qel {

// Width arrays: ascent, descent, then the advances of codes 32..255.
extern const int16_t kWidthsTimesRoman[226];
extern const int16_t kWidthsTimesBold[226];
extern const int16_t kWidthsTimesItalic[226];
extern const int16_t kWidthsTimesBoldItalic[226];
extern const int16_t kWidthsHelvetica[226];
extern const int16_t kWidthsHelveticaBold[226];

struct TStandardFont {
    const char* BaseFont;
    const int16_t* Widths;  // null for Courier: every width 600
};

// Indexed by family * 4 + (style & 3): family 0 Times, 1 Helvetica,
// 2 Courier; style bit 0 bold, bit 1 italic.
extern const TStandardFont kStandardFonts[12];

}  // namespace qel
