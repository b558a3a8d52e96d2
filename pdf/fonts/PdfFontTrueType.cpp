/*
 * Builds a TrueType font as a pair of objects: a one-byte WinAnsi font and, made on first need, a
 * Type0 companion that copies its name, handle and metrics and holds the font's character table.
 * In both, fWinAnsiFont points to the one-byte font, which keeps the record of used characters and
 * glyphs, so calls on the companion are forwarded to it. Recording a character looks up its width
 * and glyph in the companion's table, stores them in sorted parallel lists and marks the glyph as
 * used.
 */
#include "pdf/fonts/PdfFontTrueType.h"

#include <algorithm>

#include "pdf/file/PdfArray.h"
#include "pdf/file/PdfXref.h"
#include "pdf/fonts/FontProgram.h"
#include "pdf/fonts/PdfFontDocument.h"
#include "pdf/fonts/PdfTTF.h"
#include "platform/fonts/Fonts.h"
#include "platform/sys/AsciiCase.h"
#include "platform/text/CodePages.h"

namespace qel {
namespace {

bool Contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

// Fonts whose names mark them as Chinese fonts.
bool NeedsWidthCorrection(const std::string& lower) {
    for (const char* p : {"kai", "song", "hei", "sun", "fang", "gb", "yahei", "ms"})
        if (Contains(lower, p)) return true;
    return false;
}

// Decides the descriptor's Flags. Unlike in the width test above, ms counts only at the start of
// the name, as does sim. The name must already be in lower case.
bool IsSymbolicName(const std::string& lower) {
    for (const char* p : {"kai", "song", "hei", "fang"})
        if (Contains(lower, p)) return true;
    return lower.rfind("sim", 0) == 0 || lower.rfind("ms", 0) == 0;
}

}  // namespace

// The first call, without a buffer, asks for the size and the second fetches the bytes. An empty
// table is a success with an empty out; if the second call fails, out has already been resized and
// its content means nothing.
bool ReadFontTable(const TDeviceContext& dc, const char* tableTag, std::string& out) {
    const uint32_t tag = FontTableTag(tableTag);
    const uint32_t size = GetFontData(dc, tag, 0, nullptr, 0);
    if (size == GDI_ERROR) return false;
    out.resize(size);
    return size == 0 || GetFontData(dc, tag, 0, out.data(), size) != GDI_ERROR;
}

TPdfFontTrueType::TPdfFontTrueType(TPdfFontDocument* doc, int fontIndex, TPdfFontStyles style, const TLogFont& logFont,
                                   TPdfFontTrueType* winAnsiFont)
    : fStyle(style), fDoc(doc), fLogFont(logFont) {
    // Stored one-based, so 0 stays the value of a font that is not TrueType.
    fTrueTypeFontsIndex = fontIndex + 1;
    if (winAnsiFont)
        CreateUnicode(winAnsiFont);
    else
        CreateWinAnsi(fontIndex, logFont);
}

TPdfFontTrueType::~TPdfFontTrueType() {
    // The companion only borrows the handle, so the one-byte font alone deletes it; otherwise it
    // would be deleted twice.
    if (fWinAnsiFont == this && fHGDI != HFONT{}) DeleteObject(fHGDI);
}

void TPdfFontTrueType::CreateWinAnsi(int fontIndex, const TLogFont& logFont) {
    fWinAnsiFont = this;
    fHGDI = CreateFontIndirect(logFont);
    fName = fDoc->TrueTypeFontName(fontIndex, fStyle, this);
    auto* dict = new TPdfDictionary(fDoc->Xref());
    fDoc->Xref()->AddObject(dict);
    SetData(dict);
    FData->AddItem("Type", "Font");
    FData->AddItem("BaseFont", std::string_view(fName));
    FData->AddItem("Subtype", "TrueType");
    FData->AddItem("Encoding", "WinAnsiEncoding");

    TDeviceContext* dc = fDoc->GetDCWithFont(this);
    GetTextMetrics(*dc, fM);
    const TFontSimulations sim = GetFontSimulations(*dc);
    fSyntheticBold = sim.Bold;
    fSyntheticItalic = sim.Italic;
    fOTM.otmSize = 216;
    GetOutlineTextMetrics(*dc, fOTM);
    fWinAnsiWidth = std::make_unique<std::array<uint16_t, 224>>();
    fWinAnsiWidth->fill(0);
    int32_t widths[224];
    if (GetCharWidth32(*dc, 32, 255, widths)) {
        // Codes 0x80-0x9F are code page 1252's characters, not the C1 controls.
        for (int c = 0x80; c <= 0x9F; ++c) {
            // These widths are asked for by Unicode value: code 0x80 is measured as U+20AC. A code
            // without a character of its own keeps the width read above.
            char16_t u = WinAnsiToUnicode(uint8_t(c));
            int32_t w = 0;
            if (u != 0 && u != char16_t(c) && GetCharWidth32(*dc, u, u, &w)) widths[c - 32] = w;
        }
        for (int i = 0; i < 224; ++i) (*fWinAnsiWidth)[size_t(i)] = uint16_t(widths[i] > 0 ? widths[i] : 500);
        fDefaultWidth = (*fWinAnsiWidth)[0] ? (*fWinAnsiWidth)[0] : 500;
        std::string lower = AsciiLower(fName);
        // The correction runs after the default width was taken, so that one stays as measured. A
        // digit 180 wide becomes 500, a letter 160 wide stays, and code 0xB0 at 400 becomes 1000;
        // ASCII punctuation is left alone.
        if (NeedsWidthCorrection(lower)) {
            for (int c = 32; c <= 255; ++c) {
                uint16_t& w = (*fWinAnsiWidth)[size_t(c - 32)];
                bool digit = c >= '0' && c <= '9';
                bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
                if (digit && w < 200)
                    w = 500;
                else if (letter && w < 150)
                    w = 500;
                else if (c >= 128 && w < 500)
                    w = 1000;
            }
        }
    } else {
        TABC abc[224];
        GetCharABCWidths(*dc, 32, 255, abc);
        // The advance is A + B + C, where A and C may be negative: -20 + 540 - 10 gives 510.
        fDefaultWidth = uint16_t(abc[0].abcA + int(abc[0].abcB) + abc[0].abcC);
        // GDI sets this bit for variable-pitch fonts, contrary to its name. So a set bit keeps a
        // width per code, and a clear one gives every code the width of the space.
        if (fM.tmPitchAndFamily & TMPF_FIXED_PITCH) {
            for (int i = 0; i < 224; ++i)
                (*fWinAnsiWidth)[size_t(i)] = uint16_t(abc[i].abcA + int(abc[i].abcB) + abc[i].abcC);
        } else {
            fFixedWidth = true;
            fWinAnsiWidth->fill(fDefaultWidth);
        }
    }

    auto* fd = new TPdfDictionary(fDoc->Xref());
    fd->SetSaveAtTheEnd(true);
    fDoc->Xref()->AddObject(fd);
    fd->AddItem("Type", "FontDescriptor");
    fd->AddItem("FontName", std::string_view(fName));
    fd->AddItem("Ascent", fOTM.otmAscent);
    fd->AddItem("CapHeight", 666);
    fd->AddItem("Descent", fOTM.otmDescent);
    fd->AddItem("ItalicAngle", fOTM.otmItalicAngle);
    fd->AddItem("StemV", 87);
    bool symbolic = IsSymbolicName(AsciiLower(fName)) || logFont.lfCharSet == SYMBOL_CHARSET;
    // 4 is the Symbolic flag of a PDF font descriptor and 32 the Nonsymbolic one; exactly one of
    // them is set.
    fd->AddItem("Flags", symbolic ? 4 : 32);
    const TRect& box = fOTM.otmrcFontBox;
    // A PDF rectangle lists the lower left corner first, hence bottom before top.
    fd->AddItem("FontBBox", TPdfArray::CreateNumbers(fDoc->Xref(), {box.left, box.bottom, box.right, box.top}));
    fFontDescriptor = fd;
    FData->AddItem("FontDescriptor", fd);

    fAscent = fOTM.otmAscent;
    fDescent = fOTM.otmDescent;
    // Registration hands ownership to the document, so it comes last, when dictionary and metrics
    // are complete.
    fDoc->RegisterFont(this);
}

// Copies the measurements instead of taking them again, so winAnsiFont must be fully built. The
// character table comes after the copies, since it is built from this font and its device context.
void TPdfFontTrueType::CreateUnicode(TPdfFontTrueType* winAnsiFont) {
    fWinAnsiFont = winAnsiFont;
    fUnicode = true;
    fUnicodeFont = this;
    fHGDI = winAnsiFont->fHGDI;
    fName = winAnsiFont->fName;
    auto* dict = new TPdfDictionary(fDoc->Xref());
    fDoc->Xref()->AddObject(dict);
    SetData(dict);
    FData->AddItem("Type", "Font");
    FData->AddItem("BaseFont", std::string_view(fName));
    FData->AddItem("Subtype", "Type0");
    FData->AddItem("Encoding", "Identity-H");
    fFixedWidth = winAnsiFont->fFixedWidth;
    fSyntheticBold = winAnsiFont->fSyntheticBold;
    fSyntheticItalic = winAnsiFont->fSyntheticItalic;
    fDefaultWidth = winAnsiFont->fDefaultWidth;
    fM = winAnsiFont->fM;
    fOTM = winAnsiFont->fOTM;
    TDeviceContext* dc = fDoc->GetDCWithFont(this);
    fTTF = std::make_unique<TPdfTTF>(this, *dc);
    fAscent = fOTM.otmAscent;
    fDescent = fOTM.otmDescent;
    fDoc->RegisterFont(this);
}

void TPdfFontTrueType::CreateAssociatedUnicodeFont() {
    // Undoes the one-based storage: index 4 is kept as 5 and passed on as 4. Passing this selects
    // the Type0 branch of the constructor. The pointer does not own the companion, which registers
    // itself with the document.
    fUnicodeFont = new TPdfFontTrueType(fDoc, fTrueTypeFontsIndex - 1, fStyle, fLogFont, this);
}

// For the companion this is the font's whole character table, for the one-byte font only the
// characters recorded so far. UsedWide returns the records at the same indices.
const std::vector<char32_t>& TPdfFontTrueType::UsedWideChar() const { return fTTF ? fTTF->Chars() : fUsedWideChar; }

const std::vector<TUsedWide>& TPdfFontTrueType::UsedWide() const { return fTTF ? fTTF->Records() : fUsedWide; }

// A binary search, so the list must be ascending; -1 when c is absent.
int TPdfFontTrueType::IndexOfWideChar(char32_t c) const {
    const std::vector<char32_t>& chars = UsedWideChar();
    auto it = std::lower_bound(chars.begin(), chars.end(), c);
    if (it == chars.end() || *it != c) return -1;
    return int(it - chars.begin());
}

// Fails on the one-byte font, which has no table of its own.
bool TPdfFontTrueType::TableRecord(char32_t c, TUsedWide& record) const { return fTTF && fTTF->Find(c, record); }

// Returns the index of c, adding it if new. The index holds only until the next insertion, because
// a smaller character added later moves the entries up; callers use it at once.
int TPdfFontTrueType::FindOrAddUsedWideChar(char32_t c) {
    if (fWinAnsiFont != this) return fWinAnsiFont->FindOrAddUsedWideChar(c);
    auto it = std::lower_bound(fUsedWideChar.begin(), fUsedWideChar.end(), c);
    int p = int(it - fUsedWideChar.begin());
    if (it != fUsedWideChar.end() && *it == c) return p;
    fUsedWideChar.insert(it, c);
    if (fUsedWide.capacity() < fUsedWideChar.size()) fUsedWide.reserve(fUsedWideChar.size() + 100);
    // The blank record goes in at the same position to keep both lists parallel, and it stays
    // blank if the font lacks the character.
    fUsedWide.insert(fUsedWide.begin() + p, TUsedWide{});
    if (!fUnicodeFont) CreateAssociatedUnicodeFont();
    TUsedWide found;
    bool has = fUnicodeFont->TableRecord(c, found);
    // Symbol fonts hold the code page's bytes at U+F000 + byte.
    if (!has && fUnicodeFont->fIsSymbolFont && c <= 0xFFFF) {
        // Byte 0x41 is looked up at U+F041. A character that takes two bytes in the document's
        // code page has no such place and stays unfound.
        std::string b = UnicodeToAnsi(int(fDoc->CodePage()), std::u16string(1, char16_t(c)));
        if (b.size() == 1) has = fUnicodeFont->TableRecord(char32_t(0xF000 + uint8_t(b[0])), found);
    }
    if (has) fUsedWide[size_t(p)] = found;
    uint16_t glyph = fUsedWide[size_t(p)].Glyph;
    if (fGlyphUsed.size() <= glyph) fGlyphUsed.resize(size_t(glyph) + 1);
    fGlyphUsed[glyph] = true;
    return p;
}

// Caches records in blocks of 256 characters, allocated on demand, so that repeated characters
// skip the binary search: U+20AC is entry 0xAC of block 0x20. The Known bit tells a cached blank
// record from one not looked up yet.
TUsedWide TPdfFontTrueType::AddUsedWide(char32_t c) {
    if (fWinAnsiFont != this) return fWinAnsiFont->UsedWideOf(c);
    size_t block = c >> 8, at = c & 0xFF;
    if (block >= fUsedByChar.size()) fUsedByChar.resize(block + 1);
    if (!fUsedByChar[block]) fUsedByChar[block] = std::make_unique<TUsedBlock>();
    TUsedBlock& b = *fUsedByChar[block];
    if (!b.Known.test(at)) {
        b.Records[at] = fUsedWide[size_t(FindOrAddUsedWideChar(c))];
        b.Known.set(at);
    }
    return b.Records[at];
}

int TPdfFontTrueType::GetWideCharWidth(char32_t c) {
    if (fWinAnsiFont != this) return fWinAnsiFont->GetWideCharWidth(c);
    // Without the range test the cast would turn U+1F600 into U+F600, another character. A
    // character with a WinAnsi code is measured from the 8-bit table and not recorded as used.
    int b = c <= 0xFFFF ? UnicodeToWinAnsi(char16_t(c)) : -1;
    if (b >= 0) return CodeWidth(uint8_t(b));
    return UsedWideOf(c).Width;
}

// Records a glyph through the first character that maps to it, so that it gets a normal entry in
// the used lists. A glyph no character maps to is returned as it is and not marked.
uint16_t TPdfFontTrueType::AddUsedGlyph(uint16_t glyph) {
    TPdfFontTrueType* w = fWinAnsiFont;
    if (glyph < w->fGlyphUsed.size() && w->fGlyphUsed[glyph]) return glyph;
    if (!w->fUnicodeFont) w->CreateAssociatedUnicodeFont();
    TPdfFontTrueType* u = w->fUnicodeFont;
    if (uint32_t i = u->FirstCharOfGlyph()[glyph]) {
        int p = w->FindOrAddUsedWideChar(u->UsedWideChar()[i - 1]);
        return w->fUsedWide[size_t(p)].Glyph;
    }
    return glyph;
}

bool TPdfFontTrueType::AddUsedGlyph(uint16_t glyph, TUsedWide& record) {
    // Set first so that a false return still leaves the glyph, with width 0. The call also ensures
    // the companion exists: it makes one if needed, and glyphs are marked only after
    // FindOrAddUsedWideChar has made it.
    record = {0, AddUsedGlyph(glyph)};
    TPdfFontTrueType* w = fWinAnsiFont;
    TPdfFontTrueType* u = w->fUnicodeFont;
    const uint32_t i = u->FirstCharOfGlyph()[glyph];
    if (i == 0) return false;
    record = w->UsedWideOf(u->UsedWideChar()[i - 1]);
    return true;
}

// Maps each 16-bit glyph to one plus the index of its first character, 0 meaning none. It is built
// once and not refreshed, so it is called on the companion: the one-byte font's indices shift as
// characters are added.
const std::vector<uint32_t>& TPdfFontTrueType::FirstCharOfGlyph() {
    if (fFirstCharOfGlyph.empty()) {
        fFirstCharOfGlyph.resize(65536);
        const std::vector<TUsedWide>& records = UsedWide();
        // Runs backwards so that the lowest character wins: if U+0020 and U+00A0 share a glyph,
        // U+0020 is kept.
        for (size_t i = records.size(); i-- > 0;) fFirstCharOfGlyph[records[i].Glyph] = uint32_t(i + 1);
    }
    return fFirstCharOfGlyph;
}

// Looks the glyph up without recording c as used; 0 when the font lacks it.
uint16_t TPdfFontTrueType::GlyphOf(char32_t c) {
    TPdfFontTrueType* w = WinAnsiFont();
    if (!w->fUnicodeFont) w->CreateAssociatedUnicodeFont();
    TUsedWide found;
    return w->fUnicodeFont->TableRecord(c, found) ? found.Glyph : 0;
}

// Computed once and kept on the one-byte font, whichever of the pair is asked. Codes without a
// Unicode character are in neither set.
const TPdfFontTrueType::TWinAnsiCodes& TPdfFontTrueType::WinAnsiCodes() {
    TPdfFontTrueType* w = WinAnsiFont();
    if (!w->fWinAnsiCodes) {
        auto codes = std::make_unique<TWinAnsiCodes>();
        const TDeviceContext* dc = fDoc->GetDCWithFont(w);
        TFontFileInfo info;
        const bool cffComposite = w->EmbeddingWanted() && GetFontFileInfo(*dc, info) && info.CffOutlines;
        for (int code = 32; code <= 255; ++code) {
            const char16_t u = WinAnsiToUnicode(uint8_t(code));
            if (!u) continue;
            const uint32_t glyph = GetGlyphIndex(*dc, u);
            if (glyph == 0) codes->Missing.set(size_t(code));
            // Wide stays empty unless the font is to be embedded and has CFF outlines; then it
            // marks glyph ids that do not fit in one byte.
            if (cffComposite && glyph > 255) codes->Wide.set(size_t(code));
        }
        w->fWinAnsiCodes = std::move(codes);
    }
    return *w->fWinAnsiCodes;
}

// found, not the pointer, tells whether c has an entry, since an entry may itself be null.
TPdfFontTrueType* TPdfFontTrueType::CachedFallback(char32_t c, bool& found) const {
    auto it = fFallbacks.find(c);
    found = it != fFallbacks.end();
    return found ? it->second : nullptr;
}

void TPdfFontTrueType::AddShapedGlyph(uint16_t glyph, uint16_t width) {
    // emplace keeps the first width given for a glyph and ignores later ones.
    WinAnsiFont()->fShapedGlyphs.emplace(glyph, width);
}

void TPdfFontTrueType::AddShapedGlyphText(uint16_t glyph, std::u32string_view text) {
    if (glyph == 0 || text.empty()) return;
    auto [it, added] = WinAnsiFont()->fShapedTexts.emplace(glyph, std::u32string(text));
    // A glyph shown for two different texts has no single meaning, so its text is emptied. The
    // entry stays, which makes that final: after "fi" and then "f", another "fi" still differs
    // from the empty text and leaves it empty.
    if (!added && it->second != text) it->second.clear();
}

}  // namespace qel
