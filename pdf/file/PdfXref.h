// The registry of indirect objects and the cross-reference table.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "pdf/file/PdfObject.h"

namespace qel {

class TPdfWrite;

// The abstract registry.
class TPdfObjectMgr {
public:
    virtual ~TPdfObjectMgr() = default;
    virtual void AddObject(TPdfObject* object) = 0;
    virtual TPdfObject* GetObject(int objectId) const = 0;
};

class TPdfXrefEntry {
public:
    // Entry of an object in the table (owned when the type is "n").
    explicit TPdfXrefEntry(TPdfObject* value);

    const std::string& EntryType() const { return FEntryType; }
    void SetEntryType(std::string t) { FEntryType = std::move(t); }
    int ByteOffset() const { return FByteOffset; }
    void SetByteOffset(int v) { FByteOffset = v; }
    int ObjectStreamIndex() const { return FObjectStreamIndex; }
    void SetObjectStreamIndex(int v) { FObjectStreamIndex = v; }
    int GenerationNumber() const { return FGenerationNumber; }
    void SetGenerationNumber(int v) { FGenerationNumber = v; }
    TPdfObject* Value() const { return FValue.get(); }

    // One 20-byte table line.
    void SaveToPdfWrite(TPdfWrite& W) const;

private:
    std::string FEntryType = "n";
    int FByteOffset = -1;
    int FGenerationNumber = 0;
    int FObjectStreamIndex = -1;
    std::unique_ptr<TPdfObject> FValue;
};

// Marks an object packed in an object stream.
constexpr int kInObjectStream = 2147483647;

class TPdfXref : public TPdfObjectMgr {
public:
    TPdfXref();
    ~TPdfXref() override;

    // Registers a direct object (taking ownership) and numbers it; raises
    // EPdfInvalidOperation "AddObject" for null or a non-direct object.
    void AddObject(TPdfObject* object) override;
    TPdfObject* GetObject(int objectId) const override;
    // Unregisters and frees the objects numbered count and above, the last
    // first; undoes registrations nothing refers to any more.
    void TruncateTo(int count);

    int ItemCount() const { return int(FXrefEntries.size()); }
    TPdfXrefEntry* Items(int index) const { return FXrefEntries[size_t(index)].get(); }
    // "xref\n0 N\n" and a line per entry.
    void WriteTo(TPdfWrite& W) const;

private:
    std::vector<std::unique_ptr<TPdfXrefEntry>> FXrefEntries;
};

}  // namespace qel
