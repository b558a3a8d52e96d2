/*
 * Derives the RC4 document key from the passwords, the permissions and the file identifier, and
 * encrypts data with a key made from it for the current object. AttachDocument runs the static
 * steps in a fixed order: O from both passwords, the document key from O, and U from that key.
 * EncryptBuffer then asks the document which object is being written and caches the keyed cipher
 * until the object changes. Attaching to another document replaces the key and drops that cache.
 */
#include "pdf/file/PdfEncryptionRC4MD5.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "pdf/file/PdfDictionary.h"
#include "pdf/file/PdfErrors.h"
#include "pdf/file/PdfFileDocument.h"
#include "pdf/file/PdfObject.h"
#include "pdf/file/PdfTrailer.h"
#include "pdf/file/PdfXref.h"
#include "platform/crypto/Md5.h"
#include "platform/crypto/Rc4.h"

namespace qel {

namespace {

// Appended to short passwords (the standard security handler's padding).
constexpr TPdfBuffer32 kPadding = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E,
                                   0x56, 0xFF, 0xFA, 0x01, 0x08, 0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68,
                                   0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

// Bit numbers of the permissions in P, in the order of TPdfEncryptionPermission.
constexpr int kPermissionBits[8] = {2, 3, 4, 5, 8, 9, 10, 11};

// The fixed values of one revision. Length is the key size in bits as written to the file,
// KeyBytes the same size in bytes (40 / 8 = 5, 128 / 8 = 16), and BaseFlags is P before
// permissions are added.
struct TLevelConstants {
    int V, R, Length;
    size_t KeyBytes;
    int32_t BaseFlags;
};

const TLevelConstants& Constants(TPdfEncryptionLevel level) {
    static const TLevelConstants k40 = {1, 2, 40, 5, int32_t(0xFFFFFFC0)};
    static const TLevelConstants k128 = {2, 3, 128, 16, int32_t(0xFFFFF0C0)};
    switch (level) {
        case TPdfEncryptionLevel::elRC4_40: return k40;
        case TPdfEncryptionLevel::elRC4_128: return k128;
        case TPdfEncryptionLevel::elNone:
        case TPdfEncryptionLevel::elAES_256: break;
    }
    throw EPdfInvalidValue("TPdfEncryptionRC4MD5: the level is not an RC4 level");
}

std::string_view Bytes(const void* p, size_t n) { return {static_cast<const char*>(p), n}; }

TMd5Digest Md5Of(const void* p, size_t n) { return Md5(Bytes(p, n)); }

void Wipe(void* p, size_t n) { explicit_bzero(p, n); }

// The PDFDocEncoding byte of c, or -1. Bytes 0x18-0x1F and 0x80-0xA0 hold
// characters of their own; 0x7F, 0x9F, 0xAD and most controls are unused.
int UnicodeToPdfDoc(char16_t c) {
    static const char16_t kLow[8] = {0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC};
    static const char16_t kHigh[33] = {0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039,
                                       0x203A, 0x2212, 0x2030, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x201A,
                                       0x2122, 0xFB01, 0xFB02, 0x0141, 0x0152, 0x0160, 0x0178, 0x017D, 0x0131,
                                       0x0142, 0x0153, 0x0161, 0x017E, 0x0000, 0x20AC};
    if (c == 0x09 || c == 0x0A || c == 0x0D || (c >= 0x20 && c < 0x7F)) return c;
    if ((c >= 0xA1 && c <= 0xFF && c != 0xAD)) return c;
    // The empty slot in kHigh is stored as zero, so without this test U+0000 would match it and
    // come out as byte 0x9F.
    if (c == 0) return -1;
    for (int i = 0; i < 8; ++i)
        if (kLow[i] == c) return 0x18 + i;
    // The position in the table gives the byte: the euro sign U+20AC has index 32 and becomes 0x80
    // + 32 = 0xA0.
    for (int i = 0; i < 33; ++i)
        if (kHigh[i] == c) return 0x80 + i;
    return -1;
}

// RC4 over data in place, keyed with key[0, n) XORed with x.
void Rc4Pass(uint8_t* data, size_t len, const uint8_t* key, size_t n, uint8_t x) {
    // Room for the longest RC4 key used here, so n must not exceed 16. Callers pass 5 or 16.
    uint8_t k[16];
    for (size_t i = 0; i < n; ++i) k[i] = uint8_t(key[i] ^ x);
    TRc4 rc4(k, n);
    rc4.Crypt(data, data, len);
}

}  // namespace

TPdfEncryptionRC4MD5::TPdfEncryptionRC4MD5(TPdfEncryptionLevel aLevel, TPdfEncryptionPermissions aPermissions,
                                           const std::u16string& aUserPassword, const std::u16string& aOwnerPassword)
    : TPdfEncryption(aLevel, aPermissions, aUserPassword, aOwnerPassword), fLastRC4Key(std::make_unique<TRc4>()) {
    if (aOwnerPassword.empty()) throw EPdfInvalidOperation("TPdfEncryptionRC4MD5: the owner password is empty");
    Constants(aLevel);  // raises for elNone
    // Refuses a password the level cannot carry before any document uses it.
    TPdfBuffer32 user = PadPassword(aUserPassword);
    TPdfBuffer32 owner = PadPassword(aOwnerPassword);
    Wipe(user.data(), user.size());
    Wipe(owner.data(), owner.size());
}

// Defined here because the header only declares TRc4, and the unique_ptr needs the complete type
// to delete it.
TPdfEncryptionRC4MD5::~TPdfEncryptionRC4MD5() = default;

TPdfBuffer32 TPdfEncryptionRC4MD5::PadPassword(const std::u16string& password) {
    TPdfBuffer32 pad;
    size_t n = 0;
    for (size_t i = 0; i < password.size(); ++i) {
        int b = UnicodeToPdfDoc(password[i]);
        if (b < 0) {
            Wipe(pad.data(), pad.size());
            throw EPdfInvalidOperation(
                "TPdfEncryptionRC4MD5: the RC4 levels take passwords in PDFDocEncoding only; "
                "a password with other characters needs the AES-256 level");
        }
        // Characters past the 32nd are dropped, but they are still converted first. A character
        // without a byte therefore raises the error even at a position that would be cut off.
        if (n < pad.size()) pad[n++] = uint8_t(b);
    }
    // A password of 5 bytes is followed by the first 27 padding bytes. An empty one yields the
    // whole padding, which is how an empty user password works.
    std::copy_n(kPadding.begin(), pad.size() - n, pad.begin() + ptrdiff_t(n));
    return pad;
}

int32_t TPdfEncryptionRC4MD5::PermissionFlags(TPdfEncryptionLevel level, TPdfEncryptionPermissions permissions) {
    uint32_t p = uint32_t(Constants(level).BaseFlags);
    // For elRC4_128 with printing alone, bit 2 turns 0xFFFFF0C0 into 0xFFFFF0C4, which is -3900 as
    // a signed number. The base value for elRC4_40 already has bits 8 to 11 set, so the last four
    // permissions change nothing there.
    for (int i = 0; i < 8; ++i)
        if (permissions & (1u << i)) p |= 1u << kPermissionBits[i];
    return int32_t(p);
}

// Encrypts the padded user password under a key hashed from the owner password. As RC4 undoes
// itself, someone with the owner password can recover the user password from O and open the
// document with it.
TPdfBuffer32 TPdfEncryptionRC4MD5::OwnerValue(TPdfEncryptionLevel level, const TPdfBuffer32& userPad,
                                              const TPdfBuffer32& ownerPad) {
    const TLevelConstants& k = Constants(level);
    TMd5Digest h = Md5Of(ownerPad.data(), ownerPad.size());
    if (k.R >= 3)
        for (int i = 0; i < 50; ++i) h = Md5Of(h.data(), h.size());
    TPdfBuffer32 o = userPad;
    Rc4Pass(o.data(), o.size(), h.data(), k.KeyBytes, 0);
    // Revision 3 adds 19 passes, each with the key bytes XORed with the pass number. Together with
    // the plain pass above that makes 20.
    if (k.R >= 3)
        for (int i = 1; i <= 19; ++i) Rc4Pass(o.data(), o.size(), h.data(), k.KeyBytes, uint8_t(i));
    return o;
}

std::vector<uint8_t> TPdfEncryptionRC4MD5::DocumentKey(TPdfEncryptionLevel level, const TPdfBuffer32& userPad,
                                                       const TPdfBuffer32& ownerValue, int32_t flags,
                                                       const TPdfFileID& fileID) {
    const TLevelConstants& k = Constants(level);
    std::string in;
    // The 84 bytes are reserved up front so that the appends do not move the buffer and leave a
    // copy of the padded password behind, out of reach of the wipe below.
    in.reserve(32 + 32 + 4 + 16);
    in.append(Bytes(userPad.data(), userPad.size()));
    in.append(Bytes(ownerValue.data(), ownerValue.size()));
    auto p = uint32_t(flags);
    // P is hashed with its low byte first, whatever the byte order of the machine. It must equal
    // the P written to the file, or a reader derives another key.
    for (int i = 0; i < 4; ++i) in.push_back(char(p >> (8 * i)));
    in.append(Bytes(fileID.data(), fileID.size()));
    TMd5Digest h = Md5(in);
    Wipe(in.data(), in.size());
    // The repeated hash takes in KeyBytes bytes, unlike the one in OwnerValue, which takes the
    // whole digest. With the 16-byte key of revision 3 both are the same length.
    if (k.R >= 3)
        for (int i = 0; i < 50; ++i) h = Md5Of(h.data(), k.KeyBytes);
    return {h.begin(), h.begin() + ptrdiff_t(k.KeyBytes)};
}

TPdfBuffer32 TPdfEncryptionRC4MD5::UserValue(TPdfEncryptionLevel level, const std::vector<uint8_t>& key,
                                             const TPdfFileID& fileID) {
    const TLevelConstants& k = Constants(level);
    Assert(key.size() == k.KeyBytes, "document key of the wrong length");
    TPdfBuffer32 u = kPadding;
    // Revision 2 encrypts the padding constant directly, so a reader can test a password by
    // comparing all 32 bytes.
    if (k.R < 3) {
        Rc4Pass(u.data(), u.size(), key.data(), key.size(), 0);
        return u;
    }
    std::string in(Bytes(kPadding.data(), kPadding.size()));
    in.append(Bytes(fileID.data(), fileID.size()));
    TMd5Digest h = Md5(in);
    // Pass 0 uses the key unchanged and passes 1 to 19 XOR it with the pass number, as in
    // OwnerValue.
    for (int i = 0; i <= 19; ++i) Rc4Pass(h.data(), h.size(), key.data(), key.size(), uint8_t(i));
    std::copy(h.begin(), h.end(), u.begin());
    // The digest fills 16 bytes, but U has 32. Revision 3 readers compare the first half, and the
    // second half is filler.
    std::copy(h.begin(), h.end(), u.begin() + 16);
    return u;
}

void TPdfEncryptionRC4MD5::AttachDocument(TPdfFileDocument* aDoc) {
    TPdfEncryption::AttachDocument(aDoc);
    const TLevelConstants& k = Constants(fLevel);
    fFlags = PermissionFlags(fLevel, fPermissions);
    aDoc->SetFileFormat(TPdfFileFormat::pdf14);
    TPdfBuffer32 userPad = PadPassword(fUserPassword);
    TPdfBuffer32 ownerPad = PadPassword(fOwnerPassword);
    // O must come first because it is hashed into the document key, and the key must exist before
    // U can be computed from it. The file identifier enters both the key and U, so it must not
    // change afterwards.
    fOwnerPass = OwnerValue(fLevel, userPad, ownerPad);
    fInternalKey = DocumentKey(fLevel, userPad, fOwnerPass, fFlags, aDoc->FileID());
    fUserPass = UserValue(fLevel, fInternalKey, aDoc->FileID());
    Wipe(userPad.data(), userPad.size());
    Wipe(ownerPad.data(), ownerPad.size());
    // The previous document's object key is no longer valid.
    fLastObjectNumber = -1;
    fLastGenerationNumber = -1;
    *fLastRC4Key = TRc4();

    auto dict = std::make_unique<TPdfDictionary>(aDoc->Xref());
    dict->AddItem("Filter", "Standard");
    dict->AddItem("V", k.V);
    dict->AddItem("R", k.R);
    dict->AddItem("Length", k.Length);
    dict->AddItem("P", int(fFlags));
    dict->AddItem("O", std::make_unique<TPdfClearText>(fOwnerPass.data(), int(fOwnerPass.size())));
    dict->AddItem("U", std::make_unique<TPdfClearText>(fUserPass.data(), int(fUserPass.size())));
    aDoc->Trailer()->Attributes()->AddItem("Encrypt", std::move(dict));
}

void TPdfEncryptionRC4MD5::EncryptBuffer(const uint8_t* src, uint8_t* dst, size_t len) {
    if (!fDoc || fInternalKey.empty()) throw EPdfInvalidOperation("TPdfEncryptionRC4MD5: not attached to a document");
    int32_t number = fDoc->CurrentObjectNumber();
    int32_t generation = fDoc->CurrentGenerationNumber();
    // Strings and streams of one object share a key, so the hash is computed again only when the
    // object or generation number changes, or when no key is set yet.
    if (!fLastRC4Key->Keyed() || number != fLastObjectNumber || generation != fLastGenerationNumber) {
        std::string in(fInternalKey.begin(), fInternalKey.end());
        auto n = uint32_t(number);
        auto g = uint32_t(generation);
        // The low three bytes of the object number and the low two of the generation are appended,
        // low byte first. Object 0x012345 adds 45 23 01.
        in.push_back(char(n));
        in.push_back(char(n >> 8));
        in.push_back(char(n >> 16));
        in.push_back(char(g));
        in.push_back(char(g >> 8));
        TMd5Digest h = Md5(in);
        // The object key is five bytes longer than the document key, up to 16: 5 + 5 = 10 for 40
        // bits, while 16 + 5 = 21 is cut to 16.
        fLastRC4Key->Init(h.data(), std::min<size_t>(fInternalKey.size() + 5, 16));
        fLastObjectNumber = number;
        fLastGenerationNumber = generation;
    }
    // Crypt advances the cipher's state, so it works on a copy. Using the cached cipher itself
    // would start the next string in the middle of the key stream, where a reader could not
    // follow.
    TRc4 rc4 = *fLastRC4Key;
    rc4.Crypt(src, dst, len);
}

}  // namespace qel
