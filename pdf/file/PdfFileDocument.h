// TPdfFileDocument: what the writer, objects, streams, trailer and security
// handlers ask of the document they belong to.
#pragma once

#include <array>
#include <cstdint>

#include "pdf/file/PdfFormats.h"

namespace qel {

class TPdfDictionary;
class TPdfEncryption;
class TPdfTrailer;
class TPdfXref;

class TPdfFileDocument {
public:
    // The object registry and the trailer.
    virtual TPdfXref* Xref() const = 0;
    virtual TPdfTrailer* Trailer() const = 0;
    // The catalog's dictionary, or null before there is one.
    virtual TPdfDictionary* CatalogDictionary() const = 0;
    // The security handler, or null.
    virtual TPdfEncryption* Encryption() const = 0;
    virtual TPdfCompressionMethod CompressionMethod() const = 0;
    // The code page of byte-string text.
    virtual uint32_t CodePage() const = 0;
    // Raises the file format to at least v.
    virtual void SetFileFormat(TPdfFileFormat v) = 0;
    virtual const std::array<uint8_t, 16>& FileID() const = 0;
    // The indirect object being written (its strings' key depends on it).
    virtual void SetCurrentObject(int number, int generation) = 0;
    virtual int CurrentObjectNumber() const = 0;
    virtual int CurrentGenerationNumber() const = 0;

protected:
    ~TPdfFileDocument() = default;
};

}  // namespace qel
