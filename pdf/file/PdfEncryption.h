// TPdfEncryption: the base of a document's security handler.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qel {

class TPdfFileDocument;

enum class TPdfEncryptionLevel { elNone, elRC4_40, elRC4_128, elAES_256 };
enum class TPdfEncryptionPermission {
    epPrinting,
    epGeneralEditing,
    epContentCopy,
    epAuthoringComment,
    epFillingForms,
    epContentExtraction,
    epDocumentAssembly,
    epPrintingHighResolution
};
// A set of TPdfEncryptionPermission: bit n stands for the value of index n.
using TPdfEncryptionPermissions = uint8_t;

constexpr TPdfEncryptionPermissions PermissionBit(TPdfEncryptionPermission p) {
    return TPdfEncryptionPermissions(1u << unsigned(p));
}
constexpr TPdfEncryptionPermissions kPdfAllPermissions = 0xFF;

class TPdfEncryption {
public:
    virtual ~TPdfEncryption();
    TPdfEncryption(const TPdfEncryption&) = delete;
    TPdfEncryption& operator=(const TPdfEncryption&) = delete;

    // A TPdfEncryptionRC4MD5 for the RC4 levels, a TPdfEncryptionAES256 for
    // elAES_256, null for elNone.
    static std::unique_ptr<TPdfEncryption> New(TPdfEncryptionLevel aLevel, const std::u16string& aUserPassword,
                                               const std::u16string& aOwnerPassword,
                                               TPdfEncryptionPermissions aPermissions);

    // Encrypts len bytes from src into dst (which may equal src) with the key
    // of the document's current object.
    virtual void EncryptBuffer(const uint8_t* src, uint8_t* dst, size_t len) = 0;
    // The encrypted form of data, which may be longer than data. This
    // version encrypts in place with EncryptBuffer; empty data stays empty.
    virtual std::string Encrypt(std::string_view data);
    // Whether dictionaries may go into object streams, which are then
    // encrypted as a whole (the key must not depend on the object).
    virtual bool PacksObjects() const { return false; }
    // Binds the handler to a new document; called once its file identifier
    // exists. The base version only stores aDoc.
    virtual void AttachDocument(TPdfFileDocument* aDoc);

    TPdfEncryptionLevel Level() const { return fLevel; }
    TPdfEncryptionPermissions Permissions() const { return fPermissions; }
    // The P value of the encryption dictionary (set when attached).
    int32_t Flags() const { return fFlags; }
    // The document key (set when attached).
    const std::vector<uint8_t>& InternalKey() const { return fInternalKey; }
    TPdfFileDocument* Doc() const { return fDoc; }

protected:
    TPdfEncryption(TPdfEncryptionLevel aLevel, TPdfEncryptionPermissions aPermissions,
                   const std::u16string& aUserPassword, const std::u16string& aOwnerPassword);

    TPdfEncryptionLevel fLevel;
    int32_t fFlags = 0;
    std::vector<uint8_t> fInternalKey;
    TPdfEncryptionPermissions fPermissions;
    // Kept in memory only, for the keys of each new document; cleared when
    // the handler is freed.
    std::u16string fUserPassword;
    std::u16string fOwnerPassword;
    TPdfFileDocument* fDoc = nullptr;
};

}  // namespace qel
