/*
 * Gives a page dictionary its media box and measures 8-bit text with the text state set on the
 * page. Width and height are not kept in fields: they are read from and written to items 2 and 3
 * of the stored MediaBox array. Measuring walks the text character by character in the document's
 * code page, with the font, size, scaling and spacings set beforehand; without a font the widths
 * count as 0.
 */
#include "pdf/document/PdfPage.h"

#include <memory>
#include <string>

#include "pdf/document/PdfDocument.h"
#include "pdf/file/PdfArray.h"
#include "pdf/file/PdfErrors.h"
#include "pdf/file/PdfXref.h"
#include "pdf/fonts/PdfFont.h"
#include "platform/text/CodePages.h"

namespace qel {

TPdfPage::TPdfPage(TPdfDocument* doc) : TPdfDictionary(doc ? doc->Xref() : nullptr), fDoc(doc) {
    if (doc) {
        // AddItem takes ownership of this direct array and FMediaBox only borrows it. Without a
        // document the pointer stays null, and the page reads as 0 by 0 until a MediaBox is added.
        FMediaBox = new TPdfArray(doc->Xref(), {0, 0, int(doc->DefaultPageWidth()), int(doc->DefaultPageHeight())});
        AddItem("MediaBox", FMediaBox);
    }
    SetSaveAtTheEnd(true);
}

// NaN fails every comparison, so it is rejected (or clamped to the minimum).
void TPdfPage::SetWordSpace(float v) {
    if (!(v >= 0)) throw EPdfInvalidValue("SetWordSpace: the spacing must not be negative");
    FWordSpace = v;
}

void TPdfPage::SetCharSpace(float v) {
    if (!(v >= -30 && v <= 300)) throw EPdfInvalidValue("SetCharSpace: the spacing must lie between -30 and 300");
    FCharSpace = v;
}

void TPdfPage::SetHorizontalScaling(float v) {
    // Out-of-range values are clamped instead of raising an error: 5 becomes 10 and 400 becomes
    // 300.
    if (!(v >= 10))
        v = 10;
    else if (v > 300)
        v = 300;
    FHorizontalScaling = v;
}

void TPdfPage::SetLeading(float v) {
    if (!(v >= 0 && v <= 300)) throw EPdfInvalidValue("SetLeading: the leading must lie between 0 and 300");
    FLeading = v;
}

void TPdfPage::SetFontSize(float v) {
    if (!(v >= 0 && v <= 2000)) throw EPdfInvalidValue("SetFontSize: the size must lie between 0 and 2000");
    FFontSize = v;
}

int TPdfPage::MediaBoxValue(int index) const {
    auto* box = dynamic_cast<TPdfArray*>(ValueByName("MediaBox"));
    auto* n = box ? dynamic_cast<TPdfNumber*>(box->Items(index)) : nullptr;
    return n ? n->Value() : 0;
}

void TPdfPage::SetMediaBoxValue(int index, int v) {
    auto* box = dynamic_cast<TPdfArray*>(ValueByName("MediaBox"));
    if (auto* n = box ? dynamic_cast<TPdfNumber*>(box->Items(index)) : nullptr) n->SetValue(v);
}

void TPdfPage::SetPageWidth(int v) { SetMediaBoxValue(2, v); }

void TPdfPage::SetPageHeight(int v) { SetMediaBoxValue(3, v); }

void TPdfPage::SetMediaBoxOrigin(double x, double y) {
    if (!FMediaBox) throw EPdfInvalidOperation("SetMediaBoxOrigin: no media box");
    auto box = std::make_unique<TPdfArray>(fDoc->Xref());
    box->AddItem(std::make_unique<TPdfReal>(x));
    box->AddItem(std::make_unique<TPdfReal>(y));
    box->AddItem(std::make_unique<TPdfNumber>(PageWidth()));
    box->AddItem(std::make_unique<TPdfNumber>(PageHeight()));
    // AddItem destroys the old array, so the pointer must move to the new one. The size was read
    // above, while the old box was still stored.
    FMediaBox = box.get();
    AddItem("MediaBox", std::move(box));
}

void TPdfPage::SetPageLandscape(bool v) {
    if (v == PageLandscape()) return;
    // Both sizes are read first, because each setter overwrites one of them: 595 by 842 becomes
    // 842 by 595.
    int w = PageWidth(), h = PageHeight();
    SetPageHeight(w);
    SetPageWidth(h);
}

TPdfObject* TPdfPage::ResourceByName(std::string_view key) const {
    TPdfDictionary* res = PdfDictionaryByName("Resources");
    return res ? res->ValueByName(key) : nullptr;
}

namespace {

// Bytes of the character at 0-based i: 2 for a lead byte of a double-byte
// code page followed by a trail byte.
size_t CharLength(int codePage, std::string_view text, size_t i) {
    return i + 1 < text.size() && IsLeadByte(codePage, uint8_t(text[i])) ? 2 : 1;
}

int CodePageOf(const TPdfPage& page) { return page.Doc() ? int(page.Doc()->CodePage()) : SystemAnsiCodePage(); }

// Walks text adding the width of each character; stops once the sum passes
// limit (when limit >= 0). Returns the sum; fitted gets the bytes that fit.
float WalkWidths(const TPdfPage& page, std::string_view text, float limit, int* fitted) {
    const std::string s(text);
    float sum = 0;
    if (fitted) *fitted = 0;
    TPdfFont* font = page.Font();
    const int codePage = CodePageOf(page);
    for (size_t i = 0; i < s.size();) {
        // Font widths are thousandths of the font size: 500 at size 12 gives 6 points. The font
        // takes a 1-based position.
        float w = font ? float(font->GetAnsiCharWidth(s, int(i) + 1)) * page.FontSize() / 1000 : 0;
        // Both 0, the field's initial value, and 100 mean unscaled.
        float hs = page.HorizontalScaling();
        if (hs != 0 && hs != 100) w = w * hs / 100;
        w = w > 0 ? w + page.CharSpace() : 0;
        size_t len = CharLength(codePage, s, i);
        // A space that ends the text gets no word spacing.
        if (s[i] == ' ' && page.WordSpace() > 0 && i + len < s.size()) w += page.WordSpace();
        sum += w;
        if (limit >= 0 && sum > limit) break;
        i += len;
        if (fitted) *fitted = int(i);
    }
    return sum;
}

}  // namespace

// The walk adds CharSpace after the last character too, so one is taken off: two characters 5
// points wide with spacing 1 sum to 12 and measure 11.
float TPdfPage::TextWidth(std::string_view text) const { return WalkWidths(*this, text, -1, nullptr) - CharSpace(); }

int TPdfPage::MeasureText(std::string_view text, float width) const {
    int fitted = 0;
    // A negative width becomes 0, since a negative limit would tell the walk to have no limit.
    WalkWidths(*this, text, width < 0 ? 0 : width, &fitted);
    return fitted;
}

}  // namespace qel
