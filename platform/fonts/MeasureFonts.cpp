/*
 * Measures text in one font at a time on a shared device context and keeps the advances already
 * found. A cache miss selects the font, asks the font layer for the advance, stores it and puts
 * the previous font back, so the context leaves each measurement as it came. Above that sit two
 * most-recently-used lists, one keyed by logical font and one by handle, whose entries also match
 * on the context's fall-back settings.
 */
#include "platform/fonts/MeasureFonts.h"

#include <algorithm>
#include <climits>

#include "platform/fonts/Fonts.h"

namespace qel {

TMeasureFont::TMeasureFont(TDeviceContext& dc, const TLogFont& font)
    : TMeasureFont(dc, CreateFontIndirect(font), true) {}

TMeasureFont::TMeasureFont(TDeviceContext& dc, HFONT borrowed) : TMeasureFont(dc, borrowed, false) {}

// Both public constructors end here; owned decides whether the destructor deletes the handle.
// fBasic starts as 256 null blocks, one for each 256 code points below U+10000.
TMeasureFont::TMeasureFont(TDeviceContext& dc, HFONT handle, bool owned)
    : fDC(dc), fHandle(handle), fOwned(owned), fBasic(0x100) {
    WithFont([&](TDeviceContext& d) {
        if (!GetTextMetrics(d, fMetrics)) fMetrics = TTextMetric{};
        fSyntheticBold = GetFontSimulations(d).Bold;
    });
}

TMeasureFont::~TMeasureFont() {
    if (fOwned && fHandle != HFONT{}) DeleteObject(fHandle);
}

void TMeasureFont::WithFont(const std::function<void(TDeviceContext&)>& fn) {
    HFONT previous = SelectObject(fDC, fHandle);
    try {
        fn(fDC);
    } catch (...) {
        // Without this an exception from fn would leave the context on this font, and DeleteObject
        // refuses a font that is still selected.
        if (previous != HFONT{}) SelectObject(fDC, previous);
        throw;
    }
    if (previous != HFONT{}) SelectObject(fDC, previous);
}

// Supplementary characters are searched linearly here; one below U+10000 goes into its block, so
// U+0416 lands in block 4, slot 0x16.
int32_t TMeasureFont::Measured(char32_t c) {
    auto it = std::find_if(fSupplementary.begin(), fSupplementary.end(), [c](const auto& e) { return e.first == c; });
    if (it != fSupplementary.end()) return it->second;
    int32_t w = 0;
    WithFont([&](TDeviceContext& d) { w = GetCharAdvance(d, c); });
    if (c < 0x10000) {
        std::unique_ptr<int32_t[]>& block = fBasic[c >> 8];
        if (!block) {
            block = std::make_unique<int32_t[]>(0x100);
            // Zero is a possible advance, so unmeasured slots need a marker of their own.
            std::fill(block.get(), block.get() + 0x100, kUnknown);
        }
        block[c & 0xFF] = w;
    } else {
        fSupplementary.emplace_back(c, w);
    }
    return w;
}

int32_t TMeasureFont::TextExtentWidth(std::u16string_view text) {
    int64_t cx = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // A pair counts as one character: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600. An
        // unpaired surrogate is measured as it stands.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00);
            ++i;
        }
        cx += Advance(c);
    }
    return int32_t(std::clamp<int64_t>(cx, INT32_MIN, INT32_MAX));
}

struct TMeasureFonts::TEntry {
    TLogFont Font;
    std::u16string FallbackFamily;
    bool FontFallback = true;
    TMeasureFont Measure;

    TEntry(TDeviceContext& dc, const TLogFont& font)
        : Font(font), FallbackFamily(dc.FallbackFamily()), FontFallback(dc.FontFallback()), Measure(dc, font) {}

    // The fall-back settings belong to the key because they can change which face supplies a
    // missing character, and with it the cached advance.
    bool Matches(const TLogFont& f, const TDeviceContext& dc) const {
        return f.lfHeight == Font.lfHeight && f.lfWidth == Font.lfWidth && f.lfEscapement == Font.lfEscapement &&
               f.lfOrientation == Font.lfOrientation && f.lfWeight == Font.lfWeight && f.lfItalic == Font.lfItalic &&
               f.lfUnderline == Font.lfUnderline && f.lfStrikeOut == Font.lfStrikeOut &&
               f.lfCharSet == Font.lfCharSet && f.lfOutPrecision == Font.lfOutPrecision &&
               f.lfClipPrecision == Font.lfClipPrecision && f.lfQuality == Font.lfQuality &&
               f.lfPitchAndFamily == Font.lfPitchAndFamily && f.lfFaceName == Font.lfFaceName &&
               dc.FontFallback() == FontFallback && dc.FallbackFamily() == FallbackFamily;
    }
};

// Holds a borrowed handle, so dropping the entry leaves the font alive.
struct TMeasureFonts::THandleEntry {
    HFONT Handle;
    std::u16string FallbackFamily;
    bool FontFallback = true;
    TMeasureFont Measure;

    THandleEntry(TDeviceContext& dc, HFONT font)
        : Handle(font), FallbackFamily(dc.FallbackFamily()), FontFallback(dc.FontFallback()), Measure(dc, font) {}

    bool Matches(HFONT f, const TDeviceContext& dc) const {
        return f == Handle && dc.FontFallback() == FontFallback && dc.FallbackFamily() == FallbackFamily;
    }
};

TMeasureFonts::TMeasureFonts(TDeviceContext& dc) : fDC(dc) {}

// Defined here, where the entry types are complete, as destroying the unique_ptrs requires.
TMeasureFonts::~TMeasureFonts() = default;

TMeasureFont& TMeasureFonts::For(const TLogFont& font) {
    // The most recent first: text mostly alternates between a few fonts.
    for (size_t i = 0; i < fEntries.size(); ++i) {
        if (!fEntries[i]->Matches(font, fDC)) continue;
        // Moves the hit to the front and keeps the others in order: with i = 2, A B C becomes C A
        // B. Only pointers move, so references to Measure stay valid.
        if (i != 0) std::rotate(fEntries.begin(), fEntries.begin() + long(i), fEntries.begin() + long(i) + 1);
        return fEntries.front()->Measure;
    }
    // A document that measures in very many fonts keeps the recent ones.
    constexpr size_t kKept = 32;
    // The 33rd font pushes out the least recently used one, deleting its handle and ending any
    // reference to its Measure.
    if (fEntries.size() >= kKept) fEntries.pop_back();
    fEntries.insert(fEntries.begin(), std::make_unique<TEntry>(fDC, font));
    return fEntries.front()->Measure;
}

TMeasureFont& TMeasureFonts::ForHandle(HFONT font) {
    for (size_t i = 0; i < fHandleEntries.size(); ++i) {
        if (!fHandleEntries[i]->Matches(font, fDC)) continue;
        if (i != 0)
            std::rotate(fHandleEntries.begin(), fHandleEntries.begin() + long(i), fHandleEntries.begin() + long(i) + 1);
        return fHandleEntries.front()->Measure;
    }
    // This limit is separate from the one for logical fonts.
    constexpr size_t kKept = 32;
    if (fHandleEntries.size() >= kKept) fHandleEntries.pop_back();
    fHandleEntries.insert(fHandleEntries.begin(), std::make_unique<THandleEntry>(fDC, font));
    return fHandleEntries.front()->Measure;
}

}  // namespace qel
