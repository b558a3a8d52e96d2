// The ToUnicode CMap of a Unicode (Identity-H) TrueType font: glyph index
// to character, for text extraction.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "pdf/fonts/PdfFontTrueType.h"

namespace qel {

class TPdfWrite;

// Writes the CMap named "<shortCut>+0" whose code space runs from firstGlyph
// to lastGlyph, with one bfchar entry per used character (chars and used are
// parallel, ascending by character) in blocks of at most 99 entries. Entries
// without a glyph are left out but still count towards their block. Nothing
// follows the final "end".
void WriteToUnicodeCMap(TPdfWrite& W, std::string_view shortCut, const std::vector<uint16_t>& chars,
                        const std::vector<TUsedWide>& used, uint16_t firstGlyph, uint16_t lastGlyph);

}  // namespace qel
