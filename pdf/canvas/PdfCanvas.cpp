/*
 * Binding a page resets the style state and looks up that page's font list, content stream and
 * unit scale, while the page and document getters throw rather than return null.
 */
#include "pdf/canvas/PdfCanvas.h"

#include "pdf/document/PdfDocument.h"
#include "pdf/document/PdfPage.h"
#include "pdf/file/PdfErrors.h"
#include "pdf/file/PdfStream.h"

namespace qel {

TPdfCanvas::TPdfCanvas(TPdfDocument* pdfDoc) : FDoc(pdfDoc) { FFactor = float(72.0L / pdfDoc->ScreenLogPixels()); }

void TPdfCanvas::SetPage(TPdfPage* page) {
    FPage = page;
    ResetStyleState();
    // Cleared first, so unbinding or a page without resources keeps nothing of the previous page.
    FPageFontList = nullptr;
    FContents = nullptr;
    if (page) {
        if (TPdfDictionary* res = page->PdfDictionaryByName("Resources"))
            FPageFontList = res->PdfDictionaryByName("Font");
        // Null when the entry is not a single stream.
        FContents = dynamic_cast<TPdfStream*>(page->ValueByName("Contents"));
    }
    // Taken afresh at each binding, since the document's resolution may have changed: 720 units an
    // inch give 0.1.
    FFactor = float(72.0L / FDoc->ScreenLogPixels());
}

TPdfPage* TPdfCanvas::Page() const {
    if (!FPage) throw EPdfInvalidOperation("Page: the canvas has no page; call AddPage first");
    return FPage;
}

std::unique_ptr<TPdfPageCanvas> CreatePageCanvas(TPdfDocument* doc) { return std::make_unique<TPdfCanvas>(doc); }

TPdfDocument* TPdfCanvas::Doc() const {
    if (!FDoc) throw EPdfInvalidOperation("Doc: the canvas has no document");
    return FDoc;
}

}  // namespace qel
