// TPdfStream: a dictionary with a data part, optionally deflate-compressed.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "pdf/file/PdfDictionary.h"
#include "pdf/file/PdfObject.h"
#include "pdf/file/PdfWrite.h"
#include "platform/sys/Streams.h"

namespace qel {

class TPdfFileDocument;
class TThreadPool;

class TPdfFont;

// The text font and size the operators of a content stream select at its
// end; Font null when none or unknown.
struct TContentFont {
    const TPdfFont* Font = nullptr;
    float Size = 0;
    bool operator==(const TContentFont&) const = default;
};

class TPdfStream : public TPdfObject {
public:
    // Registers itself in the document's registry unless dontAddToFXref (the
    // registry then owns it). Compressed when the document compresses.
    explicit TPdfStream(TPdfFileDocument* doc, bool dontAddToFXref = false);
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
    // The deflated form of the data written so far, made elsewhere: the
    // write takes it as StartCompression's result. Ignored when the stream
    // is not deflated.
    void AdoptCompression(std::string deflated);
    bool CompressionStarted() const { return fPendingDeflate != nullptr; }
    // Kept by the canvas that writes Tf, q and Q into the stream.
    const TContentFont& ContentFont() const { return FContentFont; }
    void SetContentFont(TContentFont f) { FContentFont = f; }
    // q keeps the font; Q brings back the one kept (none when unbalanced).
    void SaveContentFont() { FContentFontStack.push_back(FContentFont); }
    void RestoreContentFont() {
        FContentFont = FContentFontStack.empty() ? TContentFont{} : FContentFontStack.back();
        if (!FContentFontStack.empty()) FContentFontStack.pop_back();
    }

private:
    TContentFont FContentFont;
    std::vector<TContentFont> FContentFontStack;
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
