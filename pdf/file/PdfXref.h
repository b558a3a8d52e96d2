// The registry of indirect objects and the cross-reference table.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <string_view>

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

    // "n" for an object in use, "f" for a free entry.
    std::string EntryType() const { return std::string(1, FEntryType); }
    void SetEntryType(std::string_view t) { FEntryType = t.empty() ? 'n' : t[0]; }
    int ByteOffset() const { return FByteOffset; }
    void SetByteOffset(int v) { FByteOffset = v; }
    int ObjectStreamIndex() const { return FObjectStreamIndex; }
    void SetObjectStreamIndex(int v) { FObjectStreamIndex = v; }
    int GenerationNumber() const { return FGenerationNumber; }
    void SetGenerationNumber(int v) { FGenerationNumber = v; }
    TPdfObject* Value() const { return FValue.get(); }
    // Frees the object once it is written: the entry keeps its offset only.
    void ReleaseValue() { FValue.reset(); }

    // One 20-byte table line.
    void SaveToPdfWrite(TPdfWrite& W) const;

private:
    // Small: a long streamed document keeps one entry per object it wrote.
    std::unique_ptr<TPdfObject> FValue;
    int FByteOffset = -1;
    int FGenerationNumber = 0;
    int FObjectStreamIndex = -1;
    char FEntryType = 'n';
};

// Marks an object packed in an object stream.
constexpr int kInObjectStream = 2147483647;

class TPdfXref : public TPdfObjectMgr {
public:
    TPdfXref();
    ~TPdfXref() override;

    // Registers a direct object (taking ownership) and numbers it; raises
    // EPdfInvalidOperation for null or a non-direct object.
    void AddObject(TPdfObject* object) override;
    TPdfObject* GetObject(int objectId) const override;
    // Unregisters and frees the objects numbered count and above, the last
    // first; undoes registrations nothing refers to any more.
    void TruncateTo(int count);

    int ItemCount() const { return int(FXrefEntries.size()); }
    TPdfXrefEntry* Items(int index) const { return const_cast<TPdfXrefEntry*>(&FXrefEntries[size_t(index)]); }
    // "xref\n0 N\n" and a line per entry.
    void WriteTo(TPdfWrite& W) const;

private:
    // Entries in place, no allocation of their own; they never move.
    std::deque<TPdfXrefEntry> FXrefEntries;
};

}  // namespace qel
