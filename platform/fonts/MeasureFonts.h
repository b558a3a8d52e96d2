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

#include "platform/fonts/DeviceContext.h"
#include "platform/fonts/FontRecords.h"

namespace qel {

class TMeasureFont {
public:
    TMeasureFont(TDeviceContext& dc, const TLogFont& font);
    // Measures with a font handle the caller keeps alive and deletes.
    TMeasureFont(TDeviceContext& dc, HFONT borrowed);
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
        if (c < 0x10000)
            if (const int32_t* block = fBasic[c >> 8].get(); block && block[c & 0xFF] != kUnknown)
                return block[c & 0xFF];
        return Measured(c);
    }
    // GetTextExtentPoint32's width of text, from the kept advances.
    int32_t TextExtentWidth(std::u16string_view text);
    // Runs fn with the font selected into the device, then selects back
    // whatever was selected before.
    void WithFont(const std::function<void(TDeviceContext&)>& fn);

private:
    TMeasureFont(TDeviceContext& dc, HFONT handle, bool owned);
    // Advance of a character not yet in the BMP table.
    int32_t Measured(char32_t c);

    TDeviceContext& fDC;
    HFONT fHandle{};
    bool fOwned = true;
    TTextMetric fMetrics{};
    bool fSyntheticBold = false;
    static constexpr int32_t kUnknown = INT32_MIN;
    // Advances of U+0000..U+FFFF in blocks of 256 made on first use,
    // kUnknown until measured.
    std::vector<std::unique_ptr<int32_t[]>> fBasic;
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
    // The same for a font handle the caller keeps alive as long as this set.
    TMeasureFont& ForHandle(HFONT font);

private:
    struct TEntry;
    struct THandleEntry;
    TDeviceContext& fDC;
    std::vector<std::unique_ptr<TEntry>> fEntries;
    std::vector<std::unique_ptr<THandleEntry>> fHandleEntries;
};

}  // namespace qel
