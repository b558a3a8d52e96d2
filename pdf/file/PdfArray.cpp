/*
 * Holds the items of a PDF array and writes them between brackets. Direct items are owned here,
 * while an indirect object is stored as a TPdfVirtualObject carrying its number and stays with the
 * registry. Items turns such a reference back into the object; the searches look at the stored
 * items themselves and do not follow references.
 */
#include "pdf/file/PdfArray.h"

#include "pdf/file/PdfWrite.h"
#include "pdf/file/PdfXref.h"

namespace qel {

TPdfArray::TPdfArray(TPdfObjectMgr* objectMgr) : FObjectMgr(objectMgr) {}

TPdfArray::TPdfArray(TPdfObjectMgr* objectMgr, std::initializer_list<int> values) : FObjectMgr(objectMgr) {
    for (int v : values) FArray.push_back(std::make_unique<TPdfNumber>(v));
}

TPdfArray::TPdfArray(TPdfObjectMgr* objectMgr, const uint16_t* values, int count) : FObjectMgr(objectMgr) {
    // The values are copied, so the caller's buffer is not needed afterwards.
    for (int i = 0; i < count; ++i) FArray.push_back(std::make_unique<TPdfNumber>(values[i]));
}

std::unique_ptr<TPdfArray> TPdfArray::CreateNames(TPdfObjectMgr* objectMgr, std::initializer_list<std::string> names) {
    auto a = std::make_unique<TPdfArray>(objectMgr);
    for (const auto& n : names) a->FArray.push_back(std::make_unique<TPdfName>(n));
    return a;
}

std::unique_ptr<TPdfArray> TPdfArray::CreateNumbers(TPdfObjectMgr* objectMgr, std::initializer_list<int> values) {
    return std::make_unique<TPdfArray>(objectMgr, values);
}

std::unique_ptr<TPdfArray> TPdfArray::CreateReals(TPdfObjectMgr* objectMgr, std::initializer_list<double> values) {
    auto a = std::make_unique<TPdfArray>(objectMgr);
    for (double v : values) a->FArray.push_back(std::make_unique<TPdfReal>(v));
    return a;
}

void TPdfArray::WriteBodyTo(TPdfWrite& W) {
    TPdfObject::WriteBodyTo(W);
    W.Add('[');
    bool first = true;
    for (auto& item : FArray) {
        // A space is written only before an item that does not delimit itself: the number 1, an
        // array holding 2, and the number 3 give [1[2] 3].
        if (!first && !item->SelfDelimited()) W.Add(' ');
        first = false;
        item->WriteTo(W);
    }
    W.Add(']');
}

// Compares addresses, not values: two separate numbers that are both 0 are different items.
int TPdfArray::IndexOf(const TPdfObject* item) const {
    for (size_t i = 0; i < FArray.size(); ++i)
        if (FArray[i].get() == item) return int(i);
    return -1;
}

// Takes ownership of a direct item. For an indirect one it returns a new reference and leaves the
// object itself alone.
std::unique_ptr<TPdfObject> TPdfArray::Adopt(TPdfObject* item) {
    if (item->ObjectType() == TPdfObjectType::otIndirectObject)
        return std::make_unique<TPdfVirtualObject>(item->ObjectNumber());
    return std::unique_ptr<TPdfObject>(item);
}

int TPdfArray::AddItem(std::unique_ptr<TPdfObject> item) {
    if (!item) return -1;
    // The pointer is released before Adopt, or the unique_ptr would delete an object the registry
    // owns.
    if (item->ObjectType() == TPdfObjectType::otIndirectObject)
        FArray.push_back(Adopt(item.release()));  // the registry owns it
    else
        FArray.push_back(std::move(item));
    return int(FArray.size()) - 1;
}

int TPdfArray::AddItem(TPdfObject* item) {
    if (!item) return -1;
    // An indirect item is held as a new reference, never as itself: no
    // search (a page tree of many kids grows in constant time per kid).
    if (item->ObjectType() != TPdfObjectType::otIndirectObject) {
        // Storing the same direct pointer twice would give it two owners and delete it twice.
        if (int i = IndexOf(item); i >= 0) return i;
    }
    FArray.push_back(Adopt(item));
    return int(FArray.size()) - 1;
}

void TPdfArray::InsertItem(int index, TPdfObject* item) {
    // An item already present keeps its old position.
    if (!item || IndexOf(item) >= 0) return;
    if (index < 0) index = 0;
    // The index is clamped to the ends: with 3 items, -5 inserts at 0 and 9 appends at 3.
    if (index > int(FArray.size())) index = int(FArray.size());
    FArray.insert(FArray.begin() + index, Adopt(item));
}

TPdfName* TPdfArray::FindName(std::string_view name) const {
    for (auto& item : FArray)
        if (auto* n = dynamic_cast<TPdfName*>(item.get()); n && n->Value() == name) return n;
    return nullptr;
}

bool TPdfArray::RemoveName(std::string_view name) {
    TPdfName* n = FindName(name);
    if (!n) return false;
    // Only the first match goes, and the name n points to is destroyed here.
    FArray.erase(FArray.begin() + IndexOf(n));
    return true;
}

TPdfObject* TPdfArray::Items(int index) const {
    // An index outside the array gives null, not an error, so callers must test the result.
    if (index < 0 || index >= int(FArray.size())) return nullptr;
    TPdfObject* o = FArray[size_t(index)].get();
    if (o->ObjectType() == TPdfObjectType::otVirtualObject)
        return FObjectMgr ? FObjectMgr->GetObject(o->ObjectNumber()) : nullptr;
    return o;
}

}  // namespace qel
