#include "pdf/canvas/PdfTextWrite.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "pdf/canvas/PdfCanvas.h"
#include "pdf/document/PdfDocument.h"
#include "pdf/document/PdfPage.h"
#include "pdf/file/PdfErrors.h"
#include "pdf/file/PdfWrite.h"
#include "pdf/fonts/PdfFontTrueType.h"
#include "platform/fonts/Fonts.h"
#include "platform/fonts/TextShaper.h"
#include "platform/sys/Utf16.h"
#include "platform/text/CodePages.h"
#include "platform/text/Shaping.h"

namespace qel {
namespace {

const char* Ending(bool nextLine) { return nextLine ? " '\n" : " Tj\n"; }

// The code page 1252 byte of c (not U+0000): 1..255, -1 for none.
int Classify(char16_t c) {
    int b = UnicodeToWinAnsi(c);
    return b >= 1 ? b : -1;
}

TPdfFontTrueType* TrueTypeOf(TPdfFont* f) { return dynamic_cast<TPdfFontTrueType*>(f); }

// Code units of the character at text[i]: 2 for a surrogate pair.
size_t CodePointUnits(std::u16string_view text, size_t i) {
    char32_t c;
    return size_t(CodePointAt(text, i, c));
}

// The first index from i on that is not U+0000 (text.size() when none).
size_t SkipZeros(std::u16string_view text, size_t i) {
    while (i < text.size() && text[i] == 0) ++i;
    return i;
}

// Format characters that draw nothing: joiners, variation selectors, bidi
// controls, the byte-order mark, tags.
bool IsDefaultIgnorable(char32_t c) {
    return c == 0x034F || c == 0x061C || (c >= 0x180B && c <= 0x180F) || (c >= 0x200B && c <= 0x200F) ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) || (c >= 0xFE00 && c <= 0xFE0F) ||
           c == 0xFEFF || (c >= 0x1BCA0 && c <= 0x1BCA3) || (c >= 0xE0000 && c <= 0xE0FFF);
}

// A missing glyph of a shaped run: the character its cluster starts with
// is one no face has, unless it draws nothing anyway.
void NoteShapedMissing(TPdfDocument* doc, TPdfFontTrueType* font, std::u16string_view text, int cluster) {
    if (!doc || cluster < 0 || size_t(cluster) >= text.size()) return;
    char32_t c;
    CodePointAt(text, size_t(cluster), c);
    if (IsDefaultIgnorable(c) || IsHighSurrogate(c) || IsLowSurrogate(c) || font->GlyphOf(c) != 0) return;
    doc->AddMissingCharacter(c);
}

// The code page 1252 byte that writes c in font's one-byte codes (0xA0
// too), or -1 when it is written as a glyph: outside code page 1252,
// lacking in the font when another font may have it (fallback), or past
// the glyphs a CFF font's one-byte codes keep. Without a font, "?" stands
// for what code page 1252 lacks.
int LiteralCode(char16_t c, TPdfFontTrueType* font, bool fallback) {
    int b = Classify(c);
    if (b < 0) return font ? -1 : int('?');
    if (fallback && b > 0x20 && b != 0xA0 && font->WinAnsiCodeMissing(uint8_t(b))) return -1;
    if (font && b > 0x20 && b != 0xA0 && font->WinAnsiCodeWide(uint8_t(b))) return -1;
    return b;
}

TPdfPage* PageOf(TPdfCanvas* canvas) { return canvas->Page(); }

// The PDF font of every face of shaped; null where none is the same face.
std::vector<TPdfFontTrueType*> FontsOfFaces(TPdfCanvas& canvas, const TFontShapedText& shaped,
                                            TPdfFontTrueType* winAnsi) {
    std::vector<TPdfFontTrueType*> fonts(shaped.Faces.size(), nullptr);
    fonts[0] = winAnsi;
    for (size_t i = 1; i < fonts.size(); ++i) fonts[i] = canvas.TrueTypeFontOfFace(shaped.Faces[i], winAnsi);
    return fonts;
}

}  // namespace

TPdfTextWrite::TPdfTextWrite(TPdfWrite& out, TPdfCanvas* canvas)
    : fOut(out), fCanvas(canvas), fDoc(dynamic_cast<TPdfDocument*>(out.Doc())) {}

TPdfWrite& TPdfTextWrite::AddToUnicodeHexText(std::string_view text, bool nextLine) {
    std::u16string u = AnsiToUnicode(fOut.CodePage(), text);
    return AddUnicodeHexText(u, nextLine);
}

TPdfWrite& TPdfTextWrite::AddUnicodeHexText(std::u16string_view text, bool nextLine) {
    // U+0000 draws nothing (most fonts map it to an empty glyph, if at all);
    // it is left out before shaping so that it splits no run.
    std::u16string kept;
    if (text.find(u'\0') != std::u16string_view::npos) {
        kept.reserve(text.size());
        for (char16_t c : text)
            if (c != 0) kept.push_back(c);
        text = kept;
    }
    if (text.empty()) return fOut;
    TPdfFontTrueType* font = TrueTypeOf(PageOf(fCanvas)->Font());
    if (fDoc && fDoc->UseUniscribe() && font && AddUnicodeHexTextUniScribe(text, font->WinAnsiFont(), nextLine))
        return fOut;
    AddUnicodeHexTextNoUniScribe(text, font, nextLine);
    return fOut;
}

void TPdfTextWrite::AddUnicodeHexTextNoUniScribe(std::u16string_view text, TPdfFontTrueType* font, bool& nextLine) {
    bool symbol = false;
    if (font) {
        TPdfFontTrueType* sibling = font->WinAnsiFont()->UnicodeFont();
        symbol = sibling ? sibling->IsSymbolFont() : font->IsSymbolFont();
        font = font->WinAnsiFont();
    }
    const bool fallback = font && !symbol && fDoc && fDoc->UseFontFallBack();
    // The literal byte of the character at q, or -1 when it is written as a
    // glyph: outside code page 1252, lacking in the font when another font
    // may have it, or past the glyphs a CFF font's one-byte codes keep.
    // U+0000, which draws nothing, is skipped wherever it stands.
    const size_t n = text.size();
    auto classify = [&](size_t at) { return LiteralCode(text[at], font, fallback); };
    // The faces chosen per word, as the measuring chose them: a character
    // whose face is another font's is written as a glyph of that font.
    const std::vector<TPdfFontTrueType*> chosen =
        fallback ? fCanvas->ChosenFonts(font, text) : std::vector<TPdfFontTrueType*>();
    auto chosenAt = [&](size_t at) { return at < chosen.size() ? chosen[at] : nullptr; };
    auto classifyChosen = [&](size_t at) { return chosenAt(at) ? -1 : classify(at); };
    TPdfPage* page = PageOf(fCanvas);
    size_t i = SkipZeros(text, 0);
    while (i < n) {
        int b = classifyChosen(i);
        if (b >= 1 && !symbol) {
            if (font && page->Font() != font) fCanvas->SetPDFFont(font, page->FontSize());
            fCanvas->RealiseTextStyle();
            fOut.Add('(');
            while (b >= 1) {
                if (b == '(' || b == ')' || b == '\\') fOut.Add('\\');
                if (b == 0xA0) b = 0x20;
                if (font) font->AddUsedWinAnsiChar(uint8_t(b));
                fOut.Add(char(b));
                // Without a font a surrogate pair is one "?".
                i = SkipZeros(text, i + CodePointUnits(text, i));
                b = i < n ? classifyChosen(i) : 0;
            }
            fOut.Add(')').Add(Ending(nextLine));
            nextLine = false;
        }
        if (i >= n) break;
        do {
            char32_t c;
            TPdfFontTrueType* face = chosenAt(i);
            i += size_t(CodePointAt(text, i, c));
            AddGlyphFromChar(c, nextLine, font, face);
        } while (!symbol && i < n && text[i] != 0 && classifyChosen(i) < 0);
        EndHexRun(nextLine);
        i = SkipZeros(text, i);
    }
}

void TPdfTextWrite::AddGlyphFromChar(char32_t c, bool& nextLine, TPdfFontTrueType* winAnsiTTF,
                                     TPdfFontTrueType* chosen) {
    if (chosen == winAnsiTTF || (chosen && chosen->GlyphOf(c) == 0)) chosen = nullptr;
    // The next glyph of an open run in the main font: its font is selected
    // and the string open, only the digits are new.
    if (!chosen && fOut.AddGlyphFont() == TPdfAddGlyphFont::fMain && fOut.GlyphRunFont() == winAnsiTTF) {
        if (const uint16_t glyph = winAnsiTTF->UsedWideOf(c).Glyph; glyph && BoldStrength(winAnsiTTF, glyph) == 1) {
            fOut.AddHex4(glyph);
            return;
        }
    }
    Assert(winAnsiTTF && winAnsiTTF->WinAnsiFont() == winAnsiTTF, "AddGlyphFromChar: not a WinAnsi font");
    TPdfPage* page = PageOf(fCanvas);
    TPdfFontTrueType* font = chosen ? chosen : winAnsiTTF;
    uint16_t glyph = font->UsedWideOf(c).Glyph;
    int fallback = fDoc ? fDoc->FontFallBackIndex() : -1;
    if (fDoc && TPdfAProfile::Of(fDoc->PDFA()).RequiresEveryGlyph() && glyph == 0 && fallback < 0)
        throw Exception("ShowText: PDF/A needs a fall-back font for a character the font lacks, and none is installed");
    if (glyph == 0) {
        if (TPdfFontTrueType* other = fCanvas->FallbackFontFor(winAnsiTTF, c)) {
            font = other;
            glyph = font->UsedWideOf(c).Glyph;
        }
    }
    // Invisible format characters that no font draws are left out.
    if (glyph == 0 && IsDefaultIgnorable(c)) return;
    // A missing character copies as itself from a string of its own; an
    // unpaired surrogate is no character.
    const bool missing = glyph == 0 && !IsHighSurrogate(c) && !IsLowSurrogate(c);
    bool open = fOut.AddGlyphFont() == TPdfAddGlyphFont::fNone;
    if (!open && (fOut.GlyphRunFont() != font || missing)) {
        EndHexRun(nextLine);
        open = true;
    }
    // A glyph of very many strokes is emboldened less, in a string of its own.
    const double strength = BoldStrength(font, glyph);
    if (!open && strength < 1) {
        EndHexRun(nextLine);
        open = true;
    }
    fOut.SetAddGlyphFont(font == winAnsiTTF ? TPdfAddGlyphFont::fMain : TPdfAddGlyphFont::fFallBack);
    fOut.SetGlyphRunFont(font);
    if (!font->UnicodeFont()) font->CreateAssociatedUnicodeFont();
    fCanvas->SetPDFFont(font->UnicodeFont(), page->FontSize());
    if (missing) {
        if (fDoc) fDoc->AddMissingCharacter(c);
        // The missing glyph advances by its own width.
        if (fDoc)
            font->AddShapedGlyph(0, uint16_t(std::clamp(GetGlyphAdvance(*fDoc->GetDCWithFont(font), 0), 0, 65535)));
        BeginActualText(std::u32string_view(&c, 1));
        fCanvas->RealiseTextStyle();
        fOut.Add('<');
        fOut.AddHex4(0);
        EndHexRun(nextLine);
        fOut.Add("EMC\n");
        return;
    }
    if (open) {
        fCanvas->SetSyntheticBoldStrength(strength);
        fCanvas->RealiseTextStyle();
        fCanvas->SetSyntheticBoldStrength(1);
        fOut.Add('<');
    }
    fOut.AddHex4(glyph);
    if (strength < 1) EndHexRun(nextLine);
}

double TPdfTextWrite::BoldStrength(TPdfFontTrueType* font, uint16_t glyph) {
    if (!fDoc || !font->SyntheticBold() || glyph == 0) return 1;
    return GetGlyphBoldStrength(*fDoc->GetDCWithFont(font), glyph);
}

void TPdfTextWrite::BeginActualText(std::u32string_view text) {
    fOut.Add("/Span<</ActualText<FEFF");
    for (char32_t c : text) {
        if (c >= 0x10000 && c <= 0x10FFFF) {
            fOut.AddHex4(HighSurrogateOf(c));
            fOut.AddHex4(LowSurrogateOf(c));
        } else {
            fOut.AddHex4(c <= 0xFFFF && (c < 0xD800 || c > 0xDFFF) ? c : 0xFFFD);
        }
    }
    fOut.Add(">>>BDC\n");
}

void TPdfTextWrite::EndHexRun(bool& nextLine) {
    if (fOut.AddGlyphFont() == TPdfAddGlyphFont::fNone) return;
    bool flag = nextLine;
    nextLine = false;
    fOut.SetAddGlyphFont(TPdfAddGlyphFont::fNone);
    fOut.SetGlyphRunFont(nullptr);
    fOut.Add('>').Add(Ending(flag));
}

TPdfWrite& TPdfTextWrite::AddGlyphs(const uint16_t* glyphs, int count, const TGlyphVisAttr* visAttrs) {
    TPdfPage* page = PageOf(fCanvas);
    TPdfFontTrueType* font = TrueTypeOf(page->Font());
    if (!glyphs || count <= 0 || !font) return fOut;
    TPdfFontTrueType* winAnsi = font->WinAnsiFont();
    if (!winAnsi->UnicodeFont()) winAnsi->CreateAssociatedUnicodeFont();
    fCanvas->SetPDFFont(winAnsi->UnicodeFont(), page->FontSize());
    bool any = false;
    for (int i = 0; i < count; ++i) {
        if (visAttrs && visAttrs[i].ZeroWidth && !visAttrs[i].Diacritic) continue;
        uint16_t g = winAnsi->AddUsedGlyph(glyphs[i]);
        if (!any) {
            fCanvas->RealiseTextStyle();
            fOut.Add('<');
        }
        any = true;
        fOut.AddHex4(g);
    }
    if (any) fOut.Add("> Tj\n");
    return fOut;
}

void TPdfTextWrite::AddShapedRun(const TTextRun& run, TPdfFontTrueType* font, std::u16string_view text) {
    TPdfPage* page = PageOf(fCanvas);
    const double size = page->FontSize();
    if (!font->UnicodeFont()) font->CreateAssociatedUnicodeFont();
    fCanvas->SetPDFFont(font->UnicodeFont(), float(size));
    // The run's characters are used (for the subset and the Unicode map);
    // glyphs no character maps to are kept with their widths.
    std::vector<uint16_t> charGlyphs;
    for (const TCodePoint& cp : DecodeUtf16(text.substr(size_t(run.Start), size_t(run.Length))))
        charGlyphs.push_back(font->UsedWideOf(cp.Value).Glyph);
    const TDeviceContext* dc = fDoc->GetDCWithFont(font);

    // Segments of equal rise; within one, glyphs with the adjustments (in
    // 1/1000 em, TJ's sign) before them.
    struct TItem {
        uint16_t Glyph;
        int Adjust;
    };
    // Glyphs of very many strokes are emboldened less, in segments of their own.
    struct TSegment {
        int Rise;
        double Strength;
        std::vector<TItem> Items;
    };
    std::vector<TSegment> segments;
    int pending = 0;  // advance still owed to the pen, 1/1000 em
    bool plain = true;
    for (const TShapedGlyph& g : run.Glyphs) {
        if (g.ZeroWidth && !g.Diacritic && g.XOffset == 0 && g.YOffset == 0) {
            pending += g.Advance;
            continue;
        }
        if (g.Glyph == 0) NoteShapedMissing(fDoc, font, text, g.Cluster);
        if (g.Glyph == 0 || std::find(charGlyphs.begin(), charGlyphs.end(), g.Glyph) == charGlyphs.end())
            font->AddShapedGlyph(g.Glyph, uint16_t(std::clamp(GetGlyphAdvance(*dc, g.Glyph), 0, 65535)));
        const int width = GetGlyphAdvance(*dc, g.Glyph);
        int move = pending + g.XOffset;
        if (std::abs(move) <= 1) move = 0;
        const double strength = BoldStrength(font, g.Glyph);
        if (segments.empty() || segments.back().Rise != g.YOffset || segments.back().Strength != strength)
            segments.push_back({g.YOffset, strength, {}});
        segments.back().Items.push_back({g.Glyph, -move});
        if (move != 0 || g.YOffset != 0) plain = false;
        pending = g.Advance - g.XOffset - width;
    }
    if (segments.empty()) return;
    auto realise = [&](double strength) {
        fCanvas->SetSyntheticBoldStrength(strength);
        fCanvas->RealiseTextStyle();
        fCanvas->SetSyntheticBoldStrength(1);
    };
    realise(segments[0].Strength);
    int rise = 0;
    for (size_t k = 0; k < segments.size(); ++k) {
        const TSegment& seg = segments[k];
        if (k > 0 && seg.Strength != segments[k - 1].Strength) realise(seg.Strength);
        if (seg.Rise != rise) {
            fOut.AddWithSpace(seg.Rise * size / 1000).Add("Ts\n");
            rise = seg.Rise;
        }
        if (plain) {
            fOut.Add('<');
            for (const TItem& item : seg.Items) fOut.AddHex4(item.Glyph);
            fOut.Add("> Tj\n");
            continue;
        }
        fOut.Add('[');
        bool open = false;
        for (const TItem& item : seg.Items) {
            if (item.Adjust != 0) {
                if (open) fOut.Add('>');
                fOut.Add(item.Adjust);
                open = false;
            }
            if (!open) fOut.Add('<');
            open = true;
            fOut.AddHex4(item.Glyph);
        }
        if (open) fOut.Add('>');
        fOut.Add("] TJ\n");
    }
    if (rise != 0) fOut.Add("0 Ts\n");
    // The pen ends where the shaped advances put it.
    if (std::abs(pending) > 1) fOut.Add('[').Add(-pending).Add("] TJ\n");
}

bool TPdfTextWrite::AddUnicodeHexTextUniScribe(std::u16string_view text, TPdfFontTrueType* winAnsiTTF, bool& nextLine) {
    TParagraphDirection dir = fCanvas->RightToLeftText() ? TParagraphDirection::RightToLeft : TParagraphDirection::Auto;
    if (text.empty() || !fDoc || !TextNeedsShaping(*fDoc->GetDCWithFont(winAnsiTTF), text, dir)) return false;
    TFontShapedText shaped = ShapeWithFallback(*fDoc->GetDCWithFont(winAnsiTTF), text, dir);
    if (shaped.Faces.empty() || !ShapingFontOf(shaped.Faces[0].Path, shaped.Faces[0].FaceIndex)) return false;
    const std::vector<TPdfFontTrueType*> fonts = FontsOfFaces(*fCanvas, shaped, winAnsiTTF);
    if (nextLine) {
        fCanvas->MoveToNextLine();
        nextLine = false;
    }
    for (int index : shaped.Text.VisualOrder) {
        const TTextRun& run = shaped.Text.Runs[size_t(index)];
        if (run.Length == 0) continue;
        TPdfFontTrueType* font = fonts[size_t(run.Font)];
        if (font && !run.Glyphs.empty()) {
            // Shaped glyphs (ligatures, contextual forms, composed marks) copy
            // as the run's characters, given in the order the glyphs are
            // drawn, which readers put back into reading order.
            std::u32string chars;
            for (const TCodePoint& cp : DecodeUtf16(text.substr(size_t(run.Start), size_t(run.Length))))
                chars.push_back(cp.Value);
            if (run.RightToLeft) std::reverse(chars.begin(), chars.end());
            BeginActualText(chars);
            AddShapedRun(run, font, text);
            fOut.Add("EMC\n");
        } else {
            bool flag = false;
            AddUnicodeHexTextNoUniScribe(text.substr(size_t(run.Start), size_t(run.Length)), winAnsiTTF, flag);
        }
    }
    return true;
}

namespace {

// A value as the writer puts it into the content stream: two decimals.
double AsWritten(double v) { return std::fabs(v) < 0.01 ? 0 : std::round(v * 100) / 100; }

// Characters that draw nothing but space.
bool IsBlank(char32_t c) {
    return c == 0x20 || c == 0xA0 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F || c == 0x3000;
}

// A glyph of positioned text: what shows it and where it starts along the
// baseline (text space, horizontal scaling included).
struct TPlacedGlyph {
    TPdfFont* Font = nullptr;
    uint16_t Code = 0;  // the one-byte code or the glyph
    bool Byte = false;  // a one-byte code of a simple font
    int Width = 0;      // the font's width, 1/1000 em
    double X = 0;
    double Rise = 0;     // text rise, 1/1000 em
    double Stretch = 0;  // a blank's whole advance, when it is widened to it
    double Bold = 1;     // the synthetic bold strength of its glyph
    // Marked content: a span whose text copies as ActualText opens before
    // this glyph; one closes after it.
    bool Opens = false, Closes = false;
    uint32_t ActualText = 0;  // 1 + the index of the opened span's text
};

// Placed glyphs and the texts of the spans they open.
struct TPlacedText {
    std::vector<TPlacedGlyph> Glyphs;
    std::vector<std::u32string> ActualTexts;

    void SetActualText(TPlacedGlyph& g, std::u32string text) {
        ActualTexts.push_back(std::move(text));
        g.ActualText = uint32_t(ActualTexts.size());
    }
};

// Writes placed glyphs as TJ arrays. The pen is followed through what a
// reader adds for every glyph and adjustment (the written values, with
// character spacing and horizontal scaling), so each glyph starts where
// it is placed. A widened blank takes its advance by horizontal scaling,
// which readers count as part of the glyph (a gap would read as a break).
class TPositionedWriter {
public:
    TPositionedWriter(TPdfTextWrite& tw, TPdfWrite& out, TPdfCanvas& canvas)
        : fTw(tw), fOut(out), fCanvas(canvas), fPage(*canvas.Page()) {
        fSize = AsWritten(fPage.FontSize());
        const double h = fPage.HorizontalScaling();
        fScale = h == 0 ? 1 : AsWritten(h) / 100;
        fNoRise = AsWritten(0 * fSize / 1000);
    }

    // Character spacing the whole text keeps: the smallest gap between
    // neighbours, when every one is wider than its glyph by a twentieth of
    // the em or more (readers count the spacing as part of the glyph, so
    // evenly spread characters read as one word).
    void ChooseCharSpace(const std::vector<TPlacedGlyph>& glyphs) {
        const double scale = Scale();
        if (glyphs.size() < 2 || fSize == 0 || scale == 0) return;
        double least = 0;
        bool any = false;
        for (size_t i = 0; i + 1 < glyphs.size(); ++i) {
            const TPlacedGlyph& g = glyphs[i];
            if (g.Stretch > 0) continue;
            const double gap = (glyphs[i + 1].X - g.X) / scale - g.Width * fSize / 1000 - WordSpaceOf(g);
            if (!any || gap < least) least = gap;
            any = true;
        }
        if (any && least >= fSize / 20) fCanvas.SetCharSpace(float(AsWritten(least)));
    }

    void Write(const TPlacedText& text) {
        for (const TPlacedGlyph& g : text.Glyphs) {
            if (g.Font != fFont || fPage.Font() != g.Font || g.Bold != fBold) {
                Close();
                fCanvas.SetPDFFont(g.Font, fPage.FontSize());
                // A glyph of very many strokes is emboldened less.
                fCanvas.SetSyntheticBoldStrength(g.Bold);
                fCanvas.RealiseTextStyle();
                fCanvas.SetSyntheticBoldStrength(1);
                fFont = g.Font;
                fBold = g.Bold;
            }
            const double rise = g.Rise == 0 ? fNoRise : AsWritten(g.Rise * fSize / 1000);
            if (rise != fRise) {
                Close();
                fRise = rise;
                fOut.AddWithSpace(fRise).Add("Ts\n");
            }
            MoveTo(g.X);
            const double scale = fScale;
            if (g.Stretch > 0) Stretch(g);
            if (g.Opens) {
                Close();
                fTw.BeginActualText(text.ActualTexts[g.ActualText - 1]);
            }
            if (g.Byte) {
                Open('(');
                if (g.Code == '(' || g.Code == ')' || g.Code == '\\') fOut.Add('\\');
                fOut.Add(char(g.Code));
            } else {
                Open('<');
                fOut.AddHex4(g.Code);
            }
            fPen += (g.Width * fSize / 1000 + CharSpace() + WordSpaceOf(g)) * Scale();
            if (g.Closes) {
                Close();
                fOut.Add("EMC\n");
            }
            if (fScale != scale) {
                Close();
                SetScale(scale);
            }
        }
        Close();
        if (fRise != 0) fOut.Add("0 Ts\n");
    }

private:
    double Scale() const { return fScale; }
    // Horizontal scaling written here for one glyph; the page's comes back
    // after it.
    void SetScale(double scale) {
        fScale = scale;
        fOut.Add(scale * 100).Add(" Tz\n");
    }
    // The page's character spacing as written.
    double CharSpace() {
        const float space = fPage.CharSpace();
        if (space != fCharSpace) {
            fCharSpace = space;
            fCharSpaceWritten = AsWritten(space);
        }
        return fCharSpaceWritten;
    }
    double WordSpaceOf(const TPlacedGlyph& g) const {
        return g.Byte && g.Code == ' ' ? AsWritten(fPage.WordSpace()) : 0;
    }
    // The pen to x by an adjustment in thousandths of the em.
    void MoveTo(double x) {
        if (fUnitScale != Scale()) {
            fUnitScale = Scale();
            fUnit = fSize * fUnitScale / 1000;
        }
        const double unit = fUnit;
        if (unit == 0) return;
        const double hundredths = (fPen - x) / unit * 100;
        if (std::fabs(hundredths) < 0.5) return;  // rounds to no adjustment
        const double adjust = std::round(hundredths) / 100;
        if (adjust == 0) return;
        OpenArray();
        CloseString();
        fOut.Add(adjust);
        fPen -= adjust * unit;
    }
    // Horizontal scaling that gives the blank g its whole advance.
    void Stretch(const TPlacedGlyph& g) {
        const double natural = g.Width * fSize / 1000 + CharSpace() + WordSpaceOf(g);
        if (natural <= 0) return;
        const double scale = AsWritten(g.Stretch / natural * 100) / 100;
        if (scale <= 0 || scale == fScale) return;
        Close();
        SetScale(scale);
    }
    void OpenArray() {
        if (fArray) return;
        fOut.Add('[');
        fArray = true;
    }
    void Open(char kind) {
        OpenArray();
        if (fString == kind) return;
        CloseString();
        fOut.Add(kind);
        fString = kind;
    }
    void CloseString() {
        if (fString) fOut.Add(fString == '(' ? ')' : '>');
        fString = 0;
    }
    void Close() {
        if (!fArray) return;
        CloseString();
        fOut.Add("] TJ\n");
        fArray = false;
    }

    TPdfTextWrite& fTw;
    TPdfWrite& fOut;
    TPdfCanvas& fCanvas;
    TPdfPage& fPage;
    TPdfFont* fFont = nullptr;
    double fBold = 1;
    double fSize = 0, fScale = 1, fRise = 0, fPen = 0;
    double fNoRise = 0;  // the written rise of a glyph with none
    // The text space of a thousandth of the em at the scale fUnitScale.
    double fUnitScale = 0, fUnit = 0;
    float fCharSpace = 0;  // the page's, and as written
    double fCharSpaceWritten = 0;
    bool fArray = false;
    char fString = 0;  // '(' or '<' while a string is open
};

// Where the code units of a text start, and the text space of an em.
struct TUnitPlaces {
    const double* Starts = nullptr;  // the start of unit i (i up to the end), less Shift
    double Shift = 0;
    double Em = 0;

    double X(size_t i) const { return Shift + Starts[i]; }
};

// The faces chosen per word for a text, made when first asked for.
struct TChosenFaces {
    bool Made = false;
    std::vector<TPdfFontTrueType*> Fonts;
};

// The characters of text[from, to) one by one, each at the start of its
// first unit: one-byte codes of winAnsi, glyphs of its sibling or of a
// fall-back font, a missing character in a span of its own.
void PlaceCharacters(TPdfCanvas& canvas, TPdfDocument* doc, std::u16string_view text, size_t from, size_t to,
                     TPdfFontTrueType* winAnsi, const TUnitPlaces& at, TChosenFaces& faces, TPlacedText& out) {
    bool symbol = false;
    if (winAnsi) {
        TPdfFontTrueType* sibling = winAnsi->UnicodeFont();
        symbol = sibling ? sibling->IsSymbolFont() : winAnsi->IsSymbolFont();
    }
    const bool fallback = winAnsi && !symbol && doc && doc->UseFontFallBack();
    TPdfFont* plain = winAnsi ? winAnsi : canvas.Page()->Font();
    const auto* widths = dynamic_cast<const TPdfFontWinAnsi*>(plain);
    // The faces chosen per word, as the measuring chose them.
    if (fallback && !faces.Made) {
        faces.Fonts = canvas.ChosenFonts(winAnsi, text);
        faces.Made = true;
    }
    static const std::vector<TPdfFontTrueType*> kNone;
    const std::vector<TPdfFontTrueType*>& chosen = fallback ? faces.Fonts : kNone;
    const bool everyGlyph = doc && TPdfAProfile::Of(doc->PDFA()).RequiresEveryGlyph() && doc->FontFallBackIndex() < 0;
    out.Glyphs.reserve(out.Glyphs.size() + (to - from));
    for (size_t i = from; i < to;) {
        char32_t c;
        const size_t first = i;
        i += size_t(CodePointAt(text, i, c));
        if (c == 0) continue;
        TPlacedGlyph& g = out.Glyphs.emplace_back();
        g.X = at.X(first);
        const double advance = at.X(i) - g.X;
        TPdfFontTrueType* face = first < chosen.size() ? chosen[first] : nullptr;
        if (face == winAnsi || (face && face->GlyphOf(c) == 0)) face = nullptr;
        int b = symbol || face ? -1 : LiteralCode(text[first], winAnsi, fallback);
        if (b >= 1) {
            if (b == 0xA0) b = 0x20;
            if (winAnsi) winAnsi->AddUsedWinAnsiChar(uint8_t(b));
            g.Font = plain;
            g.Byte = true;
            g.Code = uint16_t(b);
            g.Width = widths ? widths->CodeWidth(uint8_t(b)) : 0;
        } else {
            TPdfFontTrueType* font = face ? face : winAnsi;
            TUsedWide used = font->UsedWideOf(c);
            if (everyGlyph && used.Glyph == 0)
                throw Exception(
                    "ShowText: PDF/A needs a fall-back font for a character the font lacks, and none is installed");
            if (used.Glyph == 0) {
                if (TPdfFontTrueType* other = canvas.FallbackFontFor(winAnsi, c)) {
                    font = other;
                    used = font->UsedWideOf(c);
                }
            }
            const uint16_t glyph = used.Glyph;
            if (glyph == 0 && IsDefaultIgnorable(c)) {
                out.Glyphs.pop_back();
                continue;
            }
            if (!font->UnicodeFont()) font->CreateAssociatedUnicodeFont();
            g.Font = font->UnicodeFont();
            g.Code = glyph;
            g.Width = glyph != 0 ? used.Width : font->DefaultWidth();
            if (glyph == 0 && doc) {
                // The missing glyph is listed with its own width.
                g.Width = std::clamp(GetGlyphAdvance(*doc->GetDCWithFont(font), 0), 0, 65535);
                font->AddShapedGlyph(0, uint16_t(g.Width));
            }
            if (doc && font->SyntheticBold() && glyph != 0)
                g.Bold = GetGlyphBoldStrength(*doc->GetDCWithFont(font), glyph);
            // A missing character copies as itself; an unpaired surrogate
            // is no character.
            if (glyph == 0 && !IsHighSurrogate(c) && !IsLowSurrogate(c)) {
                if (doc) doc->AddMissingCharacter(c);
                g.Opens = g.Closes = true;
                out.SetActualText(g, std::u32string(1, c));
            }
        }
        if (IsBlank(c) && advance > 0 && std::fabs(advance - g.Width * at.Em / 1000) > at.Em / 20) g.Stretch = advance;
    }
}

// The glyphs of a shaped run, cluster by cluster from left to right: each
// cluster at x, then x moved on by the advance of the units it covers; the
// glyphs of a cluster keep their shaped offsets. Returns x after the run.
double PlaceShapedRun(TPdfDocument& doc, const TTextRun& run, TPdfFontTrueType* font, std::u16string_view text,
                      const TUnitPlaces& at, double x, TPlacedText& out) {
    if (!font->UnicodeFont()) font->CreateAssociatedUnicodeFont();
    // The run's characters, whose widths the fonts list for their glyphs.
    std::vector<TUsedWide> chars;
    for (const TCodePoint& cp : DecodeUtf16(text.substr(size_t(run.Start), size_t(run.Length))))
        chars.push_back(font->UsedWideOf(cp.Value));
    const TDeviceContext* dc = doc.GetDCWithFont(font);
    std::vector<int> starts;
    for (const TShapedGlyph& g : run.Glyphs) starts.push_back(g.Cluster);
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    const auto advance = [&](int cluster) {
        auto next = std::upper_bound(starts.begin(), starts.end(), cluster);
        const size_t end = next == starts.end() ? size_t(run.Start + run.Length) : size_t(*next);
        return at.X(end) - at.X(size_t(cluster));
    };
    // A glyph alone in its cluster stands for the cluster's text (a joined
    // dash, a ligature): the Unicode map says so for readers that take no
    // ActualText.
    std::map<int, int> glyphsOf;
    for (const TShapedGlyph& g : run.Glyphs) ++glyphsOf[g.Cluster];
    const auto clusterText = [&](int cluster) {
        auto next = std::upper_bound(starts.begin(), starts.end(), cluster);
        const size_t end = next == starts.end() ? size_t(run.Start + run.Length) : size_t(*next);
        std::u32string t;
        for (const TCodePoint& cp : DecodeUtf16(text.substr(size_t(cluster), end - size_t(cluster))))
            t.push_back(cp.Value);
        return t;
    };
    const size_t first = out.Glyphs.size();
    int cluster = -1;
    int along = 0;       // shaped advance since the cluster's start, 1/1000 em
    bool blank = false;  // the cluster is one blank character
    for (const TShapedGlyph& g : run.Glyphs) {
        if (g.Cluster != cluster) {
            if (cluster >= 0) x += advance(cluster);
            cluster = g.Cluster;
            along = 0;
            auto next = std::upper_bound(starts.begin(), starts.end(), cluster);
            const int end = next == starts.end() ? run.Start + run.Length : *next;
            blank = end == cluster + 1 && IsBlank(text[size_t(cluster)]);
        }
        if (g.ZeroWidth && !g.Diacritic && g.XOffset == 0 && g.YOffset == 0) {
            along += g.Advance;
            continue;
        }
        if (g.Glyph == 0) NoteShapedMissing(&doc, font, text, g.Cluster);
        auto known = std::find_if(chars.begin(), chars.end(), [&](const TUsedWide& u) { return u.Glyph == g.Glyph; });
        int width = 0;
        if (known != chars.end()) {
            width = known->Width;
        } else {
            width = GetGlyphAdvance(*dc, g.Glyph);
            font->AddShapedGlyph(g.Glyph, uint16_t(std::clamp(width, 0, 65535)));
        }
        if (known == chars.end() && glyphsOf[g.Cluster] == 1) font->AddShapedGlyphText(g.Glyph, clusterText(g.Cluster));
        TPlacedGlyph p;
        p.Font = font->UnicodeFont();
        p.Code = g.Glyph;
        p.Width = width;
        p.X = x + (along + g.XOffset) * at.Em / 1000;
        p.Rise = g.YOffset;
        if (font->SyntheticBold() && g.Glyph != 0) p.Bold = GetGlyphBoldStrength(*dc, g.Glyph);
        if (blank && advance(cluster) > 0 && std::fabs(advance(cluster) - width * at.Em / 1000) > at.Em / 20)
            p.Stretch = advance(cluster);
        out.Glyphs.push_back(p);
        along += g.Advance;
    }
    if (cluster >= 0) x += advance(cluster);
    if (out.Glyphs.size() > first) {
        // Shaped glyphs copy as the run's characters, in the order the
        // glyphs are drawn, which readers put back into reading order.
        std::u32string chars;
        for (const TCodePoint& cp : DecodeUtf16(text.substr(size_t(run.Start), size_t(run.Length))))
            chars.push_back(cp.Value);
        if (run.RightToLeft) std::reverse(chars.begin(), chars.end());
        out.Glyphs[first].Opens = true;
        out.SetActualText(out.Glyphs[first], std::move(chars));
        out.Glyphs.back().Closes = true;
    }
    return x;
}

// The unit starts and glyphs of a positioned text, in memory kept from text
// to text on the thread (a text inside another gets memory of its own).
class TKeptScratch {
public:
    explicit TKeptScratch(size_t units) {
        if (units <= kKeptUnits) {
            Starts = std::move(KeptStarts());
            Glyphs = std::move(KeptGlyphs());
            Glyphs.Glyphs.clear();
            Glyphs.ActualTexts.clear();
        }
    }
    ~TKeptScratch() {
        if (Starts.capacity() > kKeptUnits + 1) return;  // a very long text gives its memory back
        KeptStarts() = std::move(Starts);
        KeptGlyphs() = std::move(Glyphs);
    }
    TKeptScratch(const TKeptScratch&) = delete;
    TKeptScratch& operator=(const TKeptScratch&) = delete;

    std::vector<double> Starts;
    TPlacedText Glyphs;

private:
    static constexpr size_t kKeptUnits = 1 << 14;
    static std::vector<double>& KeptStarts() {
        thread_local std::vector<double> kept;
        return kept;
    }
    static TPlacedText& KeptGlyphs() {
        thread_local TPlacedText kept;
        return kept;
    }
};

}  // namespace

void TPdfTextWrite::AddPositionedText(std::u16string_view text, std::span<const double> advances) {
    const size_t n = std::min(text.size(), advances.size());
    text = text.substr(0, n);
    TPdfPage* page = PageOf(fCanvas);
    if (n == 0 || !page->Font()) return;
    TPdfFontTrueType* font = TrueTypeOf(page->Font());
    TPdfFontTrueType* winAnsi = font ? font->WinAnsiFont() : nullptr;
    const double h = page->HorizontalScaling();
    const double em = AsWritten(page->FontSize()) * (h == 0 ? 1 : AsWritten(h) / 100);
    TKeptScratch scratch(n);
    std::vector<double>& starts = scratch.Starts;
    TPlacedText& glyphs = scratch.Glyphs;
    starts.assign(n + 1, 0);
    for (size_t i = 0; i < n; ++i) starts[i + 1] = starts[i] + advances[i];
    glyphs.Glyphs.reserve(n);
    bool shapedText = false;
    if (fDoc && fDoc->UseUniscribe() && winAnsi) {
        // U+0000 draws nothing and splits no run: shaping sees the text
        // without it, whose units start where theirs did.
        std::u16string_view kept = text;
        const double* keptAt = starts.data();
        std::u16string keptText;
        std::vector<double> keptStarts;
        if (text.find(u'\0') != std::u16string_view::npos) {
            keptText.reserve(n);
            keptStarts.reserve(n + 1);
            for (size_t i = 0; i < n; ++i) {
                if (text[i] == 0) continue;
                keptText.push_back(text[i]);
                keptStarts.push_back(starts[i]);
            }
            keptStarts.push_back(starts[n]);
            kept = keptText;
            keptAt = keptStarts.data();
        }
        const TParagraphDirection dir =
            fCanvas->RightToLeftText() ? TParagraphDirection::RightToLeft : TParagraphDirection::Auto;
        if (!kept.empty() && TextNeedsShaping(*fDoc->GetDCWithFont(winAnsi), kept, dir)) {
            TFontShapedText shaped = ShapeWithFallback(*fDoc->GetDCWithFont(winAnsi), kept, dir);
            if (!shaped.Faces.empty() && ShapingFontOf(shaped.Faces[0].Path, shaped.Faces[0].FaceIndex)) {
                shapedText = true;
                const std::vector<TPdfFontTrueType*> fonts = FontsOfFaces(*fCanvas, shaped, winAnsi);
                const TUnitPlaces keptPlaces{keptAt, 0, em};
                TChosenFaces faces;
                // Runs from left to right, each as wide as its units.
                double x = keptAt[0];
                for (int index : shaped.Text.VisualOrder) {
                    const TTextRun& run = shaped.Text.Runs[size_t(index)];
                    if (run.Length == 0) continue;
                    const size_t first = size_t(run.Start), last = first + size_t(run.Length);
                    TPdfFontTrueType* runFont = fonts[size_t(run.Font)];
                    if (runFont && !run.Glyphs.empty()) {
                        x = PlaceShapedRun(*fDoc, run, runFont, kept, keptPlaces, x, glyphs);
                    } else {
                        const double shift = x - keptAt[first];
                        const TUnitPlaces moved{keptAt, shift, em};
                        PlaceCharacters(*fCanvas, fDoc, kept, first, last, winAnsi, moved, faces, glyphs);
                        x += keptAt[last] - keptAt[first];
                    }
                }
            }
        }
    }
    if (!shapedText) {
        TChosenFaces faces;
        PlaceCharacters(*fCanvas, fDoc, text, 0, n, winAnsi, {starts.data(), 0, em}, faces, glyphs);
    }
    if (glyphs.Glyphs.empty()) return;

    const float charSpace = page->CharSpace();
    TPositionedWriter writer(*this, fOut, *fCanvas);
    writer.ChooseCharSpace(glyphs.Glyphs);
    writer.Write(glyphs);
    fCanvas->SetCharSpace(charSpace);
}

void TPdfTextWrite::AddPositionedGlyphs(std::span<const uint16_t> glyphs, std::span<const double> advances) {
    TPdfFontTrueType* font = TrueTypeOf(PageOf(fCanvas)->Font());
    const size_t n = std::min(glyphs.size(), advances.size());
    if (n == 0 || !font || !fDoc) return;
    TPdfFontTrueType* winAnsi = font->WinAnsiFont();
    if (!winAnsi->UnicodeFont()) winAnsi->CreateAssociatedUnicodeFont();
    const TDeviceContext* dc = fDoc->GetDCWithFont(winAnsi);
    TPlacedText placed;
    placed.Glyphs.reserve(n);
    double x = 0;
    for (size_t i = 0; i < n; x += advances[i], ++i) {
        TPlacedGlyph g;
        g.Font = winAnsi->UnicodeFont();
        TUsedWide record;
        if (winAnsi->AddUsedGlyph(glyphs[i], record)) {
            g.Width = record.Width;
        } else {
            // Kept in the subset and the widths also when no character maps to it.
            g.Width = dc ? GetGlyphAdvance(*dc, record.Glyph) : 0;
            winAnsi->AddShapedGlyph(record.Glyph, uint16_t(std::clamp(g.Width, 0, 65535)));
        }
        g.Code = record.Glyph;
        g.X = x;
        placed.Glyphs.push_back(g);
    }
    const float charSpace = PageOf(fCanvas)->CharSpace();
    TPositionedWriter writer(*this, fOut, *fCanvas);
    writer.ChooseCharSpace(placed.Glyphs);
    writer.Write(placed);
    fCanvas->SetCharSpace(charSpace);
}

}  // namespace qel
