// The device-context part of the graphics interface the engine uses.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace qel {

// Index arguments of GetDeviceCaps.
enum : int { LOGPIXELSX = 88, LOGPIXELSY = 90 };

// The basic records of the graphics interface (POINT, SIZE, RECT).
struct TPoint {
    int32_t x = 0;
    int32_t y = 0;
};
struct TSize {
    int32_t cx = 0;
    int32_t cy = 0;
};
struct TRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

// Handle of a logical font (CreateFontIndirect in platform/Fonts.h); the
// value 0 is no font.
enum class HFONT : uint32_t {};

// A logical font realised on an installed font file; private to the font layer.
class TFontInstance;

// A memory device context compatible with the screen. One per document.
// The font services (selecting a logical font, metrics, tables) work on the
// font selected into it.
class TDeviceContext {
public:
    TDeviceContext() = default;
    virtual ~TDeviceContext() = default;
    TDeviceContext(const TDeviceContext&) = delete;
    TDeviceContext& operator=(const TDeviceContext&) = delete;

    int LogPixelsX() const { return fLogPixelsX; }
    int LogPixelsY() const { return fLogPixelsY; }

    // The selected font; 0 until SelectObject (platform/Fonts.h) selects
    // one, and until then the font queries answer for the stock font.
    HFONT SelectedFont() const { return fFontHandle; }
    const TFontInstance* SelectedFontInstance() const { return fFont.get(); }
    // Kept by SelectObject; the context holds the font alive while selected.
    void SetSelectedFont(HFONT handle, std::shared_ptr<const TFontInstance> font) {
        fFontHandle = handle;
        fFont = std::move(font);
    }

    // A family tried first for characters the selected font lacks, before
    // the installed fonts; empty for none (see platform/Fonts.h).
    const std::u16string& FallbackFamily() const { return fFallbackFamily; }
    void SetFallbackFamily(std::u16string family) { fFallbackFamily = std::move(family); }
    // Characters the selected font lacks are looked for in other fonts.
    bool FontFallback() const { return fFontFallback; }
    void SetFontFallback(bool on) { fFontFallback = on; }

private:
    int fLogPixelsX = 96;
    int fLogPixelsY = 96;
    HFONT fFontHandle{};
    std::shared_ptr<const TFontInstance> fFont;
    std::u16string fFallbackFamily;
    bool fFontFallback = true;
};

// The screen is reported at 96 pixels per inch, as on a display without scaling.
inline int GetDeviceCaps(const TDeviceContext& dc, int index) {
    switch (index) {
        case LOGPIXELSX: return dc.LogPixelsX();
        case LOGPIXELSY: return dc.LogPixelsY();
        default: return 0;
    }
}

// a * b / c computed in 64 bits, rounded to nearest with halves away from
// zero; -1 when c is 0.
int MulDiv(int a, int b, int c);

}  // namespace qel
