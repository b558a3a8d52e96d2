/*
 * Keeps what is drawn on a page as a metafile and replays it into the page's content, at save time
 * or, in a direct save, as soon as the next page is added. In a direct save AddPage settles the
 * outstanding replay and passes the recorded page to ReplayAndAddPage, which replays it at once or
 * on a worker; both ways end in CompleteReplayedPage. Replays draw on a canvas of their own, so
 * the document's canvas can stay on the page being recorded.
 */
#include "pdf/gdi/PdfDocumentGDI.h"

#include "pdf/file/PdfErrors.h"
#include "pdf/file/PdfStream.h"
#include "pdf/gdi/PdfReplayAhead.h"
#include "platform/emf/TMetafile.h"

namespace qel {

namespace {

TPdfPage* CreateGDIPage(TPdfDocument* doc) { return new TPdfPageGDI(doc); }

}  // namespace

TPdfDocumentGDI::TPdfDocumentGDI(bool aUseOutlines, int aCodePage, bool aPDFA1, TPdfEncryption* aEncryption)
    : TPdfDocument(aUseOutlines, aCodePage, aPDFA1, aEncryption) {
    // AddPage and ReplayAndAddPage cast new pages to TPdfPageGDI without a check, which holds
    // because pages are made by this function.
    SetPageClass(&CreateGDIPage);
}

TPdfDocumentGDI::~TPdfDocumentGDI() {
    // A replay on a worker ends before anything it uses is freed.
    AbandonWorkerJob();
    fReplayAhead.reset();
}

TPdfPageGDI* TPdfDocumentGDI::CurrentPageGDI() const {
    TPdfCanvas* canvas = CanvasOfCaller();
    if (!canvas || !canvas->HasPage()) return nullptr;
    return dynamic_cast<TPdfPageGDI*>(canvas->Page());
}

bool TPdfDocumentGDI::IsLastPageRecording(TPdfPageGDI* page) const {
    const auto& pages = RawPages();
    return page && !pages.empty() && page == pages.back() && page->VCLMetaFileCompressed().empty() &&
           page->VCLCurrentMetaFile() && page->VCLCurrentCanvas();
}

void TPdfDocumentGDI::FlushCurrentPage(TPdfPageGDI* page) {
    // A stream already in the output must not be flushed a second time.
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
    Settle();
    if (TPdfPageGDI* previous = CurrentPageGDI()) {
        if (SaveToStreamWriter()) {
            // Taken only when the last page is being recorded and its content is unwritten; other
            // pages go through the plain flush and get their new page from the base class below.
            if (IsLastPageRecording(previous) && !IsWritten(Canvas()->Contents())) return ReplayAndAddPage(previous);
            FlushCurrentPage(previous);
        }
        previous->CloseVCLCanvas();
    }
    auto* page = static_cast<TPdfPageGDI*>(TPdfDocument::AddPage());
    Canvas()->Contents()->SetSaveAtTheEnd(true);
    return page;
}

TPdfPageGDI* TPdfDocumentGDI::ReplayAndAddPage(TPdfPageGDI* page) {
    // The new page is numbered before what the replay adds (fonts, images),
    // whichever thread replays.
    auto* next = static_cast<TPdfPageGDI*>(CreatePage());
    TPdfCanvas& canvas = *CanvasOfCaller();
    page->FreeVCLCanvas();
    // Contents() follows the page the canvas is on: the old stream is released for writing before
    // SetPage, and the new one is held back after it.
    canvas.Contents()->SetSaveAtTheEnd(false);
    canvas.SetPage(next);
    canvas.Contents()->SetSaveAtTheEnd(true);
    PrepareReplayCanvas();
    // A worker pays off only over many pages: the first few replay at once,
    // and a short document never starts one.
    constexpr int kPagesBeforeWorker = 3;
    // With several threads the first three calls count 1, 2 and 3 and replay at once; the fourth
    // makes it 4 and creates the worker. After that fReplayAhead is set and the counter stands
    // still.
    if (!fReplayAhead && SaveThreadCount() > 1 && ++fPagesReplayedAtOnce > kPagesBeforeWorker) {
        SeparateFontContext();
        // The recording is freed by the thread that made it.
        fReplayAhead = std::make_unique<TPdfReplayAhead>(
            [this](TPdfPageGDI* p) {
                ReplayMetaFile(p);
                // The scope inside ReplayMetaFile has ended when that call returns, so the flush
                // needs one of its own to work on the replay canvas.
                TReplayScope scope(this, fReplayCanvas.get());
                CompleteReplayedPage(p);
            },
            [](TPdfPageGDI* p) { p->FreeVCLMetaFile(); });
    }
    if (fReplayAhead) {
        StartWorkerJob(fReplayAhead.get());
        fReplayAhead->Start(page);
    } else {
        RenderPage(page);
        CompleteReplayedPage(page);
    }
    return next;
}

void TPdfDocumentGDI::CompleteReplayedPage(TPdfPageGDI* page) {
    FlushFinalObjects(page);
    RetirePage(page);
}

TCanvas* TPdfDocumentGDI::VCLCanvas() {
    TPdfCanvas* canvas = CanvasOfCaller();
    if (!canvas->HasPage()) throw EPdfInvalidOperation("VCLCanvas: the document has no page; call AddPage first");
    auto* page = dynamic_cast<TPdfPageGDI*>(canvas->Page());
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

void TPdfDocumentGDI::PrepareReplayCanvas() {
    if (!fReplayCanvas) fReplayCanvas = std::make_unique<TPdfCanvas>(this);
    const TPdfCanvas& settings = *CanvasOfCaller();
    // Copied on each call, not just when the canvas is made, so that settings changed between two
    // pages reach the next replay.
    fReplayCanvas->SetMetaFileFileAccess(settings.MetaFileFileAccess());
    fReplayCanvas->SetMetaFileFolder(settings.MetaFileFolder());
}

void TPdfDocumentGDI::ReplayMetaFile(TPdfPageGDI* page) {
    TPdfCanvas& canvas = *fReplayCanvas;
    try {
        TReplayScope scope(this, &canvas);
        canvas.SetPage(page);
        canvas.RenderMetaFile(*page->VCLCurrentMetaFile(), 1, 1, 0, 0, fUseMetaFileTextPositioning,
                              fKerningHScaleBottom, fKerningHScaleTop, fUseMetaFileTextClipping);
    } catch (...) {
        // The replay canvas outlives the page's replay and must not stay attached to the page,
        // whether the replay succeeded or raised.
        canvas.SetPage(nullptr);
        throw;
    }
    canvas.SetPage(nullptr);
}

void TPdfDocumentGDI::RenderPage(TPdfPageGDI* page) {
    try {
        ReplayMetaFile(page);
    } catch (...) {
        // The recording is dropped on failure as well; the exception still reaches the caller,
        // which decides about the save.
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
        if (page->VCLMetaFileCompressed().empty() || IsWritten(page->ValueByName("Contents"))) continue;
        page->LoadVCLMetaFile();
        // Moves the document's own canvas, since the flush below works on its current page.
        // SaveToStreamDirectEnd puts the canvas back afterwards.
        Canvas()->SetPage(page);
        PrepareReplayCanvas();
        RenderPage(page);
        // The base version is named on purpose: the override would settle and look for a recording
        // page again.
        TPdfDocument::SaveToStreamDirectPageFlush(false);
    }
}

void TPdfDocumentGDI::SaveToStreamDirectEnd() {
    if (!SaveToStreamWriter()) throw EPdfInvalidOperation("SaveToStreamDirectEnd: no direct save in progress");
    TPdfPageGDI* current = nullptr;
    try {
        Settle();
        current = CurrentPageGDI();
        // The page still being recorded goes first, so the loop over the recorded pages then finds
        // its content written and skips it.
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
    Settle();
    TPdfPageGDI* page = CurrentPageGDI();
    if (IsLastPageRecording(page)) {
        // The recording canvas is closed before the metafile is replayed, and the content stream
        // is released before the flush that is to write it.
        page->FreeVCLCanvas();
        Canvas()->Contents()->SetSaveAtTheEnd(false);
        PrepareReplayCanvas();
        RenderPage(page);
    }
    TPdfDocument::SaveToStreamDirectPageFlush(false);
}

}  // namespace qel
