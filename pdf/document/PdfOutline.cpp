/*
 * Builds the outline tree and writes it into PDF dictionaries. An entry registers its dictionary
 * with the document's xref when constructed; AddChild then hands the entry to the document's
 * object list, which owns it, and links it to its siblings by plain pointers. Titles, counts and
 * links stay in the members until Save copies them into the dictionaries, so a later change needs
 * another Save.
 */
#include "pdf/document/PdfOutline.h"

#include "pdf/document/PdfDestination.h"
#include "pdf/document/PdfDocument.h"
#include "pdf/document/PdfPageCanvas.h"
#include "pdf/file/PdfArray.h"
#include "pdf/file/PdfErrors.h"
#include "pdf/file/PdfXref.h"
#include "platform/text/CodePages.h"

namespace qel {

void TPdfOutlineEntry::SetTitle(std::u8string_view t) { FTitle = Utf8ToUtf16(t); }

TPdfOutlineEntry::TPdfOutlineEntry(TPdfDocument* doc) : FDoc(doc) {
    auto* dict = new TPdfDictionary(doc->Xref());
    doc->Xref()->AddObject(dict);
    SetData(dict);
}

TPdfOutlineEntry::TPdfOutlineEntry(TPdfOutlineEntry* parent, int topPosition) {
    if (!parent) throw EPdfInvalidValue("CreateEntry: no parent entry");
    FDoc = parent->FDoc;
    FParent = parent;
    auto* dict = new TPdfDictionary(FDoc->Xref());
    FDoc->Xref()->AddObject(dict);
    SetData(dict);
    // A negative position means an entry without a destination, which needs no page.
    if (topPosition >= 0) {
        if (!FDoc->PageCanvas()->HasPage())
            throw EPdfInvalidOperation("CreateEntry: the document has no page; call AddPage first");
        TPdfDestination* d = FDoc->CreateDestination();
        d->SetDestinationType(TPdfDestinationType::dtXYZ);
        d->SetZoom(0);
        d->SetLeft(0);
        d->SetTop(topPosition);
        FDest = d;
    }
}

TPdfOutlineEntry* TPdfOutlineEntry::AddChild(int topPosition) {
    // Counts include deeper descendants: with B under A under the root, A has 1 and the root 2.
    for (TPdfOutlineEntry* e = this; e; e = e->FParent) ++e->FCount;
    auto owned = std::make_unique<TPdfOutlineEntry>(this, topPosition);
    TPdfOutlineEntry* child = owned.get();
    FDoc->AddToObjectList(std::move(owned));
    if (!FFirst) FFirst = child;
    if (FLast) {
        FLast->FNext = child;
        child->FPrev = FLast;
    }
    FLast = child;
    return child;
}

void TPdfOutlineEntry::Save() {
    // Siblings are saved in a loop, children by recursion (depth is small).
    for (TPdfOutlineEntry* e = this; e; e = e->FNext) {
        TPdfDictionary* d = e->FData;
        d->AddItem("Parent", e->FParent->FData);
        // The sign carries the open state: a closed entry with 3 descendants writes -3, an open
        // one 3, and an entry without children 0.
        d->AddItem("Count", e->FOpened ? e->FCount : -e->FCount);
        d->AddItemTextString("Title", e->FTitle);
        if (e->FDest) d->AddItem("Dest", e->FDest->GetValue());
        if (e->FFirst) {
            d->AddItem("First", e->FFirst->FData);
            // One call on the first child is enough, since the loop goes on through its siblings.
            e->FFirst->Save();
            d->AddItem("Last", e->FLast->FData);
        }
        if (e->FPrev) d->AddItem("Prev", e->FPrev->FData);
        if (e->FNext) d->AddItem("Next", e->FNext->FData);
    }
}

TPdfOutlineRoot::TPdfOutlineRoot(TPdfDocument* doc) : TPdfOutlineEntry(doc) {
    FOpened = true;
    FData->AddItem("Type", "Outlines");
}

// The root has no parent to refer to and no title, so it writes its own keys and leaves the rest
// to the entries' Save.
void TPdfOutlineRoot::Save() {
    FData->AddItem("Count", FCount);
    if (FFirst) {
        FData->AddItem("First", FFirst->Data());
        FFirst->Save();
        FData->AddItem("Last", FLast->Data());
    }
}

}  // namespace qel
