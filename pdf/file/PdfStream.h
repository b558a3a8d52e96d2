// TPdfStream: a dictionary with a data part, optionally deflate-compressed.
#pragma once

#include <memory>
#include <string>

#include "pdf/file/PdfDictionary.h"
#include "pdf/file/PdfObject.h"
#include "pdf/file/PdfWrite.h"
#include "platform/Streams.h"

namespace qel {

class TPdfDocument;
class TThreadPool;

class TPdfStream : public TPdfObject {
public:
    // Registers itself in the document's registry unless dontAddToFXref (the
    // registry then owns it). Compressed when the document compresses.
    explicit TPdfStream(TPdfDocument* doc, bool dontAddToFXref = false);
    ~TPdfStream() override;

    void WriteBodyTo(TPdfWrite& W) override;

    TPdfDictionary* Attributes() const { return FAttributes.get(); }
    TPdfDictionary* SecondaryAttributes() const { return FSecondaryAttributes; }
    void SetSecondaryAttributes(TPdfDictionary* d) { FSecondaryAttributes = d; }
    // Callers append the stream data here.
    TPdfWrite& Writer() { return *FWriter; }
    const std::string& Filter() const { return FFilter; }
    void SetFilter(std::string f) { FFilter = std::move(f); }
    bool DoNotEncrypt() const { return FDoNotEncrypt; }
    void SetDoNotEncrypt(bool v) { FDoNotEncrypt = v; }
    // Deflates a copy of the data written so far on pool; the write takes
    // the result when no data was added since, else compresses again.
    void StartCompression(TThreadPool& pool);
    // Keeps a copy of the data written so far (deflating on pool): the
    // write takes that, whatever is added later.
    void Freeze(TThreadPool& pool);
    bool CompressionStarted() const { return fPendingDeflate != nullptr; }

private:
    std::unique_ptr<TPdfDictionary> FAttributes;
    TPdfDictionary* FSecondaryAttributes = nullptr;
    bool FDoNotEncrypt = false;
    std::string FFilter;
    std::unique_ptr<TMemoryStream> FMemory;
    std::unique_ptr<TPdfWrite> FWriter;
    struct TPendingDeflate;
    std::unique_ptr<TPendingDeflate> fPendingDeflate;
};

// Images, forms and object streams.
class TPdfXObject : public TPdfStream {
public:
    using TPdfStream::TPdfStream;
};

// Data below this length is never compressed.
constexpr int kMinCompressedLength = 100;

}  // namespace qel
