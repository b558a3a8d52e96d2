/*
 * Turns canvas calls into metafile records and measures text on a reference device context. A
 * drawing call first obtains the writer, then realises the font, pen, brush or modes it needs:
 * TRealised remembers what the writer last received, and a setting is written again only when it
 * differs. Text goes through TextAdvances, which picks shaped, fall-back or plain widths, and on
 * to RecordText. The pen position after text is held back until a line needs it. ReleaseObjects
 * has to run before the writer is finished or replaced, or the created objects are not deleted.
 */
#include "platform/canvas/Canvas.h"

#include <cmath>

#include <algorithm>
#include <climits>
#include <cstring>
#include <numeric>
#include <unordered_map>

#include "platform/emf/EmfWriter.h"
#include "platform/fonts/Fonts.h"
#include "platform/fonts/MeasureFonts.h"
#include "platform/fonts/TextFaces.h"
#include "platform/fonts/TextShaper.h"
#include "platform/image/Bitmap.h"
#include "platform/sys/SysColors.h"
#include "platform/text/CodePages.h"

namespace qel {

using namespace emf;

// A negative value has its top bit set and names a system colour by its low byte: 0xFF00000F asks
// for index 15. Other values pass through unchanged.
uint32_t ColorToRGB(TColor color) {
    if (color < 0) return GetSysColor(int(uint32_t(color) & 0xFF));
    return uint32_t(color);
}

// ---------------------------------------------------------------- TFont

TFont::TFont(int pixelsPerInch)
    : fHeight(-MulDiv(8, pixelsPerInch > 0 ? pixelsPerInch : 96, 72)),
      fPixelsPerInch(pixelsPerInch > 0 ? pixelsPerInch : 96) {}

// Heights set from points are negative pixels: -11 at 96 pixels per inch gives 8.25, so 8 points.
// A positive height gives a negative size.
int TFont::Size() const { return -MulDiv(fHeight, 72, fPixelsPerInch); }

void TFont::SetSize(int points) { fHeight = -MulDiv(points, fPixelsPerInch, 72); }

double TFont::PointSize() const { return -double(fHeight) * 72 / fPixelsPerInch; }

void TFont::SetPointSize(double points) {
    if (std::isfinite(points)) fHeight = -int(std::lround(points * fPixelsPerInch / 72));
}

// The height in pixels stays, so the size in points changes: -16 is 12 points at 96 per inch and 6
// at 192.
void TFont::SetPixelsPerInch(int ppi) {
    if (ppi > 0) fPixelsPerInch = ppi;
}

// The target keeps its own resolution. When the two differ, the height is converted through whole
// points: -11 at 96 is 8 points, which at 192 gives -21.
void TFont::Assign(const TFont& source) {
    if (&source == this) return;
    fName = source.fName;
    fColor = source.fColor;
    fStyle = source.fStyle;
    fCharSet = source.fCharSet;
    fPitch = source.fPitch;
    fOrientation = source.fOrientation;
    if (fPixelsPerInch == source.fPixelsPerInch)
        fHeight = source.fHeight;
    else
        SetSize(source.Size());
}

TLogFont TFont::LogFont() const {
    TLogFont lf;
    lf.lfHeight = fHeight;
    lf.lfEscapement = fOrientation;
    lf.lfOrientation = fOrientation;
    lf.lfWeight = fStyle.Contains(TFontStyle::fsBold) ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = fStyle.Contains(TFontStyle::fsItalic) ? 1 : 0;
    lf.lfUnderline = fStyle.Contains(TFontStyle::fsUnderline) ? 1 : 0;
    lf.lfStrikeOut = fStyle.Contains(TFontStyle::fsStrikeOut) ? 1 : 0;
    lf.lfCharSet = fCharSet;
    lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
    lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    lf.lfQuality = DEFAULT_QUALITY;
    switch (fPitch) {
        case TFontPitch::fpDefault: lf.lfPitchAndFamily = DEFAULT_PITCH; break;
        case TFontPitch::fpVariable: lf.lfPitchAndFamily = VARIABLE_PITCH; break;
        case TFontPitch::fpFixed: lf.lfPitchAndFamily = FIXED_PITCH; break;
    }
    // The metafile record holds at most 31 units of the name.
    lf.lfFaceName = fName.substr(0, std::min(fName.find(u'\0'), LF_FACESIZE - 1));
    return lf;
}

// ---------------------------------------------------------------- TCanvas

namespace {

// Every byte counts, also any after the name's end; a needless difference costs one more font
// record but cannot reuse the wrong font.
bool SameLogFont(const LogFontW& a, const LogFontW& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

uint32_t PenStyleOf(TPenStyle s) {
    switch (s) {
        case TPenStyle::psSolid: return PS_SOLID;
        case TPenStyle::psDash: return PS_DASH;
        case TPenStyle::psDot: return PS_DOT;
        case TPenStyle::psDashDot: return PS_DASHDOT;
        case TPenStyle::psDashDotDot: return PS_DASHDOTDOT;
        case TPenStyle::psClear: return PS_NULL;
        case TPenStyle::psInsideFrame: return PS_INSIDEFRAME;
    }
    return PS_SOLID;
}

uint32_t HatchOf(TBrushStyle s) {
    switch (s) {
        case TBrushStyle::bsHorizontal: return HS_HORIZONTAL;
        case TBrushStyle::bsVertical: return HS_VERTICAL;
        case TBrushStyle::bsFDiagonal: return HS_FDIAGONAL;
        case TBrushStyle::bsBDiagonal: return HS_BDIAGONAL;
        case TBrushStyle::bsCross: return HS_CROSS;
        case TBrushStyle::bsDiagCross: return HS_DIAGCROSS;
        default: return 0;
    }
}

int32_t Clamp32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

}  // namespace

// What the writer has realised. Indices are 0 while nothing is selected.
struct TCanvas::TRealised {
    uint32_t font = 0;
    LogFontW fontKey;
    bool textColorSet = false;
    uint32_t textColor = 0;

    bool brushSet = false;
    uint32_t brush = 0;  // created index, or a stock object
    // False for a stock object, which is not to be deleted.
    bool brushCreated = false;
    TBrushStyle brushStyle = TBrushStyle::bsSolid;
    uint32_t brushColor = 0;

    bool bkModeSet = false;
    uint32_t bkMode = 0;
    bool bkColorSet = false;
    uint32_t bkColor = 0;

    bool penSet = false;
    uint32_t pen = 0;
    bool penCreated = false;
    TPenStyle penStyle = TPenStyle::psSolid;
    int penWidth = 0;
    uint32_t penColor = 0;

    bool alignSet = false;
    uint32_t align = 0;
};

// A positive pixelsPerInch wins, then the device's vertical resolution, then 96. The canvas
// borrows a given device and owns one only when it gets none.
TCanvas::TCanvas(TDeviceContext* referenceDevice, int pixelsPerInch)
    : fDC(referenceDevice),
      fPixelsPerInch(pixelsPerInch > 0 ? pixelsPerInch
                                       : (referenceDevice ? GetDeviceCaps(*referenceDevice, LOGPIXELSY) : 96)),
      fFont(fPixelsPerInch),
      fRealised(std::make_unique<TRealised>()) {
    if (!fDC) {
        fOwnDC = std::make_unique<TDeviceContext>();
        fDC = fOwnDC.get();
    }
}

TCanvas::~TCanvas() = default;

// Object indices belong to one writer, so the next one starts with nothing realised. Call
// ReleaseObjects first, since the old indices are forgotten here. A pen move still pending is
// dropped with them.
void TCanvas::SetWriter(TEmfWriter* writer) {
    fWriter = writer;
    fRealised = std::make_unique<TRealised>();
    fPenPosPending = false;
}

TEmfWriter& TCanvas::RequireWriter() {
    if (!fWriter || fWriter->Finished()) throw ECanvasError("Canvas does not allow drawing");
    return *fWriter;
}

// A set passed in is borrowed and has to outlive its use here. Null makes the next measurement
// create a private set.
void TCanvas::SetMeasureFonts(TMeasureFonts* fonts) {
    fMeasureFonts = fonts;
    if (fonts) fOwnMeasureFonts.reset();
}

TMeasureFont& TCanvas::Measure() {
    if (!fMeasureFonts) {
        fOwnMeasureFonts = std::make_unique<TMeasureFonts>(*fDC);
        fMeasureFonts = fOwnMeasureFonts.get();
    }
    return fMeasureFonts->For(fFont.LogFont());
}

// Shaped text is measured as a run, text that needs other faces per code point, the rest unit by
// unit. In the last two cases the result has one advance per UTF-16 unit, and a surrogate pair
// carries its whole advance on the high half and 0 on the low.
std::vector<int32_t> TCanvas::TextAdvances(std::u16string_view text) {
    std::vector<int32_t> dx(text.size(), 0);
    if (text.empty()) return dx;
    TMeasureFont& m = Measure();
    if (fShaping && TextNeedsShaping(*fDC, text)) {
        m.WithFont([&](TDeviceContext& dc) { dx = ShapedAdvances(dc, text); });
        // m.Width adds the emboldening pixel itself; shaped advances get it here. Zero advances
        // stay zero.
        if (m.SyntheticBold())
            for (int32_t& w : dx)
                if (w > 0) ++w;
        return dx;
    }
    // Beyond ASCII, the faces are chosen per word as the drawing chooses them.
    if (fDC->FontFallback() && std::any_of(text.begin(), text.end(), [](char16_t c) { return c >= 0x80; })) {
        bool own = false;
        m.WithFont([&](TDeviceContext& dc) {
            own = TextAllInSelectedFace(dc, text);
            if (own) return;
            const TTextFaces faces = ChooseTextFaces(dc, text);
            const std::vector<TCodePoint> cps = DecodeUtf16(text);
            for (size_t i = 0; i < cps.size(); ++i) {
                // Face 0 is the selected font, whose widths come from the cache; other faces are
                // asked for each character every time.
                const int face = i < faces.FaceOf.size() ? faces.FaceOf[i] : 0;
                int32_t& w = dx[size_t(cps[i].Offset)];
                if (face == 0) {
                    w = m.Width(cps[i].Value);
                    continue;
                }
                const TShapingFace& f = faces.Faces[size_t(face)];
                w = std::max(0, GetCharAdvanceInFace(dc, f.Path, f.FaceIndex, cps[i].Value));
                if (m.SyntheticBold() && w > 0) ++w;
            }
        });
        if (!own) return dx;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            // For D83D DE00, 0x3D << 10 is 0xF400, and adding 0x200 and 0x10000 makes U+1F600.
            dx[i] = m.Width(0x10000 + ((c - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00));
            ++i;  // the low surrogate keeps 0
            continue;
        }
        dx[i] = m.Width(c);
    }
    return dx;
}

int TCanvas::TextWidth(std::u16string_view text) {
    std::vector<int32_t> dx = TextAdvances(text);
    return Clamp32(std::accumulate(dx.begin(), dx.end(), int64_t(0)));
}

int TCanvas::TextHeight(std::u16string_view) { return Measure().Metrics().tmHeight; }

TSize TCanvas::TextExtent(std::u16string_view text) { return TSize{TextWidth(text), TextHeight(text)}; }

int TCanvas::TextWidth(std::u8string_view text) { return TextWidth(Utf8ToUtf16(text)); }

TSize TCanvas::TextExtent(std::u8string_view text) { return TextExtent(Utf8ToUtf16(text)); }

void TCanvas::TextOut(int x, int y, std::u8string_view text) { TextOut(x, y, Utf8ToUtf16(text)); }

TTextMetric TCanvas::TextMetrics() { return Measure().Metrics(); }

// ---- realisation

void TCanvas::RealiseFont() {
    TEmfWriter& w = RequireWriter();
    TRealised& r = *fRealised;
    LogFontW key = ToLogFontW(fFont.LogFont());
    if (r.font == 0 || !SameLogFont(r.fontKey, key)) {
        uint32_t index = w.CreateFontIndirect(key);
        // The new font is selected before the old one is deleted, since a GDI object should not be
        // deleted while selected. RealiseBrush and RealisePen keep the same order.
        w.SelectObject(index);
        if (r.font != 0) w.DeleteObject(r.font);
        r.font = index;
        r.fontKey = key;
    }
    // The colour is not part of the font, so changing it alone writes just a text colour record.
    uint32_t color = ColorToRGB(fFont.Color());
    if (!r.textColorSet || r.textColor != color) {
        w.SetTextColor(color);
        r.textColorSet = true;
        r.textColor = color;
    }
}

void TCanvas::RealiseBrush() {
    TEmfWriter& w = RequireWriter();
    TRealised& r = *fRealised;
    TBrushStyle style = fBrush.Style();
    uint32_t color = ColorToRGB(fBrush.Color());
    // A clear brush paints nothing in any colour, so only its style is compared.
    if (r.brushSet && r.brushStyle == style && (style == TBrushStyle::bsClear || r.brushColor == color)) return;
    uint32_t index;
    bool created = style != TBrushStyle::bsClear;
    if (!created)
        index = StockObject(NULL_BRUSH);
    else if (style == TBrushStyle::bsSolid)
        index = w.CreateBrushIndirect(BS_SOLID, color);
    else
        index = w.CreateBrushIndirect(BS_HATCHED, color, HatchOf(style));
    w.SelectObject(index);
    if (r.brushCreated) w.DeleteObject(r.brush);
    r.brushSet = true;
    r.brush = index;
    r.brushCreated = created;
    r.brushStyle = style;
    r.brushColor = color;
}

// The brush also decides the ground behind text and hatch lines: clear means transparent, any
// other style opaque in the brush colour. While transparent no background colour is written, and
// the remembered one still matches what the writer last received.
void TCanvas::RealiseBkMode() {
    TEmfWriter& w = RequireWriter();
    TRealised& r = *fRealised;
    bool clear = fBrush.Style() == TBrushStyle::bsClear;
    uint32_t mode = clear ? TRANSPARENT : OPAQUE;
    if (!r.bkModeSet || r.bkMode != mode) {
        w.SetBkMode(mode);
        r.bkModeSet = true;
        r.bkMode = mode;
    }
    if (clear) return;
    uint32_t color = ColorToRGB(fBrush.Color());
    if (!r.bkColorSet || r.bkColor != color) {
        w.SetBkColor(color);
        r.bkColorSet = true;
        r.bkColor = color;
    }
}

void TCanvas::RealisePen() {
    TEmfWriter& w = RequireWriter();
    TRealised& r = *fRealised;
    TPenStyle style = fPen.Style();
    uint32_t color = ColorToRGB(fPen.Color());
    int width = fPen.Width();
    if (r.penSet && r.penStyle == style &&
        (style == TPenStyle::psClear || (r.penColor == color && r.penWidth == width)))
        return;
    uint32_t index;
    bool created = style != TPenStyle::psClear;
    if (!created)
        index = StockObject(NULL_PEN);
    else
        index = w.CreatePen(PenStyleOf(style), width, color);
    w.SelectObject(index);
    if (r.penCreated) w.DeleteObject(r.pen);
    r.penSet = true;
    r.pen = index;
    r.penCreated = created;
    r.penStyle = style;
    r.penColor = color;
    r.penWidth = width;
}

void TCanvas::RealiseTextAlign() {
    TEmfWriter& w = RequireWriter();
    TRealised& r = *fRealised;
    if (r.alignSet && r.align == fTextAlign) return;
    w.SetTextAlign(fTextAlign);
    r.alignSet = true;
    r.align = fTextAlign;
}

// Writes the move that text left pending, so text with no line after it costs no extra record.
void TCanvas::FlushPenPos() {
    if (!fPenPosPending) return;
    RequireWriter().MoveToEx(fPenPos.x, fPenPos.y);
    fPenPosPending = false;
}

// Selects a stock object over each created one before deleting it, then forgets everything, so
// later drawing realises its settings anew. Stock pens and brushes are left alone.
void TCanvas::ReleaseObjects() {
    if (!fWriter || fWriter->Finished()) return;
    TEmfWriter& w = *fWriter;
    TRealised& r = *fRealised;
    if (r.font != 0) {
        w.SelectObject(StockObject(SYSTEM_FONT));
        w.DeleteObject(r.font);
    }
    if (r.penCreated) {
        w.SelectObject(StockObject(BLACK_PEN));
        w.DeleteObject(r.pen);
    }
    if (r.brushCreated) {
        w.SelectObject(StockObject(WHITE_BRUSH));
        w.DeleteObject(r.brush);
    }
    fRealised = std::make_unique<TRealised>();
}

// ---- drawing

void TCanvas::TextOut(int x, int y, std::u16string_view text) { TextOut(x, y, text, TextAdvances(text)); }

// The caller's advances are kept only if they fit: one per code unit and no shaping needed,
// because shaping decides the widths over the whole run.
void TCanvas::TextOut(int x, int y, std::u16string_view text, std::vector<int32_t> dx) {
    if (dx.size() != text.size() || (fShaping && TextNeedsShaping(*fDC, text))) dx = TextAdvances(text);
    RecordText(x, y, text, std::move(dx));
}

// Unlike TextOut, this keeps the given advances even for text that needs shaping; only a wrong
// count replaces them.
void TCanvas::TextOutExact(int x, int y, std::u16string_view text, std::vector<int32_t> dx) {
    if (dx.size() != text.size()) dx = TextAdvances(text);
    RecordText(x, y, text, std::move(dx));
}

// Both text paths end here. Empty text writes no record, yet still needs a writer and still sets
// the pen position.
void TCanvas::RecordText(int x, int y, std::u16string_view text, std::vector<int32_t> dx) {
    TEmfWriter& w = RequireWriter();
    int64_t sum = std::accumulate(dx.begin(), dx.end(), int64_t(0));
    if (!text.empty()) {
        RealiseFont();
        if (fBrush.Style() != TBrushStyle::bsClear) RealiseBrush();
        RealiseBkMode();
        RealiseTextAlign();
        const TTextMetric& tm = Measure().Metrics();
        TEmfTextOut t;
        t.reference = PointL{x, y};
        t.text = std::u16string(text);
        t.dx = std::move(dx);
        // The bounds are inclusive: with x = 100 and a sum of 51, centred text spans 75 to 125 and
        // right-aligned text 49 to 99. A sum of 0 or less leaves the bounds at their default.
        if (sum > 0) {
            int64_t left;
            // TA_CENTER contains the TA_RIGHT bit, and TA_BASELINE below contains TA_BOTTOM, so
            // each serves as the mask of its group.
            switch (fTextAlign & TA_CENTER) {
                case TA_CENTER: left = int64_t(x) - sum / 2; break;
                case TA_RIGHT: left = int64_t(x) - sum; break;
                default: left = x; break;
            }
            int64_t top, bottom;
            // With ascent 12, descent 3, height 15 and y = 50, the rows are 38 to 52 for baseline,
            // 35 to 49 for bottom and 50 to 64 for top.
            switch (fTextAlign & TA_BASELINE) {
                case TA_BASELINE:
                    top = int64_t(y) - tm.tmAscent;
                    bottom = int64_t(y) + tm.tmDescent - 1;
                    break;
                case TA_BOTTOM:
                    top = int64_t(y) - tm.tmHeight;
                    bottom = int64_t(y) - 1;
                    break;
                default:
                    top = y;
                    bottom = int64_t(y) + tm.tmHeight - 1;
                    break;
            }
            t.bounds = RectL{Clamp32(left), Clamp32(top), Clamp32(left + sum - 1), Clamp32(bottom)};
        }
        w.ExtTextOutW(t);
    }
    fPenPos = TPoint{Clamp32(int64_t(x) + sum), y};
    fPenPosPending = true;
}

void TCanvas::MoveTo(int x, int y) {
    RequireWriter().MoveToEx(x, y);
    fPenPos = TPoint{x, y};
    fPenPosPending = false;
}

void TCanvas::LineTo(int x, int y) {
    TEmfWriter& w = RequireWriter();
    RealisePen();
    // Must come before the line, which starts at the writer's current position.
    FlushPenPos();
    w.LineTo(x, y);
    fPenPos = TPoint{x, y};
}

void TCanvas::Rectangle(int x1, int y1, int x2, int y2) {
    TEmfWriter& w = RequireWriter();
    RealisePen();
    RealiseBrush();
    // A hatched brush or a broken pen leaves gaps, and the background mode decides whether they
    // are filled.
    RealiseBkMode();
    w.Rectangle(RectL{x1, y1, x2, y2});
}

void TCanvas::Ellipse(int x1, int y1, int x2, int y2) {
    TEmfWriter& w = RequireWriter();
    RealisePen();
    RealiseBrush();
    RealiseBkMode();
    w.Ellipse(RectL{x1, y1, x2, y2});
}

void TCanvas::FillRect(const TRect& rect) {
    TEmfWriter& w = RequireWriter();
    if (fBrush.Style() == TBrushStyle::bsClear) return;
    if (rect.right <= rect.left || rect.bottom <= rect.top) return;
    RealiseBrush();
    // The record names its brush, so RealiseBrush has to put the index into fRealised first.
    w.FillRgn(fRealised->brush, {RectL{rect.left, rect.top, rect.right, rect.bottom}});
}

void TCanvas::Draw(int x, int y, const TGraphic& graphic) {
    StretchDraw(TRect{x, y, Clamp32(int64_t(x) + graphic.Width()), Clamp32(int64_t(y) + graphic.Height())}, graphic);
}

void TCanvas::StretchDraw(const TRect& r, const TGraphic& graphic) {
    TEmfWriter& w = RequireWriter();
    if (graphic.Empty() || r.right <= r.left || r.bottom <= r.top) return;
    // A bitmap file holds the header, the colour table and the rows
    // bottom-up: the two parts of the record's bitmap.
    std::string file;
    if (const auto* bitmap = dynamic_cast<const TBitmap*>(&graphic)) {
        file = bitmap->SaveToBMP();
    } else {
        TBitmap drawn(graphic.Width(), graphic.Height(), TPixelFormat::pf24bit);
        graphic.Draw(drawn, 0, 0);
        file = drawn.SaveToBMP();
    }
    constexpr size_t kFileHeader = 14;
    uint32_t offBits;
    // Bytes 10 to 13 of the file hold the offset of the rows. An offset of 54 makes bytes 14 to 53
    // the 40-byte header part and everything from 54 the rows.
    std::memcpy(&offBits, file.data() + 10, 4);
    const std::string_view bytes(file);
    w.StretchDIBits(r.left, r.top, Clamp32(int64_t(r.right) - r.left), Clamp32(int64_t(r.bottom) - r.top), 0, 0,
                    graphic.Width(), graphic.Height(), bytes.substr(kFileHeader, offBits - kFileHeader),
                    bytes.substr(offBits), DIB_RGB_COLORS, SRCCOPY);
}

}  // namespace qel
