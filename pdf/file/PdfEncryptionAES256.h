// TPdfEncryptionAES256: the standard security handler with 256-bit AES keys
// (revision 6): SHA-2 password hashes and AES-256-CBC for every string and
// stream.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "pdf/file/PdfEncryption.h"

namespace qel {

class TPdfEncryptionAES256 : public TPdfEncryption {
public:
    // Both passwords go through SASLprep at once: a password it refuses, and
    // an empty owner password, raise EPdfInvalidOperation. The user password
    // may be empty.
    TPdfEncryptionAES256(TPdfEncryptionPermissions aPermissions, const std::u16string& aUserPassword,
                         const std::u16string& aOwnerPassword);
    ~TPdfEncryptionAES256() override;

    // AES output is longer than its input: always raises EPdfInvalidOperation
    // (writers call Encrypt).
    void EncryptBuffer(const uint8_t* src, uint8_t* dst, size_t len) override;
    // A fresh random IV followed by the data, padded to whole blocks and
    // encrypted with the file key.
    std::string Encrypt(std::string_view data) override;
    bool PacksObjects() const override { return true; }
    // Draws a new file key and salts, computes U, UE, O, OE and Perms, puts
    // "Encrypt" into the trailer and the extension level into the catalog.
    void AttachDocument(TPdfFileDocument* aDoc) override;

    // The dictionary's values (set when attached): U and O have 48 bytes,
    // UE and OE 32, Perms 16.
    const std::string& UserValue() const { return fU; }
    const std::string& OwnerValue() const { return fO; }
    const std::string& UserKeyValue() const { return fUE; }
    const std::string& OwnerKeyValue() const { return fOE; }
    const std::string& PermsValue() const { return fPerms; }

    // The steps of the computation.
    // The password's SASLprep UTF-8 form cut to 127 bytes (at a character
    // boundary); EPdfInvalidOperation when SASLprep refuses it.
    static std::string PreparePassword(const std::u16string& password);
    // The 32-byte hash of a prepared password with an 8-byte salt and, for
    // the owner password, the 48-byte U value (else empty).
    static std::string Hash(std::string_view password, std::string_view salt, std::string_view userValue);
    // The 32 bytes key wraps into UE or OE: AES-256-CBC of fileKey under the
    // hash of password with salt (and U for the owner), zero IV.
    static std::string WrapKey(std::string_view password, std::string_view salt, std::string_view userValue,
                               std::string_view fileKey);
    // The 16-byte Perms value for P, with four given random bytes.
    static std::string Perms(int32_t flags, std::string_view fileKey, std::string_view random4);

private:
    std::string fPreparedUser;
    std::string fPreparedOwner;
    std::string fU, fO, fUE, fOE, fPerms;
};

}  // namespace qel
