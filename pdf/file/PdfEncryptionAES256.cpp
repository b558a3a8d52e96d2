/*
 * Encrypts strings and streams with one random file key per document, which is itself stored
 * wrapped under both passwords. The constructor prepares the passwords once; AttachDocument then
 * draws the key and salts, computes U and UE, and after them O and OE, which take U as input. The
 * results go into the trailer's encryption dictionary. Encrypt reads the key that AttachDocument
 * left in fInternalKey and raises an error before that.
 */
#include "pdf/file/PdfEncryptionAES256.h"

#include <cstring>

#include "pdf/file/PdfDictionary.h"
#include "pdf/file/PdfEncryptionRC4MD5.h"
#include "pdf/file/PdfErrors.h"
#include "pdf/file/PdfFileDocument.h"
#include "pdf/file/PdfObject.h"
#include "pdf/file/PdfTrailer.h"
#include "pdf/file/PdfXref.h"
#include "platform/crypto/Aes.h"
#include "platform/crypto/Sha2.h"
#include "platform/sys/Random.h"
#include "platform/text/SaslPrep.h"

namespace qel {

namespace {

constexpr size_t kMaxPasswordBytes = 127;
constexpr size_t kKeyBytes = 32;
constexpr size_t kSaltBytes = 8;

void Wipe(std::string& s) {
    explicit_bzero(s.data(), s.size());
    s.clear();
}

// Copies a full block without checking the length, so bytes must hold at least 16.
TAesBlock BlockOf(std::string_view bytes) {
    TAesBlock b{};
    std::memcpy(b.data(), bytes.data(), b.size());
    return b;
}

std::string RandomString(size_t n) {
    std::string s(n, '\0');
    SecureRandomBytes(s.data(), n);
    return s;
}

TPdfClearText* Clear(const std::string& bytes) { return new TPdfClearText(bytes.data(), int(bytes.size())); }

}  // namespace

TPdfEncryptionAES256::TPdfEncryptionAES256(TPdfEncryptionPermissions aPermissions, const std::u16string& aUserPassword,
                                           const std::u16string& aOwnerPassword)
    : TPdfEncryption(TPdfEncryptionLevel::elAES_256, aPermissions, aUserPassword, aOwnerPassword) {
    if (aOwnerPassword.empty()) throw EPdfInvalidOperation("TPdfEncryptionAES256 expect a non void owner password");
    fPreparedUser = PreparePassword(aUserPassword);
    fPreparedOwner = PreparePassword(aOwnerPassword);
}

TPdfEncryptionAES256::~TPdfEncryptionAES256() {
    Wipe(fPreparedUser);
    Wipe(fPreparedOwner);
    // The base destructor clears the two original passwords but not the key, so the key is wiped
    // here.
    if (!fInternalKey.empty()) explicit_bzero(fInternalKey.data(), fInternalKey.size());
}

std::string TPdfEncryptionAES256::PreparePassword(const std::u16string& password) {
    std::string prepared;
    try {
        prepared = SaslPrep(password);
    } catch (const EConvertError& e) {
        throw EPdfInvalidOperation(std::string("TPdfEncryptionAES256: ") + e.what());
    }
    if (prepared.size() > kMaxPasswordBytes) {
        // The cut at n is good when prepared[n] begins a character, so n moves back over
        // continuation bytes (10xxxxxx). If a three-byte character fills bytes 125 to 127, n goes
        // from 127 to 125 and the whole character is dropped.
        size_t n = kMaxPasswordBytes;
        while (n > 0 && (uint8_t(prepared[n]) & 0xC0) == 0x80) --n;  // not inside a character
        // Shrinking a string does not erase the bytes it gives up, so they are overwritten first.
        explicit_bzero(prepared.data() + n, prepared.size() - n);
        prepared.resize(n);
    }
    return prepared;
}

std::string TPdfEncryptionAES256::Hash(std::string_view password, std::string_view salt, std::string_view userValue) {
    Assert(salt.size() == kSaltBytes, "the password salt has 8 bytes");
    std::string block(password);
    block.append(salt).append(userValue);
    std::string k = Sha2(256, block);
    std::string k1, e;
    // A round hashes the encrypted repetition of password, K and U, and its digest becomes the
    // next K. The number of rounds depends on the data, with 64 as the minimum.
    for (unsigned round = 1;; ++round) {
        block.assign(password).append(k).append(userValue);
        k1.clear();
        k1.reserve(block.size() * 64);
        // K has 32, 48 or 64 bytes, but 64 copies make the length a multiple of 16 whatever the
        // password's length, so the CBC input needs no padding.
        for (int i = 0; i < 64; ++i) k1.append(block);
        // The first half of K's leading 32 bytes is an AES-128 key and the second half is the IV.
        // The shortest digest, SHA-256, still supplies both.
        e = AesCbcEncrypt(std::string_view(k).substr(0, 16), BlockOf(std::string_view(k).substr(16, 16)), k1);
        // The first 16 bytes of E as a big-endian number, modulo 3: since
        // 256 = 1 (mod 3) that is the sum of the bytes modulo 3.
        unsigned sum = 0;
        for (int i = 0; i < 16; ++i) sum += uint8_t(e[size_t(i)]);
        // The remainder picks the next digest: a sum of 500 leaves 2, so SHA-512 runs and K has 64
        // bytes in the next round.
        static const unsigned kBits[3] = {256, 384, 512};
        Wipe(k);
        k = Sha2(kBits[sum % 3], e);
        // At round 64 a last byte of 32 ends the loop and 33 continues it. Since a byte is at most
        // 255, the loop ends by round 287.
        if (round >= 64 && unsigned(uint8_t(e.back())) + 32 <= round) break;
    }
    Wipe(block);
    Wipe(k1);
    Wipe(e);
    // The last digest may have 48 or 64 bytes; the result is its first 32, the size of an AES-256
    // key.
    k.resize(kKeyBytes);
    return k;
}

std::string TPdfEncryptionAES256::WrapKey(std::string_view password, std::string_view salt, std::string_view userValue,
                                          std::string_view fileKey) {
    std::string key = Hash(password, salt, userValue);
    std::string wrapped = AesCbcEncrypt(key, TAesBlock{}, fileKey);
    Wipe(key);
    return wrapped;
}

std::string TPdfEncryptionAES256::Perms(int32_t flags, std::string_view fileKey, std::string_view random4) {
    std::string block(16, '\0');
    auto p = uint32_t(flags);
    // P goes in with its low byte first: -4, or 0xFFFFFFFC, becomes FC FF FF FF. The four 0xFF
    // bytes after it extend P to 64 bits.
    for (int i = 0; i < 4; ++i) block[size_t(i)] = char(p >> (8 * i));
    for (int i = 4; i < 8; ++i) block[size_t(i)] = char(0xFF);
    block.replace(8, 4, "Tadb");  // T: the metadata is encrypted too
    // random4 must hold at least four bytes, because a shorter value would shrink the block below
    // the 16 bytes that AES needs.
    block.replace(12, 4, random4.substr(0, 4));
    return AesCbcEncrypt(fileKey, TAesBlock{}, block);
}

void TPdfEncryptionAES256::AttachDocument(TPdfFileDocument* aDoc) {
    TPdfEncryption::AttachDocument(aDoc);
    // Revision 6 keeps the permission bits and reserved bits of revision 3.
    fFlags = TPdfEncryptionRC4MD5::PermissionFlags(TPdfEncryptionLevel::elRC4_128, fPermissions);
    aDoc->SetFileFormat(TPdfFileFormat::pdf14);

    std::string fileKey = RandomString(kKeyBytes);
    // One draw supplies four separate salts of 8 bytes. The views below point into this string, so
    // it must stay alive and unchanged until the values are built.
    std::string salts = RandomString(4 * kSaltBytes);
    std::string_view s(salts);
    std::string_view userValidation = s.substr(0, 8), userKeySalt = s.substr(8, 8);
    std::string_view ownerValidation = s.substr(16, 8), ownerKeySalt = s.substr(24, 8);

    fU = Hash(fPreparedUser, userValidation, {});
    // U ends as 32 hash bytes plus two 8-byte salts. The salts are stored in the open because a
    // reader needs them to repeat the hash for the password it is given.
    fU.append(userValidation).append(userKeySalt);
    fUE = WrapKey(fPreparedUser, userKeySalt, {}, fileKey);
    // The owner hashes take in all 48 bytes of U, so U must already have its salts appended.
    // Computing O or OE earlier would give values that a reader cannot reproduce.
    fO = Hash(fPreparedOwner, ownerValidation, fU);
    fO.append(ownerValidation).append(ownerKeySalt);
    fOE = WrapKey(fPreparedOwner, ownerKeySalt, fU, fileKey);
    fPerms = Perms(fFlags, fileKey, RandomString(4));
    fInternalKey.assign(fileKey.begin(), fileKey.end());
    Wipe(fileKey);

    TPdfXref* xref = aDoc->Xref();
    auto filter = std::make_unique<TPdfDictionary>(xref);
    filter->AddItem("AuthEvent", "DocOpen");
    filter->AddItem("CFM", "AESV3");
    // This length counts bytes, while the one in the outer dictionary counts bits: 32 * 8 = 256.
    filter->AddItem("Length", 32);
    auto filters = std::make_unique<TPdfDictionary>(xref);
    filters->AddItem("StdCF", std::move(filter));

    auto dict = std::make_unique<TPdfDictionary>(xref);
    dict->AddItem("Filter", "Standard");
    dict->AddItem("V", 5);
    dict->AddItem("R", 6);
    dict->AddItem("Length", 256);
    dict->AddItem("CF", std::move(filters));
    dict->AddItem("StmF", "StdCF");
    dict->AddItem("StrF", "StdCF");
    dict->AddItem("P", int(fFlags));
    // These five values must reach the file unencrypted, since a reader has to use them before it
    // can obtain the file key. That is why they are clear text objects.
    dict->AddItem("O", Clear(fO));
    dict->AddItem("U", Clear(fU));
    dict->AddItem("OE", Clear(fOE));
    dict->AddItem("UE", Clear(fUE));
    dict->AddItem("Perms", Clear(fPerms));
    aDoc->Trailer()->Attributes()->AddItem("Encrypt", std::move(dict));

    // Revision 6 came with extension level 8 of PDF 1.7.
    if (TPdfDictionary* catalog = aDoc->CatalogDictionary()) {
        auto adbe = std::make_unique<TPdfDictionary>(xref);
        adbe->AddItem("BaseVersion", "1.7");
        adbe->AddItem("ExtensionLevel", 8);
        auto extensions = std::make_unique<TPdfDictionary>(xref);
        extensions->AddItem("ADBE", std::move(adbe));
        catalog->AddItem("Version", "1.7");
        catalog->AddItem("Extensions", std::move(extensions));
    }
}

void TPdfEncryptionAES256::EncryptBuffer(const uint8_t*, uint8_t*, size_t) {
    throw EPdfInvalidOperation("TPdfEncryptionAES256 changes lengths: use Encrypt");
}

std::string TPdfEncryptionAES256::Encrypt(std::string_view data) {
    if (!fDoc || fInternalKey.size() != kKeyBytes)
        throw EPdfInvalidOperation("TPdfEncryptionAES256 is not attached to a document");
    std::string iv = RandomString(16);
    // The padding is 1 to 16 bytes that each hold the padding's length, so a reader can remove it
    // without doubt. Data of 20 bytes gets 12 more, and data of 16 gets a whole extra block; empty
    // data becomes one block too.
    size_t pad = 16 - data.size() % 16;
    std::string padded(data);
    padded.append(pad, char(pad));
    std::string_view key(reinterpret_cast<const char*>(fInternalKey.data()), fInternalKey.size());
    // The IV goes in front unencrypted, as decryption needs it. With it, 20 bytes of data come out
    // as 16 + 32 = 48.
    std::string out = iv;
    out += AesCbcEncrypt(key, BlockOf(iv), padded);
    return out;
}

}  // namespace qel
