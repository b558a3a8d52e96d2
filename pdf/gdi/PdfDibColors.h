// Colour tables of device-independent bitmaps recorded with palette indices
// (DIB_PAL_COLORS); the bitmap records' replay implements it.
#pragma once

#include <string>
#include <string_view>

namespace qel {

// The header and colour table bmi, whose table holds indices into the
// default logical palette, rewritten with the colours those name. Raises
// EInvalidGraphic when the header or its table is cut short.
std::string DibWithPaletteColors(std::string_view bmi);

}  // namespace qel
