// The canvas's text operations: byte, UTF-16 and UTF-8 strings and glyphs,
// written with TPdfTextWrite.
#include <algorithm>

#include "pdf/canvas/PdfCanvas.h"
#include "pdf/canvas/PdfTextWrite.h"
#include "pdf/document/PdfDocument.h"
#include "pdf/document/PdfPage.h"
#include "pdf/file/PdfErrors.h"
#include "pdf/file/PdfStream.h"
#include "pdf/file/PdfWrite.h"
#include "pdf/fonts/PdfFontTrueType.h"
#include "platform/fonts/Fonts.h"
#include "platform/fonts/TextShaper.h"
#include "platform/sys/Utf16.h"
#include "platform/text/CodePages.h"
#include "platform/text/Shaping.h"

namespace qel {
namespace {

// The ' operator moves to the next line before showing the string; Tj shows it where the pen
// stands.
const char* Ending(bool nextLine) { return nextLine ? " '\n" : " Tj\n"; }

TPdfFontTrueType* TrueTypeOf(TPdfFont* f) { return dynamic_cast<TPdfFontTrueType*>(f); }

TPdfPage* PageOf(TPdfCanvas* canvas) { return canvas->Page(); }

TPdfFont* RequireFont(TPdfCanvas* canvas) {
    TPdfFont* f = PageOf(canvas)->Font();
    if (!f) throw EPdfInvalidOperation("ShowText: no font selected");
    return f;
}

}  // namespace

void TPdfCanvas::ShowText(std::string_view text, bool nextLine) {
    TPdfWrite* w = Out();
    if (!w || text.empty()) return;
    TPdfFont* font = RequireFont(this);
    bool plain =
        FDoc->CharSet() == 0 || std::all_of(text.begin(), text.end(), [](char c) { return uint8_t(c) < 0x80; });
    if (plain) {
        // A Unicode font is written with four-digit glyph codes, so one-byte text switches to its
        // WinAnsi sibling at the same size.
        if (font->Unicode()) {
            font = TrueTypeOf(font)->WinAnsiFont();
            SetPDFFont(font, FPage->FontSize());
        }
        std::string z(text);
        // This may write font, colour and line width operators, so it has to run before the
        // string's opening bracket.
        RealiseTextStyle();
        w->Add('(').AddEscapeText(z.c_str(), font).Add(')').Add(Ending(nextLine));
    } else if (TrueTypeOf(font)) {
        TPdfTextWrite(*w, this).AddToUnicodeHexText(text, nextLine);
    } else {
        RealiseTextStyle();
        // The font is not TrueType here, so the bytes go out undecoded, as hex digits.
        w->Add('<').AddHex(text).Add('>').Add(Ending(nextLine));
    }
}

void TPdfCanvas::ShowText(std::u16string_view text, bool nextLine) {
    TPdfWrite* w = Out();
    if (!w) return;
    // Called only for its exception, which is also thrown for empty text; the byte overload
    // returns before that check.
    RequireFont(this);
    TPdfTextWrite(*w, this).AddUnicodeHexText(text, nextLine);
}

void TPdfCanvas::ShowText(std::u8string_view text, bool nextLine) {
    // The temporary UTF-16 string lives until the call returns, so the view stays valid.
    ShowText(std::u16string_view(Utf8ToUtf16(text)), nextLine);
}

void TPdfCanvas::ShowText(const char16_t* pw, bool nextLine) {
    if (pw) ShowText(std::u16string_view(pw), nextLine);
}

void TPdfCanvas::ShowGlyph(const uint16_t* glyphs, int count) {
    // AddGlyphs writes nothing for a font that is not TrueType, a null array or a count below one.
    if (TPdfWrite* w = Out()) TPdfTextWrite(*w, this).AddGlyphs(glyphs, count, nullptr);
}

}  // namespace qel
