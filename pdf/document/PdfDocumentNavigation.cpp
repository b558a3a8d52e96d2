// Destinations, bookmarks, links, annotations and the outline tree.
#include <cmath>

#include "pdf/document/PdfDestination.h"
#include "pdf/document/PdfDocument.h"
#include "pdf/document/PdfOutline.h"
#include "pdf/document/PdfPage.h"
#include "pdf/document/PdfPageCanvas.h"
#include "pdf/document/PdfRect.h"
#include "pdf/file/PdfArray.h"
#include "pdf/file/PdfErrors.h"
#include "pdf/file/PdfXref.h"
#include "platform/text/CodePages.h"

namespace qel {

// The document owns the destination through FObjectList, so the returned pointer is only borrowed;
// it is taken before the move empties d.
TPdfDestination* TPdfDocument::CreateDestination() {
    Settle();
    auto d = std::make_unique<TPdfDestination>(this);
    TPdfDestination* result = d.get();
    // The destination keeps the page: a direct save must not free it.
    fPinnedPages.insert(d->Page()->ObjectNumber());
    FObjectList.push_back(std::move(d));
    return result;
}

// Defines a named target and completes the links that asked for it earlier. The page and the name
// are checked before CreateDestination, so a call refused by these checks adds nothing to the
// document.
void TPdfDocument::CreateBookMark(float topPosition, const std::string& name) {
    Settle();
    if (!PageCanvas()->HasPage())
        throw EPdfInvalidOperation("CreateBookMark: the document has no page; call AddPage first");
    bool known = false;
    for (auto& b : fBookMarks) known = known || b.first == name;
    if (name.empty() || known)
        throw EPdfInvalidValue("CreateBookMark: duplicated or empty bookmark name \"" + name + "\"");
    TPdfDestination* d = CreateDestination();
    d->SetDestinationType(TPdfDestinationType::dtXYZ);
    d->SetZoom(0);
    d->SetLeft(0);
    // Rounds to the nearest unit, while CreateOutline truncates: 100.7 becomes 101 here and 100
    // there.
    d->SetTop(int(std::nearbyint(topPosition)));
    fBookMarks.emplace_back(name, d);
    // CreateLink parks links whose name is not known yet. Several may wait for the same name, so
    // the scan goes on after a match. It runs backwards because erase shifts only the elements
    // after i, which have been visited already.
    for (size_t i = fMissingBookmarks.size(); i-- > 0;) {
        if (fMissingBookmarks[i].first != name) continue;
        fMissingBookmarks[i].second->AddItem("Dest", d->GetValue());
        fMissingBookmarks.erase(fMissingBookmarks.begin() + long(i));
    }
}

TPdfDictionary* TPdfDocument::CreateAnnotation(TPdfAnnotationSubType type, const TPdfRect& rect,
                                               TPdfAnnotationBorder borderStyle, int borderWidth) {
    Settle();
    TPdfPage* page = PageCanvas()->Page();
    auto* a = new TPdfDictionary(FXref.get());
    a->SetSaveAtTheEnd(true);
    FXref->AddObject(a);
    a->AddItem("Type", "Annot");
    a->AddItem("Subtype", type == TPdfAnnotationSubType::asTextNotes ? "Text" : "Link");
    a->AddItem("F", 4);
    // A solid border of width 1 is the PDF default and gets no BS entry. Otherwise only the
    // differing part is written: solid with width 3 gives just W 3. kStyles is indexed by the
    // enumerator's value, so the two orders must match.
    if (borderStyle != TPdfAnnotationBorder::abSolid || borderWidth != 1) {
        static const char* const kStyles[] = {"", "D", "B", "I", "U"};
        auto bs = std::make_unique<TPdfDictionary>(FXref.get());
        if (borderStyle != TPdfAnnotationBorder::abSolid) bs->AddItem("S", kStyles[int(borderStyle)]);
        if (borderWidth != 1) bs->AddItem("W", borderWidth);
        a->AddItem("BS", std::move(bs));
    }
    a->AddItem("Rect", TPdfArray::CreateReals(FXref.get(), {rect.Left, rect.Top, rect.Right, rect.Bottom}));
    TPdfArray* annots = page->PdfArrayByName("Annots");
    if (!annots) {
        annots = new TPdfArray(FXref.get());
        page->AddItem("Annots", annots);
    }
    annots->AddItem(a);
    return a;
}

TPdfDictionary* TPdfDocument::CreateLink(const TPdfRect& rect, const std::string& name,
                                         TPdfAnnotationBorder borderStyle, int borderWidth) {
    Settle();
    TPdfDictionary* a = CreateAnnotation(TPdfAnnotationSubType::asLink, rect, borderStyle, borderWidth);
    for (auto& b : fBookMarks) {
        if (b.first == name) {
            a->AddItem("Dest", b.second->GetValue());
            return a;
        }
    }
    // Not bookmarked yet: the annotation stays without Dest until CreateBookMark defines this
    // name.
    fMissingBookmarks.emplace_back(name, a);
    return a;
}

TPdfDictionary* TPdfDocument::CreateHyperLink(const TPdfRect& rect, const std::string& url,
                                              TPdfAnnotationBorder borderStyle, int borderWidth) {
    Settle();
    TPdfDictionary* a = CreateAnnotation(TPdfAnnotationSubType::asLink, rect, borderStyle, borderWidth);
    auto* action = new TPdfDictionary(FXref.get());
    action->SetSaveAtTheEnd(true);
    FXref->AddObject(action);
    action->AddItem("S", "URI");
    action->AddItemTextUTF8("URI", url);
    a->AddItem("A", action);
    return a;
}

TPdfDictionary* TPdfDocument::CreateHyperLink(const TPdfRect& rect, std::u8string_view url,
                                              TPdfAnnotationBorder borderStyle, int borderWidth) {
    Settle();
    // The UTF-8 bytes are copied unchanged; the other overload then adds the annotation and its
    // URI action.
    return CreateHyperLink(rect, std::string(url.begin(), url.end()), borderStyle, borderWidth);
}

TPdfOutlineRoot* TPdfDocument::OutlineRoot() const {
    Settle();
    if (!FUseOutlines || !FOutlineRoot)
        throw EPdfInvalidOperation("OutlineRoot: the document was made without outlines");
    return FOutlineRoot;
}

TPdfOutlineEntry* TPdfDocument::CreateOutline(const std::u16string& title, int level, float topPosition) {
    Settle();
    // The search for a parent starts at the latest entry and climbs to the first one whose level
    // is below the new level. After entries of level 1 and 2, another level 1 climbs past both to
    // the root. The root has no parent, so the climb ends there even for level 0.
    TPdfOutlineEntry* parent = fLastOutline;
    if (!parent) {
        if (!FUseOutlines || !FOutlineRoot) return nullptr;
        parent = FOutlineRoot;
    }
    while (parent->Level() >= level && parent->Parent()) parent = parent->Parent();
    // Truncation comes before the sign test in the entry's constructor: -0.5 becomes 0 and gets a
    // destination, while -1 stays negative and gets none.
    TPdfOutlineEntry* entry = parent->AddChild(int(std::trunc(topPosition)));
    entry->SetTitle(title);
    entry->SetLevel(level);
    fLastOutline = entry;
    return entry;
}

TPdfOutlineEntry* TPdfDocument::CreateOutline(std::u8string_view title, int level, float topPosition) {
    Settle();
    return CreateOutline(Utf8ToUtf16(title), level, topPosition);
}

}  // namespace qel
