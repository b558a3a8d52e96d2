// The replay's device-context state: the state stack, the object table,
// pens, brushes and the colours written.
#include "pdf/gdi/PdfEnum.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "pdf/gdi/PdfRenderGeometry.h"
#include "platform/emf/EmfReader.h"
#include "platform/fonts/DeviceContext.h"

namespace qel {

using namespace emf;

const int32_t StockObjectColors[8] = {0xFFFFFF, 0xC0C0C0, 0x808080, 0x404040, 0x000000, 0, 0xFFFFFF, 0x000000};

namespace {

// The "no colour" value some producers write, stored as black.
constexpr uint32_t kNoColor = 0x1FFFFFFF;

int32_t ColorOrBlack(uint32_t c) { return c == kNoColor ? 0 : int32_t(c); }

}  // namespace

// ------------------------------------------------------------ colours

void TPdfEnum::SetFillColor(int32_t color) {
    if (color == fFillColor || Capturing()) return;
    fCanvas->SetRGBFillColor(color);
    fFillColor = color;
}

void TPdfEnum::SetStrokeColor(int32_t color) {
    if (color == fStrokeColor || Capturing()) return;
    fCanvas->SetRGBStrokeColor(color);
    fStrokeColor = color;
}

// ------------------------------------------------------------ state stack

// Saves beyond the stack are counted and otherwise ignored, as GDI's deeper
// stack would keep them: their restores only pop the count.
void TPdfEnum::SaveDC() {
    if (nDC >= kMaxDC - 1) {
        ++fExtraSaves;
        return;
    }
    if (DC.size() <= size_t(nDC) + 1) DC.emplace_back();
    DC[size_t(nDC) + 1] = DC[size_t(nDC)];
    ++nDC;
}

void TPdfEnum::RestoreDC() {
    if (fExtraSaves > 0) {
        --fExtraSaves;
        return;
    }
    Assert(nDC > 0, "RestoreDC: no saved device context");
    --nDC;
}

TEnumObjectEntry* TPdfEnum::Slot(uint32_t index) {
    uint32_t i = index - 1;  // index 0 wraps around and is never a slot
    return i < obj.size() ? &obj[i] : nullptr;
}

// Outside a bracket the segments are painted as they come, so only a path
// left open (by a null pen) remains, and it is dropped; inside a bracket the
// path waits for its painting record.
void TPdfEnum::StrokePendingLine() {
    fInLined = false;
    if (fCanvas->NewPathFlag() || Capturing()) return;
    if (Current().Pen.IsNull) {
        fCanvas->NewPath();
        fCanvas->SetNewPathFlag(false);
    } else {
        fCanvas->Stroke();
    }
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
            case WHITE_BRUSH:
            case LTGRAY_BRUSH:
            case GRAY_BRUSH:
            case DKGRAY_BRUSH:
            case BLACK_BRUSH:
                s.Brush = TEnumBrush{};
                s.Brush.Color = StockObjectColors[n];
                break;
            case NULL_BRUSH: s.Brush.IsNull = true; break;
            // The stock pens are thin solid pens of their own: nothing of
            // the pen they replace carries over.
            case WHITE_PEN:
            case BLACK_PEN: SelectPen(TEnumPen{false, StockObjectColors[n], PS_SOLID, 0, {}}); break;
            case NULL_PEN: SelectPen(TEnumPen{true, 0, PS_NULL, 0, {}}); break;
            default: break;
        }
        return;
    }
    const TEnumObjectEntry* e = Slot(iObject);
    if (!e) return;
    switch (e->kind) {
        case OBJ_PEN:
            SelectPen(TEnumPen{e->PenWidth < 0 || (uint32_t(e->PenStyle) & PS_STYLE_MASK) == PS_NULL, e->PenColor,
                               e->PenStyle, e->PenWidth, e->PenShape});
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
        default: break;
    }
}

// ------------------------------------------------------------ pens and brushes

// The stroke values are compared with what was last written, so an unchanged
// pen writes nothing; fPenStyle = -1 (no pen realised yet, or a null pen)
// forgets all of them.
void TPdfEnum::NeedPen() {
    TEnumDCState& s = Current();
    TPdfCanvas& c = *fCanvas;
    // Inside a path bracket the pen is written when the path is painted.
    if (Capturing()) return;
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
    const double pixelsPerUnit = double(fMap->CurrentWorldFactorX()) * fMap->FactorX();
    const TPdfStroke k = PenStroke(s.Pen.Style, s.Pen.Width, s.Pen.Shape, pixelsPerUnit, fMap->DevScaleX());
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
    // Inside a path bracket a shape only adds to the path.
    if (Capturing()) return;
    const TEnumDCState& s = Current();
    if (s.Brush.IsNull) {
        if (s.Pen.IsNull)
            fCanvas->NewPath();
        else
            fCanvas->Stroke();
    } else {
        if (s.Pen.IsNull)
            fCanvas->Fill();
        else
            fCanvas->FillStroke();
    }
}

// ------------------------------------------------------------ state records

void TPdfEnum::OnSetBkMode(const TEmfRecord& rec) { Current().BkMode = int32_t(rec.As<EmrDWord>().value); }

void TPdfEnum::OnSetPolyFillMode(const TEmfRecord& rec) { Current().PolyFillMode = int32_t(rec.As<EmrDWord>().value); }

void TPdfEnum::OnSetStretchBltMode(const TEmfRecord& rec) { Current().StretchMode = int32_t(rec.As<EmrDWord>().value); }

void TPdfEnum::OnSetTextAlign(const TEmfRecord& rec) { Current().TextAlign = int32_t(rec.As<EmrDWord>().value); }

void TPdfEnum::OnSetTextColor(const TEmfRecord& rec) { Current().TextColor = ColorOrBlack(rec.As<EmrDWord>().value); }

void TPdfEnum::OnSetBkColor(const TEmfRecord& rec) {
    Current().BkColor = ColorOrBlack(rec.As<EmrDWord>().value);
    Current().BkColorSet = true;
}

void TPdfEnum::OnSaveDC(const TEmfRecord&) { SaveDC(); }

// A negative iRelative goes back that many levels, a positive one to the
// state of that save (1 the first); any other value restores nothing.
void TPdfEnum::OnRestoreDC(const TEmfRecord& rec) {
    const int32_t relative = int32_t(rec.As<EmrDWord>().value);
    const int64_t depth = int64_t(nDC) + fExtraSaves;
    int64_t target = relative < 0 ? depth + relative : int64_t(relative) - 1;
    if (depth == 0) RestoreDC();  // nothing saved: fails
    if (target < 0 || target >= depth) return;
    while (int64_t(nDC) + fExtraSaves > target) RestoreDC();
    ScaleMatrix(nullptr, MWT_SET);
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
    shape.Kind = (r.elp.elpPenStyle & PS_TYPE_MASK) == PS_GEOMETRIC ? TPenKind::Geometric : TPenKind::Cosmetic;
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

void TPdfEnum::OnSetArcDirection(const TEmfRecord& rec) { Current().ArcDirection = int32_t(rec.As<EmrDWord>().value); }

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

}  // namespace qel
