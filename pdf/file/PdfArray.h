// TPdfArray: a PDF array that owns its direct items.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "pdf/file/PdfObject.h"

namespace qel {

class TPdfObjectMgr;
class TPdfName;

class TPdfArray : public TPdfObject {
public:
    explicit TPdfArray(TPdfObjectMgr* objectMgr);
    TPdfArray(TPdfObjectMgr* objectMgr, std::initializer_list<int> values);
    TPdfArray(TPdfObjectMgr* objectMgr, const uint16_t* values, int count);
    static std::unique_ptr<TPdfArray> CreateNames(TPdfObjectMgr* objectMgr, std::initializer_list<std::string> names);
    static std::unique_ptr<TPdfArray> CreateNumbers(TPdfObjectMgr* objectMgr, std::initializer_list<int> values);
    static std::unique_ptr<TPdfArray> CreateReals(TPdfObjectMgr* objectMgr, std::initializer_list<double> values);

    void WriteBodyTo(TPdfWrite& W) override;
    bool SelfDelimited() const override { return true; }

    // Appends item and returns its index; who owns it follows the rule of
    // TPdfDictionary::AddItem (so does InsertItem). A direct instance already
    // in the list is not added again; a null item is not added (-1).
    int AddItem(std::unique_ptr<TPdfObject> item);
    int AddItem(TPdfObject* item);
    void InsertItem(int index, TPdfObject* item);
    TPdfName* FindName(std::string_view name) const;
    bool RemoveName(std::string_view name);

    // The item at index, references resolved through the registry.
    TPdfObject* Items(int index) const;
    int ItemCount() const { return int(FArray.size()); }
    TPdfObjectMgr* ObjectMgr() const { return FObjectMgr; }
    const std::vector<std::unique_ptr<TPdfObject>>& List() const { return FArray; }

private:
    int IndexOf(const TPdfObject* item) const;
    std::unique_ptr<TPdfObject> Adopt(TPdfObject* item);

    std::vector<std::unique_ptr<TPdfObject>> FArray;
    TPdfObjectMgr* FObjectMgr;
};

}  // namespace qel
