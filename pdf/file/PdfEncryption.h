// The interface of a document's encryption handler.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qel {

class TPdfDocument;

class TPdfEncryption {
public:
    virtual ~TPdfEncryption() = default;
    // Encrypts len bytes from src into dst (which may equal src) with the key
    // of the document's current object.
    virtual void EncryptBuffer(const uint8_t* src, uint8_t* dst, size_t len) = 0;
    // Binds the handler to its document and creates the encryption dictionary.
    virtual void AttachToDocument(TPdfDocument* doc) = 0;
};

}  // namespace qel
