/*
 * Builds a form by aiming the document's canvas at it, replaying a metafile there at scale 1 and
 * closing the form with the metafile's own width and height.
 */
#include "pdf/gdi/PdfFormGDI.h"

#include "pdf/canvas/PdfCanvas.h"
#include "pdf/canvas/PdfCanvasReplayPort.h"
#include "pdf/file/PdfArray.h"
#include "pdf/gdi/PdfDocumentGDI.h"
#include "pdf/gdi/PdfPageGDI.h"
#include "pdf/xobjects/PdfForm.h"
#include "platform/emf/TMetafile.h"

namespace qel {

std::unique_ptr<TPdfForm> CreateMetafileForm(TPdfDocumentGDI* aDoc, const TMetafile& aMetaFile) {
    auto form = std::make_unique<TPdfForm>(aDoc);
    const int width = aMetaFile.Width();
    const int height = aMetaFile.Height();
    // Only the height of the page is read (to place the top edge).
    TPdfPageGDI page(nullptr);
    // With a box of [0 0 0 200] a metafile 200 high has its top edge at y 200; the zero width
    // plays no part in that.
    page.AddItem("MediaBox", TPdfArray::CreateNumbers(nullptr, {0, 0, 0, height}));

    TPdfCanvas& c = *aDoc->Canvas();
    TPdfCanvasReplayPort(&c).DrawIntoForm(*form, page, [&] {
        c.RenderMetaFile(aMetaFile, 1, 0, 0, 0, TPdfCanvasRenderMetaFileTextPositioning::tpSetTextJustification, 99,
                         101, TPdfCanvasRenderMetaFileTextClipping::tcAlwaysClip);
    });
    form->Finish(width, height);
    return form;
}

}  // namespace qel
