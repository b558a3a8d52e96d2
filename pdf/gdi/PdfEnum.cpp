// The renderer's device-context emulation: dispatch, state stack, object
// table, pens and brushes, mapping and clip boxes.
#include "pdf/gdi/PdfEnum.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>
#include <cstring>

#include "pdf/document/PdfDocument.h"
#include "pdf/file/PdfWrite.h"
#include "pdf/gdi/PdfRenderGeometry.h"
#include "platform/EmfReader.h"
#include "platform/Gdi.h"
#include "platform/SysUtils.h"

namespace qel {

using namespace emf;

const int32_t StockObjectColors[8] = {0xFFFFFF, 0xC0C0C0, 0x808080, 0x404040,
                                      0x000000, 0,        0xFFFFFF, 0x000000};

TPdfPoint DefaultPrinterPxPerInch() { return TPdfPoint{300, 300}; }

namespace {

// The VCL's "no colour" value, stored as black.
constexpr uint32_t kNoColor = 0x1FFFFFFF;

int32_t ColorOrBlack(uint32_t c) { return c == kNoColor ? 0 : int32_t(c); }

// 32-bit integer product, wrapping like the run time's unchecked arithmetic.
int32_t Mul32(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }

int32_t TruncToInt(double v) {
    if (!std::isfinite(v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return int32_t(v);
}

}  // namespace

TPdfEnum::TPdfEnum(TPdfCanvas* canvas) : fCanvas(canvas) {
    fInitTransformMatrix = IdentityXForm();
    TEnumDCState& s = DC[0];
    s.WorldXForm = IdentityXForm();
    s.Brush.IsNull = true;
    s.ClipBoxUnset = true;
    s.MapMode = MM_TEXT;
    s.PolyFillMode = ALTERNATE;
    s.StretchMode = COLORONCOLOR;
}

void TPdfEnum::BeginRender(int32_t width, int32_t height, float scaleX, float scaleY, float xOff,
                           float yOff) {
    TPdfCanvas& c = *fCanvas;
    c.FOffsetXDef = xOff;
    c.FOffsetYDef = yOff;
    c.FDevScaleX = scaleX * c.FFactor;
    c.FDevScaleY = scaleY * c.FFactor;
    c.FEmfBounds = TPdfIntRect{0, 0, width, height};
    c.FPrinterPxPerInch = DefaultPrinterPxPerInch();
    DC[0].WindowExt = {width, height};
    DC[0].ViewportExt = {width, height};
}

void TPdfEnum::Play(std::string_view emf) {
    TEmfReader reader(emf);
    TEmfRecord rec;
    while (reader.Next(rec)) {
        const size_t depth = fCanvas->fStyleStack.size();
        try {
            if (!PlayRasterIdiom(rec, reader)) EnumMetaRecordProc(rec);
        } catch (const std::exception&) {
            RecoverFromRecord(depth);
        }
    }
}

void TPdfEnum::RecoverFromRecord(size_t depth) {
    TPdfCanvas& c = *fCanvas;
    ++fFailedRecords;
    if (c.fInTextObject) c.EndText();
    // A path the record had started is dropped (only looked for a bounded
    // number of times: the check reads the stream back).
    if (fFailedRecords <= 64 && !c.FNewPath) {
        if (TPdfWrite* out = c.Out()) {
            const std::string tail = out->ToPDFString();
            if (EndsInPathConstruction(tail)) c.NewPath();
        }
    }
    bool restored = false;
    while (c.fStyleStack.size() > depth) {
        c.GRestore();
        restored = true;
    }
    if (restored) {
        fFillColor = fStrokeColor = -1;
        fPenStyle = -1;
        fPenWidth = -1;
    }
    c.SetHorizontalScaling(100);
    c.SetWordSpace(0);
    c.SetCharSpace(0);
}

bool TPdfEnum::EndsInPathConstruction(std::string_view stream) {
    while (!stream.empty() && (stream.back() == '\n' || stream.back() == ' ')) stream.remove_suffix(1);
    size_t start = stream.find_last_of(" \n");
    std::string_view op = start == std::string_view::npos ? stream : stream.substr(start + 1);
    return op == "m" || op == "l" || op == "c" || op == "v" || op == "y" || op == "re" || op == "h";
}

bool TPdfEnum::ChargeBitmapPixels(int64_t pixels) {
    TPdfDocument* doc = fCanvas->FDoc;
    if (!doc || pixels < 0) return doc != nullptr;
    const int64_t left = doc->MetafilePixelBudget();
    if (pixels > left) {
        doc->SetMetafilePixelBudget(0);
        return false;
    }
    doc->SetMetafilePixelBudget(left - pixels);
    return true;
}

// ------------------------------------------------------------ colours

void TPdfEnum::SetFillColor(int32_t color) {
    if (color == fFillColor) return;
    fCanvas->SetRGBFillColor(color);
    fFillColor = color;
}

void TPdfEnum::SetStrokeColor(int32_t color) {
    if (color == fStrokeColor) return;
    fCanvas->SetRGBStrokeColor(color);
    fStrokeColor = color;
}

// ------------------------------------------------------------ state stack

void TPdfEnum::SaveDC() {
    Assert(nDC < kMaxDC - 1, "SaveDC: device-context stack is full");
    DC[size_t(nDC) + 1] = DC[size_t(nDC)];
    ++nDC;
}

void TPdfEnum::RestoreDC() {
    Assert(nDC > 0, "RestoreDC: no saved device context");
    --nDC;
}

TEnumObjectEntry* TPdfEnum::Slot(uint32_t index) {
    uint32_t i = index - 1;  // index 0 wraps around and is never a slot
    return i < obj.size() ? &obj[i] : nullptr;
}

void TPdfEnum::StrokePendingLine() {
    fInLined = false;
    // Inside a path bracket the line is part of the path, painted later.
    if (fCanvas->FNewPath) return;
    if (!Current().Pen.IsNull) fCanvas->Stroke();
}

void TPdfEnum::SelectPen(const TEnumPen& pen) {
    const TEnumPen& cur = Current().Pen;
    if (fInLined && (pen.IsNull != cur.IsNull || pen.Color != cur.Color || pen.Width != cur.Width ||
                     pen.Style != cur.Style || !(pen.Shape == cur.Shape)))
        StrokePendingLine();
    Current().Pen = pen;
}

void TPdfEnum::SelectObjectFromIndex(uint32_t iObject) {
    TEnumDCState& s = Current();
    if (IsStockObject(iObject)) {
        uint32_t n = iObject & ~ENHMETA_STOCK_OBJECT;
        switch (n) {
            case WHITE_BRUSH: case LTGRAY_BRUSH: case GRAY_BRUSH: case DKGRAY_BRUSH: case BLACK_BRUSH:
                s.Brush = TEnumBrush{};
                s.Brush.Color = StockObjectColors[n];
                break;
            case NULL_BRUSH:
                s.Brush.IsNull = true;
                break;
            // The stock pens are thin solid pens of their own: nothing of
            // the pen they replace carries over.
            case WHITE_PEN: case BLACK_PEN:
                SelectPen(TEnumPen{false, StockObjectColors[n], PS_SOLID, 0, {}});
                break;
            case NULL_PEN:
                SelectPen(TEnumPen{true, 0, PS_NULL, 0, {}});
                break;
            default:
                break;
        }
        return;
    }
    const TEnumObjectEntry* e = Slot(iObject);
    if (!e) return;
    switch (e->kind) {
        case OBJ_PEN:
            SelectPen(TEnumPen{e->PenWidth < 0 || (uint32_t(e->PenStyle) & PS_STYLE_MASK) == PS_NULL,
                               e->PenColor, e->PenStyle, e->PenWidth, e->PenShape});
            break;
        case OBJ_BRUSH:
            s.Brush.IsNull = e->BrushNull;
            s.Brush.Color = e->BrushColor;
            s.Brush.Style = e->BrushStyle;
            s.Brush.Hatch = e->BrushHatch;
            s.Brush.Bitmap = e->BrushBitmap;
            s.Brush.Mono = e->BrushMono;
            break;
        case OBJ_FONT:
            s.Font.FontSpec = e->FontSpec;
            s.Font.LogFont = e->LogFont;
            break;
        default:
            break;
    }
}

// ------------------------------------------------------------ pens and brushes

// The stroke values are compared with what was last written, so an unchanged
// pen writes nothing; fPenStyle = -1 (no pen realised yet, or a null pen)
// forgets all of them.
void TPdfEnum::NeedPen() {
    TEnumDCState& s = Current();
    TPdfCanvas& c = *fCanvas;
    if (s.Pen.IsNull) {
        ForgetPen();
        return;
    }
    SetStrokeColor(s.Pen.Color);
    if (fPenStyle == -1) {
        fPenDash.assign(1, -1.0);  // matches no pattern
        fPenCap = fPenJoin = -1;
        fMiterLimit = -1;
        fPenWidth = -1;
    }
    const double pixelsPerUnit = double(c.CurrentWorldFactorX()) * c.FFactorX;
    const TPdfStroke k = PenStroke(s.Pen.Style, s.Pen.Width, s.Pen.Shape, pixelsPerUnit, c.FDevScaleX);
    if (k.Dash != fPenDash) {
        c.SetDashLengths(k.Dash, 0);
        fPenDash = k.Dash;
    }
    if (int(k.Cap) != fPenCap) {
        c.SetLineCap(k.Cap);
        fPenCap = int(k.Cap);
    }
    // Joins only show on a pen wider than a pixel.
    if (k.Wide && int(k.Join) != fPenJoin) {
        c.SetLineJoin(k.Join);
        fPenJoin = int(k.Join);
    }
    if (k.Wide && k.Join == TLineJoinStyle::ljMiterJoin && s.MiterLimit != fMiterLimit) {
        c.SetMiterLimit(s.MiterLimit);
        fMiterLimit = s.MiterLimit;
    }
    fPenStyle = s.Pen.Style == -1 ? 0 : s.Pen.Style;
    const float w = float(k.Width);
    if (w == fPenWidth) return;
    fPenWidth = w;
    c.SetLineWidth(w);
}

void TPdfEnum::ForgetPen() {
    fStrokeColor = -1;
    fPenStyle = -1;
    fPenWidth = -1;
}

void TPdfEnum::NeedBrushAndPen() {
    if (fInLined) StrokePendingLine();
    NeedPen();
    const TEnumDCState& s = Current();
    if (!s.Brush.IsNull) SetBrushFill();
}

void TPdfEnum::FlushPenBrush() {
    const TEnumDCState& s = Current();
    if (s.Brush.IsNull) {
        if (s.Pen.IsNull) fCanvas->NewPath();
        else fCanvas->Stroke();
    } else {
        if (s.Pen.IsNull) fCanvas->Fill();
        else fCanvas->FillStroke();
    }
}

// ------------------------------------------------------------ mapping

void TPdfEnum::ScaleMatrix(const XForm* custom, uint32_t iMode) {
    TEnumDCState& s = Current();
    TPdfCanvas& c = *fCanvas;
    if (fInLined) StrokePendingLine();
    c.FViewSize = s.ViewportExt;
    c.FViewOrg = s.ViewportOrg;
    c.FWinSize = s.WindowExt;
    c.FWinOrg = s.WindowOrg;
    const TPdfPoint p = c.FPrinterPxPerInch;
    const int32_t cx = s.WindowExt.cx, cy = s.WindowExt.cy;
    auto metric = [&](int32_t wx, int32_t wy) {
        c.FViewSize = {p.x, -p.y};
        c.FWinSize = {wx, wy};
    };
    switch (s.MapMode) {
        case MM_TEXT:
            c.FViewSize = {1, 1};
            c.FWinSize = {1, 1};
            break;
        case MM_LOMETRIC: metric(Mul32(cx, 10), Mul32(cy, 10)); break;
        case MM_HIMETRIC: metric(Mul32(cx, 100), Mul32(cy, 100)); break;
        case MM_LOENGLISH: metric(MulDiv(1000, cx, 254), MulDiv(1000, cy, 254)); break;
        case MM_HIENGLISH: metric(MulDiv(10000, cx, 254), MulDiv(10000, cy, 254)); break;
        case MM_TWIPS: metric(MulDiv(14400, cx, 254), MulDiv(14400, cy, 254)); break;
        case MM_ISOTROPIC: {
            metric(Mul32(cx, 10), Mul32(cy, 10));
            int32_t denX = Mul32(p.x, c.FWinSize.cx), denY = Mul32(p.y, c.FWinSize.cy);
            if (denX == 0 || denY == 0) break;  // degenerate extents: no correction
            float rx = float(std::fabs(double(Mul32(c.FViewSize.cx, cx)) / denX));
            float ry = float(std::fabs(double(Mul32(c.FViewSize.cy, cy)) / denY));
            auto shrink = [](int32_t& v, double ratio) {
                int32_t old = v;
                v = TruncToInt(double(v) * ratio + 0.5);
                if (v == 0) v = old < 0 ? -1 : 1;
            };
            if (rx > ry) shrink(c.FViewSize.cx, double(ry) / rx);
            else if (ry != 0) shrink(c.FViewSize.cy, double(rx) / ry);
            break;
        }
        default:
            break;
    }
    c.FFactorX = c.FWinSize.cx == 0 ? 1.0f : float(std::fabs(double(c.FViewSize.cx) / c.FWinSize.cx));
    c.FFactorY = c.FWinSize.cy == 0 ? 1.0f : float(std::fabs(double(c.FViewSize.cy) / c.FWinSize.cy));

    if (custom) {
        switch (iMode) {
            case MWT_IDENTITY: s.WorldXForm = IdentityXForm(); break;
            case MWT_LEFTMULTIPLY: s.WorldXForm = MultiplyXForm(*custom, s.WorldXForm); break;
            case MWT_RIGHTMULTIPLY: s.WorldXForm = MultiplyXForm(s.WorldXForm, *custom); break;
            case MWT_SET: s.WorldXForm = *custom; break;
            default: break;
        }
    }
    const XForm& x = s.WorldXForm;
    if (x.eM11 > 0 && x.eM22 > 0 && x.eM12 == 0 && x.eM21 == 0) {
        c.FWorldFactorX = x.eM11;
        c.FWorldFactorY = x.eM22;
        c.FWorldOffsetX = x.eDx;
        c.FWorldOffsetY = x.eDy;
    } else if (x.eM22 == x.eM11 && -x.eM12 == x.eM21) {
        // A scaled rotation has no arcsine: the sine is clamped.
        double sine = std::fmax(-1.0, std::fmin(1.0, double(x.eM12)));
        c.FAngle = float(std::asin(sine) * double(57.29578f));
        c.FWorldCos = x.eM11;
        c.FWorldSin = x.eM12;
    }
}

// ------------------------------------------------------------ clip boxes

void TPdfEnum::InitMetaRgn(const TPdfIntRect& clientRect) {
    TPdfBox b = RectToBox(fCanvas->IntRectToPage(clientRect, true));
    fInitMetaRgn = b;
    TEnumDCState& s = Current();
    s.MetaBox = b;
    s.ClipBoxUnset = true;
}

void TPdfEnum::SetMetaRgn() {
    TEnumDCState& s = Current();
    if (s.ClipBoxUnset) return;
    s.MetaBox = IntersectClipRect(s.ClipBox, s.MetaBox);
    s.ClipBox = TPdfBox{};
    s.ClipBoxUnset = true;
}

void TPdfEnum::ExtSelectClipRgn(uint32_t iMode) {
    if (iMode != RGN_COPY) return;
    TEnumDCState& s = Current();
    s.ClipBox = s.MetaBox;
    s.ClipBoxUnset = false;
}

TPdfBox TPdfEnum::IntersectClipRect(const TPdfBox& clp, const TPdfBox& curr) {
    TPdfBox r = curr;
    if (clp.Width == 0 && clp.Height == 0) return r;
    if (clp.Left > r.Left) r.Left = clp.Left;
    if (clp.Top > r.Top) r.Top = clp.Top;
    if (r.Left + r.Width > clp.Left + clp.Width) r.Width = clp.Left + clp.Width - r.Left;
    if (r.Top + r.Height > clp.Top + clp.Height) r.Height = clp.Top + clp.Height - r.Top;
    if (r.Width < 0) r.Width = 0;
    if (r.Height < 0) r.Height = 0;
    return r;
}

TPdfBox TPdfEnum::GetClipRect() const {
    const TEnumDCState& s = Current();
    return s.ClipBoxUnset ? s.MetaBox : s.ClipBox;
}

// ------------------------------------------------------------ dispatch

const std::array<TPdfEnum::THandler, EMR_MAX + 1>& TPdfEnum::Handlers() {
    static const std::array<THandler, EMR_MAX + 1> table = [] {
        std::array<THandler, EMR_MAX + 1> t{};
        auto set = [&t](std::initializer_list<uint32_t> types, THandler h) {
            for (uint32_t type : types) t[type] = h;
        };
        set({EMR_HEADER}, &TPdfEnum::OnHeader);
        set({EMR_POLYBEZIER, EMR_POLYBEZIER16, EMR_POLYGON, EMR_POLYGON16, EMR_POLYLINE,
             EMR_POLYLINE16, EMR_POLYBEZIERTO, EMR_POLYBEZIERTO16, EMR_POLYLINETO, EMR_POLYLINETO16},
            &TPdfEnum::OnPoly);
        set({EMR_POLYPOLYLINE, EMR_POLYPOLYGON, EMR_POLYPOLYLINE16, EMR_POLYPOLYGON16},
            &TPdfEnum::OnPolyPoly);
        set({EMR_SETWINDOWEXTEX}, &TPdfEnum::OnSetWindowExt);
        set({EMR_SETWINDOWORGEX}, &TPdfEnum::OnSetWindowOrg);
        set({EMR_SETVIEWPORTEXTEX}, &TPdfEnum::OnSetViewportExt);
        set({EMR_SETVIEWPORTORGEX}, &TPdfEnum::OnSetViewportOrg);
        set({EMR_SETPIXELV}, &TPdfEnum::OnSetPixel);
        set({EMR_SETMAPMODE}, &TPdfEnum::OnSetMapMode);
        set({EMR_SETBKMODE}, &TPdfEnum::OnSetBkMode);
        set({EMR_SETPOLYFILLMODE}, &TPdfEnum::OnSetPolyFillMode);
        set({EMR_SETSTRETCHBLTMODE}, &TPdfEnum::OnSetStretchBltMode);
        set({EMR_SETTEXTALIGN}, &TPdfEnum::OnSetTextAlign);
        set({EMR_SETTEXTCOLOR}, &TPdfEnum::OnSetTextColor);
        set({EMR_SETBKCOLOR}, &TPdfEnum::OnSetBkColor);
        set({EMR_MOVETOEX}, &TPdfEnum::OnMoveTo);
        set({EMR_SETMETARGN}, &TPdfEnum::OnSetMetaRgn);
        set({EMR_INTERSECTCLIPRECT}, &TPdfEnum::OnIntersectClipRect);
        set({EMR_SAVEDC}, &TPdfEnum::OnSaveDC);
        set({EMR_RESTOREDC}, &TPdfEnum::OnRestoreDC);
        set({EMR_SETWORLDTRANSFORM}, &TPdfEnum::OnSetWorldTransform);
        set({EMR_MODIFYWORLDTRANSFORM}, &TPdfEnum::OnModifyWorldTransform);
        set({EMR_SELECTOBJECT}, &TPdfEnum::OnSelectObject);
        set({EMR_CREATEPEN}, &TPdfEnum::OnCreatePen);
        set({EMR_CREATEBRUSHINDIRECT}, &TPdfEnum::OnCreateBrushIndirect);
        set({EMR_DELETEOBJECT}, &TPdfEnum::OnDeleteObject);
        set({EMR_ELLIPSE, EMR_RECTANGLE}, &TPdfEnum::OnRectangle);
        set({EMR_ROUNDRECT}, &TPdfEnum::OnRoundRect);
        set({EMR_ARC, EMR_CHORD, EMR_PIE, EMR_ARCTO}, &TPdfEnum::OnArc);
        set({EMR_LINETO}, &TPdfEnum::OnLineTo);
        set({EMR_POLYDRAW, EMR_POLYDRAW16}, &TPdfEnum::OnPolyDraw);
        set({EMR_SETARCDIRECTION}, &TPdfEnum::OnSetArcDirection);
        set({EMR_SETMITERLIMIT}, &TPdfEnum::OnSetMiterLimit);
        set({EMR_BEGINPATH, EMR_ENDPATH, EMR_CLOSEFIGURE, EMR_FILLPATH, EMR_STROKEANDFILLPATH,
             EMR_STROKEPATH, EMR_ABORTPATH, EMR_SELECTCLIPPATH},
            &TPdfEnum::OnPath);
        set({EMR_GDICOMMENT}, &TPdfEnum::OnComment);
        set({EMR_FILLRGN}, &TPdfEnum::OnFillRgn);
        set({EMR_EXTSELECTCLIPRGN}, &TPdfEnum::OnExtSelectClipRgn);
        set({EMR_BITBLT, EMR_STRETCHBLT, EMR_STRETCHDIBITS, EMR_TRANSPARENTBLT}, &TPdfEnum::OnBitmap);
        set({EMR_EXTCREATEFONTINDIRECTW}, &TPdfEnum::OnExtCreateFont);
        set({EMR_EXTTEXTOUTA, EMR_EXTTEXTOUTW}, &TPdfEnum::OnExtTextOut);
        set({EMR_EXTCREATEPEN}, &TPdfEnum::OnExtCreatePen);
        set({EMR_GRADIENTFILL}, &TPdfEnum::OnGradientFill);
        set({EMR_ANGLEARC}, &TPdfEnum::OnAngleArc);
        set({EMR_WIDENPATH, EMR_FLATTENPATH}, &TPdfEnum::OnWidenPath);
        set({EMR_CREATEMONOBRUSH, EMR_CREATEDIBPATTERNBRUSHPT}, &TPdfEnum::OnCreatePatternBrush);
        set({EMR_ALPHABLEND}, &TPdfEnum::OnAlphaBlend);
        return t;
    }();
    return table;
}

void TPdfEnum::EnumMetaRecordProc(const TEmfRecord& rec) {
    const auto& table = Handlers();
    if (rec.Type() >= table.size()) return;
    if (THandler h = table[rec.Type()]) (this->*h)(rec);
}

// ------------------------------------------------------------ state records

void TPdfEnum::OnHeader(const TEmfRecord& rec) {
    TEmfHeaderInfo info = ReadHeader(rec);
    obj.resize(info.header.nHandles);
    TEnumDCState& s = Current();
    s.WindowOrg = {0, 0};
    s.ViewportOrg = {0, 0};
    s.MapMode = kRefDCMapMode;
    s.PolyFillMode = kRefDCPolyFillMode;
    s.StretchMode = kRefDCStretchMode;
    s.ArcDirection = AD_COUNTERCLOCKWISE;
    fInitTransformMatrix = IdentityXForm();
    XForm identity = IdentityXForm();
    ScaleMatrix(&identity, MWT_SET);
    InitMetaRgn(ToIntRect(info.header.rclBounds));
}

void TPdfEnum::OnSetWindowExt(const TEmfRecord& rec) {
    SizeL e = rec.As<EmrSize>().szl;
    Current().WindowExt = {e.cx, e.cy};
    ScaleMatrix(nullptr, MWT_SET);
}

void TPdfEnum::OnSetWindowOrg(const TEmfRecord& rec) {
    PointL p = rec.As<EmrPoint>().ptl;
    Current().WindowOrg = {p.x, p.y};
    ScaleMatrix(nullptr, MWT_SET);
}

void TPdfEnum::OnSetViewportExt(const TEmfRecord& rec) {
    SizeL e = rec.As<EmrSize>().szl;
    Current().ViewportExt = {e.cx, e.cy};
    ScaleMatrix(nullptr, MWT_SET);
}

void TPdfEnum::OnSetViewportOrg(const TEmfRecord& rec) {
    PointL p = rec.As<EmrPoint>().ptl;
    Current().ViewportOrg = {p.x, p.y};
    ScaleMatrix(nullptr, MWT_SET);
}

void TPdfEnum::OnSetMapMode(const TEmfRecord& rec) {
    Current().MapMode = int32_t(rec.As<EmrDWord>().value);
    ScaleMatrix(nullptr, MWT_SET);
}

void TPdfEnum::OnSetBkMode(const TEmfRecord& rec) { Current().BkMode = int32_t(rec.As<EmrDWord>().value); }

void TPdfEnum::OnSetPolyFillMode(const TEmfRecord& rec) {
    Current().PolyFillMode = int32_t(rec.As<EmrDWord>().value);
}

void TPdfEnum::OnSetStretchBltMode(const TEmfRecord& rec) {
    Current().StretchMode = int32_t(rec.As<EmrDWord>().value);
}

void TPdfEnum::OnSetTextAlign(const TEmfRecord& rec) {
    Current().TextAlign = int32_t(rec.As<EmrDWord>().value);
}

void TPdfEnum::OnSetTextColor(const TEmfRecord& rec) {
    Current().TextColor = ColorOrBlack(rec.As<EmrDWord>().value);
}

void TPdfEnum::OnSetBkColor(const TEmfRecord& rec) {
    Current().BkColor = ColorOrBlack(rec.As<EmrDWord>().value);
    Current().BkColorSet = true;
}

void TPdfEnum::OnSetMetaRgn(const TEmfRecord&) { SetMetaRgn(); }

void TPdfEnum::OnIntersectClipRect(const TEmfRecord& rec) {
    TPdfBox b = RectToBox(fCanvas->IntRectToPage(ToIntRect(rec.As<EmrRect>().rcl), true));
    TEnumDCState& s = Current();
    s.ClipBox = IntersectClipRect(b, s.ClipBox);
}

void TPdfEnum::OnSaveDC(const TEmfRecord&) { SaveDC(); }

void TPdfEnum::OnRestoreDC(const TEmfRecord&) {
    RestoreDC();
    ScaleMatrix(nullptr, MWT_SET);
}

void TPdfEnum::OnSetWorldTransform(const TEmfRecord& rec) {
    XForm x = rec.As<EmrXForm>().xform;
    ScaleMatrix(&x, MWT_SET);
}

void TPdfEnum::OnModifyWorldTransform(const TEmfRecord& rec) {
    EmrModifyWorldTransform r = rec.As<EmrModifyWorldTransform>();
    ScaleMatrix(&r.xform, r.iMode);
}

void TPdfEnum::OnSelectObject(const TEmfRecord& rec) { SelectObjectFromIndex(rec.As<EmrDWord>().value); }

void TPdfEnum::OnCreatePen(const TEmfRecord& rec) {
    EmrCreatePen r = rec.As<EmrCreatePen>();
    TEnumObjectEntry* e = Slot(r.ihPen);
    if (!e) return;
    *e = TEnumObjectEntry{};
    e->kind = OBJ_PEN;
    e->PenColor = int32_t(r.lopn.lopnColor);
    e->PenStyle = int32_t(r.lopn.lopnStyle);
    e->PenWidth = float(r.lopn.lopnWidth.x);
    e->PenShape.Join = r.lopn.lopnStyle & PS_JOIN_MASK;
}

void TPdfEnum::OnExtCreatePen(const TEmfRecord& rec) {
    TEmfExtPenRecord r = ReadExtCreatePen(rec);
    TEnumObjectEntry* e = Slot(r.ihPen);
    if (!e) return;
    *e = TEnumObjectEntry{};
    e->kind = OBJ_PEN;
    e->PenColor = int32_t(r.elp.elpColor);
    e->PenStyle = int32_t(r.elp.elpPenStyle & (PS_STYLE_MASK | PS_ENDCAP_MASK));
    e->PenWidth = float(r.elp.elpWidth);
    // A pen with a hollow brush draws nothing.
    if (r.elp.elpBrushStyle == BS_NULL) e->PenStyle = PS_NULL;
    TPenShape& shape = e->PenShape;
    shape.Kind = (r.elp.elpPenStyle & PS_TYPE_MASK) == PS_GEOMETRIC ? TPenKind::Geometric
                                                                    : TPenKind::Cosmetic;
    shape.Join = r.elp.elpPenStyle & PS_JOIN_MASK;
    // GDI takes at most 16 style entries.
    const size_t n = std::min<size_t>(r.styleEntries.size(), TPenShape::kMaxDash);
    for (size_t i = 0; i < n; ++i) shape.Dash[i] = r.styleEntries[uint32_t(i)];
    shape.DashCount = uint8_t(n);
}

void TPdfEnum::OnCreateBrushIndirect(const TEmfRecord& rec) {
    EmrCreateBrushIndirect r = rec.As<EmrCreateBrushIndirect>();
    TEnumObjectEntry* e = Slot(r.ihBrush);
    if (!e) return;
    *e = TEnumObjectEntry{};
    e->kind = OBJ_BRUSH;
    e->BrushColor = int32_t(r.lb.lbColor);
    e->BrushNull = r.lb.lbStyle == BS_NULL;
    e->BrushStyle = int32_t(r.lb.lbStyle);
    if (r.lb.lbStyle == BS_HATCHED) e->BrushHatch = int32_t(r.lb.lbHatch);
}

void TPdfEnum::OnDeleteObject(const TEmfRecord& rec) {
    if (TEnumObjectEntry* e = Slot(rec.As<EmrDWord>().value)) *e = TEnumObjectEntry{};
}

void TPdfEnum::OnSetArcDirection(const TEmfRecord& rec) {
    Current().ArcDirection = int32_t(rec.As<EmrDWord>().value);
}

void TPdfEnum::OnSetMiterLimit(const TEmfRecord& rec) {
    // Kept in the context and written with the next mitred pen; below 1 a
    // miter limit means "always bevel", which 1 gives on the page. Some
    // producers store the limit as an integer: a word that reads as a
    // subnormal real is taken as that integer.
    float limit = rec.As<EmrSetMiterLimit>().eMiterLimit;
    uint32_t bits = 0;
    std::memcpy(&bits, &limit, sizeof bits);
    if (bits != 0 && (bits & 0x7F800000u) == 0 && bits <= 0xFFFFu) limit = float(bits);
    if (limit > 0.1f && std::isfinite(limit)) Current().MiterLimit = std::max(limit, 1.0f);
}

void TPdfEnum::OnExtSelectClipRgn(const TEmfRecord& rec) {
    ExtSelectClipRgn(rec.As<EmrExtSelectClipRgn>().iMode);
}

void TPdfEnum::OnExtCreateFont(const TEmfRecord& rec) { CreateFont(ReadCreateFont(rec)); }

void TPdfEnum::OnExtTextOut(const TEmfRecord& rec) { TextOut(ReadTextOut(rec)); }

}  // namespace qel
