// TPdfTextWrite: text of content streams, written through a writer with the
// canvas's current font: WinAnsi literals, glyph strings of the Unicode
// sibling and the fall-back font, shaped runs, and text placed character
// by character from given advances. A U+0000 draws nothing.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace qel {

class TPdfCanvas;
class TPdfDocument;
class TPdfFontTrueType;
class TPdfWrite;
struct TTextRun;

// Visual attributes of a shaped glyph.
struct TGlyphVisAttr {
    bool ZeroWidth = false;
    bool Diacritic = false;
};

class TPdfTextWrite {
public:
    // Writes to out (the canvas's content stream) for canvas.
    TPdfTextWrite(TPdfWrite& out, TPdfCanvas* canvas);

    TPdfWrite& AddUnicodeHexText(std::u16string_view text, bool nextLine);
    TPdfWrite& AddToUnicodeHexText(std::string_view text, bool nextLine);
    // One hexadecimal string of glyphs of the current font's Unicode sibling.
    TPdfWrite& AddGlyphs(const uint16_t* glyphs, int count, const TGlyphVisAttr* visAttrs);
    void AddUnicodeHexTextNoUniScribe(std::u16string_view text, TPdfFontTrueType* font, bool& nextLine);
    bool AddUnicodeHexTextUniScribe(std::u16string_view text, TPdfFontTrueType* winAnsiTTF, bool& nextLine);
    // One character (a code point) as a glyph of winAnsiTTF's sibling, or of
    // the fall-back font's when winAnsiTTF lacks it; of chosen's when the
    // text's face choice (ChooseTextFaces) gave it that font and it has c.
    void AddGlyphFromChar(char32_t c, bool& nextLine, TPdfFontTrueType* winAnsiTTF, TPdfFontTrueType* chosen = nullptr);
    // One shaped run of text with font: glyph strings with the shaped
    // advances and placements (TJ adjustments, text rise).
    void AddShapedRun(const TTextRun& run, TPdfFontTrueType* font, std::u16string_view text);
    // Text whose characters (shaped clusters, with shaping on) start where
    // advances put them: advances[i] is the pen's move after code unit i, in
    // text space along the baseline, horizontal scaling included. Written
    // inside one text object as TJ arrays whose adjustments come from the
    // glyph widths the PDF fonts give.
    void AddPositionedText(std::u16string_view text, std::span<const double> advances);
    // Glyphs of the current font's Unicode sibling placed the same way.
    void AddPositionedGlyphs(std::span<const uint16_t> glyphs, std::span<const double> advances);
    // Opens a marked-content span whose text copies as text ("EMC" ends it).
    void BeginActualText(std::u32string_view text);
    // Closes the writer's open glyph string, if any.
    void EndHexRun(bool& nextLine);

private:
    // The share of synthetic emboldening a glyph of font takes (1 when font
    // is not emboldened).
    double BoldStrength(TPdfFontTrueType* font, uint16_t glyph);

    TPdfWrite& fOut;
    TPdfCanvas* fCanvas;
    // The document out writes for, or null.
    TPdfDocument* fDoc;
};

}  // namespace qel
