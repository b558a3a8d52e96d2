// The AES-256 level: password hashes against values another writer made,
// and the strings and streams of our files.
#include <gtest/gtest.h>

#include <string>

#include "pdf/QelPdf.h"
#include "pdf/file/PdfEncryptionAES256.h"
#include "platform/crypto/Aes.h"
#include "platform/text/CodePages.h"
#include "tests/support/TestSupport.h"

using namespace qel;

namespace {

using EL = TPdfEncryptionLevel;
using EP = TPdfEncryptionPermission;
using H = TPdfEncryptionAES256;

// Picks the IV off the front of a ciphertext. The caller must pass at least 16 bytes, since the
// copy does not look at the length; longer input is fine and its tail is ignored.
TAesBlock Block(std::string_view bytes) {
    TAesBlock b{};
    std::copy(bytes.begin(), bytes.begin() + 16, b.begin());
    return b;
}

// Returns a copy, so a key read before NewDoc can still be compared with the one drawn after it.
std::string KeyOf(const TPdfEncryption& e) { return std::string(e.InternalKey().begin(), e.InternalKey().end()); }

// Encryption dictionaries written by qpdf 11 ("qpdf --encrypt U O 256"),
// with the file key it reports for them.
struct TForeignFile {
    std::u16string User, Owner;
    // All six are hex. U and O are 48 bytes each: a 32-byte hash, the validation salt at offset 32
    // and the key salt at offset 40. UE, OE and Key are 32 bytes, Perms is 16.
    std::string U, O, UE, OE, Perms, Key;
    int32_t P;
};
const TForeignFile kForeign[] = {
    {u"user", u"owner",
     "a6f43378cbef2e0028917521092f91601b33759f377f065acf2402928d531f553d6ed4f6108b312c386c746a97baf49d",
     "830d3246c33537f49551a5be6e6c1ebd95beeb4fc3e89de2e3a470774aaec911d898899000f97875b45131a130042d96",
     "d42df84f1c0d5f10a6b2066b1acfc0a9caf0f995153cb83e3a7d4493c3341035",
     "dd39ecd31b5b4d44fd4955a0a7f4a4a0457699349f3461271a63549f085d7670", "4419d6ec5e0af709203bf7995774f6f2",
     "4708fdf341f8a22e0348ddd1cb16e8a0141beaafbe7f8f2c8aac341ed569a49a", -4},
    {u"\u5BC6\u7801", u"\u6240\u6709\u8005",  // 密码, 所有者
     "7aaba3de786da3527579aeecbf6d1287199f2d27df45bf7972f374b93bfc182d63ad651396295e4fcb9af61e16489b04",
     "7eb47abf914497a02a30a068f36377eed4cec843352a538cc45c7106ad8b8afebf1014b9ec4a4d1592954d7854cd41c2",
     "af1074696a19e29202c908a3c449ef6a37d16834bcf5fc80ca02d0cc785932ea",
     "2bf524d1f6d877c39947182b3586648d69af262e6b0efde406d5efd7c2f08e33", "5ecb833c250f91589e230a7aade98475",
     "4b319cfd8890fd261f562a9d90607bb7595a4f293a222714d031cd204ceac133", -4},
};

TEST(EncryptionAES256, HashesMatchAnotherWriter) {
    for (const TForeignFile& f : kForeign) {
        SCOPED_TRACE(Utf16ToUtf8(f.User));
        const std::string u = qeltest::FromHex(f.U), o = qeltest::FromHex(f.O), key = qeltest::FromHex(f.Key);
        const std::string user = H::PreparePassword(f.User), owner = H::PreparePassword(f.Owner);
        // U and O: the hash of the password with the validation salt.
        EXPECT_EQ(qeltest::ToHex(H::Hash(user, u.substr(32, 8), {})), f.U.substr(0, 64));
        // The owner's hash also takes in the whole 48-byte U, while the user's passes an empty
        // string there. Leaving U out would give another hash.
        EXPECT_EQ(qeltest::ToHex(H::Hash(owner, o.substr(32, 8), u)), f.O.substr(0, 64));
        // UE and OE: the file key wrapped with the hash of the key salt.
        EXPECT_EQ(qeltest::ToHex(H::WrapKey(user, u.substr(40, 8), {}, key)), f.UE);
        EXPECT_EQ(qeltest::ToHex(H::WrapKey(owner, o.substr(40, 8), u, key)), f.OE);
        // Perms: P, four FF bytes, "Tadb" and four random bytes.
        std::string perms = AesCbcDecrypt(key, TAesBlock{}, qeltest::FromHex(f.Perms));
        // P is stored low byte first: -4 is FFFFFFFC, hence fc ff ff ff. The comparison stops
        // after 12 bytes because the last four are random.
        EXPECT_EQ(qeltest::ToHex(perms.substr(0, 12)), "fcffffffffffffff54616462");
        // Feeding the decrypted random tail back in makes the result repeatable, so all 16 bytes
        // can be compared.
        EXPECT_EQ(qeltest::ToHex(H::Perms(f.P, key, perms.substr(12))), f.Perms);
        // Wrong passwords, also the user's for the owner's, give other hashes.
        for (const std::string& wrong : {std::string("?"), std::string("??"), std::string("???"), owner})
            EXPECT_NE(qeltest::ToHex(H::Hash(wrong, u.substr(32, 8), {})), f.U.substr(0, 64)) << wrong;
        // The salt and U are the owner's own here, so the password alone makes the difference.
        EXPECT_NE(qeltest::ToHex(H::Hash(user, o.substr(32, 8), u)), f.O.substr(0, 64));
    }
}

// Preparation drops the soft hyphen, turns the single character U+2168 into the letters IX and a
// no-break space into a plain one, then limits the UTF-8 form to 127 bytes.
TEST(EncryptionAES256, PreparedPasswords) {
    struct TCase {
        std::u16string Password;
        std::string Prepared;
    };
    std::u16string han50(50, u'\u5BC6');  // 3 UTF-8 bytes each
    std::string han42;
    // 42 characters make 126 bytes; a 43rd would make 129, and cutting at exactly 127 would split
    // it.
    for (int i = 0; i < 42; ++i) han42 += "\xE5\xAF\x86";
    const TCase cases[] = {
        {u"", ""},
        {u"owner", "owner"},
        {u"I\u00ADX", "IX"},
        {u"\u2168\u00A0", "IX "},
        {std::u16string(200, u'a'), std::string(127, 'a')},
        {han50, han42},  // cut before the character that would pass 127 bytes
    };
    for (const TCase& c : cases) EXPECT_EQ(H::PreparePassword(c.Password), c.Prepared) << c.Prepared;

    // A control character is prohibited, and text that starts with a right-to-left letter must
    // also end with one, which the digit here breaks. Either password must be refused, not just
    // the user's.
    for (const std::u16string& p : {std::u16string(u"\u0007bell"), std::u16string(u"\u0627\u0031")}) {
        EXPECT_THROW(H::PreparePassword(p), EPdfInvalidOperation);
        EXPECT_THROW(TPdfEncryption::New(EL::elAES_256, p, u"owner", 0), EPdfInvalidOperation);
        EXPECT_THROW(TPdfEncryption::New(EL::elAES_256, u"user", p, 0), EPdfInvalidOperation);
    }
    try {
        TPdfEncryption::New(EL::elAES_256, u"user", u"", 0);
        ADD_FAILURE() << "an empty owner password was accepted";
    } catch (const EPdfInvalidOperation& e) {
        EXPECT_STREQ(e.what(), "TPdfEncryptionAES256 expect a non void owner password");
    }
}

// A document with one page, a Chinese title and a known content stream.
struct TAesDoc {
    std::unique_ptr<TPdfDocument> Doc;
    // Not owned: it points at the object released to Doc, so use it only while Doc lives.
    TPdfEncryptionAES256* Enc;
};
TAesDoc MakeDocument(bool pdf15, const std::u16string& user = u"\u5BC6\u7801",
                     const std::u16string& owner = u"\u6240\u6709\u8005") {
    auto enc = TPdfEncryption::New(EL::elAES_256, user, owner, PermissionBit(EP::epPrinting));
    auto* aes = dynamic_cast<TPdfEncryptionAES256*>(enc.get());
    EXPECT_NE(aes, nullptr);
    TAesDoc d{std::make_unique<TPdfDocument>(false, 0, false, enc.release()), aes};
    if (pdf15) d.Doc->SetGeneratePDF15File(true);
    // Without this the stream would be deflated, and finding no "100 100 l" in the file would
    // prove nothing about encryption.
    d.Doc->SetCompressionMethod(TPdfCompressionMethod::cmNone);
    d.Doc->Info()->SetTitle(u"\u4E2D\u6587 Title");
    d.Doc->AddPage();
    d.Doc->Canvas()->Contents()->Writer().Add("0 0 m 100 100 l S\n");
    return d;
}

TEST(EncryptionAES256, DictionaryOfTheFile) {
    TAesDoc d = MakeDocument(false);
    const TPdfEncryptionAES256& e = *d.Enc;
    EXPECT_EQ(e.Level(), EL::elAES_256);
    // -3900 is FFFFF0C4 as 32 bits; the 4 in its low byte is the printing permission, the one
    // MakeDocument grants. The same value opens the decrypted Perms below as c4 f0 ff ff.
    EXPECT_EQ(e.Flags(), -3900);
    ASSERT_EQ(e.InternalKey().size(), 32u);
    EXPECT_EQ(e.UserValue().size(), 48u);
    EXPECT_EQ(e.OwnerValue().size(), 48u);
    EXPECT_EQ(e.UserKeyValue().size(), 32u);
    EXPECT_EQ(e.OwnerKeyValue().size(), 32u);
    const std::string key = KeyOf(e);
    const std::string user = H::PreparePassword(u"\u5BC6\u7801");
    const std::string owner = H::PreparePassword(u"\u6240\u6709\u8005");
    const std::string& u = e.UserValue();
    EXPECT_EQ(H::Hash(user, u.substr(32, 8), {}), u.substr(0, 32));
    EXPECT_EQ(H::Hash(owner, e.OwnerValue().substr(32, 8), u), e.OwnerValue().substr(0, 32));
    // The reverse of WrapKey: the hash over the key salt, not the validation salt, is the AES key
    // that opens the file key. Both passwords must lead to the same one.
    EXPECT_EQ(AesCbcDecrypt(H::Hash(user, u.substr(40, 8), {}), TAesBlock{}, e.UserKeyValue()), key);
    EXPECT_EQ(AesCbcDecrypt(H::Hash(owner, e.OwnerValue().substr(40, 8), u), TAesBlock{}, e.OwnerKeyValue()), key);
    EXPECT_EQ(qeltest::ToHex(AesCbcDecrypt(key, TAesBlock{}, e.PermsValue()).substr(0, 12)),
              "c4f0ffffffffffff54616462");

    std::string pdf = qeltest::SaveToString(*d.Doc);
    EXPECT_NE(pdf.find("/Encrypt<</Filter/Standard/V 5/R 6/Length 256/CF<</StdCF<</AuthEvent/DocOpen/CFM/AESV3/"
                       "Length 32>>>>/StmF/StdCF/StrF/StdCF/P -3900/O("),
              std::string::npos);
    EXPECT_NE(pdf.find("/Version/1.7/Extensions<</ADBE<</BaseVersion/1.7/ExtensionLevel 8>>>>"), std::string::npos);

    // A second document start draws a new key and new salts.
    std::string firstU = e.UserValue();
    // The encryption object stays the same and e still refers to it, so the old values had to be
    // copied before this call.
    d.Doc->NewDoc();
    EXPECT_NE(KeyOf(e), key);
    EXPECT_NE(e.UserValue(), firstU);
}

TEST(EncryptionAES256, StreamsAndStringsAreEncryptedWithFreshIVs) {
    for (bool pdf15 : {false, true}) {
        SCOPED_TRACE(pdf15);
        TAesDoc d = MakeDocument(pdf15);
        const std::string key = KeyOf(*d.Enc);
        std::string pdf = qeltest::SaveToString(*d.Doc);
        EXPECT_EQ(pdf.find("100 100 l"), std::string::npos);
        // The title is written as hex UTF-16, so this is how its letters would look if left plain.
        EXPECT_EQ(pdf.find("00540069"), std::string::npos);  // "Ti" of the title
        EXPECT_EQ(pdf.find("FEFF"), std::string::npos);
        EXPECT_EQ(pdf.find("/ObjStm") != std::string::npos, pdf15);

        // Every stream but the cross-reference stream decrypts with the file
        // key: its length is the IV and the padded data.
        int streams = 0;
        bool content = false;
        for (size_t at = pdf.find("stream\n"); at != std::string::npos; at = pdf.find("stream\n", at + 1)) {
            if (at > 0 && pdf[at - 1] == 'd') continue;  // "endstream"
            // Walks back from the stream keyword to the end of its dictionary, then to the nearest
            // length entry. This relies on the length being a direct number.
            size_t dictEnd = pdf.rfind(">>", at);
            size_t len = pdf.rfind("/Length ", dictEnd);
            size_t n = std::stoul(pdf.substr(len + 8));
            size_t obj = pdf.rfind(" obj", at);
            // A reader needs the cross-reference stream before it can find the encryption
            // dictionary, so that stream stays plain.
            if (pdf.substr(obj, at - obj).find("/XRef") != std::string::npos) continue;
            ASSERT_EQ(n % 16, 0u);
            // Even empty data takes a 16-byte IV and one block of padding. The page content is 18
            // bytes, padded to 32, so its length is 48.
            ASSERT_GE(n, 32u);
            std::string data = pdf.substr(at + 7, n);
            EXPECT_EQ(pdf.compare(at + 7 + n, 10, "\nendstream"), 0);
            std::string plain = AesCbcDecrypt(key, Block(data), data.substr(16));
            // AesCbcDecrypt leaves the padding on, and its last byte tells how many bytes to
            // strip. The range is asserted first because a larger value could make the subtraction
            // below wrap.
            size_t pad = uint8_t(plain.back());
            ASSERT_GE(pad, 1u);
            ASSERT_LE(pad, 16u);
            EXPECT_EQ(plain.substr(plain.size() - pad), std::string(pad, char(pad)));
            plain.resize(plain.size() - pad);
            if (plain == "0 0 m 100 100 l S\n") content = true;
            if (pdf15 && pdf.substr(obj, at - obj).find("/ObjStm") != std::string::npos) {
                // The packed dictionaries' strings are plain inside the
                // encrypted stream.
                EXPECT_NE(plain.find("<FEFF4E2D6587"), std::string::npos) << plain;
            }
            ++streams;
        }
        // Guards against a search that matched nothing, in which case the checks in the loop would
        // pass unseen.
        EXPECT_GE(streams, 1);
        EXPECT_TRUE(content);

        // With object streams the title sits inside an encrypted stream and cannot be found by
        // searching the file; the loop above checks it there.
        if (!pdf15) {
            // The title: FE FF and UTF-16 behind an IV, as hex.
            size_t t = pdf.find("/Title<");
            ASSERT_NE(t, std::string::npos);
            std::string hex = pdf.substr(t + 7, pdf.find('>', t) - t - 7);
            std::string bytes = qeltest::FromHex(hex);
            // Two marker bytes and eight UTF-16 characters make 18 bytes; 14 bytes of 0x0e pad
            // them to 32, behind the 16-byte IV.
            ASSERT_EQ(bytes.size(), 16u + 32u);
            std::string plain = AesCbcDecrypt(key, Block(bytes), bytes.substr(16));
            EXPECT_EQ(qeltest::ToHex(plain),
                      "feff4e2d65870020005400690074006c0065" + qeltest::ToHex(std::string(14, '\x0e')));
        }
    }
}

TEST(EncryptionAES256, EqualDataEncryptsDifferently) {
    TAesDoc d = MakeDocument(false);
    std::string a = d.Enc->Encrypt("same"), b = d.Enc->Encrypt("same");
    EXPECT_NE(a, b);
    // Four bytes pad to one block, plus the IV. Empty input gets a whole block of padding, so it
    // is 32 as well, and a full 16-byte block gains another, giving 48.
    EXPECT_EQ(a.size(), 32u);
    EXPECT_EQ(d.Enc->Encrypt("").size(), 32u);
    EXPECT_EQ(d.Enc->Encrypt(std::string(16, 'x')).size(), 48u);
    uint8_t buf[4] = {};
    // Encrypting in place keeps the length, which leaves no room for an IV and padding, so this
    // level refuses it.
    EXPECT_THROW(d.Enc->EncryptBuffer(buf, buf, 4), EPdfInvalidOperation);
    // Never handed to a document, so no file key has been drawn and Encrypt must throw. The empty
    // user password is accepted, unlike an empty owner password.
    TPdfEncryptionAES256 detached(0, u"", u"o");
    EXPECT_THROW(detached.Encrypt("x"), EPdfInvalidOperation);
}

}  // namespace
