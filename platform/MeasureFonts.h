// The fonts a canvas measures text with, realised on its reference device,
// each with the advances asked for so far. Canvases that share one set (the
// pages of a document) measure every character once per font.
#pragma once

#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/FontRecords.h"
#include "platform/Gdi.h"

namespace qel {

class TMeasureFont {
public:
    TMeasureFont(TDeviceContext& dc, const TLogFont& font);
    ~TMeasureFont();
    TMeasureFont(const TMeasureFont&) = delete;
    TMeasureFont& operator=(const TMeasureFont&) = delete;

    const TTextMetric& Metrics() const { return fMetrics; }
    // The face lacks the bold asked for: GDI emboldens each glyph and
    // widens its advance by one device pixel.
    bool SyntheticBold() const { return fSyntheticBold; }
    // The advance of c, with the emboldening's extra pixel.
    int32_t Width(char32_t c) {
        int32_t w = Advance(c);
        if (fSyntheticBold && w > 0) ++w;
        return w > 0 ? w : 0;
    }
    // The advance of c as the font layer gives it (GetCharAdvance), without
    // the emboldening.
    int32_t Advance(char32_t c) {
        if (c < 0x10000 && fBasic[c] != kUnknown) return fBasic[c];
        return Measured(c);
    }
    // GetTextExtentPoint32's width of text, from the kept advances.
    int32_t TextExtentWidth(std::u16string_view text);
    // Runs fn with the font selected into the device, then selects back
    // whatever was selected before.
    void WithFont(const std::function<void(TDeviceContext&)>& fn);

private:
    // Advance of a character not yet in the BMP table.
    int32_t Measured(char32_t c);

    TDeviceContext& fDC;
    HFONT fHandle{};
    TTextMetric fMetrics{};
    bool fSyntheticBold = false;
    static constexpr int32_t kUnknown = INT32_MIN;
    std::vector<int32_t> fBasic;  // advances of U+0000..U+FFFF, kUnknown until measured
    std::vector<std::pair<char32_t, int32_t>> fSupplementary;
};

class TMeasureFonts {
public:
    explicit TMeasureFonts(TDeviceContext& dc);
    ~TMeasureFonts();
    TMeasureFonts(const TMeasureFonts&) = delete;
    TMeasureFonts& operator=(const TMeasureFonts&) = delete;

    TDeviceContext& Device() const { return fDC; }
    // The measuring font for a logical font under the device's current
    // fall-back settings; valid until the next call that makes a new one.
    TMeasureFont& For(const TLogFont& font);

private:
    struct TEntry;
    TDeviceContext& fDC;
    std::vector<std::unique_ptr<TEntry>> fEntries;
};

}  // namespace qel
