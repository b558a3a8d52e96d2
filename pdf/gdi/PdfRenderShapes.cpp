// Lines, shapes, paths and fills of the metafile renderer. Only the current
// position, single lines, rectangles, ellipses and rectangle fills are drawn
// so far; the other shape records are accepted and draw nothing yet.
#include "pdf/gdi/PdfEnum.h"
#include "pdf/gdi/PdfRenderGeometry.h"
#include "platform/EmfReader.h"

namespace qel {

using namespace emf;

void TPdfEnum::OnMoveTo(const TEmfRecord& rec) {
    PointL p = rec.As<EmrPoint>().ptl;
    TEnumDCState& s = Current();
    s.CurPos = {p.x, p.y};
    if (fCanvas->FNewPath) {
        fCanvas->MoveToInt(p.x, p.y);
        s.FigureOpen = true;
    } else {
        s.FigureOpen = false;
    }
}

void TPdfEnum::OnLineTo(const TEmfRecord& rec) {
    PointL p = rec.As<EmrPoint>().ptl;
    NeedPen();
    TEnumDCState& s = Current();
    TPdfCanvas& c = *fCanvas;
    if (!c.FNewPath && !s.FigureOpen) c.MoveToInt(s.CurPos.x, s.CurPos.y);
    c.LineToInt(p.x, p.y);
    s.CurPos = {p.x, p.y};
    s.FigureOpen = false;
    fInLined = true;
    if (!c.FNewPath && !s.Pen.IsNull) c.Stroke();
}

void TPdfEnum::OnRectangle(const TEmfRecord& rec) {
    TPdfIntRect box = ToIntRect(rec.As<EmrRect>().rcl);
    NeedBrushAndPen();
    TPdfRect r = fCanvas->IntRectToPage(box, true);
    if (rec.Type() == EMR_RECTANGLE)
        fCanvas->Rectangle(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
    else
        fCanvas->Ellipse(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
    FlushPenBrush();
}

void TPdfEnum::FillRectangle(const TPdfIntRect& rect, bool resetNewPath) {
    const TEnumDCState& s = Current();
    if (s.Brush.IsNull) return;
    TPdfCanvas& c = *fCanvas;
    bool wasNewPath = c.FNewPath;
    c.NewPath();
    SetFillColor(s.Brush.Color);
    TPdfRect r = c.IntRectToPage(rect, true);
    c.Rectangle(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
    c.Fill();
    c.FNewPath = resetNewPath ? false : wasNewPath;
}

// Not drawn yet.
void TPdfEnum::OnPoly(const TEmfRecord&) {}
void TPdfEnum::OnPolyPoly(const TEmfRecord&) {}
void TPdfEnum::OnSetPixel(const TEmfRecord&) {}
void TPdfEnum::OnRoundRect(const TEmfRecord&) {}
void TPdfEnum::OnArc(const TEmfRecord&) {}
void TPdfEnum::OnPolyDraw(const TEmfRecord&) {}
void TPdfEnum::OnPath(const TEmfRecord&) {}
void TPdfEnum::OnFillRgn(const TEmfRecord&) {}
void TPdfEnum::OnGradientFill(const TEmfRecord&) {}

}  // namespace qel
