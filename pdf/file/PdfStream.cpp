#include "pdf/file/PdfStream.h"

#include "pdf/document/PdfDocument.h"
#include "pdf/file/PdfEncryption.h"
#include "pdf/file/PdfXref.h"
#include "platform/Deflate.h"

namespace qel {

TPdfStream::TPdfStream(TPdfDocument* doc, bool dontAddToFXref) {
    TPdfObjectMgr* mgr = nullptr;
    if (doc && !dontAddToFXref) {
        doc->Xref()->AddObject(this);
        mgr = doc->Xref();
    }
    FAttributes = std::make_unique<TPdfDictionary>(mgr);
    FAttributes->AddItem("Length", 0);
    if (doc && doc->CompressionMethod() == TPdfCompressionMethod::cmFlateDecode)
        FFilter = "FlateDecode";
    FMemory = std::make_unique<TMemoryStream>();
    FWriter = std::make_unique<TPdfWrite>(doc, FMemory.get());
}

TPdfStream::~TPdfStream() = default;

void TPdfStream::WriteBodyTo(TPdfWrite& W) {
    TPdfObject::WriteBodyTo(W);
    FWriter->Save();
    int len = FWriter->Position();
    std::string compressed;
    const char* data = FMemory->Data().data();
    if (FFilter == "FlateDecode") {
        if (len >= kMinCompressedLength) {
            compressed = DeflateCompress(std::string_view(data, size_t(len)));
            data = compressed.data();
            len = int(compressed.size());
        } else {
            FFilter.clear();
        }
    }
    TPdfEncryption* enc = W.Encryption();
    std::string encrypted;
    if (enc && !FDoNotEncrypt) {
        // The length is the encrypted one, which may be longer.
        encrypted = enc->Encrypt(std::string_view(data, size_t(len)));
        data = encrypted.data();
        len = int(encrypted.size());
    }
    FAttributes->PdfNumberByName("Length")->SetValue(len);
    if (!FFilter.empty()) FAttributes->AddItem("Filter", std::string_view(FFilter));
    FAttributes->WriteDictionary(W, FSecondaryAttributes);
    W.Add("\nstream\n").Add(data, len).Add("\nendstream");
    // Written once: the data's memory goes back at once.
    FMemory->SetSize(0);
    FMemory->Data().shrink_to_fit();
}

}  // namespace qel
