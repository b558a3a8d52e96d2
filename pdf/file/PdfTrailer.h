// TPdfTrailer: the file's tail, as a trailer dictionary after a classic table
// or as a cross-reference stream.
#pragma once

#include <memory>

#include "pdf/file/PdfDictionary.h"

namespace qel {

class TPdfFileDocument;
class TPdfObjectStream;
class TPdfStream;
class TPdfXref;
class TPdfWrite;

class TPdfTrailer {
public:
    explicit TPdfTrailer(TPdfObjectMgr* objectMgr);
    ~TPdfTrailer();

    // Switches to a cross-reference stream; without encryption also packs
    // every unwritten dictionary into a new object stream.
    void ToCrossReference(TPdfFileDocument* doc);
    // Writes the table's trailer or the cross-reference stream, then
    // "\nstartxref\n" offset "\n%%EOF\n".
    void WriteTo(TPdfWrite& W);

    int XrefAddress() const { return FXrefAddress; }
    void SetXrefAddress(int v) { FXrefAddress = v; }
    TPdfDictionary* Attributes() const { return FAttributes.get(); }
    TPdfStream* CrossReference() const { return FCrossReference; }
    TPdfObjectStream* ObjectStream() const { return FObjectStream; }

private:
    std::unique_ptr<TPdfDictionary> FAttributes;
    int FXrefAddress = 0;
    TPdfStream* FCrossReference = nullptr;
    TPdfObjectStream* FObjectStream = nullptr;
    TPdfXref* FXRef = nullptr;
};

}  // namespace qel
