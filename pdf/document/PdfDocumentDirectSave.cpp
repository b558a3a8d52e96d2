// The page flush of a direct save: it writes what became final since the
// last flush and frees the pages that are done, so that a long document
// streams in constant memory and in time proportional to what it writes.
#include <algorithm>

#include "pdf/document/PdfDocument.h"
#include "pdf/document/PdfPage.h"
#include "pdf/document/PdfWriteQueue.h"
#include "pdf/file/PdfStream.h"
#include "pdf/file/PdfWrite.h"
#include "pdf/file/PdfXref.h"

namespace qel {

void TPdfDocument::ResetSaveState() {
    fSaved = false;
    fFlushScanFrom = 1;
    fPinnedPages.clear();
}

void TPdfDocument::AbandonDirectSave() {
    fWriteQueue.reset();
    fSaveToStreamWriter.reset();
}

bool TPdfDocument::IsWritten(const TPdfObject* obj) const {
    if (!obj || obj->ObjectNumber() <= 0 || obj->ObjectNumber() >= FXref->ItemCount()) return false;
    return FXref->Items(obj->ObjectNumber())->ByteOffset() > 0 ||
           (fWriteQueue && fWriteQueue->Holds(obj->ObjectNumber()));
}

void TPdfDocument::FlushFinalObjects(TPdfPage* page) {
    TPdfWriteQueue& queue = *fWriteQueue;
    // Of the objects an earlier flush passed over, only the flushed page
    // and its content stream lose their save-at-the-end mark later (a page
    // flushed now, a recorded page once replayed).
    if (page) {
        for (TPdfObject* obj : {static_cast<TPdfObject*>(page), page->ValueByName("Contents")}) {
            if (!obj || obj->SaveAtTheEnd() || IsWritten(obj)) continue;
            const int i = obj->ObjectNumber();
            if (i > 0 && i < fFlushScanFrom && FXref->Items(i)->Value() == obj) queue.Add(FXref->Items(i));
        }
    }
    for (; fFlushScanFrom < FXref->ItemCount(); ++fFlushScanFrom) {
        TPdfXrefEntry* e = FXref->Items(fFlushScanFrom);
        TPdfObject* obj = e->Value();
        if (e->ByteOffset() > 0 || !obj || obj->SaveAtTheEnd() || queue.Holds(fFlushScanFrom)) continue;
        queue.Add(e);
    }
    queue.EndFlush();
}

void TPdfDocument::RetirePage(TPdfPage* page) {
    TPdfObject* contents = page->ValueByName("Contents");
    if (!IsWritten(contents)) return;
    TPdfXrefEntry* pageEntry = FXref->Items(page->ObjectNumber());
    if (!IsWritten(page)) fWriteQueue->Add(pageEntry);
    if (fPinnedPages.count(page->ObjectNumber())) return;
    // Usually the last page or the one before it.
    auto it = std::find(fRawPages.rbegin(), fRawPages.rend(), page);
    if (it != fRawPages.rend()) *it = nullptr;
    // Queued objects are freed once written.
    for (TPdfXrefEntry* e : {FXref->Items(contents->ObjectNumber()), pageEntry}) {
        if (fWriteQueue->Holds(e->Value()->ObjectNumber()))
            fWriteQueue->ReleaseWhenWritten(e);
        else
            e->ReleaseValue();
    }
}

}  // namespace qel
