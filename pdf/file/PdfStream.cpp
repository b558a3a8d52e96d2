/*
 * Writes a dictionary followed by its data, which callers gather in memory through FWriter.
 * WriteBodyTo compresses the data, then encrypts it, then settles the length and filter, since the
 * dictionary that holds them comes first in the output. The deflating can be done ahead by
 * StartCompression, Freeze or AdoptCompression, which leave the result in fPendingDeflate for
 * WriteBodyTo to collect. Methods that read FMemory save the writer first, because its last bytes
 * may still be in its buffer.
 */
#include "pdf/file/PdfStream.h"

#include <future>

#include "pdf/file/PdfEncryption.h"
#include "pdf/file/PdfFileDocument.h"
#include "pdf/file/PdfXref.h"
#include "platform/compress/Deflate.h"
#include "platform/sys/ThreadPool.h"

namespace qel {

// Length is the count of raw bytes the result was made from, which WriteBodyTo compares with the
// count at the write.
struct TPdfStream::TPendingDeflate {
    int Length;
    std::future<std::string> Result;
    // Frozen: the data the write takes (the copy when not deflated).
    bool Frozen = false;
    std::string Data;
};

TPdfStream::TPdfStream(TPdfFileDocument* doc, bool dontAddToFXref) {
    TPdfObjectMgr* mgr = nullptr;
    if (doc && !dontAddToFXref) {
        doc->Xref()->AddObject(this);
        mgr = doc->Xref();
    }
    FAttributes = std::make_unique<TPdfDictionary>(mgr);
    FAttributes->AddItem("Length", 0);
    if (doc && doc->CompressionMethod() == TPdfCompressionMethod::cmFlateDecode) FFilter = "FlateDecode";
    FMemory = std::make_unique<TMemoryStream>();
    FWriter = std::make_unique<TPdfWrite>(doc, FMemory.get());
}

TPdfStream::~TPdfStream() = default;

void TPdfStream::Freeze(TThreadPool& pool) {
    FWriter->Save();
    const int len = FWriter->Position();
    if (FFilter == "FlateDecode" && len >= kMinCompressedLength) StartCompression(pool);
    // Short or unfiltered data starts no task, so the raw bytes are copied and Result stays
    // without a future; WriteBodyTo tells the two cases apart by that.
    if (!fPendingDeflate) {
        fPendingDeflate = std::make_unique<TPendingDeflate>();
        fPendingDeflate->Length = len;
        fPendingDeflate->Data.assign(FMemory->Data().data(), size_t(len));
    }
    fPendingDeflate->Frozen = true;
}

void TPdfStream::StartCompression(TThreadPool& pool) {
    if (FFilter != "FlateDecode") return;
    FWriter->Save();
    const int len = FWriter->Position();
    if (len < kMinCompressedLength) return;
    // The task gets its own copy, as FMemory may grow and move while the pool is still working.
    std::string data(FMemory->Data().data(), size_t(len));
    auto pending = std::make_unique<TPendingDeflate>();
    pending->Length = len;
    pending->Result = pool.Submit([data = std::move(data)] { return DeflateCompress(data); });
    fPendingDeflate = std::move(pending);
}

void TPdfStream::AdoptCompression(std::string deflated) {
    if (FFilter != "FlateDecode") return;
    FWriter->Save();
    const int len = FWriter->Position();
    if (len < kMinCompressedLength) return;
    // An already fulfilled promise lets WriteBodyTo fetch this text just as it fetches a pool
    // result.
    std::promise<std::string> made;
    made.set_value(std::move(deflated));
    auto pending = std::make_unique<TPendingDeflate>();
    pending->Length = len;
    pending->Result = made.get_future();
    fPendingDeflate = std::move(pending);
}

void TPdfStream::WriteBodyTo(TPdfWrite& W) {
    TPdfObject::WriteBodyTo(W);
    FWriter->Save();
    int len = FWriter->Position();
    std::string compressed;
    const char* data = FMemory->Data().data();
    if (fPendingDeflate && fPendingDeflate->Frozen) {
        // The data as it was when frozen; not deflated when too short.
        if (fPendingDeflate->Result.valid()) {
            compressed = fPendingDeflate->Result.get();
        } else {
            compressed = std::move(fPendingDeflate->Data);
            // Raw bytes must not be announced as deflated, so the filter goes.
            if (FFilter == "FlateDecode") FFilter.clear();
        }
        data = compressed.data();
        len = int(compressed.size());
    } else if (FFilter == "FlateDecode") {
        if (len >= kMinCompressedLength) {
            // With 5000 bytes at the start and 5000 now the result is taken; with 5200 now it is
            // dropped and the data deflated again.
            if (fPendingDeflate && fPendingDeflate->Length == len)
                compressed = fPendingDeflate->Result.get();
            else
                compressed = DeflateCompress(std::string_view(data, size_t(len)));
            data = compressed.data();
            len = int(compressed.size());
        } else {
            FFilter.clear();
        }
    }
    fPendingDeflate.reset();
    TPdfEncryption* enc = W.Encryption();
    // Declared outside the branch because data points into it until the stream is written.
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
