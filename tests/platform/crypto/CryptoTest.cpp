// SHA-2, AES-CBC, SASLprep and the key source against published answers.
#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"

#include <string>

#include "platform/crypto/Aes.h"
#include "platform/crypto/Sha2.h"
#include "platform/sys/Random.h"
#include "platform/sys/SysUtils.h"
#include "platform/text/CodePages.h"
#include "platform/text/SaslPrep.h"

using namespace qel;

namespace {

TEST(Crypto, Sha2KnownAnswers) {
    struct TCase {
        unsigned Bits;
        std::string Data, Digest;
    };
    const TCase cases[] = {
        {256, "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {256, "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {384, "abc",
         "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7"},
        {512, "abc",
         "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd"
         "454d4423643ce80e2a9ac94fa54ca49f"},
    };
    // The digest size selects the algorithm, so SHA-256, SHA-384 and SHA-512 share one call; a
    // failure prints the size and the input, as "abc" occurs three times.
    for (const TCase& c : cases) EXPECT_EQ(qeltest::ToHex(Sha2(c.Bits, c.Data)), c.Digest) << c.Bits << " " << c.Data;
    // SHA-224 is a real algorithm, but Sha2 must refuse its size with an assertion and not return
    // a digest of some other length.
    EXPECT_THROW(Sha2(224, "abc"), EAssertionFailed);
}

TEST(Crypto, AesCbcKnownAnswers) {
    // The CBC examples of NIST SP 800-38A (F.2.1, F.2.5): four blocks.
    const std::string plain = qeltest::FromHex(
        "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
        "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
    TAesBlock iv;
    // The published examples use an initial vector that counts up: 00, 01, 02 and so on to 0f.
    for (size_t i = 0; i < iv.size(); ++i) iv[i] = uint8_t(i);
    struct TCase {
        std::string Key, Cipher;
    };
    const TCase cases[] = {
        {"2b7e151628aed2a6abf7158809cf4f3c",
         "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
         "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7"},
        {"603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
         "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
         "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Key);
        std::string key = qeltest::FromHex(c.Key);
        EXPECT_EQ(qeltest::ToHex(AesCbcEncrypt(key, iv, plain)), c.Cipher);
        EXPECT_EQ(AesCbcDecrypt(key, iv, qeltest::FromHex(c.Cipher)), plain);
        // Chaining: the second block alone starts from the first cipher block.
        TAesBlock chained;
        // 32 hex digits are one 16-byte block. CBC XORs a plain block with the cipher block before
        // it, so encrypting plain bytes 16 to 31 with cipher block one as the initial vector must
        // give cipher block two, hex digits 32 to 63. Callers can use this to go on with a message
        // in pieces.
        std::string first = qeltest::FromHex(c.Cipher.substr(0, 32));
        std::copy(first.begin(), first.end(), chained.begin());
        EXPECT_EQ(qeltest::ToHex(AesCbcEncrypt(key, chained, plain.substr(16, 16))), c.Cipher.substr(32, 32));
    }
    // AES itself also defines 24-byte keys, but here they are refused; the keys that work above
    // have 16 and 32 bytes.
    EXPECT_THROW(AesCbcEncrypt(std::string(24, 'k'), iv, plain), EAssertionFailed);
    // No padding is added, so 15 bytes are an error and the caller must bring the data to a
    // multiple of 16 first.
    EXPECT_THROW(AesCbcEncrypt(std::string(32, 'k'), iv, plain.substr(0, 15)), EAssertionFailed);
    // 17 bytes are one whole block and one byte over; decryption must refuse them all, not return
    // the first block.
    EXPECT_THROW(AesCbcDecrypt(std::string(16, 'k'), iv, plain.substr(0, 17)), EAssertionFailed);
    // Zero blocks are a valid length: the result is empty, with no padding block.
    EXPECT_EQ(AesCbcEncrypt(std::string(16, 'k'), iv, ""), "");
}

TEST(Crypto, SaslPrepCases) {
    struct TCase {
        std::u16string In;
        std::string Out;  // UTF-8
    };
    const TCase cases[] = {
        // The examples of RFC 4013, section 3.
        {u"I\u00ADX", "IX"},  // soft hyphen mapped to nothing
        {u"user", "user"},
        {u"USER", "USER"},  // case is kept
        {u"\u00AA", "a"},   // NFKC
        {u"\u2168", "IX"},  // NFKC
        // Non-ASCII spaces become spaces; invisible joiners disappear.
        {u"a\u00A0b\u3000c", "a b c"},
        {u"a\u200Db\uFEFFc", "abc"},
        {u"\uFF21\uFF22", "AB"},                        // full-width letters
        {u"e\u0301", "\xC3\xA9"},                       // composed
        {u"\u5BC6\u7801", "\xE5\xAF\x86\xE7\xA0\x81"},  // 密码 unchanged
        {u"\u05D0\u05D1", "\xD7\x90\xD7\x91"},          // right-to-left only
        {u"", ""},
    };
    for (const TCase& c : cases) EXPECT_EQ(SaslPrep(c.In), c.Out) << Utf16ToUtf8(c.In);

    const std::u16string refused[] = {
        u"\u0007",                      // control (RFC 4013 example)
        u"\u0627\u0031",                // right-to-left must end right-to-left (RFC 4013 example)
        u"a\u05D0",                     // mixed directions
        u"pw\uE000",                    // private use
        u"pw\u200E",                    // direction mark
        std::u16string(u"a\xD800", 2),  // unpaired surrogate
        u"x\uFFFE",                     // not a character
        u"\U000E0041",                  // tag
    };
    // One forbidden character refuses the whole string: "pw" followed by U+E000 throws and does
    // not come back as "pw".
    for (const std::u16string& p : refused) EXPECT_THROW(SaslPrep(p), EConvertError) << Utf16ToUtf8(p);
}

TEST(Crypto, SecureRandomBytesAreNotRepeated) {
    // Both buffers start out equal and zeroed, so a call that wrote nothing would fail the
    // comparisons below.
    std::string a(32, '\0'), b(32, '\0');
    SecureRandomBytes(a.data(), a.size());
    SecureRandomBytes(b.data(), b.size());
    EXPECT_NE(a, b);
    // A true 32-byte random result is all zeros with a chance of 1 in 2^256, so a failure here
    // means the source did not deliver.
    EXPECT_NE(a, std::string(32, '\0'));
    // A null pointer is allowed when the length is 0; the call must return without throwing.
    SecureRandomBytes(nullptr, 0);
}

}  // namespace
