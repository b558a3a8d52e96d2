/*
 * Stores key/value elements in a plain vector, which keeps their order for writing and makes each
 * lookup a linear search. Adding goes through RemoveItem first, so a key occurs once. Indirect
 * values are replaced by references to their object number, and ValueByName resolves these through
 * the registry; the typed getters build on it with a cast. Pointers it returns are borrowed, and
 * one to a direct value dies when its key is replaced or removed.
 */
#include "pdf/file/PdfDictionary.h"

#include "pdf/file/PdfArray.h"
#include "pdf/file/PdfErrors.h"
#include "pdf/file/PdfWrite.h"
#include "pdf/file/PdfXref.h"

namespace qel {

TPdfDictionaryElement::TPdfDictionaryElement(std::string key, std::unique_ptr<TPdfObject> value, bool isInternal)
    : FKey(std::make_unique<TPdfName>(std::move(key))), FValue(std::move(value)), FIsInternal(isInternal) {
    // The message reads the key from FKey, because the parameter has already been moved from.
    if (!FValue) throw EPdfInvalidValue("TPdfDictionaryElement: no value for /" + FKey->Value());
}

TPdfDictionary::TPdfDictionary(TPdfObjectMgr* objectMgr) : FObjectMgr(objectMgr) {}

void TPdfDictionary::WriteBodyTo(TPdfWrite& W) {
    TPdfObject::WriteBodyTo(W);
    WriteDictionary(W, nullptr);
}

void TPdfDictionary::WriteDictionary(TPdfWrite& W, const TPdfDictionary* secondary) const {
    W.Add("<<");
    // The two dictionaries' keys are not compared, so a key present in both is written twice;
    // secondary should hold only keys this one lacks.
    for (const TPdfDictionary* d : {this, secondary}) {
        if (!d) continue;
        for (auto& e : d->FArray) {
            // Internal elements can be looked up like others but do not reach the file.
            if (e->IsInternal()) continue;
            e->KeyName()->WriteTo(W);
            // Without the space a number would run into its key: /Count 3 would become the single
            // name /Count3.
            if (!e->Value()->SelfDelimited()) W.Add(' ');
            e->Value()->WriteTo(W);
        }
    }
    W.Add(">>");
}

TPdfDictionaryElement* TPdfDictionary::Find(std::string_view key) const {
    for (auto& e : FArray)
        if (e->Key() == key) return e.get();
    return nullptr;
}

void TPdfDictionary::AddItem(std::string_view key, std::unique_ptr<TPdfObject> value, bool internal) {
    // Checked before RemoveItem, so a failed call leaves the old value in place.
    if (!value) throw EPdfInvalidValue("AddItem: no value for /" + std::string(key));
    RemoveItem(key);
    if (value->ObjectType() == TPdfObjectType::otIndirectObject) {
        // The registry owns it; keep a reference instead.
        int number = value->ObjectNumber();
        // Gives up ownership without deleting the object. The number is read first, as value is
        // null afterwards.
        value.release();
        value = std::make_unique<TPdfVirtualObject>(number);
    }
    FArray.push_back(std::make_unique<TPdfDictionaryElement>(std::string(key), std::move(value), internal));
}

// An indirect value is not wrapped in a unique_ptr here, so the registry stays its only owner even
// if an allocation throws. A direct value must not have another owner yet, since this dictionary
// will delete it.
void TPdfDictionary::AddItem(std::string_view key, TPdfObject* value, bool internal) {
    if (!value) throw EPdfInvalidValue("AddItem: no value for /" + std::string(key));
    if (value->ObjectType() == TPdfObjectType::otIndirectObject) {
        RemoveItem(key);
        FArray.push_back(std::make_unique<TPdfDictionaryElement>(
            std::string(key), std::make_unique<TPdfVirtualObject>(value->ObjectNumber()), internal));
        return;
    }
    AddItem(key, std::unique_ptr<TPdfObject>(value), internal);
}

void TPdfDictionary::AddItem(std::string_view key, std::string_view name) {
    AddItem(key, std::make_unique<TPdfName>(std::string(name)));
}

void TPdfDictionary::AddItem(std::string_view key, int value) { AddItem(key, std::make_unique<TPdfNumber>(value)); }

void TPdfDictionary::AddItemText(std::string_view key, std::string_view value) {
    AddItem(key, std::make_unique<TPdfText>(std::string(value)));
}

void TPdfDictionary::AddItemTextUTF8(std::string_view key, std::string_view value) {
    AddItem(key, std::make_unique<TPdfTextUTF8>(std::string(value)));
}

void TPdfDictionary::AddItemTextString(std::string_view key, std::u16string_view value) {
    AddItem(key, std::make_unique<TPdfTextString>(value));
}

// A key that is absent is ignored. The loop ends right after the erase, which invalidates the
// iterator.
void TPdfDictionary::RemoveItem(std::string_view key) {
    for (auto it = FArray.begin(); it != FArray.end(); ++it) {
        if ((*it)->Key() == key) {
            FArray.erase(it);
            return;
        }
    }
}

TPdfObject* TPdfDictionary::ValueByName(std::string_view key) const {
    TPdfDictionaryElement* e = Find(key);
    if (!e) return nullptr;
    TPdfObject* v = e->Value();
    if (v->ObjectType() == TPdfObjectType::otVirtualObject)
        return FObjectMgr ? FObjectMgr->GetObject(v->ObjectNumber()) : nullptr;
    return v;
}

// This and the getters below return null both for an absent key and for a value of another type,
// so a caller cannot tell the two apart.
TPdfBoolean* TPdfDictionary::PdfBooleanByName(std::string_view key) const {
    return dynamic_cast<TPdfBoolean*>(ValueByName(key));
}
TPdfNumber* TPdfDictionary::PdfNumberByName(std::string_view key) const {
    return dynamic_cast<TPdfNumber*>(ValueByName(key));
}
TPdfText* TPdfDictionary::PdfTextByName(std::string_view key) const {
    return dynamic_cast<TPdfText*>(ValueByName(key));
}
TPdfReal* TPdfDictionary::PdfRealByName(std::string_view key) const {
    return dynamic_cast<TPdfReal*>(ValueByName(key));
}
TPdfName* TPdfDictionary::PdfNameByName(std::string_view key) const {
    return dynamic_cast<TPdfName*>(ValueByName(key));
}
TPdfDictionary* TPdfDictionary::PdfDictionaryByName(std::string_view key) const {
    return dynamic_cast<TPdfDictionary*>(ValueByName(key));
}
TPdfArray* TPdfDictionary::PdfArrayByName(std::string_view key) const {
    return dynamic_cast<TPdfArray*>(ValueByName(key));
}

// An empty result can mean an absent key, a value of another type or a stored empty string.
std::string TPdfDictionary::PdfTextValueByName(std::string_view key) const {
    TPdfText* t = PdfTextByName(key);
    return t ? t->Value() : std::string();
}

std::string TPdfDictionary::PdfTextUTF8ValueByName(std::string_view key) const {
    auto* t = dynamic_cast<TPdfTextUTF8*>(ValueByName(key));
    return t ? t->Value() : std::string();
}

std::u16string TPdfDictionary::PdfTextStringValueByName(std::string_view key) const {
    auto* t = dynamic_cast<TPdfTextString*>(ValueByName(key));
    return t ? t->Value() : std::u16string();
}

// Only a name counts: a Type stored as a string gives an empty result.
std::string TPdfDictionary::TypeOf() const {
    TPdfName* n = PdfNameByName("Type");
    return n ? n->Value() : std::string();
}

// Creates Kids on the first call and keeps a pointer to it after the dictionary takes ownership.
// An indirect kid is added as a reference, while a direct one becomes owned by the array.
void AppendKid(TPdfDictionary* pages, TPdfDictionary* kid) {
    TPdfArray* kids = pages->PdfArrayByName("Kids");
    if (!kids) {
        kids = new TPdfArray(pages->ObjectMgr());
        pages->AddItem("Kids", kids);
    }
    kids->AddItem(kid);
    TPdfNumber* count = pages->PdfNumberByName("Count");
    if (count)
        count->SetValue(kids->ItemCount());
    else
        pages->AddItem("Count", kids->ItemCount());
}

}  // namespace qel
