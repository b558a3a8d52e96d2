// The outline tree: entries with a title and a destination, under a root.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "pdf/file/PdfDictionaryWrapper.h"

namespace qel {

class TPdfDestination;
class TPdfDocument;

class TPdfOutlineEntry : public TPdfDictionaryWrapper {
public:
    // A registered entry under parent (raises EPdfInvalidValue "CreateEntry"
    // without one); a destination on the current page when topPosition >= 0.
    TPdfOutlineEntry(TPdfOutlineEntry* parent, int topPosition);
    // Appends a child; the counts of this entry and its ancestors grow.
    TPdfOutlineEntry* AddChild(int topPosition);
    // Writes the structural keys of this entry and those after and below it.
    virtual void Save();

    TPdfDocument* Doc() const { return FDoc; }
    TPdfOutlineEntry* Parent() const { return FParent; }
    TPdfOutlineEntry* Next() const { return FNext; }
    TPdfOutlineEntry* Prev() const { return FPrev; }
    TPdfOutlineEntry* First() const { return FFirst; }
    TPdfOutlineEntry* Last() const { return FLast; }
    TPdfDestination* Dest() const { return FDest; }
    void SetDest(TPdfDestination* d) { FDest = d; }
    const std::u16string& Title() const { return FTitle; }
    void SetTitle(std::u16string t) { FTitle = std::move(t); }
    // UTF-8 text; malformed bytes give U+FFFD.
    void SetTitle(std::u8string_view t);
    bool Opened() const { return FOpened; }
    void SetOpened(bool v) { FOpened = v; }
    int Count() const { return FCount; }
    int Level() const { return FLevel; }
    void SetLevel(int v) { FLevel = v; }
    TPersistent* Reference() const { return FReference.get(); }
    void SetReference(std::unique_ptr<TPersistent> r) { FReference = std::move(r); }

protected:
    explicit TPdfOutlineEntry(TPdfDocument* doc);  // the root
    TPdfOutlineEntry* FParent = nullptr;
    TPdfOutlineEntry* FNext = nullptr;
    TPdfOutlineEntry* FPrev = nullptr;
    TPdfOutlineEntry* FFirst = nullptr;
    TPdfOutlineEntry* FLast = nullptr;
    TPdfDestination* FDest = nullptr;
    TPdfDocument* FDoc = nullptr;
    std::u16string FTitle;
    bool FOpened = false;
    int FCount = 0;
    std::unique_ptr<TPersistent> FReference;
    int FLevel = 0;
};

class TPdfOutlineRoot : public TPdfOutlineEntry {
public:
    explicit TPdfOutlineRoot(TPdfDocument* doc);
    void Save() override;
};

}  // namespace qel
