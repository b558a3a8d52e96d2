// TPdfObjectStream: dictionaries packed into one compressed stream.
#pragma once

#include <memory>
#include <vector>

#include "pdf/file/PdfStream.h"

namespace qel {

class TPdfObjectStream : public TPdfXObject {
public:
    explicit TPdfObjectStream(TPdfFileDocument* doc);
    ~TPdfObjectStream() override;

    // Appends value's body; returns its index in the stream.
    int AddObject(TPdfObject* value);
    void WriteBodyTo(TPdfWrite& W) override;
    int ObjectCount() const { return fObjectCount; }

private:
    struct TEntry {
        int Number;
        int Position;
    };
    int fObjectCount = 0;
    std::unique_ptr<TMemoryStream> fAddingMemory;
    std::unique_ptr<TPdfWrite> fAddingStream;
    std::vector<TEntry> fObject;
};

}  // namespace qel
