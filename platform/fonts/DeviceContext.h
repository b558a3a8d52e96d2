// The device-context part of the graphics interface the engine uses.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/sys/Geometry.h"

namespace qel {

// Index arguments of GetDeviceCaps.
enum : int { LOGPIXELSX = 88, LOGPIXELSY = 90 };

// Handle of a logical font (CreateFontIndirect in platform/fonts/Fonts.h); the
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

    // The selected font; 0 until SelectObject (platform/fonts/Fonts.h) selects
    // one, and until then the font queries answer for the stock font.
    HFONT SelectedFont() const { return fFontHandle; }
    const TFontInstance* SelectedFontInstance() const { return fFont.get(); }
    // Kept by SelectObject; the context holds the font alive while selected.
    void SetSelectedFont(HFONT handle, std::shared_ptr<const TFontInstance> font) {
        fFontHandle = handle;
        fFont = std::move(font);
    }

    // A family tried first for characters the selected font lacks, before
    // the installed fonts; empty for none (see platform/fonts/Fonts.h).
    const std::u16string& FallbackFamily() const { return fFallbackFamily; }
    void SetFallbackFamily(std::u16string family) { fFallbackFamily = std::move(family); }
    // Characters the selected font lacks are looked for in other fonts.
    bool FontFallback() const { return fFontFallback; }
    void SetFontFallback(bool on) { fFontFallback = on; }
    // The language text is shaped for (a BCP 47 tag such as "zh-Hans"), so
    // that fonts give its local forms; empty for the process locale's.
    const std::string& TextLanguage() const { return fTextLanguage; }
    void SetTextLanguage(std::string language) { fTextLanguage = std::move(language); }

private:
    int fLogPixelsX = 96;
    int fLogPixelsY = 96;
    HFONT fFontHandle{};
    std::shared_ptr<const TFontInstance> fFont;
    std::u16string fFallbackFamily;
    bool fFontFallback = true;
    std::string fTextLanguage;
};

// The screen is reported at 96 pixels per inch, as on a display without scaling.
inline int GetDeviceCaps(const TDeviceContext& dc, int index) {
    switch (index) {
        case LOGPIXELSX: return dc.LogPixelsX();
        case LOGPIXELSY: return dc.LogPixelsY();
        default: return 0;
    }
}

}  // namespace qel
