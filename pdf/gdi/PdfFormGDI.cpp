#include "pdf/gdi/PdfFormGDI.h"

#include "pdf/canvas/PdfCanvas.h"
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
    page.AddItem("MediaBox", new TPdfArray(nullptr, {0, 0, 0, height}));

    TPdfCanvas& c = *aDoc->Canvas();
    TPdfPage* const oldPage = c.FPage;
    const float oldFactor = c.FFactor;
    // The form's stream starts afresh; the page's state comes back after it.
    const TPdfCanvas::TStyleState oldStyle = c.fStyle;
    std::vector<TPdfCanvas::TStyleState> oldStyleStack = std::move(c.fStyleStack);
    c.ResetStyleState();
    c.FPage = &page;
    c.FPageFontList = form->FontList();
    TPdfDictionary* const oldFormResources = c.FFormResources;
    c.FFormResources = form->Resources();
    c.FContents = form.get();
    c.FFactor = 1;
    auto giveBack = [&] {
        if (oldPage) {
            c.SetPage(oldPage);
        } else {
            c.FPage = nullptr;
            c.FContents = nullptr;
            c.FPageFontList = nullptr;
            c.FFactor = oldFactor;
        }
        c.fStyle = oldStyle;
        c.fStyleStack = std::move(oldStyleStack);
        c.FFormResources = oldFormResources;
    };
    try {
        c.RenderMetaFile(aMetaFile, 1, 0, 0, 0,
                         TPdfCanvasRenderMetaFileTextPositioning::tpSetTextJustification, 99, 101,
                         TPdfCanvasRenderMetaFileTextClipping::tcAlwaysClip);
    } catch (...) {
        giveBack();
        throw;
    }
    giveBack();
    form->Finish(width, height);
    return form;
}

}  // namespace qel
