/*
 * Measures characters with logical fonts on a device context and keeps the advances it has found.
 * A lookup goes from For, which finds or makes the entry of a font, to Width, which asks the
 * device only for a character that entry has not measured yet. Queries borrow the device through
 * WithFont, so one context serves many fonts in turn. An entry is tied to the fall-back settings
 * it was made under.
 */
#include "platform/MeasureFonts.h"

#include <algorithm>

#include "platform/Fonts.h"

namespace qel {

TMeasureFont::TMeasureFont(TDeviceContext& dc, const TLogFont& font)
    : fDC(dc), fHandle(CreateFontIndirect(font)) {
    WithFont([&](TDeviceContext& d) {
        if (!GetTextMetrics(d, fMetrics)) fMetrics = TTextMetric{};
        fSyntheticBold = GetFontSimulations(d).Bold;
    });
}

TMeasureFont::~TMeasureFont() {
    if (fHandle != HFONT{}) DeleteObject(fHandle);
}

// Calls may nest, as when Width runs inside fn: the inner call selects the same font again and
// puts it back.
void TMeasureFont::WithFont(const std::function<void(TDeviceContext&)>& fn) {
    HFONT previous = SelectObject(fDC, fHandle);
    try {
        fn(fDC);
    } catch (...) {
        if (previous != HFONT{}) SelectObject(fDC, previous);
        throw;
    }
    if (previous != HFONT{}) SelectObject(fDC, previous);
}

int32_t TMeasureFont::Width(char32_t c) {
    int32_t* block = nullptr;
    if (c < 0x10000) {
        // U+4E2D is cell 0x2D of block 0x4E.
        std::unique_ptr<int32_t[]>& b = fBasic[c >> 8];
        if (!b) {
            b = std::make_unique<int32_t[]>(256);
            std::fill_n(b.get(), 256, -1);
        }
        block = b.get();
        if (block[c & 0xFF] >= 0) return block[c & 0xFF];
    }
    auto it = std::find_if(fSupplementary.begin(), fSupplementary.end(),
                           [c](const auto& e) { return e.first == c; });
    if (it != fSupplementary.end()) return it->second;
    int32_t w = 0;
    WithFont([&](TDeviceContext& d) { w = GetCharAdvance(d, c); });
    if (fSyntheticBold && w > 0) ++w;
    // A stored advance must not be negative, because -1 marks a cell not yet measured.
    w = std::max<int32_t>(w, 0);
    if (block) block[c & 0xFF] = w;
    else fSupplementary.emplace_back(c, w);
    return w;
}

struct TMeasureFonts::TEntry {
    TLogFont Font;
    std::u16string FallbackFamily;
    bool FontFallback = true;
    TMeasureFont Measure;

    TEntry(TDeviceContext& dc, const TLogFont& font)
        : Font(font), FallbackFamily(dc.FallbackFamily()), FontFallback(dc.FontFallback()), Measure(dc, font) {}

    // The fall-back settings count too, since they can change which font supplies a character's
    // advance.
    bool Matches(const TLogFont& f, const TDeviceContext& dc) const {
        return f.lfHeight == Font.lfHeight && f.lfWidth == Font.lfWidth &&
               f.lfEscapement == Font.lfEscapement && f.lfOrientation == Font.lfOrientation &&
               f.lfWeight == Font.lfWeight && f.lfItalic == Font.lfItalic &&
               f.lfUnderline == Font.lfUnderline && f.lfStrikeOut == Font.lfStrikeOut &&
               f.lfCharSet == Font.lfCharSet && f.lfOutPrecision == Font.lfOutPrecision &&
               f.lfClipPrecision == Font.lfClipPrecision && f.lfQuality == Font.lfQuality &&
               f.lfPitchAndFamily == Font.lfPitchAndFamily && f.lfFaceName == Font.lfFaceName &&
               dc.FontFallback() == FontFallback && dc.FallbackFamily() == FallbackFamily;
    }
};

TMeasureFonts::TMeasureFonts(TDeviceContext& dc) : fDC(dc) {}

TMeasureFonts::~TMeasureFonts() = default;

TMeasureFont& TMeasureFonts::For(const TLogFont& font) {
    // The most recent first: text mostly alternates between a few fonts.
    for (size_t i = 0; i < fEntries.size(); ++i) {
        if (!fEntries[i]->Matches(font, fDC)) continue;
        // Moves entry i to the front and shifts those before it back by one: A B C with i = 2
        // becomes C A B.
        if (i != 0) std::rotate(fEntries.begin(), fEntries.begin() + long(i), fEntries.begin() + long(i) + 1);
        return fEntries.front()->Measure;
    }
    // A document that measures in very many fonts keeps the recent ones.
    constexpr size_t kKept = 32;
    // The back holds the entry unused for longest; dropping it ends any reference For gave to its
    // Measure.
    if (fEntries.size() >= kKept) fEntries.pop_back();
    fEntries.insert(fEntries.begin(), std::make_unique<TEntry>(fDC, font));
    return fEntries.front()->Measure;
}

}  // namespace qel
