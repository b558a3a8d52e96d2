// TPdfFontTrueType: a TrueType font as a pair of PDF fonts sharing one
// logical font: the WinAnsi font (codes 32..255) and, from the first
// character outside code page 1252, its Unicode (Type0) sibling. Every
// character shown is recorded with its glyph and width.
#pragma once

#include <bitset>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "pdf/fonts/PdfFont.h"
#include "platform/fonts/FontRecords.h"

namespace qel {

class TPdfFontDocument;
class TPdfStream;
class TThreadPool;
class TPdfTTF;
struct TFontSource;
struct TFontSubsetRequest;
struct TPendingFontProgram;

// Width (1/1000 em) and glyph of a character; zero when the font lacks it.
struct TUsedWide {
    uint16_t Width = 0;
    uint16_t Glyph = 0;
    uint32_t Int() const { return uint32_t(Width) | uint32_t(Glyph) << 16; }
};

class TPdfFontTrueType : public TPdfFontWinAnsi {
public:
    // winAnsiFont null: the WinAnsi font of the installed family at
    // fontIndex; else that font's Unicode sibling. Registers itself with the
    // document, which owns it.
    TPdfFontTrueType(TPdfFontDocument* doc, int fontIndex, TPdfFontStyles style, const TLogFont& logFont,
                     TPdfFontTrueType* winAnsiFont);
    ~TPdfFontTrueType() override;

    // Position of character c in the used characters, adding it if new.
    int FindOrAddUsedWideChar(char32_t c);
    // The record of character c, adding c to the used characters if new;
    // one table look-up once c is known.
    TUsedWide UsedWideOf(char32_t c) {
        const TUsedWide* known = KnownUsedWide(c);
        return known ? *known : AddUsedWide(c);
    }
    // Width of a character; records characters outside code page 1252.
    int GetWideCharWidth(char32_t c);
    // Marks the character behind a glyph as used; returns the glyph.
    uint16_t AddUsedGlyph(uint16_t glyph);
    // AddUsedGlyph, and the record of the character behind the glyph (its
    // width is the one the fonts list); false when no character maps to it.
    bool AddUsedGlyph(uint16_t glyph, TUsedWide& record);
    void CreateAssociatedUnicodeFont();

    bool WideCharUsed() const { return !WinAnsiFont()->fUsedWideChar.empty(); }
    TPdfFontStyles Style() const { return fStyle; }
    bool FixedWidth() const { return fFixedWidth; }
    TPdfFontTrueType* UnicodeFont() const { return fUnicodeFont; }
    TPdfFontTrueType* WinAnsiFont() const { return fWinAnsiFont; }
    bool IsSymbolFont() const { return fIsSymbolFont; }
    // The face lacks the bold or italic the logical font asks for: text in
    // this font is emboldened or slanted by the canvas.
    bool SyntheticBold() const { return fSyntheticBold; }
    bool SyntheticItalic() const { return fSyntheticItalic; }
    const TLogFont& LogFont() const { return fLogFont; }
    const TTextMetric& TextMetric() const { return fM; }
    const TOutlineTextMetric& OutlineTextMetric() const { return fOTM; }
    HFONT Handle() const { return fHGDI; }
    TPdfDictionary* FontDescriptor() const { return fFontDescriptor; }
    // The embedded font program (FontFile2, or FontFile3 for CFF outlines).
    TPdfStream* FontFile2() const { return fFontFile2; }
    // The embedded program is a bare CFF font (FontFile3 /CIDFontType0C):
    // both fonts of the pair are then composite fonts with CIDFontType0
    // descendants, whose CIDs are the glyph ids the pair writes.
    bool CffProgram() const { return fWinAnsiFont->fCffProgram; }
    void SetFontFile2(TPdfStream* s) { fFontFile2 = s; }
    TPdfFontDocument* Doc() const { return fDoc; }
    // The used characters (code points, ascending) and their records; on the
    // sibling, the whole character table of the font.
    const std::vector<char32_t>& UsedWideChar() const;
    const std::vector<TUsedWide>& UsedWide() const;
    // Bisection search in this font's table; -1 when absent.
    int IndexOfWideChar(char32_t c) const;

    // Completes the font at the end of a save, once: the WinAnsi font gets
    // its widths and, when the document embeds, its font program (a subset
    // keeping glyph indices, or the whole face); the sibling gets its
    // CIDFontType2 descendant with the used glyphs' widths and its ToUnicode
    // map. An embedded CFF face makes the WinAnsi font a composite font
    // (one-byte codes through an embedded CMap) and both descendants
    // CIDFontType0. The WinAnsi font must be prepared before its sibling.
    void PrepareForSaving() override;
    // At the end of a save with several threads, before any font is
    // prepared: makes this WinAnsi font's embedded program (subset and
    // deflate) on pool, or here and now when pool is null, for
    // PrepareForSaving to take. Nothing for a sibling or a font that does
    // not embed.
    void StartEmbedding(TThreadPool* pool);

    // The glyph of c in this font's character table; 0 when it lacks c.
    uint16_t GlyphOf(char32_t c);
    // True when the face lacks the character of WinAnsi code b (32..255).
    bool WinAnsiCodeMissing(uint8_t b) { return WinAnsiCodes().Missing.test(b); }
    // True when the character of WinAnsi code b (32..255) is written as a
    // glyph of the sibling: the font embeds its CFF program, and the glyph
    // id is past 255, where some readers lose the text of the one-byte
    // composite font (they take its CIDs as one-byte codes).
    bool WinAnsiCodeWide(uint8_t b) { return WinAnsiCodes().Wide.test(b); }

    // The font that draws a character this (WinAnsi) font lacks, as found
    // once per character; found is false for a character not asked yet.
    TPdfFontTrueType* CachedFallback(char32_t c, bool& found) const;
    void SetCachedFallback(char32_t c, TPdfFontTrueType* font) { fFallbacks[c] = font; }

    // Glyphs written from shaping that no character maps to (ligatures,
    // contextual forms), with their widths in 1/1000 em; kept in the subset
    // and listed in the widths.
    void AddShapedGlyph(uint16_t glyph, uint16_t width);
    const std::map<uint16_t, uint16_t>& ShapedGlyphs() const { return WinAnsiFont()->fShapedGlyphs; }
    // The text a shaped glyph stands for alone (a joined dash, a ligature),
    // for the Unicode map; a glyph seen for two different texts maps to none.
    void AddShapedGlyphText(uint16_t glyph, std::u32string_view text);
    const std::map<uint16_t, std::u32string>& ShapedGlyphTexts() const { return WinAnsiFont()->fShapedTexts; }

private:
    friend class TPdfTTF;
    void CreateWinAnsi(int fontIndex, const TLogFont& logFont);
    void CreateUnicode(TPdfFontTrueType* winAnsiFont);
    void PrepareWinAnsiForSaving();
    void PrepareUnicodeForSaving();
    bool EmbeddingWanted() const;
    // What the program of the face needs from the device context: the
    // font file and the glyphs to keep. False when the file cannot be read.
    bool GatherEmbedding(TFontSource& src, TFontSubsetRequest& request, bool& cff);
    void EmbedFontProgram();
    void MakeCffWinAnsiComposite();
    // The sibling's record of c; false when its character table lacks c.
    bool TableRecord(char32_t c, TUsedWide& record) const;

    TPdfFontStyles fStyle = 0;
    TPdfFontDocument* fDoc;
    std::vector<char32_t> fUsedWideChar;
    std::vector<TUsedWide> fUsedWide;
    HFONT fHGDI{};
    bool fFixedWidth = false;
    TPdfDictionary* fFontDescriptor = nullptr;
    TPdfStream* fFontFile2 = nullptr;
    TPdfFontTrueType* fUnicodeFont = nullptr;
    TPdfFontTrueType* fWinAnsiFont = nullptr;
    bool fIsSymbolFont = false;
    bool fSyntheticBold = false;
    bool fSyntheticItalic = false;
    TLogFont fLogFont;
    TTextMetric fM;
    TOutlineTextMetric fOTM;
    bool fPreparedForSaving = false;
    std::unordered_map<char32_t, TPdfFontTrueType*> fFallbacks;
    std::map<uint16_t, uint16_t> fShapedGlyphs;
    std::map<uint16_t, std::u32string> fShapedTexts;  // empty: seen for two texts
    struct TWinAnsiCodes {
        std::bitset<256> Missing, Wide;
    };
    const TWinAnsiCodes& WinAnsiCodes();
    std::unique_ptr<TWinAnsiCodes> fWinAnsiCodes;
    bool fCffProgram = false;
    std::unique_ptr<TPendingFontProgram> fPendingProgram;
    // WinAnsi font: the records of the used characters by code point, in
    // blocks of 256 made on first use; the glyphs of the used characters.
    struct TUsedBlock {
        std::bitset<256> Known;
        TUsedWide Records[256];
    };
    std::vector<std::unique_ptr<TUsedBlock>> fUsedByChar;
    // The record of c when this is the WinAnsi font and c is known, else null.
    const TUsedWide* KnownUsedWide(char32_t c) const {
        if (fWinAnsiFont != this) return nullptr;
        const size_t block = c >> 8;
        if (block >= fUsedByChar.size() || !fUsedByChar[block] || !fUsedByChar[block]->Known.test(c & 0xFF))
            return nullptr;
        return &fUsedByChar[block]->Records[c & 0xFF];
    }
    // UsedWideOf for a character not known yet (or asked of a sibling).
    TUsedWide AddUsedWide(char32_t c);
    std::vector<bool> fGlyphUsed;
    // Sibling: 1 + the position of the first character of each glyph, 0 for
    // none; made on first use.
    std::vector<uint32_t> fFirstCharOfGlyph;
    const std::vector<uint32_t>& FirstCharOfGlyph();
    // The sibling's character table.
    std::unique_ptr<TPdfTTF> fTTF;
};

// The whole table of the font selected in dc, as it is in the file; false
// when the font has none.
bool ReadFontTable(const TDeviceContext& dc, const char* tableTag, std::string& out);

}  // namespace qel
