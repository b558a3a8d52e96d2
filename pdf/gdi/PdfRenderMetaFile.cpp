// TPdfCanvas::RenderMetaFile: replays a recorded metafile onto the page.
#include "pdf/canvas/PdfCanvas.h"
#include "pdf/gdi/PdfEnum.h"
#include "platform/emf/TMetafile.h"

namespace qel {

void TPdfCanvas::RenderMetaFile(const TMetafile& mf, float scaleX, float scaleY, float xOff,
                                float yOff, TPdfCanvasRenderMetaFileTextPositioning textPositioning,
                                float kerningHScaleBottom, float kerningHScaleTop,
                                TPdfCanvasRenderMetaFileTextClipping textClipping) {
    Page();  // raises without a page
    if (scaleY == 0) scaleY = scaleX;
    TPdfEnum e(this);
    e.BeginRender(mf.Width(), mf.Height(), scaleX, scaleY, xOff, yOff);
    e.SetTextOptions({textPositioning, textClipping, kerningHScaleBottom, kerningHScaleTop});

    GSave();
    try {
        e.Play(mf.Bytes());
    } catch (...) {
        GRestore();
        throw;
    }
    GRestore();
}

}  // namespace qel
