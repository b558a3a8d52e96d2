/*
 * Turns a metafile into a form XObject by borrowing the document's canvas. The constructor saves
 * the canvas's page, style and resource pointers, points the canvas at this object's own stream
 * and a temporary page, and replays the metafile into it. The canvas gets its state back whether
 * or not the replay throws, and only a finished replay gets the form's attributes.
 */
#include "pdf/xobjects/PdfForm.h"

#include <memory>

#include "pdf/canvas/PdfCanvas.h"
#include "pdf/file/PdfArray.h"
#include "pdf/file/PdfErrors.h"
#include "pdf/file/PdfXref.h"
#include "pdf/gdi/PdfDocumentGDI.h"
#include "pdf/gdi/PdfPageGDI.h"
#include "platform/emf/TMetafile.h"

namespace qel {

TPdfForm::TPdfForm(TPdfDocumentGDI* aDoc, const TMetafile& aMetaFile) : TPdfXObject(aDoc, true) {
    if (!aDoc) throw EPdfInvalidValue("TPdfForm: no document");
    const int width = aMetaFile.Width();
    const int height = aMetaFile.Height();
    // Only the height of the page is read (to place the top edge).
    TPdfPageGDI page(nullptr);
    page.AddItem("MediaBox", new TPdfArray(nullptr, {0, 0, 0, height}));

    auto resources = std::make_unique<TPdfDictionary>(aDoc->Xref());
    FFontList = new TPdfDictionary(aDoc->Xref());
    resources->AddItem("Font", FFontList);
    resources->AddItem("ProcSet", TPdfArray::CreateNames(aDoc->Xref(), {"PDF", "Text", "ImageC"}));

    TPdfCanvas& c = *aDoc->Canvas();
    TPdfPage* const oldPage = c.FPage;
    const float oldFactor = c.FFactor;
    // The form's stream starts afresh; the page's state comes back after it.
    const TPdfCanvas::TStyleState oldStyle = c.fStyle;
    // Moving the stack out leaves the replay without the page's saved states, so it cannot restore
    // into them.
    std::vector<TPdfCanvas::TStyleState> oldStyleStack = std::move(c.fStyleStack);
    c.ResetStyleState();
    c.FPage = &page;
    c.FPageFontList = FFontList;
    TPdfDictionary* const oldFormResources = c.FFormResources;
    c.FFormResources = resources.get();
    c.FContents = this;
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
        // Comes after SetPage, so the saved style wins over whatever style SetPage leaves.
        c.fStyle = oldStyle;
        c.fStyleStack = std::move(oldStyleStack);
        c.FFormResources = oldFormResources;
    };
    try {
        c.RenderMetaFile(aMetaFile, 1, 0, 0, 0,
                         TPdfCanvasRenderMetaFileTextPositioning::tpSetTextJustification, 99, 101,
                         TPdfCanvasRenderMetaFileTextClipping::tcAlwaysClip);
    } catch (...) {
        // The canvas still points at page and resources, which are destroyed as the exception
        // leaves, so it must let go of them first.
        giveBack();
        throw;
    }
    giveBack();

    TPdfDictionary* attr = Attributes();
    attr->AddItem("Type", "XObject");
    attr->AddItem("Subtype", "Form");
    attr->AddItem("BBox", new TPdfArray(nullptr, {0, 0, width, height}));
    attr->AddItem("Matrix", new TPdfRawText("[1 0 0 1 0 0]"));
    // The canvas borrowed resources by raw pointer, so ownership passes to the attributes only
    // after giveBack.
    attr->AddItem("Resources", std::move(resources));
}

}  // namespace qel
