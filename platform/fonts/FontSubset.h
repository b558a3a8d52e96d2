// Font subsetting: a TrueType or OpenType CFF font (or one face of a
// collection) reduced to the glyphs of some characters and glyph ids, as a
// standalone sfnt file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qel {

struct TFontSubsetRequest {
    // The face of a collection; must be 0 for a single font.
    uint32_t FaceIndex = 0;
    // Characters whose glyphs are kept (through the cmap, with the glyphs
    // the layout tables reach from them).
    std::vector<char32_t> Unicodes;
    // Glyph ids kept as they are (for example the output of shaping).
    std::vector<uint32_t> GlyphIds;
    // When not empty, only these tables (four-byte tags such as "cvt ") are
    // written; the others are dropped.
    std::vector<std::string> KeepTables;
    // False: the kept glyphs are renumbered from 1 in their old order (a
    // CID-keyed CFF font keeps every glyph's CID in its charset).
    bool RetainGlyphIds = true;
    // True: CFF charstrings are written with their subroutines inlined. For
    // a few hundred glyphs of a large font that is smaller, and made faster,
    // than the subroutines the kept glyphs call.
    bool Desubroutinize = false;
};

// The subset font: glyph ids are unchanged (glyphs not kept are empty) unless
// the request lets them be renumbered, the
// missing glyph keeps its outline, and the result is always a single sfnt,
// never a collection. Empty when the font cannot be read, is corrupt or
// truncated, the face index is out of range, no table is left, or the
// subsetter fails; never throws for bad font data.
std::string SubsetFont(std::string_view fontData, const TFontSubsetRequest& request);

// The same for a font file on disk; empty when the file cannot be read.
std::string SubsetFontFile(const std::string& path, const TFontSubsetRequest& request);

}  // namespace qel
