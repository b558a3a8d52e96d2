// ToUnicode CMaps of TrueType fonts: the codes written in content streams
// mapped to the characters they show, for text extraction.
#pragma once

#include <map>
#include <string>

#include <bitset>
#include <cstdint>
#include <string_view>
#include <vector>

#include "pdf/fonts/PdfFontTrueType.h"

namespace qel {

class TPdfWrite;

// The map of a Unicode (Identity-H) font, named "<shortCut>+0", whose code
// space runs from firstGlyph to lastGlyph: one bfchar entry, glyph to
// character, per used character (chars and used are parallel, ascending by
// character), in blocks of at most 99 entries. Entries without a glyph are
// left out but still count towards their block. A character beyond U+FFFF
// maps to its surrogate pair (<D840DC00>). Nothing follows the final "end".
// shapedTexts adds the glyphs no character maps to that stand for a text
// of their own (several characters each, <0A1F> <20142014>); an empty text
// or a glyph the characters map is left out.
void WriteToUnicodeCMap(TPdfWrite& W, std::string_view shortCut, const std::vector<char32_t>& chars,
                        const std::vector<TUsedWide>& used, uint16_t firstGlyph, uint16_t lastGlyph,
                        const std::map<uint16_t, std::u32string>& shapedTexts = {});

// The same for a WinAnsi font: one-byte codes (code space <00> to <FF>), one
// entry per used code from 32 to 255 with its code page 1252 character.
void WriteWinAnsiToUnicodeCMap(TPdfWrite& W, std::string_view shortCut, const std::bitset<256>& used);

}  // namespace qel
