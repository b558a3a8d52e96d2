// Path brackets of the metafile renderer. Inside a bracket the line and
// curve records only build the path; the painting record ends it.
#include "pdf/gdi/PdfEnum.h"
#include "platform/EmfReader.h"

namespace qel {

using namespace emf;

void TPdfEnum::OnPath(const TEmfRecord& rec) {
    if (rec.Type() == EMR_BEGINPATH) NoteBracketStart();
    // The bracket's lines are painted by the painting record, not by a pen change.
    if (rec.Type() == EMR_ENDPATH) fInLined = false;
    if (fPathWidened && PaintWidenedPath(rec.Type())) return;
    TEnumDCState& s = Current();
    TPdfCanvas& c = *fCanvas;
    const bool alternate = s.PolyFillMode == int32_t(ALTERNATE);
    // The path is painted or dropped: its move-to has gone with it.
    auto endPath = [&] {
        c.NewPath();
        c.FNewPath = false;
        s.FigureOpen = false;
    };
    switch (rec.Type()) {
        case EMR_BEGINPATH:
            c.NewPath();
            if (!s.FigureOpen) c.MoveToInt(s.CurPos.x, s.CurPos.y);
            s.FigureOpen = true;
            break;
        case EMR_ENDPATH:
            // The path stays pending for the painting record.
            c.FNewPath = false;
            break;
        case EMR_CLOSEFIGURE:
            c.Closepath();
            break;
        case EMR_FILLPATH:
            if (!s.Brush.IsNull) {
                SetBrushFill();
                if (alternate) c.EoFill();
                else c.Fill();
            }
            endPath();
            break;
        case EMR_STROKEPATH:
            if (!s.Pen.IsNull) {
                NeedPen();
                c.Stroke();
            }
            endPath();
            break;
        case EMR_STROKEANDFILLPATH:
            if (!s.Brush.IsNull) {
                NeedPen();
                SetBrushFill();
                if (!s.Pen.IsNull) {
                    if (alternate) c.EofillStroke();
                    else c.FillStroke();
                } else {
                    if (alternate) c.EoFill();
                    else c.Fill();
                }
            } else if (!s.Pen.IsNull) {
                NeedPen();
                c.Stroke();
            }
            endPath();
            break;
        case EMR_ABORTPATH:
        case EMR_SELECTCLIPPATH:
            // A clip path is not applied; it must not be painted by the next
            // drawing record either.
            endPath();
            break;
        default:
            break;
    }
}

}  // namespace qel
