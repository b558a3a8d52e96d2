// Optional content: the catalog's properties, groups and radio-button sets.
#include "pdf/document/PdfCatalog.h"
#include "pdf/document/PdfDocument.h"
#include "pdf/document/PdfOptionalContent.h"
#include "pdf/file/PdfArray.h"
#include "pdf/file/PdfXref.h"
#include "platform/text/CodePages.h"

namespace qel {
namespace {

// The child list of parent within list, inserting an empty one after the
// parent when it has none; null when parent is not in the tree.
TPdfArray* FindChildList(TPdfArray* list, TPdfObject* parent) {
    // A group's children sit in an array directly after the group itself. For the first child C
    // under A in [A B], an empty list is inserted, giving [A [] B], and the caller appends C to
    // it.
    for (int i = 0; i < list->ItemCount(); ++i) {
        if (list->Items(i) != parent) continue;
        if (auto* next = dynamic_cast<TPdfArray*>(list->Items(i + 1))) return next;
        auto* children = new TPdfArray(list->ObjectMgr());
        list->InsertItem(i + 1, children);
        return children;
    }
    // Only when this level lacks the parent are the nested lists searched, depth first.
    for (int i = 0; i < list->ItemCount(); ++i)
        if (auto* sub = dynamic_cast<TPdfArray*>(list->Items(i)))
            if (TPdfArray* found = FindChildList(sub, parent)) return found;
    return nullptr;
}

}  // namespace

// Creates the empty arrays that the group and radio methods later look up by name. None of these
// objects is added to FXref here, so the object count that tells an empty document from a filled
// one stays the same.
void TPdfDocument::AddOptionalContentProperties() {
    TPdfXref* x = FXref.get();
    auto d = std::make_unique<TPdfDictionary>(x);
    // Groups are visible by default, so only the hidden ones need an entry in OFF.
    d->AddItem("BaseState", "ON");
    d->AddItem("OFF", std::make_unique<TPdfArray>(x));
    d->AddItem("Order", std::make_unique<TPdfArray>(x));
    d->AddItem("ListMode", "AllPages");
    d->AddItem("RBGroups", std::make_unique<TPdfArray>(x));
    auto props = std::make_unique<TPdfDictionary>(x);
    props->AddItem("D", std::move(d));
    props->AddItem("OCGs", std::make_unique<TPdfArray>(x));
    FRoot->Data()->AddItem("OCProperties", std::move(props));
}

TPdfOptionalContentGroup* TPdfDocument::CreateOptionalContentGroup(TPdfOptionalContentGroup* parent,
                                                                   std::u8string_view title, bool visible) {
    Settle();
    return CreateOptionalContentGroup(parent, Utf8ToUtf16(title), visible);
}

TPdfOptionalContentGroup* TPdfDocument::CreateOptionalContentGroup(TPdfOptionalContentGroup* parent,
                                                                   const std::u16string& title, bool visible) {
    Settle();
    if (!FUseOptionalContent) return nullptr;
    auto* group = new TPdfOptionalContentGroup(FXref.get());
    FXref->AddObject(group);
    group->AddItem("Type", "OCG");
    group->AddItemTextString("Name", title);
    TPdfDictionary* props = FRoot->Data()->PdfDictionaryByName("OCProperties");
    if (!props) return group;
    if (TPdfDictionary* d = props->PdfDictionaryByName("D")) {
        TPdfArray* target = d->PdfArrayByName("Order");
        // A parent not found in Order makes target null: the group then gets no place in the tree
        // but is still listed in OCGs and, if hidden, in OFF.
        if (parent && target) target = FindChildList(target, parent);
        if (target) target->AddItem(group);
        if (!visible)
            if (TPdfArray* off = d->PdfArrayByName("OFF")) off->AddItem(group);
    }
    if (TPdfArray* all = props->PdfArrayByName("OCGs")) all->AddItem(group);
    return group;
}

void TPdfDocument::CreateOptionalContentRadioGroup(const std::vector<TPdfOptionalContentGroup*>& groups) {
    Settle();
    if (!FUseOptionalContent || groups.empty()) return;
    TPdfDictionary* props = FRoot->Data()->PdfDictionaryByName("OCProperties");
    TPdfDictionary* d = props ? props->PdfDictionaryByName("D") : nullptr;
    TPdfArray* rb = d ? d->PdfArrayByName("RBGroups") : nullptr;
    if (!rb) return;
    auto set = std::make_unique<TPdfArray>(FXref.get());
    // Null groups, which CreateOptionalContentGroup returns while optional content is off, are
    // skipped.
    for (TPdfOptionalContentGroup* g : groups)
        if (g) set->AddItem(g);
    // A set left empty by the skipping is freed by its unique_ptr instead of being added;
    // otherwise release passes the raw pointer to rb.
    if (set->ItemCount() > 0) rb->AddItem(set.release());
}

}  // namespace qel
