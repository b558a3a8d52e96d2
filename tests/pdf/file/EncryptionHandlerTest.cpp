/*
 * Tests the RC4 encryption handler from its single steps up to saved files. The static functions
 * of TPdfEncryptionRC4MD5 are first run with fixed input, then handlers are attached to a
 * TPdfDocument and the written bytes are searched. A handler has no key until a document takes it,
 * because the key depends on the document's file identifier; NewDoc therefore changes the key.
 * After that, SetCurrentObject selects the object whose key stream EncryptBuffer uses. LiteralAt
 * and LiteralAfter undo the string escapes, so that encrypted strings can be compared byte by
 * byte.
 */
#include <gtest/gtest.h>

#include <string>

#include "pdf/QelPdf.h"
#include "pdf/file/PdfEncryptionRC4MD5.h"
#include "platform/text/CodePages.h"
#include "tests/support/TestSupport.h"

using namespace qel;
using qeltest::SaveToString;

namespace {

using EL = TPdfEncryptionLevel;
using EP = TPdfEncryptionPermission;

std::string Hex(const uint8_t* p, size_t n) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string h;
    for (size_t i = 0; i < n; ++i) {
        h.push_back(kDigits[p[i] >> 4]);
        h.push_back(kDigits[p[i] & 15]);
    }
    return h;
}
// Takes the containers of uint8_t used here: password buffers, keys and file identifiers. A
// std::string goes to the plain overload below instead, which wins over a template on an equal
// match and casts the char pointer.
template <class C>
std::string Hex(const C& c) {
    return Hex(c.data(), c.size());
}
std::string Hex(const std::string& s) { return Hex(reinterpret_cast<const uint8_t*>(s.data()), s.size()); }

// The 32 bytes, two digits each, from which PadPassword fills up a short password. An empty
// password becomes exactly this string.
const std::string kPaddingHex = "28BF4E5E4E758A4164004E56FFFA01082E2E00B6D0683E802F0CA9FE6453697A";

// A fixed identifier makes the document key and the user value repeatable; a document's own
// identifier differs from one NewDoc to the next.
TPdfFileID CountingID() {
    TPdfFileID id;
    for (size_t i = 0; i < id.size(); ++i) id[i] = uint8_t(i);
    return id;
}

// Values computed separately from the published algorithms, for the file
// identifier 00 01 02 ... 0F.
TEST(EncryptionHandler, KnownValuesForAFixedFileID) {
    // P, O, Key and U are the results of the successive steps, so the first one that differs shows
    // which step went wrong.
    struct TCase {
        EL Level;
        std::u16string User, Owner;
        TPdfEncryptionPermissions Permissions;
        int32_t P;
        std::string O, Key, U;
    };
    // In the 128-bit cases the second half of U repeats its first 16 bytes, while at 40 bits all
    // 32 bytes differ from such a pattern.
    const TCase cases[] = {
        {EL::elRC4_40, u"user", u"owner", 0, -64, "94E8094419662A774442FB072E3D9F19E9D130EC09A4D0061E78FE920F7AB62F",
         "4AF232675C", "E27C6F3F9756C9E7E75C5CF703F477D9793FCC113F979355A879ED8C0DC17F0B"},
        {EL::elRC4_40, u"", u"secret", kPdfAllPermissions, -4,
         "BE72FF4450D87231D318B78F204E7589BC882E5A842C5B529F1F9DD0AC4DE2FC", "C46A8F7202",
         "51895639A1D94F9F79B8F9F63F85088F40042383FAE083E6CC9B4B5B5899A542"},
        {EL::elRC4_128, u"user", u"owner", PermissionBit(EP::epPrinting), -3900,
         "0BA3835F88F90388E74E54584125CE142BE0DE24C6B0D37746E075B891756671", "8CF977201E32488D1C103992AD246878",
         "021374A8F1E0EF1BFBCA0CE45C3ED5C3021374A8F1E0EF1BFBCA0CE45C3ED5C3"},
        {EL::elRC4_128, u"", u"owner", kPdfAllPermissions, -4,
         "566FA873EE33C797CD3B904FDADF814AFA34DF9A38F6ED41B984E2C6DA2AA6F5", "4A073D1BB0185461D2E36201B058EAE5",
         "36ABF419F6A4696788160B0259A1F80C36ABF419F6A4696788160B0259A1F80C"},
        // Both passwords are longer than 32 bytes and are cut.
        {EL::elRC4_128, u"0123456789abcdefghijklmnopqrstuvwxyz", u"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", 0, -3904,
         "8709D28D3AFDF2F2DBC62B27FB9516FB4BB57004F826CEDC12B0D051C67013E2", "77CDC046949CE87F54D7AA2DD94047D0",
         "C12F69B0C32EF0FFB76EFCDB26FC2071C12F69B0C32EF0FFB76EFCDB26FC2071"},
    };
    using H = TPdfEncryptionRC4MD5;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.O);
        // The order of the steps is fixed by their input: the owner value needs only the two
        // padded passwords, the document key needs that owner value, the flags and the identifier,
        // and the user value needs the finished key. An early error thus carries through to
        // everything after it.
        int32_t p = H::PermissionFlags(c.Level, c.Permissions);
        EXPECT_EQ(p, c.P);
        TPdfBuffer32 upad = H::PadPassword(c.User);
        TPdfBuffer32 o = H::OwnerValue(c.Level, upad, H::PadPassword(c.Owner));
        EXPECT_EQ(Hex(o), c.O);
        std::vector<uint8_t> key = H::DocumentKey(c.Level, upad, o, p, CountingID());
        EXPECT_EQ(Hex(key), c.Key);
        EXPECT_EQ(Hex(H::UserValue(c.Level, key, CountingID())), c.U);
    }
}

TEST(EncryptionHandler, PasswordPadding) {
    struct TCase {
        std::u16string Password;
        std::string Padded;  // hex
    };
    const std::string a32(64, 'A');  // "\xAA" * 32 as hex
    // The padded result is 32 bytes, or 64 hex digits. "user" fills 4 bytes, so 28 bytes of
    // padding follow, which is 56 digits; the five-character password leaves 27 bytes, or 54
    // digits. A password of 32 characters leaves no room for padding, and one of 40 gives the same
    // result because the rest is cut.
    const TCase cases[] = {
        {u"", kPaddingHex},
        {u"user", "75736572" + kPaddingHex.substr(0, 56)},
        // PDFDocEncoding bytes: the euro sign and the breve have bytes of
        // their own, Latin-1 letters keep theirs.
        {u"\u20AC\u00E9\u02D8\u2022\u017E", "A0E918809E" + kPaddingHex.substr(0, 54)},
        {std::u16string(32, u'\u00AA'), a32},
        {std::u16string(40, u'\u00AA'), a32},
    };
    for (const TCase& c : cases) EXPECT_EQ(Hex(TPdfEncryptionRC4MD5::PadPassword(c.Password)), c.Padded) << c.Padded;
}

TEST(EncryptionHandler, PasswordsOutsidePdfDocEncodingAreRefused) {
    // Each of these once collapsed to "?" bytes, so that "??" opened a file
    // protected by a Chinese password.
    const std::u16string refused[] = {
        u"\u5BC6\u7801",        // 密码
        u"\u6240\u6709\u8005",  // 所有者
        u"ab\U0001F600",
        u"x\u0080",  // a C1 control, not the euro sign
        u"soft\u00ADhyphen",
        std::u16string(u"a\0b", 3),
        std::u16string(40, u'a') + u"\u4E2D",  // also past the 32 bytes kept
    };
    for (const std::u16string& p : refused) {
        SCOPED_TRACE(Utf16ToUtf8(p));
        EXPECT_THROW(TPdfEncryptionRC4MD5::PadPassword(p), EPdfInvalidOperation);
        // Both RC4 levels must refuse such a password in either place, as user or as owner
        // password.
        for (EL level : {EL::elRC4_40, EL::elRC4_128}) {
            EXPECT_THROW(TPdfEncryption::New(level, p, u"owner", 0), EPdfInvalidOperation);
            EXPECT_THROW(TPdfEncryption::New(level, u"user", p, 0), EPdfInvalidOperation);
        }
    }
    // Written as try and catch because the message matters too: it must name the encoding that
    // limits the password and the AES-256 level that can be used instead.
    try {
        TPdfEncryption::New(EL::elRC4_128, u"", u"\u6240\u6709\u8005", 0);
        ADD_FAILURE() << "a Chinese owner password was accepted";
    } catch (const EPdfInvalidOperation& e) {
        EXPECT_NE(std::string(e.what()).find("PDFDocEncoding"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("AES-256"), std::string::npos) << e.what();
    }
}

TEST(EncryptionHandler, PermissionBitsOfBothLevels) {
    struct TCase {
        TPdfEncryptionPermissions Permissions;
        int32_t P40, P128;
    };
    // The bit numbers count from 0, so bit 2 adds 4 and bit 8 adds 256. Bits 8 to 11 are always
    // set at 40 bits, which is why those four permissions leave P40 at -64. At 128 bits they start
    // cleared: -64 - 256 - 512 - 1024 - 2048 = -3904, and form filling then gives -3904 + 256 =
    // -3648.
    const TCase cases[] = {
        {0, -64, -3904},
        {PermissionBit(EP::epPrinting), -60, -3900},                // bit 2
        {PermissionBit(EP::epGeneralEditing), -56, -3896},          // bit 3
        {PermissionBit(EP::epContentCopy), -48, -3888},             // bit 4
        {PermissionBit(EP::epAuthoringComment), -32, -3872},        // bit 5
        {PermissionBit(EP::epFillingForms), -64, -3648},            // bit 8
        {PermissionBit(EP::epContentExtraction), -64, -3392},       // bit 9
        {PermissionBit(EP::epDocumentAssembly), -64, -2880},        // bit 10
        {PermissionBit(EP::epPrintingHighResolution), -64, -1856},  // bit 11
        {kPdfAllPermissions, -4, -4},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(TPdfEncryptionRC4MD5::PermissionFlags(EL::elRC4_40, c.Permissions), c.P40) << int(c.Permissions);
        EXPECT_EQ(TPdfEncryptionRC4MD5::PermissionFlags(EL::elRC4_128, c.Permissions), c.P128) << int(c.Permissions);
    }
}

TEST(EncryptionHandler, NewAndConstructor) {
    // No encryption is a valid choice for New and gives a null pointer, whereas the constructor
    // called directly at the end of this test rejects the same level with an exception.
    EXPECT_EQ(TPdfEncryption::New(EL::elNone, u"u", u"o", 0), nullptr);
    for (EL level : {EL::elRC4_40, EL::elRC4_128}) {
        // The user password may be empty, which makes a file that opens freely; an empty owner
        // password is refused below.
        std::unique_ptr<TPdfEncryption> e = TPdfEncryption::New(level, u"", u"o", PermissionBit(EP::epContentCopy));
        ASSERT_NE(dynamic_cast<TPdfEncryptionRC4MD5*>(e.get()), nullptr);
        EXPECT_EQ(e->Level(), level);
        EXPECT_EQ(e->Permissions(), PermissionBit(EP::epContentCopy));
        EXPECT_EQ(e->Doc(), nullptr);
        // No document has taken the handler yet, so there is no identifier to make a key from.
        EXPECT_TRUE(e->InternalKey().empty());
    }
    try {
        TPdfEncryption::New(EL::elRC4_128, u"user", u"", 0);
        ADD_FAILURE() << "an empty owner password was accepted";
    } catch (const EPdfInvalidOperation& e) {
        EXPECT_STREQ(e.what(), "TPdfEncryptionRC4MD5: the owner password is empty");
    }
    EXPECT_THROW(TPdfEncryptionRC4MD5(EL::elNone, 0, u"", u"o"), EPdfInvalidValue);
}

// Without a document there is neither a key nor a current object, so EncryptBuffer must throw and
// not hand back the bytes unencrypted.
TEST(EncryptionHandler, EncryptingBeforeAttachingIsRefused) {
    TPdfEncryptionRC4MD5 e(EL::elRC4_40, 0, u"", u"o");
    uint8_t b[1] = {'x'};
    EXPECT_THROW(e.EncryptBuffer(b, b, 1), EPdfInvalidOperation);
}

// The bytes of the literal string that starts at s[at] ("(" included).
std::string LiteralAt(const std::string& s, size_t at, size_t* end = nullptr) {
    EXPECT_EQ(s[at], '(');
    std::string out;
    size_t i = at + 1;
    // Stops at the first ")" without a backslash. This relies on the writer escaping every
    // parenthesis inside a string; balanced but unescaped ones would end the result too early.
    for (; i < s.size() && s[i] != ')'; ++i) {
        if (s[i] != '\\') {
            out.push_back(s[i]);
            continue;
        }
        char c = s[++i];
        switch (c) {
            case 'n': out.push_back('\n'); break;
            case 'r': out.push_back('\r'); break;
            case 't': out.push_back('\t'); break;
            case 'b': out.push_back('\b'); break;
            case 'f': out.push_back('\f'); break;
            case '0':
            case '1':
            case '2':
            case '3':
                // An octal escape has exactly three digits here, and the first is at most 3
                // because a byte ends at \377. For example \251 gives 2 * 64 + 5 * 8 + 1 = 169.
                // The loop's own step passes the last digit, so only two are skipped here.
                out.push_back(char((c - '0') * 64 + (s[i + 1] - '0') * 8 + (s[i + 2] - '0')));
                i += 2;
                break;
            // Covers the escaped backslash and parentheses, which stand for themselves.
            default: out.push_back(c);
        }
    }
    // One past the closing parenthesis, so the caller can check what follows directly.
    if (end) *end = i + 1;
    return out;
}

// The literal string after key in pdf.
std::string LiteralAfter(const std::string& pdf, const std::string& key) {
    // Including "(" in the search finds only the literal form, not a value written as hex in angle
    // brackets. The first match in the file is taken.
    size_t at = pdf.find(key + "(");
    EXPECT_NE(at, std::string::npos) << key;
    return at == std::string::npos ? "" : LiteralAt(pdf, at + key.size());
}

TEST(EncryptionHandler, EncryptionDictionaryAndFileIdentifier) {
    struct TCase {
        EL Level;
        TPdfEncryptionPermissions Permissions;
        // Ends with the opening parenthesis of /O, so the match also fixes the order of all
        // entries before it.
        std::string Head;
        size_t KeyBytes;
    };
    const TCase cases[] = {
        {EL::elRC4_40, 0, "/Encrypt<</Filter/Standard/V 1/R 2/Length 40/P -64/O(", 5},
        {EL::elRC4_128, 0, "/Encrypt<</Filter/Standard/V 2/R 3/Length 128/P -3904/O(", 16},
        {EL::elRC4_40, kPdfAllPermissions, "/Encrypt<</Filter/Standard/V 1/R 2/Length 40/P -4/O(", 5},
        {EL::elRC4_128, kPdfAllPermissions, "/Encrypt<</Filter/Standard/V 2/R 3/Length 128/P -4/O(", 16},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Head);
        // The document takes this raw pointer; e stays usable for the comparisons as long as doc
        // exists.
        auto* e = new TPdfEncryptionRC4MD5(c.Level, c.Permissions, u"user", u"owner");
        TPdfDocument doc(false, 0, false, e);
        EXPECT_EQ(e->Doc(), &doc);
        EXPECT_EQ(doc.FileFormat(), TPdfFileFormat::pdf14);
        EXPECT_EQ(e->InternalKey().size(), c.KeyBytes);
        doc.AddPage();
        std::string pdf = SaveToString(doc);
        EXPECT_EQ(pdf.substr(0, 9), "%PDF-1.4\n");

        // The identifier is raw text and O and U are never encrypted.
        std::string id = "<" + Hex(doc.FileID()) + ">";
        // The file writes the identifier in lower case, while Hex gives capitals.
        for (char& ch : id) ch = char(std::tolower(ch));
        size_t at = pdf.find("/ID[" + id + " " + id + "]" + c.Head);
        ASSERT_NE(at, std::string::npos);
        size_t end;
        // The search finds the slash of "/O(", and adding 2 moves on to the parenthesis that
        // LiteralAt expects.
        std::string o = LiteralAt(pdf, pdf.find("/O(", at) + 2, &end);
        EXPECT_EQ(Hex(o), Hex(e->OwnerPass()));
        ASSERT_EQ(pdf.compare(end, 3, "/U("), 0);
        std::string u = LiteralAt(pdf, end + 2, &end);
        EXPECT_EQ(Hex(u), Hex(e->UserPass()));
        // The first pair of brackets closes the encryption dictionary and the second the trailer,
        // so nothing may follow /U in either.
        EXPECT_EQ(pdf.compare(end, 4, ">>>>"), 0);
        // Same results as the separate steps for this identifier.
        using H = TPdfEncryptionRC4MD5;
        TPdfBuffer32 upad = H::PadPassword(u"user");
        EXPECT_EQ(Hex(e->OwnerPass()), Hex(H::OwnerValue(c.Level, upad, H::PadPassword(u"owner"))));
        EXPECT_EQ(e->Flags(), H::PermissionFlags(c.Level, c.Permissions));
        // Uses the identifier the document really has, which ties the key made on attaching to the
        // steps already checked with fixed values.
        EXPECT_EQ(Hex(e->InternalKey()), Hex(H::DocumentKey(c.Level, upad, e->OwnerPass(), e->Flags(), doc.FileID())));
    }
}

// Sets the current object before every call, since number and generation both enter into the key
// used. The result has the length of the text because RC4 adds no bytes.
std::string EncryptedAt(TPdfDocument& doc, int number, int generation, const std::string& text) {
    doc.SetCurrentObject(number, generation);
    std::string out(text.size(), '\0');
    doc.Encryption()->EncryptBuffer(reinterpret_cast<const uint8_t*>(text.data()),
                                    reinterpret_cast<uint8_t*>(out.data()), text.size());
    return out;
}

TEST(EncryptionHandler, EveryCallStartsTheObjectsKeyStream) {
    TPdfDocument doc(false, 0, false, new TPdfEncryptionRC4MD5(EL::elRC4_128, 0, u"", u"owner"));
    const std::string text = "Some text";
    std::string first = EncryptedAt(doc, 5, 0, text);
    EXPECT_NE(first, text);
    EXPECT_EQ(first.size(), text.size());
    EXPECT_EQ(EncryptedAt(doc, 5, 0, text), first);
    EXPECT_NE(EncryptedAt(doc, 6, 0, text), first);
    EXPECT_NE(EncryptedAt(doc, 5, 1, text), first);
    // Going back to object 5 after other objects must give the first result again, so no key
    // stream position or key may be left over from the calls between.
    EXPECT_EQ(EncryptedAt(doc, 5, 0, text), first);
    // A prefix gives the prefix of the ciphertext; in place gives the same.
    EXPECT_EQ(EncryptedAt(doc, 5, 0, text.substr(0, 4)), first.substr(0, 4));
    std::string inPlace = text;
    auto* p = reinterpret_cast<uint8_t*>(inPlace.data());
    doc.Encryption()->EncryptBuffer(p, p, inPlace.size());
    EXPECT_EQ(inPlace, first);

    // A new document has a new identifier, so new keys.
    std::vector<uint8_t> key = doc.Encryption()->InternalKey();
    auto* e = static_cast<TPdfEncryptionRC4MD5*>(doc.Encryption());
    TPdfBuffer32 o = e->OwnerPass();
    doc.NewDoc();
    EXPECT_NE(Hex(doc.Encryption()->InternalKey()), Hex(key));
    // The owner value is made from the level and the passwords alone, so a new identifier leaves
    // it unchanged.
    EXPECT_EQ(Hex(e->OwnerPass()), Hex(o));
    EXPECT_NE(EncryptedAt(doc, 5, 0, text), first);
    doc.AddPage();
    std::string pdf = SaveToString(doc);
    // Both searches meet at the same place, so the handler's second document does not get a second
    // encryption dictionary.
    EXPECT_EQ(pdf.find("/Encrypt"), pdf.rfind("/Encrypt"));
}

TEST(EncryptionHandler, StringsOfTheFile) {
    TPdfDocument doc(false, 0, false, new TPdfEncryptionRC4MD5(EL::elRC4_40, 0, u"user", u"owner"));
    doc.Info()->SetAuthor(u"Same text");
    doc.Info()->SetSubject(u"Same text");
    doc.Info()->SetTitle(u"\u4E2D\u6587");
    // Puts the same text into the catalog, a different object from the document information, so
    // its ciphertext must differ.
    doc.Root()->Data()->AddItemText("Extra", "Same text");
    doc.AddPage();
    std::string pdf = SaveToString(doc);
    std::string author = LiteralAfter(pdf, "/Author");
    // Nine characters stay nine bytes once the escapes are undone.
    EXPECT_EQ(author.size(), 9u);
    EXPECT_NE(author, "Same text");
    // Same object: the same bytes; another object: others.
    EXPECT_EQ(LiteralAfter(pdf, "/Subject"), author);
    std::string extra = LiteralAfter(pdf, "/Extra");
    EXPECT_EQ(extra.size(), 9u);
    EXPECT_NE(extra, author);
    EXPECT_EQ(pdf.find("Same text"), std::string::npos);
    // The hex form is encrypted with its byte-order mark: 2 + 2 * 2 bytes.
    size_t at = pdf.find("/Title<");
    ASSERT_NE(at, std::string::npos);
    // Skips the 7 characters of "/Title<" and reads up to the closing bracket.
    std::string hex = pdf.substr(at + 7, pdf.find('>', at) - at - 7);
    EXPECT_EQ(hex.size(), 12u);
    EXPECT_NE(hex, "FEFF4E2D6587");
    EXPECT_EQ(pdf.find("FEFF"), std::string::npos);
}

TEST(EncryptionHandler, StreamLengthIsKept) {
    TPdfDocument doc(false, 0, false, new TPdfEncryptionRC4MD5(EL::elRC4_128, 0, u"user", u"owner"));
    // Without compression the stream holds the content as written, so its length is known in
    // advance and a search for plain operators means something.
    doc.SetCompressionMethod(TPdfCompressionMethod::cmNone);
    doc.AddPage();
    const std::string content = "0 0 m 100 100 l S\n";
    doc.Canvas()->Contents()->Writer().Add(content);
    std::string pdf = SaveToString(doc);
    // The content is 18 bytes long, so "/Length 18" is expected to close the dictionary;
    // encryption must not change that number.
    std::string head = "/Length " + std::to_string(content.size()) + ">>\nstream\n";
    size_t at = pdf.find(head);
    ASSERT_NE(at, std::string::npos);
    std::string data = pdf.substr(at + head.size(), content.size());
    EXPECT_NE(data, content);
    // The end marker must follow right after those 18 bytes, which shows that the data really has
    // the stated length.
    EXPECT_EQ(pdf.compare(at + head.size() + content.size(), 10, "\nendstream"), 0);
    EXPECT_EQ(pdf.find("100 100 l"), std::string::npos);
}

TEST(EncryptionHandler, PdfARefusesEncryption) {
    try {
        // The refusal comes out of the constructor itself, with a message that names NewDoc, so no
        // such document can be created and fail only when it is saved.
        TPdfDocument doc(false, 0, true, new TPdfEncryptionRC4MD5(EL::elRC4_40, 0, u"", u"owner"));
        ADD_FAILURE() << "PDF/A with encryption was accepted";
    } catch (const EPdfInvalidOperation& e) {
        EXPECT_STREQ(e.what(), "NewDoc: PDF/A not allowed when encryption is enabled");
    }
}

}  // namespace
