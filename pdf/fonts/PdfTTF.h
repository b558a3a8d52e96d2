// TPdfTTF: builds the character table of a Unicode sibling from the cmap
// (format 12 for characters beyond U+FFFF, else format 4), head, hhea and
// hmtx tables of its font.
#pragma once

#include <cstdint>

namespace qel {

class TPdfFontTrueType;
class TDeviceContext;

class TPdfTTF {
public:
    // Fills unicodeFont's characters, glyphs and widths; leaves them empty
    // (or width-less) when a table is missing or unusable.
    TPdfTTF(TPdfFontTrueType* unicodeFont, const TDeviceContext& dc);
};

}  // namespace qel
