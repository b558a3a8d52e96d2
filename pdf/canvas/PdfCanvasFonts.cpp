// Font selection on the page canvas.
#include "pdf/canvas/PdfCanvas.h"

#include <algorithm>

#include "pdf/document/PdfDocument.h"
#include "pdf/document/PdfPage.h"
#include "pdf/file/PdfDictionary.h"
#include "pdf/fonts/PdfFontTrueType.h"
#include "pdf/fonts/StandardFonts.h"
#include "platform/fonts/Fonts.h"
#include "platform/fonts/TextFaces.h"
#include "platform/sys/AsciiCase.h"
#include "platform/text/CodePages.h"

namespace qel {
namespace {

// Picks the PDF font that canvas text is shown in and records it on the page. A request by name
// runs through SetFont: standard fonts where the document allows them, then the document's
// TrueType families, then a chain of substitutes, and SetPDFFont stores the result. ChosenFonts
// and FallbackFontFor find other fonts for characters the current one lacks. They go through the
// same SetFont with an explicit family index, which leaves the page's font as it was. Family
// indices count from 0 and a negative one means not found.
struct TFamily {
    const char* Standard;
    const char* TrueType;
    const char* Prefix;
};
// The order counts: the position here, times four, is the start of that family's rows in
// kStandardFonts.
constexpr TFamily kFamilies[3] = {
    {"Times", "Times New Roman", "TIMES"}, {"Helvetica", "Arial", "HELVETICA"}, {"Courier", "Courier New", "COURIER"}};

// The family of the installed face a name realises on (any installed face
// as the last resort), for a name none of the document's families holds.
std::string RealisedFamily(std::string_view name) {
    TLogFont lf;
    lf.lfFaceName = Utf8ToUtf16(name);
    TDeviceContext dc;
    const HFONT font = CreateFontIndirect(lf);
    SelectObject(dc, font);
    std::string family = Utf16ToUtf8(GetTextFace(dc));
    // A stock font takes its place first, so that the temporary font is no longer selected when it
    // is deleted.
    SelectObject(dc, GetStockFont());
    DeleteObject(font);
    return family;
}

}  // namespace

void TPdfCanvas::SetPDFFont(TPdfFont* font, float size) {
    if (!font || !FPage) return;
    // Text in a font a page replaying on a worker may use: wait for it.
    if (FDoc) FDoc->Settle();
    // The same font at the same size changes nothing; a new size alone still passes.
    if (FPage->Font() == font && FPage->FontSize() == size) return;
    // The page's resource list, when there is one, gets each font once under its short cut, the
    // name that content refers to it by.
    if (FPageFontList && !FPageFontList->ValueByName(font->ShortCut()))
        FPageFontList->AddItem(font->ShortCut(), font->Data());
    // Tf is written when text is shown (RealiseTextStyle).
    FPage->SetFont(font);
    FPage->SetFontSize(size);
}

// A negative forceTTF looks the name up and makes the result the page's font. Any other value is
// taken as the family index itself: the name is ignored and the page is left alone, which is how
// the fall-back methods get a font without disturbing the text state. Null comes back without a
// document or when no substitute is found either.
TPdfFont* TPdfCanvas::SetFont(std::string_view name, float size, uint8_t style, int charSet, int forceTTF,
                              bool isFixedWidth) {
    if (!FDoc) return nullptr;
    TPdfDocument* doc = FDoc;
    int index = forceTTF;
    if (index < 0) {
        if (doc->CharSet() == 0 && doc->StandardFontsReplace()) {
            for (int f = 0; f < 3; ++f) {
                if (CompareAsciiNoCase(name, kFamilies[f].Standard) != 0 &&
                    CompareAsciiNoCase(name, kFamilies[f].TrueType) != 0)
                    continue;
                // "Arial" matches at f = 1; with low style bits of 2 the row is 1 * 4 + 2 = 6.
                // Other style bits have no effect on a standard font.
                const TStandardFont& row = kStandardFonts[f * 4 + (style & 3)];
                TPdfFont* font = doc->GetRegisteredStandardFont(row.BaseFont);
                if (!font) {
                    font = new TPdfFontType1(doc->Xref(), row.BaseFont, row.Widths);
                    doc->RegisterFont(font);
                }
                SetPDFFont(font, size);
                return font;
            }
        }
        // Remembers the last name that needed a substitute, so that repeated requests skip the
        // search below and its temporary font. The comparison is exact, case included.
        if (!FPreviousRasterFontName.empty() && FPreviousRasterFontName == name) {
            index = FPreviousRasterFontIndex;
        } else {
            index = doc->GetTrueTypeFontIndex(name);
            if (index < 0) {
                // Each step runs only while the index is still negative, so the order is the
                // preference: a fixed-width request takes Courier New before the prefix of its
                // name is looked at, and realising a font on a device context comes last because
                // it costs most.
                if (isFixedWidth) index = doc->GetTrueTypeFontIndex("Courier New");
                for (int f = 0; f < 3 && index < 0; ++f)
                    if (StartsWithAsciiNoCase(name, kFamilies[f].Prefix))
                        index = doc->GetTrueTypeFontIndex(kFamilies[f].TrueType);
                if (index < 0) index = doc->GetTrueTypeFontIndex(doc->FontFallBackName());
                if (index < 0) index = doc->GetTrueTypeFontIndex("Arial");
                if (index < 0) index = doc->GetTrueTypeFontIndex(RealisedFamily(name));
                if (index < 0) return nullptr;
                FPreviousRasterFontName = std::string(name);
                FPreviousRasterFontIndex = index;
            }
        }
    }
    if (charSet < 0) charSet = doc->CharSet();
    // The lookup takes the family number counted from 1, while index counts from 0.
    TPdfFont* font = doc->GetRegisteredTrueTypeFont(index + 1, style, charSet);
    if (!font) {
        TLogFont lf;
        // A negative height sets the em rather than the line height, so the font is realised at
        // 1000 units to the em, the scale PDF glyph widths use.
        lf.lfHeight = -1000;
        lf.lfWeight = style & pfsBold ? 700 : 400;
        lf.lfItalic = style & pfsItalic ? 1 : 0;
        lf.lfUnderline = style & pfsUnderline ? 1 : 0;
        lf.lfStrikeOut = style & pfsStrikeOut ? 1 : 0;
        lf.lfCharSet = uint8_t(charSet);
        lf.lfFaceName = Utf8ToUtf16(doc->TrueTypeFonts()[size_t(index)]);
        font = new TPdfFontTrueType(doc, index, style, lf, nullptr);
    }
    if (forceTTF < 0) SetPDFFont(font, size);
    return font;
}

TPdfFont* TPdfCanvas::SetFont(const TLogFont& logFont, float size) {
    if (!FDoc) return nullptr;
    if (TPdfFont* font = FDoc->GetRegisteredTrueTypeFontByLogFont(logFont)) {
        SetPDFFont(font, size);
        return font;
    }
    // The name ends at its first NUL; without one, find returns npos and substr keeps the whole
    // string.
    std::u16string face = logFont.lfFaceName.substr(0, logFont.lfFaceName.find(u'\0'));
    uint8_t style = 0;
    if (logFont.lfItalic) style |= pfsItalic;
    if (logFont.lfUnderline) style |= pfsUnderline;
    if (logFont.lfStrikeOut) style |= pfsStrikeOut;
    // Weight is reduced to two steps: 600 counts as bold and is later requested as 700, while 500
    // is requested as 400.
    if (logFont.lfWeight >= 600) style |= pfsBold;
    return SetFont(Utf16ToUtf8(face), size, style, logFont.lfCharSet, -1, (logFont.lfPitchAndFamily & 1) == 0);
}

// Unlike a lookup by name, this offers no substitute: a family the document does not hold gives
// null. The page's font stays unchanged.
TPdfFontTrueType* TPdfCanvas::TrueTypeFontOf(std::u16string_view family, uint8_t style) {
    if (!FDoc) return nullptr;
    int index = FDoc->GetTrueTypeFontIndex(Utf16ToUtf8(family));
    if (index < 0) return nullptr;
    return dynamic_cast<TPdfFontTrueType*>(SetFont("", 0, style, -1, index, false));
}

TPdfFontTrueType* TPdfCanvas::TrueTypeFontOfFace(const TShapingFace& face, TPdfFontTrueType* winAnsi) {
    // Faces are compared by font file and index within it, not by family name, so a family of the
    // same name from another file is refused. FDoc and winAnsi must be set, which ChosenFonts
    // checks before it comes here.
    auto isFace = [&](TPdfFontTrueType* f) {
        TFontFileInfo info;
        return f && GetFontFileInfo(*FDoc->GetDCWithFont(f), info) && info.Path == face.Path &&
               info.FaceIndex == face.FaceIndex;
    };
    // The document's fall-back font when it is that face.
    if (FDoc->FontFallBackIndex() >= 0) {
        auto* f =
            dynamic_cast<TPdfFontTrueType*>(SetFont("", 0, winAnsi->Style(), -1, FDoc->FontFallBackIndex(), false));
        if (isFace(f)) return f;
    }
    TPdfFontTrueType* f = TrueTypeFontOf(face.Family, winAnsi->Style());
    return isFace(f) ? f : nullptr;
}

// An empty result means the whole text stays in the given font. Otherwise there is one entry per
// UTF-16 unit, and null marks a character that stays in that font or whose face the document
// cannot supply.
std::vector<TPdfFontTrueType*> TPdfCanvas::ChosenFonts(TPdfFontTrueType* winAnsi, std::u16string_view text) {
    std::vector<TPdfFontTrueType*> chosen;
    if (!FDoc || !winAnsi || !FDoc->UseFontFallBack()) return chosen;
    winAnsi = winAnsi->WinAnsiFont();
    if (winAnsi->IsSymbolFont() || (winAnsi->UnicodeFont() && winAnsi->UnicodeFont()->IsSymbolFont())) return chosen;
    // Plain ASCII leaves here, before the costlier work on the device context.
    if (std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x80; })) return chosen;
    const TDeviceContext& dc = *FDoc->GetDCWithFont(winAnsi);
    if (TextAllInSelectedFace(dc, text)) return chosen;
    const TTextFaces faces = ChooseTextFaces(dc, text);
    if (faces.Faces.size() <= 1) return chosen;  // all the selected face's
    const std::vector<TCodePoint> cps = DecodeUtf16(text);
    // FaceOf is read by code point below, so differing counts would pair characters with the wrong
    // faces.
    if (faces.FaceOf.size() != cps.size()) return chosen;
    std::vector<TPdfFontTrueType*> fonts(faces.Faces.size(), nullptr);
    // Face 0 is the selected one; its entry stays null and so stands for the given font.
    for (size_t f = 1; f < fonts.size(); ++f) fonts[f] = TrueTypeFontOfFace(faces.Faces[f], winAnsi);
    chosen.assign(text.size(), nullptr);
    // Entries sit at the first unit of each character. For "a" followed by U+1F600 the offsets are
    // 0 and 1, and entry 2, the low surrogate, stays null.
    for (size_t k = 0; k < cps.size(); ++k) chosen[size_t(cps[k].Offset)] = fonts[size_t(faces.FaceOf[k])];
    return chosen;
}

TPdfFontTrueType* TPdfCanvas::FallbackFontFor(TPdfFontTrueType* winAnsi, char32_t c) {
    if (!FDoc || !winAnsi || !FDoc->UseFontFallBack()) return nullptr;
    winAnsi = winAnsi->WinAnsiFont();
    if (winAnsi->IsSymbolFont() || (winAnsi->UnicodeFont() && winAnsi->UnicodeFont()->IsSymbolFont())) return nullptr;
    bool found = false;
    // A cached null is a valid answer, namely that no font draws the character; found tells it
    // apart from a character not yet looked up.
    if (TPdfFontTrueType* cached = winAnsi->CachedFallback(c, found); found) return cached;
    TPdfFontTrueType* result = nullptr;
    // Glyph 0 is the missing-glyph box, so a font that maps the character to it does not count as
    // drawing it.
    auto draws = [&](TPdfFontTrueType* f) { return f && f != winAnsi && f->GlyphOf(c) != 0; };
    if (FDoc->FontFallBackIndex() >= 0) {
        auto* f =
            dynamic_cast<TPdfFontTrueType*>(SetFont("", 0, winAnsi->Style(), -1, FDoc->FontFallBackIndex(), false));
        if (draws(f)) result = f;
    }
    TCharacterFace face;
    if (!result && GetCharacterFace(*FDoc->GetDCWithFont(winAnsi), c, face) && face.Fallback && face.Glyph != 0) {
        TPdfFontTrueType* f = TrueTypeFontOf(face.Family, winAnsi->Style());
        if (draws(f)) result = f;
    }
    // Failures are stored as well, which spares the search for the next occurrence.
    winAnsi->SetCachedFallback(c, result);
    return result;
}

}  // namespace qel
