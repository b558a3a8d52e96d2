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

void TPdfDocumentGDI::FlushCurrentPage(TPdfPageGDI* page) {
    if (IsWritten(Canvas()->Contents())) return;
    if (page->VCLCurrentCanvas()) {
        SaveToStreamDirectPageFlush();
    } else if (page->VCLMetaFileCompressed().empty()) {
        // Never drawn on: its empty content stream is final.
        Canvas()->Contents()->SetSaveAtTheEnd(false);
        SaveToStreamDirectPageFlush();
    }
}

TPdfPageGDI* TPdfDocumentGDI::AddPage() {
    if (TPdfPageGDI* previous = CurrentPageGDI()) {
        if (SaveToStreamWriter()) FlushCurrentPage(previous);
        previous->CloseVCLCanvas();
    }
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
    try {
        ReplayRecordedPages();
    } catch (...) {
        AbandonDirectSave();
        throw;
    }
    // Every page is replayed already.
    TPdfDocument::SaveToStreamDirectEnd();
}

void TPdfDocumentGDI::ReplayRecordedPages() {
    for (TPdfPage* raw : RawPages()) {
        auto* page = dynamic_cast<TPdfPageGDI*>(raw);
        if (!page) continue;
        page->CloseVCLCanvas();
        // A page never drawn on keeps its empty content stream; a streamed
        // page is in the output already.
        if (page->VCLMetaFileCompressed().empty() || IsWritten(page->ValueByName("Contents")))
            continue;
        page->LoadVCLMetaFile();
        Canvas()->SetPage(page);
        RenderPage(page);
        TPdfDocument::SaveToStreamDirectPageFlush(false);
    }
}

void TPdfDocumentGDI::SaveToStreamDirectEnd() {
    if (!SaveToStreamWriter()) throw EPdfInvalidOperation("SaveToStreamDirectEnd: no direct save in progress");
    TPdfPageGDI* current = CurrentPageGDI();
    try {
        if (current && current->VCLCurrentCanvas()) FlushCurrentPage(current);
        // Pages recorded before the save began are replayed from their copies.
        ReplayRecordedPages();
    } catch (...) {
        if (current) Canvas()->SetPage(current);
        AbandonDirectSave();
        throw;
    }
    if (current) Canvas()->SetPage(current);
    TPdfDocument::SaveToStreamDirectEnd();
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
