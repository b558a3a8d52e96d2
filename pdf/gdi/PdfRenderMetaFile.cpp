// ReplayMetaFile: TPdfCanvas::RenderMetaFile, a recorded metafile replayed onto the page.
#include "pdf/canvas/PdfCanvas.h"
#include "pdf/gdi/PdfEnum.h"
#include "platform/emf/TMetafile.h"

namespace qel {

void ReplayMetaFile(TPdfCanvas& canvas, const TMetafile& mf, float scaleX, float scaleY, float xOff, float yOff,
                    TPdfCanvasRenderMetaFileTextPositioning textPositioning, float kerningHScaleBottom,
                    float kerningHScaleTop, TPdfCanvasRenderMetaFileTextClipping textClipping) {
    canvas.Page();  // raises without a page
    // A zero vertical scale means the same as the horizontal one: 2 and 0 replay at 2 by 2.
    if (scaleY == 0) scaleY = scaleX;
    TPdfEnum e(&canvas);
    e.BeginRender(mf.Width(), mf.Height(), scaleX, scaleY, xOff, yOff);
    e.SetTextOptions({textPositioning, textClipping, kerningHScaleBottom, kerningHScaleTop});

    // Brackets the replay, so clips, colours and widths set by the records end with it.
    canvas.GSave();
    try {
        e.Play(mf.Bytes());
    } catch (...) {
        // A failed replay must also close the save, or the page's graphics state would stay
        // unbalanced; the exception then goes on to the caller.
        canvas.GRestore();
        throw;
    }
    canvas.GRestore();
}

}  // namespace qel
