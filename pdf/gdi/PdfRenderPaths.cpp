// Path brackets of the metafile renderer. Inside a bracket the line and
// curve records only build the path; the painting record ends it.
#include "pdf/gdi/PdfEnum.h"

#include "pdf/document/PdfDocument.h"
#include "pdf/file/PdfWrite.h"
#include "platform/emf/EmfReader.h"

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
        c.SetNewPathFlag(false);
        s.FigureOpen = false;
    };
    switch (rec.Type()) {
        case EMR_BEGINPATH:
            // A new bracket drops whatever an unfinished one collected.
            EndPathCapture();
            if (fPort.PathOpen()) DiscardPath();
            BeginPathCapture();
            c.SetNewPathFlag(true);
            fPort.SetPathOpen(false);
            if (!s.FigureOpen) fMap->MoveToInt(s.CurPos.x, s.CurPos.y);
            s.FigureOpen = true;
            if (fPathCapture) fCaptureStartMove = fPathCapture->Writer().Position();
            break;
        case EMR_ENDPATH:
            // The path stays pending for the painting record.
            c.SetNewPathFlag(false);
            break;
        case EMR_CLOSEFIGURE: c.Closepath(); break;
        case EMR_FILLPATH:
            PaintCaptured(EndPathCapture(), false, true, alternate);
            endPath();
            break;
        case EMR_STROKEPATH:
            PaintCaptured(EndPathCapture(), true, false, alternate);
            endPath();
            break;
        case EMR_STROKEANDFILLPATH:
            PaintCaptured(EndPathCapture(), true, true, alternate);
            endPath();
            break;
        case EMR_ABORTPATH:
            EndPathCapture();
            fPort.SetPathOpen(false);
            endPath();
            break;
        case EMR_SELECTCLIPPATH: {
            const std::string ops = EndPathCapture();
            fPort.SetPathOpen(false);
            endPath();
            if (ops.empty() || rec.Size() < 12) break;
            const uint32_t mode = rec.As<EmrDWord>().value;
            TEnumClip& k = s.Clip;
            TEnumClipPath path{ops, alternate};
            switch (mode) {
                case RGN_COPY:
                    k.Rects.clear();
                    k.Paths.assign(1, path);
                    break;
                case RGN_AND: k.Paths.push_back(path); break;
                case RGN_DIFF:
                    // Outside the path.
                    path.EvenOdd = true;
                    path.Outside = true;
                    k.Paths.push_back(path);
                    break;
                case RGN_XOR:
                    // Even-odd, the clip's rectangles flip the inside of
                    // the path: exact with no path in the clip yet.
                    if (!alternate || !k.Paths.empty()) {
                        k.Rects.clear();
                        k.Paths.clear();
                        break;
                    }
                    if (k.Rects.empty()) {
                        path.Outside = true;
                    } else {
                        path.Ops += RegionOps(ClipRects());
                        k.Rects.clear();
                    }
                    path.EvenOdd = true;
                    k.Paths.assign(1, path);
                    break;
                default:
                    // A union with a path is beyond the rectangles: the
                    // whole surface stands for it.
                    k.Rects.clear();
                    k.Paths.clear();
                    break;
            }
            TouchClip();
            break;
        }
        default: break;
    }
}

void TPdfEnum::PaintCaptured(const std::string& path, bool pen, bool brush, bool evenOdd) {
    TPdfCanvas& c = *fCanvas;
    const TEnumDCState& s = Current();
    pen = pen && !s.Pen.IsNull;
    brush = brush && !s.Brush.IsNull;
    if (path.empty() || (!pen && !brush)) return;
    ApplyClip();
    if (pen) NeedPen();
    if (brush) SetBrushFill();
    if (TPdfWrite* out = fPort.Out()) out->Add(path);
    fPort.SetPathOpen(true);
    if (pen && brush)
        evenOdd ? c.EofillStroke() : c.FillStroke();
    else if (brush)
        evenOdd ? c.EoFill() : c.Fill();
    else
        c.Stroke();
}

// ------------------------------------------------------------ path capture

void TPdfEnum::BeginPathCapture() {
    if (fPathCapture || !fPort.Contents()) return;
    fPathCapture = std::make_unique<TPdfStream>(fCanvas->Doc(), true);
    fCaptureSaved = fPort.Contents();
    fPort.SetContents(fPathCapture.get());
}

void TPdfEnum::RestartPathCapture() {
    if (!fPathCapture) return;
    fPathCapture = std::make_unique<TPdfStream>(fCanvas->Doc(), true);
    fPort.SetContents(fPathCapture.get());
    fCaptureStartMove = -1;
}

std::string TPdfEnum::EndPathCapture() {
    if (!fPathCapture) return {};
    std::string ops = fPathCapture->Writer().ToPDFString();
    fPort.SetContents(fCaptureSaved);
    fCaptureSaved = nullptr;
    fPathCapture.reset();
    fPort.SetPathOpen(false);  // the collected path is not on the page
    fCaptureStartMove = -1;
    return ops;
}

}  // namespace qel
