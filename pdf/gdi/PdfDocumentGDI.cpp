#include "pdf/gdi/PdfDocumentGDI.h"

#include "pdf/file/PdfErrors.h"
#include "pdf/file/PdfStream.h"
#include "platform/TMetafile.h"

namespace qel {

namespace {

TPdfPage* CreateGDIPage(TPdfDocument* doc) { return new TPdfPageGDI(doc); }

}  // namespace

TPdfDocumentGDI::TPdfDocumentGDI(bool aUseOutlines, int aCodePage, bool aPDFA1,
                                 TPdfEncryption* aEncryption)
    : TPdfDocument(aUseOutlines, aCodePage, aPDFA1, aEncryption) {
    SetPageClass(&CreateGDIPage);
}

TPdfPageGDI* TPdfDocumentGDI::CurrentPageGDI() const {
    if (!Canvas() || !Canvas()->HasPage()) return nullptr;
    return dynamic_cast<TPdfPageGDI*>(Canvas()->Page());
}

TPdfPageGDI* TPdfDocumentGDI::AddPage() {
    if (TPdfPageGDI* previous = CurrentPageGDI()) previous->CloseVCLCanvas();
    auto* page = static_cast<TPdfPageGDI*>(TPdfDocument::AddPage());
    Canvas()->Contents()->SetSaveAtTheEnd(true);
    return page;
}

TCanvas* TPdfDocumentGDI::VCLCanvas() {
    if (!Canvas()->HasPage()) throw EPdfInvalidOperation("VCLCanvas: the document has no page; call AddPage first");
    auto* page = dynamic_cast<TPdfPageGDI*>(Canvas()->Page());
    if (!page) throw EPdfInvalidOperation("VCLCanvas: the page is not a recording page");
    if (!page->VCLCurrentCanvas()) page->OpenVCLCanvas();
    return page->VCLCurrentCanvas();
}

TSize TPdfDocumentGDI::VCLCanvasSize() {
    TPdfPageGDI* page = CurrentPageGDI();
    if (!page) return TSize{};
    if (!page->VCLCurrentCanvas()) page->OpenVCLCanvas();
    return page->VCLCanvasSize();
}

void TPdfDocumentGDI::RenderPage(TPdfPageGDI* page) {
    try {
        Canvas()->RenderMetaFile(*page->VCLCurrentMetaFile(), 1, 1, 0, 0,
                                 fUseMetaFileTextPositioning, fKerningHScaleBottom,
                                 fKerningHScaleTop, fUseMetaFileTextClipping);
    } catch (...) {
        page->FreeVCLMetaFile();
        throw;
    }
    page->FreeVCLMetaFile();
}

void TPdfDocumentGDI::SaveToStream(TStream& stream, TDateTime forceModDate) {
    SaveToStreamDirectBegin(stream, forceModDate);
    for (TPdfPage* raw : RawPages()) {
        auto* page = dynamic_cast<TPdfPageGDI*>(raw);
        if (!page) continue;
        page->CloseVCLCanvas();
        // A page never drawn on keeps its empty content stream.
        if (page->VCLMetaFileCompressed().empty()) continue;
        page->LoadVCLMetaFile();
        Canvas()->SetPage(page);
        RenderPage(page);
        TPdfDocument::SaveToStreamDirectPageFlush(false);
    }
    SaveToStreamDirectEnd();
}

void TPdfDocumentGDI::SaveToStreamDirectPageFlush(bool) {
    const auto& pages = RawPages();
    if (!pages.empty() && Canvas()->HasPage() && Canvas()->Page() == pages.back()) {
        auto* page = dynamic_cast<TPdfPageGDI*>(pages.back());
        if (page && page->VCLMetaFileCompressed().empty() && page->VCLCurrentMetaFile() &&
            page->VCLCurrentCanvas()) {
            page->FreeVCLCanvas();
            Canvas()->Contents()->SetSaveAtTheEnd(false);
            RenderPage(page);
        }
    }
    TPdfDocument::SaveToStreamDirectPageFlush(false);
}

}  // namespace qel
