#include "pdf/canvas/PdfTextWrite.h"

#include <algorithm>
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

TPdfPage* PageOf(TPdfCanvas* canvas) { return canvas->Page(); }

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
    auto classify = [&](size_t at) {
        int b = Classify(text[at]);
        if (b < 0) return font ? -1 : int('?');
        if (fallback && b > 0x20 && b != 0xA0 && font->WinAnsiCodeMissing(uint8_t(b))) return -1;
        if (font && b > 0x20 && b != 0xA0 && font->WinAnsiCodeWide(uint8_t(b))) return -1;
        return b;
    };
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
    // The PDF font of every face; null where none is the same face.
    std::vector<TPdfFontTrueType*> fonts(shaped.Faces.size(), nullptr);
    fonts[0] = winAnsiTTF;
    for (size_t i = 1; i < fonts.size(); ++i) fonts[i] = fCanvas->TrueTypeFontOfFace(shaped.Faces[i], winAnsiTTF);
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

}  // namespace qel
