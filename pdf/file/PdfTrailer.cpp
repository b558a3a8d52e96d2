/*
 * Ends the file in one of two forms. By default it is a trailer dictionary; once ToCrossReference
 * has run it is a binary stream with a row per object, whose dictionary also carries the trailer's
 * entries. SetXrefAddress must come before WriteTo, which takes a field width and the closing
 * offset from it.
 */
#include "pdf/file/PdfTrailer.h"

#include "pdf/file/PdfArray.h"
#include "pdf/file/PdfEncryption.h"
#include "pdf/file/PdfFileDocument.h"
#include "pdf/file/PdfObjectStream.h"
#include "pdf/file/PdfStream.h"
#include "pdf/file/PdfWrite.h"
#include "pdf/file/PdfXref.h"
#include "platform/sys/SysUtils.h"

namespace qel {

TPdfTrailer::TPdfTrailer(TPdfObjectMgr* objectMgr) : FAttributes(std::make_unique<TPdfDictionary>(objectMgr)) {
    FAttributes->AddItem("Size", 0);
}

TPdfTrailer::~TPdfTrailer() = default;

void TPdfTrailer::ToCrossReference(TPdfFileDocument* doc) {
    FXRef = doc->Xref();
    FCrossReference = new TPdfStream(doc);
    FCrossReference->SetSecondaryAttributes(FAttributes.get());
    FAttributes->AddItem("Type", "XRef");
    FCrossReference->SetDoNotEncrypt(true);
    if (doc->Encryption() && !doc->Encryption()->PacksObjects()) return;
    FObjectStream = new TPdfObjectStream(doc);
    for (int i = 1; i < FXRef->ItemCount(); ++i) {
        TPdfXrefEntry* e = FXRef->Items(i);
        // An object with an offset is already placed and keeps it. A TPdfStream is not a
        // TPdfDictionary, so streams stay outside, as the format demands.
        if (e->ByteOffset() > 0 || !dynamic_cast<TPdfDictionary*>(e->Value())) continue;
        e->SetByteOffset(kInObjectStream);
        e->SetObjectStreamIndex(FObjectStream->AddObject(e->Value()));
    }
}

void TPdfTrailer::WriteTo(TPdfWrite& W) {
    if (!FCrossReference) {
        W.Add("trailer\n");
        FAttributes->WriteTo(W);
    } else {
        // Bytes for an offset: address 70000 gives 3, which holds up to 16777215. In rows of
        // packed objects the same field carries the object stream's number.
        int w2 = FXrefAddress < 60000 ? 2 : FXrefAddress < 13421772 ? 3 : 4;
        int packed = FObjectStream ? FObjectStream->ObjectCount() : 0;
        // This field holds an index or a generation number; 300 packed objects take 2 bytes.
        int w3 = packed < 255 ? 1 : packed < 65535 ? 2 : 3;
        FAttributes->AddItem("W", TPdfArray::CreateNumbers(FXRef, {1, w2, w3}));
        TPdfWrite& data = FCrossReference->Writer();
        // Row 0 heads the free list; -1 fills its last field with FF bytes.
        data.AddIntegerBin(0, 1).AddIntegerBin(0, unsigned(w2)).AddIntegerBin(-1, unsigned(w3));
        for (int i = 1; i < FXRef->ItemCount(); ++i) {
            TPdfXrefEntry* e = FXRef->Items(i);
            if (e->ObjectStreamIndex() < 0) {
                data.AddIntegerBin(1, 1)
                    .AddIntegerBin(e->ByteOffset(), unsigned(w2))
                    .AddIntegerBin(e->GenerationNumber(), unsigned(w3));
            } else {
                Assert(FObjectStream != nullptr, "object stream entry without an object stream");
                data.AddIntegerBin(2, 1)
                    .AddIntegerBin(FObjectStream->ObjectNumber(), unsigned(w2))
                    .AddIntegerBin(e->ObjectStreamIndex(), unsigned(w3));
            }
        }
        FCrossReference->WriteValueTo(W);
    }
    W.Add("\nstartxref\n").Add(FXrefAddress).Add("\n%%EOF\n");
}

}  // namespace qel
