/*
 * Keeps the settings that a security handler carries from one document to the next, and picks the
 * handler class for a level. New creates the handler, AttachDocument binds it to a document, and
 * Encrypt then hands the bytes of a string to the subclass's EncryptBuffer.
 */
#include "pdf/file/PdfEncryption.h"

#include <cstring>

#include "pdf/file/PdfEncryptionAES256.h"
#include "pdf/file/PdfEncryptionRC4MD5.h"

namespace qel {

TPdfEncryption::TPdfEncryption(TPdfEncryptionLevel aLevel, TPdfEncryptionPermissions aPermissions,
                               const std::u16string& aUserPassword, const std::u16string& aOwnerPassword)
    : fLevel(aLevel), fPermissions(aPermissions), fUserPassword(aUserPassword), fOwnerPassword(aOwnerPassword) {}

TPdfEncryption::~TPdfEncryption() {
    // The size is counted in two-byte characters, hence the multiplication. The wipe has to happen
    // before the strings release their memory.
    explicit_bzero(fUserPassword.data(), fUserPassword.size() * sizeof(char16_t));
    explicit_bzero(fOwnerPassword.data(), fOwnerPassword.size() * sizeof(char16_t));
}

std::unique_ptr<TPdfEncryption> TPdfEncryption::New(TPdfEncryptionLevel aLevel, const std::u16string& aUserPassword,
                                                    const std::u16string& aOwnerPassword,
                                                    TPdfEncryptionPermissions aPermissions) {
    switch (aLevel) {
        case TPdfEncryptionLevel::elRC4_40:
        case TPdfEncryptionLevel::elRC4_128:
            return std::make_unique<TPdfEncryptionRC4MD5>(aLevel, aPermissions, aUserPassword, aOwnerPassword);
        case TPdfEncryptionLevel::elAES_256:
            return std::make_unique<TPdfEncryptionAES256>(aPermissions, aUserPassword, aOwnerPassword);
        case TPdfEncryptionLevel::elNone: break;
    }
    return nullptr;
}

std::string TPdfEncryption::Encrypt(std::string_view data) {
    std::string out(data);
    if (!out.empty()) {
        // Source and destination are the same buffer, which needs a cipher that keeps the length.
        // A handler whose output grows has to override this method.
        auto* p = reinterpret_cast<uint8_t*>(out.data());
        EncryptBuffer(p, p, out.size());
    }
    return out;
}

void TPdfEncryption::AttachDocument(TPdfFileDocument* aDoc) { fDoc = aDoc; }

}  // namespace qel
