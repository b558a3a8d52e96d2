// Text records of the metafile renderer: font creation and ExtTextOut, with
// the recorded widths reconciled to the PDF font's by horizontal scaling,
// word spacing or per-character placement.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "pdf/canvas/PdfCanvas.h"
#include "pdf/canvas/PdfTextWrite.h"
#include "pdf/document/PdfDocument.h"
#include "pdf/document/PdfPage.h"
#include "pdf/file/PdfWrite.h"
#include "pdf/fonts/PdfFontTrueType.h"
#include "pdf/gdi/PdfEnum.h"
#include "pdf/gdi/PdfRenderGeometry.h"
#include "platform/emf/EmfReader.h"
#include "platform/fonts/Fonts.h"
#include "platform/fonts/MeasureFonts.h"
#include "platform/sys/Utf16.h"
#include "platform/text/CodePages.h"

namespace qel {

using namespace emf;
using TP = TPdfCanvasRenderMetaFileTextPositioning;
using TC = TPdfCanvasRenderMetaFileTextClipping;

struct TPdfEnum::TTextWork {
    int32_t rx = 0, ry = 0;  // reference point, logical units
    double xShift = 0, yShift = 0;
    int64_t T = 0;       // target width, logical units
    float Size = 0;      // font size, page units
    int angle = 0;       // font angle, degrees
    float c = 1, s = 0;  // its cosine and sine
    // The world transform turns, shears, mirrors or stretches the glyphs:
    // the text matrix carries it, with this linear part (page units per
    // text space unit) and the origin of each character.
    bool world = false;
    double m[4] = {1, 0, 0, 1};
};

namespace {

constexpr float kDegToRad = 0.01745329f;

int32_t ClampToInt32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

bool NonEmpty(const RectL& r) { return r.right > r.left && r.bottom > r.top; }

// A world transform the glyphs take more of than a size: anything but a
// positive uniform scale.
bool ShapesGlyphs(const XForm& x) {
    const float terms[] = {x.eM11, x.eM12, x.eM21, x.eM22, x.eDx, x.eDy};
    for (float t : terms)
        if (!std::isfinite(t)) return false;
    return !(x.eM12 == 0 && x.eM21 == 0 && x.eM11 == x.eM22 && x.eM11 > 0);
}

}  // namespace

void TPdfEnum::CreateFont(const TEmfFontRecord& rec) {
    TLogFont lf;
    FromLogFontW(rec.logFont, lf);
    TTextMetric tm;
    TOutlineTextMetric otm;
    bool hasOtm = false;
    int32_t naturalAverage = 0;  // the average width without lfWidth
    if (TDeviceContext* dc = fCanvas->Doc() ? fCanvas->Doc()->FontDC() : nullptr) {
        HFONT font = CreateFontIndirect(lf);
        HFONT old = SelectObject(*dc, font);
        GetTextMetrics(*dc, tm);
        hasOtm = GetOutlineTextMetrics(*dc, otm);
        if (old != HFONT{}) SelectObject(*dc, old);
        DeleteObject(font);
        if (lf.lfWidth != 0) {
            TLogFont natural = lf;
            natural.lfWidth = 0;
            HFONT plain = CreateFontIndirect(natural);
            HFONT prev = SelectObject(*dc, plain);
            TTextMetric tm0;
            if (GetTextMetrics(*dc, tm0)) naturalAverage = tm0.tmAveCharWidth;
            if (prev != HFONT{}) SelectObject(*dc, prev);
            DeleteObject(plain);
        }
    }
    TEnumObjectEntry* e = Slot(rec.ihFont);
    if (!e) return;
    *e = TEnumObjectEntry{};
    e->kind = OBJ_FONT;
    e->LogFont = rec.logFont;
    e->LogFont.lfPitchAndFamily = tm.tmPitchAndFamily;
    const LogFontW& x = rec.logFont;
    e->FontSpec.angle = int16_t(x.lfOrientation != 0 ? x.lfOrientation / 10 : x.lfEscapement / 10);
    e->FontSpec.ascent = int16_t(tm.tmAscent);
    e->FontSpec.descent = int16_t(tm.tmDescent);
    e->FontSpec.cell = int16_t(tm.tmHeight - tm.tmInternalLeading);
    // GDI scales the glyphs horizontally by lfWidth over the average width.
    if (naturalAverage > 0)
        e->FontSpec.widthScale = float(std::clamp(std::fabs(double(lf.lfWidth)) / naturalAverage, 0.01, 100.0));
    if (hasOtm && otm.otmsUnderscoreSize > 0 && otm.otmsStrikeoutSize > 0) {
        auto narrow = [](int64_t v) { return int16_t(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX)); };
        e->FontSpec.hasLines = true;
        e->FontSpec.underlineOffset = narrow(-int64_t(otm.otmsUnderscorePosition));
        e->FontSpec.underlineSize = narrow(otm.otmsUnderscoreSize);
        e->FontSpec.strikeOffset = narrow(-int64_t(otm.otmsStrikeoutPosition));
        e->FontSpec.strikeSize = narrow(int64_t(otm.otmsStrikeoutSize));
    }
}

void TPdfEnum::TextOut(const TEmfTextRecord& r) {
    const uint32_t n = r.nChars;
    if (n == 0) {
        // An empty string with ETO_OPAQUE only fills its rectangle, in the
        // background colour (a common way to fill a rectangle).
        if ((r.options & ETO_OPAQUE) && NonEmpty(r.rcl)) {
            TEnumDCState& S = Current();
            const TEnumBrush brush = S.Brush;
            S.Brush = TEnumBrush{};
            S.Brush.Color = S.BkColor;
            S.Brush.Style = int32_t(BS_SOLID);
            TPdfIntRect G = ToIntRect(r.rcl);
            NormalizeRect(G);
            FillRectangle(G, false);
            S.Brush = brush;
        }
        return;
    }
    TPdfCanvas& C = *fCanvas;
    TPdfDocument* doc = C.Doc();
    TEnumDCState& S = Current();
    const LogFontW& lf = S.Font.LogFont;
    const bool glyphIndex = (r.options & ETO_GLYPH_INDEX) != 0;
    // Condensed or expanded text: every horizontal scaling is times this.
    const double widthScale = S.Font.FontSpec.widthScale;
    const bool uniscribe = doc && doc->UseUniscribe();

    // The string; 8-bit records are read as code page 1252, one unit a byte.
    std::u16string W;
    if (r.wide) {
        W = r.Text();
    } else {
        W.reserve(n);
        for (char ch : r.string) W.push_back(WinAnsiToUnicode(uint8_t(ch)));
    }

    const TPdfReplayMapping& map = *fMap;
    const float sy = float(std::fabs(double(map.CurrentWorldFactorY()) * map.FactorY() * map.DevScaleY()));
    float sx = float(std::fabs(double(map.CurrentWorldFactorX()) * map.FactorX() * map.DevScaleX()));

    TTextWork w;
    const double height = lf.lfHeight < 0 ? std::fabs(double(lf.lfHeight)) : std::abs(int(S.Font.FontSpec.cell));
    w.Size = float(height * sy);
    const XForm& X = S.WorldXForm;
    w.world = ShapesGlyphs(X) && height > 0 && w.Size > 0 && std::isfinite(w.Size);
    if (w.world) {
        // Text space is the font's em at w.Size along the unturned baseline:
        // sx counts its units per logical unit.
        sx = float(double(w.Size) / height);
    }
    TLogFont logFont;
    FromLogFontW(lf, logFont);
    TPdfFont* F = C.SetFont(logFont, w.Size);
    TP P = fTextOptions.Positioning;

    // Width the PDF font gives the string.
    int64_t M = 0;
    if (!glyphIndex) {
        float m = 0;
        auto* tt = dynamic_cast<TPdfFontTrueType*>(F);
        if (tt && uniscribe && doc->GetDCWithFont(tt)) {
            // The document's measuring font keeps every advance asked for.
            const int32_t cx =
                doc->FontMeasureFonts()->ForHandle(tt->Handle()).TextExtentWidth(std::u16string_view(W).substr(0, n));
            m = float(double(cx) * C.Page()->FontSize() / 1000);
        }
        if (m == 0) m = C.UnicodeTextWidth(std::u16string_view(W).substr(0, n));
        M = sx == 0 ? 0 : RoundHalfEven(double(m) * widthScale / sx);
    }

    // A face emboldened by simulation: the recording device widened each
    // glyph by one of its pixels. The PDF text gets the same as character
    // spacing, and the widths are compared with it included.
    auto* ttf = dynamic_cast<TPdfFontTrueType*>(F);
    const bool slanted = ttf && ttf->SyntheticItalic();
    double raise = 0;  // logical units per glyph
    if (ttf && ttf->SyntheticBold() && !glyphIndex && M != 0 && fMap->FactorX() != 0) {
        raise = 1.0 / fMap->FactorX();
        int64_t glyphs = 0;
        for (char16_t ch : W)
            if (ch < 0xDC00 || ch >= 0xE000) ++glyphs;
        M += RoundHalfEven(raise * double(glyphs));
    }

    // Width the recording device gave it.
    // Shaping draws the font's own advances, unless each character is placed.
    bool useDx = r.hasDx && (!uniscribe || glyphIndex || P == TP::tpExactTextCharacterPositining) && r.dx.size() >= n;
    int64_t D = 0;
    if (useDx) {
        for (uint32_t i = 0; i < n; ++i) D += r.dx[i];
        if (int64_t(r.bounds.right) - r.bounds.left > D) useDx = false;
    }
    if (useDx) {
        w.T = D;
    } else {
        w.T = M;
        if (P == TP::tpExactTextCharacterPositining) P = TP::tpSetTextJustification;
    }
    const int64_t T = w.T;
    w.angle = S.Font.FontSpec.angle;

    int64_t spaces = 0;
    float hScale = 100;
    if (M != 0) {
        spaces = std::count(W.begin(), W.end(), u' ');
        if (P == TP::tpSetTextJustification && (spaces == 0 || spaces > T - M)) P = TP::tpKerningFromAveragePosition;
        if (P == TP::tpExactTextCharacterPositining && w.angle != 0 && !w.world) P = TP::tpKerningFromAveragePosition;
        switch (P) {
            case TP::tpKerningFromAveragePosition:
                hScale = float(double(T) * 100 / double(M));
                if ((fTextOptions.KerningHScaleBottom <= hScale && hScale <= fTextOptions.KerningHScaleTop) ||
                    (w.angle != 0 && !w.world))
                    hScale = 100;
                else
                    C.SetHorizontalScaling(float(hScale * widthScale));
                break;
            case TP::tpSetTextJustification:
                // Word spacing is scaled with the glyphs.
                C.SetWordSpace(float(double(T - M) * sx / double(spaces) / widthScale));
                break;
            case TP::tpExactTextCharacterPositining: break;
        }
    } else if (!(glyphIndex && P == TP::tpExactTextCharacterPositining && (w.angle == 0 || w.world))) {
        P = TP::tpSetTextJustification;
    }
    const bool widthScaled = widthScale != 1 && hScale == 100;
    if (widthScaled) C.SetHorizontalScaling(float(100 * widthScale));
    const bool charSpacing = raise != 0 && P != TP::tpExactTextCharacterPositining;
    if (charSpacing) C.SetCharSpace(float(raise * sx / widthScale));

    // Alignment.
    const uint32_t align = uint32_t(S.TextAlign);
    if ((align & TA_CENTER) == TA_CENTER)
        w.xShift = double(T) / 2;
    else if ((align & TA_CENTER) == 0)
        w.xShift = 0;
    else
        w.xShift = double(T);
    switch (align & TA_BASELINE) {
        case TA_BASELINE: w.yShift = std::fabs(double(lf.lfHeight)) - std::abs(int(S.Font.FontSpec.cell)); break;
        case TA_BOTTOM: w.yShift = std::abs(int(S.Font.FontSpec.descent)); break;
        default: w.yShift = -std::abs(int(S.Font.FontSpec.ascent)); break;
    }
    if (align & TA_UPDATECP) {
        w.rx = S.CurPos.x;
        w.ry = S.CurPos.y;
    } else {
        w.rx = r.reference.x;
        w.ry = r.reference.y;
    }
    const int32_t rx = w.rx, ry = w.ry;

    // Clipping.
    bool clip = false;
    TPdfBox B;
    // Under a turning or shearing world the clip is the logical rectangle
    // mapped corner by corner.
    bool clipMapped = false;
    TPdfIntRect clipRect{};
    const TC clipping = fTextOptions.Clipping;
    if (clipping != TC::tcNeverClip) {
        // GDI clips to the rectangle only with ETO_CLIPPED; the explicit
        // modes clip to it whenever it is given.
        if (NonEmpty(r.rcl) && ((r.options & ETO_CLIPPED) || clipping != TC::tcClipReference)) {
            clip = true;
            clipRect = ToIntRect(r.rcl);
            clipMapped = !fMap->AxisAligned();
            B = RectToBox(fMap->IntRectToPage(clipRect, true));
        } else if (clipping == TC::tcClipExplicit) {
            if (NonEmpty(r.bounds)) {
                clip = true;
                clipRect = ToIntRect(r.bounds);
                clipMapped = !fMap->AxisAligned();
                B = RectToBox(fMap->IntRectToPage(clipRect, true));
            }
        } else if (clipping == TC::tcAlwaysClip && !S.ClipBoxUnset) {
            clip = true;
            B = GetClipRect();
        }
    }

    // Opaque background: ETO_OPAQUE fills its rectangle with the background
    // colour; an opaque background mode is painted with the brush when that
    // has the background colour.
    const bool opaqueRect = (r.options & ETO_OPAQUE) && NonEmpty(r.rcl);
    bool opaque = opaqueRect || (!S.Brush.IsNull && S.Brush.Color != 0xFFFFFF && S.BkMode == int32_t(OPAQUE) &&
                                 S.BkColor == S.Brush.Color);
    TPdfIntRect G = clip || opaqueRect ? ToIntRect(r.rcl)
                                       : TPdfIntRect{rx, ry, ClampToInt32(rx + T),
                                                     ClampToInt32(ry + int64_t(std::llabs(lf.lfHeight)))};
    NormalizeRect(G);
    const auto fillBackground = [&](bool resetNewPath) {
        const TEnumBrush brush = S.Brush;
        if (opaqueRect) {
            S.Brush = TEnumBrush{};
            S.Brush.Color = S.BkColor;
            S.Brush.Style = int32_t(BS_SOLID);
        }
        FillRectangle(G, resetNewPath);
        S.Brush = brush;
    };
    if (clip) {
        C.GSave();
        C.NewPath();
        if (clipMapped) {
            NormalizeRect(clipRect);
            TransformedBox(clipRect, 0, 0);
        } else {
            C.Rectangle(B.Left, B.Top, B.Width, B.Height);
            C.Closepath();
        }
        C.Clip();
        if (opaque) {
            fillBackground(false);
            opaque = false;
        } else {
            C.NewPath();
        }
        C.SetNewPathFlag(false);
    }
    if (opaque) fillBackground(true);

    SetFillColor(S.TextColor);
    C.SetRightToLeftText((r.options & ETO_RTLREADING) != 0);
    C.BeginText();

    // Placement.
    float x0 = 0, y0 = 0;
    // Under the world transform: the text matrix with its origin advance
    // logical units along the baseline.
    const auto placeWorld = [&](double advance) {
        const double u = advance - w.xShift, v = -w.yShift;
        double px, py;
        fMap->LogicalToPage(rx + u * w.c + v * w.s, ry + v * w.c - u * w.s, px, py);
        C.SetTextMatrix(w.m[0], w.m[1], w.m[2], w.m[3], px, py);
    };
    if (w.world) {
        const double a = double(w.angle) * double(kDegToRad);
        w.c = float(std::cos(a));
        w.s = float(std::sin(a));
        // In logical units (y down) the baseline runs along (c, -s) and the
        // glyphs stand up along (-s, -c); the world maps both, the page
        // mapping scales them without flipping, as it does unturned text.
        const double kx = std::fabs(double(fMap->FactorX()) * fMap->DevScaleX());
        const double ky = std::fabs(double(fMap->FactorY()) * fMap->DevScaleY());
        const double f = height / double(w.Size);
        const double c = w.c, sn = w.s;
        w.m[0] = f * kx * (c * X.eM11 - sn * X.eM21);
        w.m[1] = -f * ky * (c * X.eM12 - sn * X.eM22);
        w.m[2] = f * kx * (-sn * X.eM11 - c * X.eM21);
        w.m[3] = -f * ky * (-sn * X.eM12 - c * X.eM22);
        if (slanted) {
            w.m[2] += TPdfCanvas::kSyntheticSlant * w.m[0];
            w.m[3] += TPdfCanvas::kSyntheticSlant * w.m[1];
        }
        placeWorld(0);
    } else if (w.angle != 0) {
        float a = float(w.angle) * kDegToRad;
        w.c = std::cos(a);
        w.s = std::sin(a);
        // Slanted: the shear comes first, in text space.
        const double k = slanted ? TPdfCanvas::kSyntheticSlant : 0;
        C.SetTextMatrix(w.c, w.s, k * w.c - w.s, k * w.s + w.c,
                        fMap->SingleToPageX(float(rx - RoundHalfEven(w.xShift * w.c + w.yShift * w.s))),
                        fMap->SingleToPageY(float(ry - RoundHalfEven(w.yShift * w.c - w.xShift * w.s))));
    } else {
        x0 = float(fMap->ViewSize().cx > 0 ? rx - w.xShift : rx + w.xShift);
        y0 = float(fMap->ViewSize().cy > 0 ? ry - w.yShift : ry + w.yShift);
        C.MoveTextPointSlanted(fMap->SingleToPageX(x0), fMap->SingleToPageY(y0), slanted);
    }

    // The characters. Placed one by one, each character (or shaped cluster,
    // or glyph) starts where the advances put it: their moves along the
    // baseline in text space.
    const auto textAdvances = [&] {
        std::vector<double> advances(n);
        double along = 0, from = 0;
        const double start = w.world ? 0 : double(fMap->SingleToPageX(x0));
        for (uint32_t i = 0; i < n; ++i) {
            along += r.dx[i];
            const double to =
                w.world ? along * double(sx) : double(fMap->SingleToPageX(float(double(x0) + along))) - start;
            advances[i] = to - from;
            from = to;
        }
        return advances;
    };
    if (TPdfWrite* out = fPort.Out()) {
        if (glyphIndex) {
            std::vector<uint16_t> glyphs(W.begin(), W.end());
            if (P == TP::tpExactTextCharacterPositining)
                TPdfTextWrite(*out, &C).AddPositionedGlyphs(glyphs, textAdvances());
            else
                TPdfTextWrite(*out, &C).AddGlyphs(glyphs.data(), int(n), nullptr);
        } else if (P == TP::tpExactTextCharacterPositining) {
            TPdfTextWrite(*out, &C).AddPositionedText(std::u16string_view(W).substr(0, n), textAdvances());
        } else {
            TPdfTextWrite(*out, &C).AddUnicodeHexText(std::u16string_view(W).substr(0, n), false);
        }
    }
    C.EndText();

    // Underline and strike-out.
    const double unit = double(fMap->CurrentWorldFactorX()) * fMap->DevScaleX();
    const TFontSpec& spec = S.Font.FontSpec;
    if (spec.hasLines) {
        // The face's own underscore and strike-out lines.
        if (lf.lfUnderline) DrawTextDecorationLine(w, spec.underlineOffset, spec.underlineSize);
        if (lf.lfStrikeOut) DrawTextDecorationLine(w, spec.strikeOffset, spec.strikeSize);
    } else if (unit != 0) {
        const float width = float(double(w.Size) / 15 / unit);
        if (lf.lfUnderline) DrawTextDecorationLine(w, float(double(w.Size) / 8 / unit), width);
        if (lf.lfStrikeOut) DrawTextDecorationLine(w, float(-double(w.Size) / 3 / unit), width);
    }

    if (clip) {
        C.GRestore();
        fFillColor = -1;
        ForgetPen();  // decoration lines may have set the stroke inside
    }
    if (P == TP::tpSetTextJustification && spaces > 0) C.SetWordSpace(0);
    if (charSpacing) C.SetCharSpace(0);
    if ((P == TP::tpKerningFromAveragePosition && hScale != 100) || widthScaled) C.SetHorizontalScaling(100);
    C.SetNewPathFlag(false);
    if (align & TA_UPDATECP) S.CurPos = {ClampToInt32(rx + T), ry};
}

void TPdfEnum::DrawTextDecorationLine(const TTextWork& w, float offset, float width) {
    TPdfCanvas& C = *fCanvas;
    TEnumDCState& S = Current();
    const TEnumPen saved = S.Pen;
    S.Pen = TEnumPen{false, S.TextColor, 0, width, {}};
    NeedPen();
    const double T = double(w.T);
    if (w.angle == 0 && !w.world) {
        const float y = float(w.ry - w.yShift + offset);
        fMap->MoveToSingle(float(w.rx - w.xShift), y);
        fMap->LineToSingle(float(w.rx - w.xShift + T), y);
    } else {
        auto point = [&](double t, bool first) {
            double u = t - w.xShift, v = offset - w.yShift;
            float x = float(w.rx + u * w.c + v * w.s), y = float(w.ry + v * w.c - u * w.s);
            if (first)
                fMap->MoveToSingle(x, y);
            else
                fMap->LineToSingle(x, y);
        };
        point(0, true);
        point(T, false);
    }
    C.Stroke();
    S.Pen = saved;
    NeedPen();
}

}  // namespace qel
