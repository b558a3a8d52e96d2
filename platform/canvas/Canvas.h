// A drawing surface with a font, a brush and a pen, which records every
// drawing call as enhanced-metafile records. Coordinates are logical units:
// pixels at the canvas's resolution (PixelsPerInch), origin top left, y down.
// Text is measured with the font layer on the reference device context.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/emf/TextAlign.h"
#include "platform/fonts/DeviceContext.h"
#include "platform/fonts/FontRecords.h"
#include "platform/sys/Geometry.h"
#include "platform/sys/SysUtils.h"

namespace qel {

class TEmfWriter;
class TGraphic;
class TMeasureFont;
class TMeasureFonts;

// A colour: 0x00BBGGRR, or a system colour (0xFF0000nn, negative) that
// stands for GetSysColor(nn).
using TColor = int32_t;

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clMaroon = 0x000080;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor clOlive = 0x008080;
inline constexpr TColor clNavy = 0x800000;
inline constexpr TColor clPurple = 0x800080;
inline constexpr TColor clTeal = 0x808000;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clSilver = 0xC0C0C0;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clLime = 0x00FF00;
inline constexpr TColor clYellow = 0x00FFFF;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clFuchsia = 0xFF00FF;
inline constexpr TColor clAqua = 0xFFFF00;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clDefault = 0x20000000;
inline constexpr TColor clWindowText = TColor(0xFF000008);
inline constexpr TColor clWindow = TColor(0xFF000005);
inline constexpr TColor clBtnFace = TColor(0xFF00000F);

// The RGB value of a colour: system colours are looked up, others kept.
uint32_t ColorToRGB(TColor color);

// Drawing was asked of a canvas that cannot draw (a closed recording).
class ECanvasError : public Exception {
public:
    using Exception::Exception;
};

enum class TFontStyle : uint8_t { fsBold, fsItalic, fsUnderline, fsStrikeOut };

// A set of font styles.
class TFontStyles {
public:
    constexpr TFontStyles() = default;
    constexpr TFontStyles(std::initializer_list<TFontStyle> styles) {
        for (TFontStyle s : styles) fBits |= Bit(s);
    }
    constexpr bool Contains(TFontStyle s) const { return (fBits & Bit(s)) != 0; }
    constexpr bool Empty() const { return fBits == 0; }
    constexpr TFontStyles& Include(TFontStyle s) {
        fBits |= Bit(s);
        return *this;
    }
    constexpr TFontStyles& Exclude(TFontStyle s) {
        fBits &= uint8_t(~Bit(s));
        return *this;
    }
    constexpr uint8_t Bits() const { return fBits; }
    friend constexpr TFontStyles operator+(TFontStyles a, TFontStyles b) { return Of(a.fBits | b.fBits); }
    friend constexpr TFontStyles operator-(TFontStyles a, TFontStyles b) { return Of(a.fBits & ~b.fBits); }
    friend constexpr TFontStyles operator*(TFontStyles a, TFontStyles b) { return Of(a.fBits & b.fBits); }
    friend constexpr bool operator==(TFontStyles a, TFontStyles b) = default;

private:
    static constexpr uint8_t Bit(TFontStyle s) { return uint8_t(1u << unsigned(s)); }
    static constexpr TFontStyles Of(unsigned bits) {
        TFontStyles r;
        r.fBits = uint8_t(bits & 0x0F);
        return r;
    }
    uint8_t fBits = 0;
};

enum class TFontPitch { fpDefault, fpVariable, fpFixed };

// A font description. The height in pixels is what is kept; Size is the
// same in points at PixelsPerInch (Size = -Height * 72 / PixelsPerInch).
// Defaults: "Tahoma", 8 points, clWindowText, DEFAULT_CHARSET, no style.
class TFont {
public:
    explicit TFont(int pixelsPerInch = 96);

    const std::u16string& Name() const { return fName; }
    void SetName(std::u16string_view name) { fName = std::u16string(name); }
    // Points; negative when the height is a positive cell height.
    int Size() const;
    void SetSize(int points);
    // Fractional points (10.5, 7.5): the height is the nearest whole pixel.
    double PointSize() const;
    void SetPointSize(double points);
    // Pixels: negative for the character height, positive for the cell height.
    int Height() const { return fHeight; }
    void SetHeight(int pixels) { fHeight = pixels; }
    TColor Color() const { return fColor; }
    void SetColor(TColor color) { fColor = color; }
    TFontStyles Style() const { return fStyle; }
    void SetStyle(TFontStyles style) { fStyle = style; }
    uint8_t CharSet() const { return fCharSet; }
    void SetCharSet(uint8_t charSet) { fCharSet = charSet; }
    TFontPitch Pitch() const { return fPitch; }
    void SetPitch(TFontPitch pitch) { fPitch = pitch; }
    // Angle of the baseline in tenths of a degree, counter-clockwise.
    int Orientation() const { return fOrientation; }
    void SetOrientation(int tenths) { fOrientation = tenths; }
    // Changing the resolution keeps the height in pixels.
    int PixelsPerInch() const { return fPixelsPerInch; }
    void SetPixelsPerInch(int ppi);

    // Copies everything but the resolution; the point size is kept when the
    // two resolutions differ.
    void Assign(const TFont& source);

    // The logical font: lfHeight = Height, weight 700 bold / 400, and the
    // italic, underline, strike-out, character set and face name.
    TLogFont LogFont() const;

private:
    std::u16string fName = u"Tahoma";
    int fHeight;
    TColor fColor = clWindowText;
    TFontStyles fStyle;
    uint8_t fCharSet = DEFAULT_CHARSET;
    TFontPitch fPitch = TFontPitch::fpDefault;
    int fOrientation = 0;
    int fPixelsPerInch;
};

enum class TBrushStyle { bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross };

// Fills shapes and, unless clear, the background of text. Default: solid white.
class TBrush {
public:
    TBrushStyle Style() const { return fStyle; }
    void SetStyle(TBrushStyle style) { fStyle = style; }
    TColor Color() const { return fColor; }
    void SetColor(TColor color) { fColor = color; }

private:
    TBrushStyle fStyle = TBrushStyle::bsSolid;
    TColor fColor = clWhite;
};

enum class TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };

// Outlines shapes and draws lines. Default: solid black, 1 pixel.
class TPen {
public:
    TPenStyle Style() const { return fStyle; }
    void SetStyle(TPenStyle style) { fStyle = style; }
    TColor Color() const { return fColor; }
    void SetColor(TColor color) { fColor = color; }
    int Width() const { return fWidth; }
    void SetWidth(int pixels) { fWidth = pixels < 0 ? 0 : pixels; }

private:
    TPenStyle fStyle = TPenStyle::psSolid;
    TColor fColor = clBlack;
    int fWidth = 1;
};

// Records onto an enhanced-metafile writer that a subclass provides
// (TMetafileCanvas). Font, brush and pen are realised lazily: the records
// that create and select them, and the text colour, background mode, and
// text alignment, are written before the drawing call that needs them and
// only when they changed. A replaced object is deleted at once, so the
// metafile's object table stays small.
class TCanvas {
public:
    virtual ~TCanvas();
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    TFont& Font() { return fFont; }
    // Assigns the font (TFont::Assign).
    void SetFont(const TFont& font) { fFont.Assign(font); }
    TBrush& Brush() { return fBrush; }
    void SetBrush(const TBrush& brush) { fBrush = brush; }
    TPen& Pen() { return fPen; }
    void SetPen(const TPen& pen) { fPen = pen; }

    // The measuring fonts this canvas shares with others on the same
    // reference device (the pages of a document), so that each character is
    // measured once per font; null gives the canvas a set of its own. The
    // set must outlive the canvas.
    void SetMeasureFonts(TMeasureFonts* fonts);

    // Logical units per inch.
    int PixelsPerInch() const { return fPixelsPerInch; }
    TDeviceContext* ReferenceDevice() const { return fDC; }

    // Text that shaping changes (complex or right-to-left scripts, combining
    // marks) is measured with its shaped advances. Off by default.
    bool Shaping() const { return fShaping; }
    void SetShaping(bool on) { fShaping = on; }

    // TA_* flags of the text reference point; TA_TOP | TA_LEFT by default.
    uint32_t TextAlign() const { return fTextAlign; }
    void SetTextAlign(uint32_t align) { fTextAlign = align; }

    // Draws text with its reference point at (x, y) (the top-left corner
    // with the default alignment); the pen position moves to the end of it.
    void TextOut(int x, int y, std::u16string_view text);
    // UTF-8 text; malformed bytes draw U+FFFD.
    void TextOut(int x, int y, std::u8string_view text);
    // The same with the advances of text already measured (TextAdvances of
    // this font, one per unit); text that shaping changes is measured again.
    void TextOut(int x, int y, std::u16string_view text, std::vector<int32_t> advances);
    // The same with advances recorded as given, shaped text included (one
    // per unit; any other count measures the text).
    void TextOutExact(int x, int y, std::u16string_view text, std::vector<int32_t> advances);
    // Advance of every UTF-16 unit in the current font: each character's
    // advance width rounded on its own; the second unit of a surrogate
    // pair has 0. Shaped text has each cluster's advance on its first unit.
    // A bold font whose face has no bold adds one pixel to each glyph's
    // advance, as GDI's emboldening does.
    std::vector<int32_t> TextAdvances(std::u16string_view text);
    // The sum of the advances.
    int TextWidth(std::u16string_view text);
    int TextWidth(std::u8string_view text);
    // The font's cell height (tmHeight).
    int TextHeight(std::u16string_view text);
    TSize TextExtent(std::u16string_view text);
    TSize TextExtent(std::u8string_view text);
    // The text metrics of the current font.
    TTextMetric TextMetrics();

    TPoint PenPos() const { return fPenPos; }
    void MoveTo(int x, int y);
    // A line from the pen position to (x, y), which becomes the pen position.
    void LineTo(int x, int y);
    // Outlined with the pen and filled with the brush; the right and bottom
    // edges are exclusive.
    void Rectangle(int x1, int y1, int x2, int y2);
    void Rectangle(const TRect& r) { Rectangle(r.left, r.top, r.right, r.bottom); }
    void Ellipse(int x1, int y1, int x2, int y2);
    void Ellipse(const TRect& r) { Ellipse(r.left, r.top, r.right, r.bottom); }
    // Fills with the brush only; nothing with a clear brush.
    void FillRect(const TRect& r);
    // Draws a picture at its own size with its top-left corner at (x, y),
    // recorded as a device-independent bitmap (a bitmap in its own format,
    // any other picture as 24 bits per pixel) copied with SRCCOPY. An empty
    // picture draws nothing.
    void Draw(int x, int y, const TGraphic& graphic);
    // The same, stretched to fill r (nothing when r is empty).
    void StretchDraw(const TRect& r, const TGraphic& graphic);

protected:
    // pixelsPerInch 0 takes the reference device's vertical resolution; a
    // null device makes the canvas measure on a screen context of its own.
    TCanvas(TDeviceContext* referenceDevice, int pixelsPerInch);

    // The writer drawing goes to; null when the canvas cannot draw. Binding
    // a writer forgets what was realised on the previous one.
    void SetWriter(TEmfWriter* writer);
    TEmfWriter* Writer() const { return fWriter; }
    // Selects stock objects and deletes every object created on the writer.
    void ReleaseObjects();

private:
    TEmfWriter& RequireWriter();
    TMeasureFont& Measure();
    void RealiseFont();
    void RealiseBrush();
    void RealiseBkMode();
    void RealisePen();
    void RealiseTextAlign();
    void FlushPenPos();
    void RecordText(int x, int y, std::u16string_view text, std::vector<int32_t> dx);

    TDeviceContext* fDC;
    std::unique_ptr<TDeviceContext> fOwnDC;  // when no reference device was given
    int fPixelsPerInch;
    TFont fFont;
    TBrush fBrush;
    TPen fPen;
    uint32_t fTextAlign = emf::TA_TOP | emf::TA_LEFT;
    TPoint fPenPos;
    bool fPenPosPending = false;  // moved by text, not yet recorded
    bool fShaping = false;

    TEmfWriter* fWriter = nullptr;
    // What the writer has selected; index 0 when nothing was realised.
    struct TRealised;
    std::unique_ptr<TRealised> fRealised;
    std::unique_ptr<TMeasureFonts> fOwnMeasureFonts;  // when none is shared
    TMeasureFonts* fMeasureFonts = nullptr;
};

}  // namespace qel
