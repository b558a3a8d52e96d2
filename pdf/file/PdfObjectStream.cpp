/*
 * Packs the bodies of several objects into one stream: AddObject writes each body to a side buffer
 * and notes its number and offset, and WriteBodyTo puts those pairs ahead of the bodies.
 */
#include "pdf/file/PdfObjectStream.h"

namespace qel {

TPdfObjectStream::TPdfObjectStream(TPdfFileDocument* doc) : TPdfXObject(doc) {
    Attributes()->AddItem("Type", "ObjStm");
    fAddingMemory = std::make_unique<TMemoryStream>();
    fAddingStream = std::make_unique<TPdfWrite>(doc, fAddingMemory.get());
    // The packed objects' strings are encrypted with the whole stream.
    fAddingStream->SetEncryptStrings(false);
}

TPdfObjectStream::~TPdfObjectStream() = default;

int TPdfObjectStream::AddObject(TPdfObject* value) {
    if (fObject.size() == fObject.capacity()) fObject.reserve(fObject.size() + 16);
    fObject.push_back({value->ObjectNumber(), fAddingStream->Position()});
    value->WriteBodyTo(*fAddingStream);
    return fObjectCount++;
}

void TPdfObjectStream::WriteBodyTo(TPdfWrite& W) {
    Attributes()->AddItem("N", fObjectCount);
    TPdfWrite& data = Writer();
    for (const TEntry& e : fObject) data.AddWithSpace(e.Number).AddWithSpace(e.Position);
    // First is the length of the pair table, so the noted offsets count from the first body, not
    // from the stream's start.
    Attributes()->AddItem("First", data.Position());
    data.Add(fAddingStream->ToPDFString());
    TPdfXObject::WriteBodyTo(W);
}

}  // namespace qel
