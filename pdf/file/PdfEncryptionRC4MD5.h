// TPdfEncryptionRC4MD5: the standard security handler with RC4 keys of
// 40 bits (revision 2) or 128 bits (revision 3).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pdf/file/PdfEncryption.h"

namespace qel {

class TRc4;

using TPdfBuffer32 = std::array<uint8_t, 32>;
using TPdfFileID = std::array<uint8_t, 16>;

class TPdfEncryptionRC4MD5 : public TPdfEncryption {
public:
    // An empty owner password raises EPdfInvalidOperation; elNone raises
    // EPdfInvalidValue, a password outside PDFDocEncoding EPdfInvalidOperation.
    // The user password may be empty.
    TPdfEncryptionRC4MD5(TPdfEncryptionLevel aLevel, TPdfEncryptionPermissions aPermissions,
                         const std::u16string& aUserPassword, const std::u16string& aOwnerPassword);
    ~TPdfEncryptionRC4MD5() override;

    void EncryptBuffer(const uint8_t* src, uint8_t* dst, size_t len) override;
    // Computes P, O, the document key and U from aDoc's file identifier, raises
    // a PDF 1.3 document to 1.4 and puts "Encrypt" into its trailer.
    void AttachDocument(TPdfFileDocument* aDoc) override;

    // The O and U values (set when attached).
    const TPdfBuffer32& OwnerPass() const { return fOwnerPass; }
    const TPdfBuffer32& UserPass() const { return fUserPass; }

    // The steps of the computation, for one level.
    // The password's PDFDocEncoding bytes, cut or padded to 32 bytes; a
    // character without such a byte raises EPdfInvalidOperation.
    static TPdfBuffer32 PadPassword(const std::u16string& password);
    // The P value: the level's base value with the permissions' bits.
    static int32_t PermissionFlags(TPdfEncryptionLevel level, TPdfEncryptionPermissions permissions);
    static TPdfBuffer32 OwnerValue(TPdfEncryptionLevel level, const TPdfBuffer32& userPad,
                                   const TPdfBuffer32& ownerPad);
    static std::vector<uint8_t> DocumentKey(TPdfEncryptionLevel level, const TPdfBuffer32& userPad,
                                            const TPdfBuffer32& ownerValue, int32_t flags, const TPdfFileID& fileID);
    static TPdfBuffer32 UserValue(TPdfEncryptionLevel level, const std::vector<uint8_t>& key, const TPdfFileID& fileID);

private:
    int32_t fLastObjectNumber = -1;
    int32_t fLastGenerationNumber = -1;
    TPdfBuffer32 fUserPass{};
    TPdfBuffer32 fOwnerPass{};
    std::unique_ptr<TRc4> fLastRC4Key;  // the current object's key stream
};

}  // namespace qel
