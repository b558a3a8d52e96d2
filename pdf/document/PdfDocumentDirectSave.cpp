// The page flush of a direct save: it writes what became final since the
// last flush and frees the pages that are done, so that a long document
// streams in constant memory and in time proportional to what it writes.
#include <algorithm>

#include "pdf/canvas/PdfCanvas.h"
#include "pdf/document/PdfDocument.h"
#include "pdf/document/PdfPage.h"
#include "pdf/file/PdfStream.h"
#include "pdf/file/PdfWrite.h"
#include "pdf/file/PdfXref.h"

namespace qel {

namespace {

void WriteEntry(TPdfWrite& W, TPdfXrefEntry* e) {
    e->SetByteOffset(W.Position());
    e->Value()->WriteValueTo(W);
}

}  // namespace

void TPdfDocument::ResetSaveState() {
    fSaved = false;
    fFlushScanFrom = 1;
    fPinnedPages.clear();
}

void TPdfDocument::AbandonDirectSave() { fSaveToStreamWriter.reset(); }

bool TPdfDocument::IsWritten(const TPdfObject* obj) const {
    if (!obj || obj->ObjectNumber() <= 0 || obj->ObjectNumber() >= FXref->ItemCount()) return false;
    return FXref->Items(obj->ObjectNumber())->ByteOffset() > 0;
}

void TPdfDocument::FlushFinalObjects() {
    TPdfWrite& W = *fSaveToStreamWriter;
    // Of the objects an earlier flush passed over, only the canvas's page
    // and its content stream lose their save-at-the-end mark later (a page
    // flushed now, a recorded page once replayed). Their numbers are below
    // the new objects', so the file keeps ascending order.
    if (FCanvas->HasPage()) {
        for (TPdfObject* obj : {static_cast<TPdfObject*>(FCanvas->Page()),
                                static_cast<TPdfObject*>(FCanvas->Contents())}) {
            if (!obj || obj->SaveAtTheEnd() || IsWritten(obj)) continue;
            const int i = obj->ObjectNumber();
            if (i > 0 && i < fFlushScanFrom && FXref->Items(i)->Value() == obj)
                WriteEntry(W, FXref->Items(i));
        }
    }
    for (; fFlushScanFrom < FXref->ItemCount(); ++fFlushScanFrom) {
        TPdfXrefEntry* e = FXref->Items(fFlushScanFrom);
        TPdfObject* obj = e->Value();
        if (e->ByteOffset() > 0 || !obj || obj->SaveAtTheEnd()) continue;
        WriteEntry(W, e);
    }
}

void TPdfDocument::RetirePage(TPdfPage* page) {
    TPdfObject* contents = page->ValueByName("Contents");
    if (!IsWritten(contents)) return;
    TPdfXrefEntry* pageEntry = FXref->Items(page->ObjectNumber());
    if (pageEntry->ByteOffset() <= 0) WriteEntry(*fSaveToStreamWriter, pageEntry);
    if (fPinnedPages.count(page->ObjectNumber())) return;
    // Usually the last page or the one before it.
    auto it = std::find(fRawPages.rbegin(), fRawPages.rend(), page);
    if (it != fRawPages.rend()) *it = nullptr;
    FXref->Items(contents->ObjectNumber())->ReleaseValue();
    pageEntry->ReleaseValue();
}

}  // namespace qel
