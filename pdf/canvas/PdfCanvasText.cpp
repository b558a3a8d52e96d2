// Text in content streams: literal WinAnsi strings, glyph-index strings of
// the Unicode sibling, the fall-back font and shaped right-to-left and
// complex scripts.
#include <algorithm>
#include <map>
#include <memory>

#include "pdf/canvas/PdfCanvas.h"
#include "pdf/document/PdfDocument.h"
#include "pdf/document/PdfPage.h"
#include "pdf/file/PdfErrors.h"
#include "pdf/file/PdfStream.h"
#include "pdf/file/PdfWrite.h"
#include "pdf/fonts/PdfFontTrueType.h"
#include "platform/CodePages.h"
#include "platform/Fonts.h"
#include "platform/Shaping.h"

namespace qel {
namespace {

const char* Ending(bool nextLine) { return nextLine ? " '\n" : " Tj\n"; }

// The code page 1252 byte of c: 1..255, 0 for the end of text, -1 for none.
int Classify(char16_t c) {
    if (c == 0) return 0;
    int b = UnicodeToWinAnsi(c);
    return b >= 1 ? b : -1;
}

TPdfFontTrueType* TrueTypeOf(TPdfFont* f) { return dynamic_cast<TPdfFontTrueType*>(f); }

TPdfPage* PageOf(TPdfCanvas* canvas) { return canvas->Page(); }

TPdfFont* RequireFont(TPdfCanvas* canvas) {
    TPdfFont* f = PageOf(canvas)->Font();
    if (!f) throw EPdfInvalidOperation("ShowText");
    return f;
}

// Shaping faces, one per font file and face, kept for the process.
const TShapingFont* ShapingFontFor(TPdfDocument* doc, TPdfFontTrueType* font) {
    static std::map<std::pair<std::string, uint32_t>, std::unique_ptr<TShapingFont>> cache;
    TFontFileInfo info;
    if (!GetFontFileInfo(*doc->GetDCWithFont(font), info)) return nullptr;
    auto key = std::make_pair(info.Path, info.FaceIndex);
    auto it = cache.find(key);
    if (it == cache.end()) {
        std::unique_ptr<TShapingFont> f;
        try {
            f = TShapingFont::FromFile(info.Path, info.FaceIndex);
        } catch (const std::exception&) {
        }
        it = cache.emplace(key, std::move(f)).first;
    }
    return it->second.get();
}

}  // namespace

TPdfWrite& TPdfWrite::AddToUnicodeHexText(std::string_view text, bool nextLine, TPdfCanvas* canvas) {
    std::u16string u = AnsiToUnicode(fCodePage, text);
    return AddUnicodeHexText(u.c_str(), nextLine, canvas);
}

TPdfWrite& TPdfWrite::AddUnicodeHexText(const char16_t* pw, bool nextLine, TPdfCanvas* canvas) {
    if (!pw) return *this;
    TPdfFontTrueType* font = TrueTypeOf(PageOf(canvas)->Font());
    if (fDoc && fDoc->UseUniscribe() && font &&
        AddUnicodeHexTextUniScribe(pw, font->WinAnsiFont(), canvas, nextLine))
        return *this;
    AddUnicodeHexTextNoUniScribe(pw, font, canvas, nextLine);
    return *this;
}

void TPdfWrite::AddUnicodeHexTextNoUniScribe(const char16_t* pw, TPdfFontTrueType* font,
                                             TPdfCanvas* canvas, bool& nextLine) {
    bool symbol = false;
    if (font) {
        TPdfFontTrueType* sibling = font->WinAnsiFont()->UnicodeFont();
        symbol = sibling ? sibling->IsSymbolFont() : font->IsSymbolFont();
        font = font->WinAnsiFont();
    }
    auto classify = [&](char16_t c) {
        int b = Classify(c);
        return b < 0 && !font ? int('?') : b;
    };
    TPdfPage* page = PageOf(canvas);
    const char16_t* p = pw;
    while (*p) {
        int b = classify(*p);
        if (b >= 1 && !symbol) {
            if (font && page->Font() != font) canvas->SetPDFFont(font, page->FontSize());
            canvas->RealiseTextStyle();
            Add('(');
            while (b >= 1) {
                if (b == '(' || b == ')' || b == '\\') Add('\\');
                if (b == 0xA0) b = 0x20;
                if (font) font->AddUsedWinAnsiChar(uint8_t(b));
                Add(char(b));
                b = classify(*++p);
            }
            Add(')').Add(Ending(nextLine));
            nextLine = false;
        }
        if (!*p) break;
        do {
            AddGlyphFromChar(*p, canvas, nextLine, font);
            ++p;
        } while (!symbol && *p && classify(*p) < 0);
        EndHexRun(canvas, font, nextLine);
    }
}

void TPdfWrite::AddGlyphFromChar(char16_t c, TPdfCanvas* canvas, bool& nextLine,
                                 TPdfFontTrueType* winAnsiTTF) {
    Assert(winAnsiTTF && winAnsiTTF->WinAnsiFont() == winAnsiTTF, "AddGlyphFromChar: not a WinAnsi font");
    TPdfPage* page = PageOf(canvas);
    bool open = fAddGlyphFont == TPdfAddGlyphFont::fNone;
    uint16_t glyph = winAnsiTTF->UsedWide()[size_t(winAnsiTTF->FindOrAddUsedWideChar(c))].Glyph;
    int fallback = fDoc ? fDoc->FontFallBackIndex() : -1;
    if (fDoc && fDoc->PDFA() != TPdfALevel::pdfaNone && glyph == 0 && fallback < 0)
        throw Exception("PDFA expects font fallback to be enabled, and the required font is not available on this system");
    TPdfFontTrueType* font = winAnsiTTF;
    if (glyph == 0 && fDoc && fDoc->UseFontFallBack() && fallback >= 0) {
        if (fAddGlyphFont == TPdfAddGlyphFont::fMain) {
            EndHexRun(canvas, winAnsiTTF, nextLine);
            open = true;
        }
        fAddGlyphFont = TPdfAddGlyphFont::fFallBack;
        font = TrueTypeOf(canvas->SetFont("", page->FontSize(), winAnsiTTF->Style(), -1, fallback, false));
        Assert(font && font->WinAnsiFont() == font, "AddGlyphFromChar: not a WinAnsi font");
        glyph = font->UsedWide()[size_t(font->FindOrAddUsedWideChar(c))].Glyph;
    } else {
        if (fAddGlyphFont == TPdfAddGlyphFont::fFallBack) {
            EndHexRun(canvas, winAnsiTTF, nextLine);
            open = true;
        }
        fAddGlyphFont = TPdfAddGlyphFont::fMain;
    }
    if (!font->UnicodeFont()) font->CreateAssociatedUnicodeFont();
    canvas->SetPDFFont(font->UnicodeFont(), page->FontSize());
    if (open) {
        canvas->RealiseTextStyle();
        Add('<');
    }
    AddHex4(glyph);
}

void TPdfWrite::EndHexRun(TPdfCanvas*, TPdfFontTrueType*, bool& nextLine) {
    if (fAddGlyphFont == TPdfAddGlyphFont::fNone) return;
    bool flag = nextLine;
    nextLine = false;
    fAddGlyphFont = TPdfAddGlyphFont::fNone;
    Add('>').Add(Ending(flag));
}

TPdfWrite& TPdfWrite::AddGlyphs(const uint16_t* glyphs, int count, TPdfCanvas* canvas,
                                const TGlyphVisAttr* visAttrs) {
    TPdfPage* page = PageOf(canvas);
    TPdfFontTrueType* font = TrueTypeOf(page->Font());
    if (!glyphs || count <= 0 || !font) return *this;
    TPdfFontTrueType* winAnsi = font->WinAnsiFont();
    if (!winAnsi->UnicodeFont()) winAnsi->CreateAssociatedUnicodeFont();
    canvas->SetPDFFont(winAnsi->UnicodeFont(), page->FontSize());
    bool any = false;
    for (int i = 0; i < count; ++i) {
        if (visAttrs && visAttrs[i].ZeroWidth && !visAttrs[i].Diacritic) continue;
        uint16_t g = winAnsi->AddUsedGlyph(glyphs[i]);
        if (!any) {
            canvas->RealiseTextStyle();
            Add('<');
        }
        any = true;
        AddHex4(g);
    }
    if (any) Add("> Tj\n");
    return *this;
}

bool TPdfWrite::AddUnicodeHexTextUniScribe(const char16_t* pw, TPdfFontTrueType* winAnsiTTF,
                                           TPdfCanvas* canvas, bool& nextLine) {
    std::u16string_view text(pw);
    TParagraphDirection dir =
        canvas->RightToLeftText() ? TParagraphDirection::RightToLeft : TParagraphDirection::Auto;
    if (text.empty() || !NeedsShaping(text, dir)) return false;
    const TShapingFont* face = ShapingFontFor(fDoc, winAnsiTTF);
    if (!face) return false;
    TShapedText shaped = ShapeText(text, *face, dir);
    if (nextLine) {
        canvas->MoveToNextLine();
        nextLine = false;
    }
    std::vector<uint16_t> glyphs;
    std::vector<TGlyphVisAttr> attrs;
    for (int index : shaped.VisualOrder) {
        const TTextRun& run = shaped.Runs[size_t(index)];
        if (run.Length == 0 || run.Glyphs.empty()) continue;
        glyphs.clear();
        attrs.clear();
        for (const TShapedGlyph& g : run.Glyphs) {
            glyphs.push_back(g.Glyph);
            attrs.push_back({g.ZeroWidth, g.Diacritic});
        }
        AddGlyphs(glyphs.data(), int(glyphs.size()), canvas, attrs.data());
    }
    return true;
}

// --- canvas ---------------------------------------------------------------

void TPdfCanvas::ShowText(std::string_view text, bool nextLine) {
    TPdfWrite* w = Out();
    if (!w || text.empty()) return;
    TPdfFont* font = RequireFont(this);
    bool plain = FDoc->CharSet() == 0 ||
                 std::all_of(text.begin(), text.end(), [](char c) { return uint8_t(c) < 0x80; });
    if (plain) {
        if (font->Unicode()) {
            font = TrueTypeOf(font)->WinAnsiFont();
            SetPDFFont(font, FPage->FontSize());
        }
        std::string z(text);
        RealiseTextStyle();
        w->Add('(').AddEscapeText(z.c_str(), font).Add(')').Add(Ending(nextLine));
    } else if (TrueTypeOf(font)) {
        w->AddToUnicodeHexText(text, nextLine, this);
    } else {
        RealiseTextStyle();
        w->Add('<').AddHex(text).Add('>').Add(Ending(nextLine));
    }
}

void TPdfCanvas::ShowText(std::u16string_view text, bool nextLine) {
    std::u16string z(text);
    ShowText(z.c_str(), nextLine);
}

void TPdfCanvas::ShowText(const char16_t* pw, bool nextLine) {
    TPdfWrite* w = Out();
    if (!w || !pw) return;
    RequireFont(this);
    w->AddUnicodeHexText(pw, nextLine, this);
}

void TPdfCanvas::ShowGlyph(const uint16_t* glyphs, int count) {
    if (TPdfWrite* w = Out()) w->AddGlyphs(glyphs, count, this, nullptr);
}

}  // namespace qel
