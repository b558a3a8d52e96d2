/*
 * Keeps the list of numbered PDF objects and prints it as the cross-reference table; an object's
 * number is its place in the deque, so entries are appended or dropped at the end and never
 * inserted between others.
 */
#include "pdf/file/PdfXref.h"

#include "pdf/file/PdfErrors.h"
#include "pdf/file/PdfWrite.h"

namespace qel {

TPdfXrefEntry::TPdfXrefEntry(TPdfObject* value) : FValue(value) {
    if (value) FGenerationNumber = value->GenerationNumber();
}

void TPdfXrefEntry::SaveToPdfWrite(TPdfWrite& W) const {
    // An offset that was never set is still -1 and is printed as 0.
    W.Add(FByteOffset < 0 ? 0 : FByteOffset, 10).Add(FGenerationNumber, 5).Add(FEntryType).Add(" \n");
}

TPdfXref::TPdfXref() {
    // The free head takes number 0, so the first registered object gets number 1; TruncateTo keeps
    // this entry even for a count of 0.
    TPdfXrefEntry& head = FXrefEntries.emplace_back(nullptr);
    head.SetEntryType("f");
    head.SetGenerationNumber(65535);
}

TPdfXref::~TPdfXref() {
    // Free the objects last registered first.
    while (!FXrefEntries.empty()) FXrefEntries.pop_back();
}

void TPdfXref::AddObject(TPdfObject* object) {
    if (!object || object->ObjectType() != TPdfObjectType::otDirectObject)
        throw EPdfInvalidOperation("AddObject: the object is null or already registered");
    FXrefEntries.emplace_back(object);
    object->SetObjectNumber(int(FXrefEntries.size()) - 1);
}

void TPdfXref::TruncateTo(int count) {
    while (int(FXrefEntries.size()) > count && FXrefEntries.size() > 1) FXrefEntries.pop_back();
}

TPdfObject* TPdfXref::GetObject(int objectId) const {
    if (objectId < 0 || objectId >= int(FXrefEntries.size())) return nullptr;
    return FXrefEntries[size_t(objectId)].Value();
}

void TPdfXref::WriteTo(TPdfWrite& W) const {
    W.Add("xref\n0 ").Add(ItemCount()).Add('\n');
    for (auto& e : FXrefEntries) e.SaveToPdfWrite(W);
}

}  // namespace qel
