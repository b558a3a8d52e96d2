// The fonts a canvas measures text with, realised on its reference device,
// each with the advances asked for so far. Canvases that share one set (the
// pages of a document) measure every character once per font.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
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
    int32_t Width(char32_t c);
    // Runs fn with the font selected into the device, then selects back
    // whatever was selected before.
    void WithFont(const std::function<void(TDeviceContext&)>& fn);

private:
    TDeviceContext& fDC;
    HFONT fHandle{};
    TTextMetric fMetrics{};
    bool fSyntheticBold = false;
    // U+0000..U+FFFF in blocks of 256 made on first use, -1 until measured:
    // a font used for a few scripts does not fill a table for all of them.
    std::array<std::unique_ptr<int32_t[]>, 256> fBasic;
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
