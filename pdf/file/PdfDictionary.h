// TPdfDictionary: a PDF dictionary of key/value elements in insertion order.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/file/PdfObject.h"

namespace qel {

class TPdfObjectMgr;
class TPdfArray;

class TPdfDictionaryElement {
public:
    TPdfDictionaryElement(std::string key, std::unique_ptr<TPdfObject> value, bool isInternal);
    const std::string& Key() const { return FKey->Value(); }
    TPdfName* KeyName() const { return FKey.get(); }
    TPdfObject* Value() const { return FValue.get(); }
    bool IsInternal() const { return FIsInternal; }

private:
    std::unique_ptr<TPdfName> FKey;
    std::unique_ptr<TPdfObject> FValue;
    bool FIsInternal;
};

class TPdfDictionary : public TPdfObject {
public:
    explicit TPdfDictionary(TPdfObjectMgr* objectMgr);

    void WriteBodyTo(TPdfWrite& W) override;
    bool SelfDelimited() const override { return true; }
    // Writes "<<" the elements, then those of secondary, ">>".
    void WriteDictionary(TPdfWrite& W, const TPdfDictionary* secondary) const;

    // Replaces any element of that key (the key moves to the end). A null
    // value raises EPdfInvalidValue "TPdfDictionaryElement".
    // The ownership rule of AddItem, here and in TPdfArray: the unique_ptr
    // overload owns the value it is given (make a new direct value with
    // std::make_unique). The raw-pointer overload is for an object the
    // registry owns (indirect or virtual): it stores a reference to it. It
    // still takes ownership of a direct value, for the callers that build one
    // and keep a pointer to it; a new direct value is not handed over as a
    // raw pointer.
    void AddItem(std::string_view key, std::unique_ptr<TPdfObject> value, bool internal = false);
    void AddItem(std::string_view key, TPdfObject* value, bool internal = false);
    // Shorthands: a name, a number, a byte string, a UTF-8 and a UTF-16 string.
    void AddItem(std::string_view key, std::string_view name);
    void AddItem(std::string_view key, const char* name) { AddItem(key, std::string_view(name)); }
    void AddItem(std::string_view key, int value);
    void AddItemText(std::string_view key, std::string_view value);
    void AddItemTextUTF8(std::string_view key, std::string_view value);
    void AddItemTextString(std::string_view key, std::u16string_view value);
    void RemoveItem(std::string_view key);

    // Lookup by exact key; references resolved through the registry.
    TPdfObject* ValueByName(std::string_view key) const;
    TPdfBoolean* PdfBooleanByName(std::string_view key) const;
    TPdfNumber* PdfNumberByName(std::string_view key) const;
    TPdfText* PdfTextByName(std::string_view key) const;
    TPdfReal* PdfRealByName(std::string_view key) const;
    TPdfName* PdfNameByName(std::string_view key) const;
    TPdfDictionary* PdfDictionaryByName(std::string_view key) const;
    TPdfArray* PdfArrayByName(std::string_view key) const;
    std::string PdfTextValueByName(std::string_view key) const;
    std::string PdfTextUTF8ValueByName(std::string_view key) const;
    std::u16string PdfTextStringValueByName(std::string_view key) const;

    // The "Type" name, empty when absent.
    std::string TypeOf() const;
    int ItemCount() const { return int(FArray.size()); }
    TPdfObjectMgr* ObjectMgr() const { return FObjectMgr; }
    void SetObjectMgr(TPdfObjectMgr* mgr) { FObjectMgr = mgr; }
    const std::vector<std::unique_ptr<TPdfDictionaryElement>>& List() const { return FArray; }

private:
    TPdfDictionaryElement* Find(std::string_view key) const;

    std::vector<std::unique_ptr<TPdfDictionaryElement>> FArray;
    TPdfObjectMgr* FObjectMgr;
};

// Adds kid to the "Kids" of pages and sets its "Count" to the number of kids.
void AppendKid(TPdfDictionary* pages, TPdfDictionary* kid);

}  // namespace qel
