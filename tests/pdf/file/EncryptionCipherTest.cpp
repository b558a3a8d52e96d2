/*
 * Checks the TRc4 stream cipher against known ciphertexts, in-place use, split calls, copied
 * states and refused keys. Crypt takes the cipher by reference, so each call moves the caller's
 * key stream on, and Hex turns the binary result into text that can be compared with a literal. A
 * test that needs the stream from its start builds a new TRc4 or copies one that is keyed but has
 * not encrypted yet.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/crypto/Rc4.h"
#include "platform/sys/SysUtils.h"

using namespace qel;

namespace {

std::string Hex(const std::string& s) {
    static const char kDigits[] = "0123456789abcdef";
    std::string h;
    // Reading as unsigned char keeps bytes from 0x80 up from giving a negative index into kDigits.
    for (unsigned char c : s) {
        h.push_back(kDigits[c >> 4]);
        h.push_back(kDigits[c & 15]);
    }
    return h;
}

std::string Crypt(TRc4& rc4, const std::string& data) {
    std::string out(data.size(), '\0');
    rc4.Crypt(data.data(), out.data(), data.size());
    return out;
}

TEST(EncryptionRc4, PublishedVectors) {
    struct TCase {
        std::string Key, Plain, Cipher;
    };
    const TCase cases[] = {
        {"Key", "Plaintext", "bbf316e8d940af0ad3"},
        {"Wiki", "pedia", "1021bf0420"},
        {"Secret", "Attack at dawn", "4543cb48deea40ac797757fb1333"},
        // 40-bit key 01 02 03 04 05: the first 16 bytes of its key stream.
        {std::string("\x01\x02\x03\x04\x05"), std::string(16, '\0'), "b2396305f03dc027ccc3524a0a1118a8"},
    };
    for (const TCase& c : cases) {
        TRc4 rc4(c.Key.data(), c.Key.size());
        EXPECT_EQ(Hex(Crypt(rc4, c.Plain)), c.Cipher) << c.Key;
    }
}

TEST(EncryptionRc4, InPlaceSplitAndCopiedStates) {
    const std::string plain = "Attack at dawn";
    TRc4 keyed("Secret", 6);
    // keyed itself never encrypts, so each copy taken from it below starts at the first key stream
    // byte.
    TRc4 first = keyed;
    std::string inPlace = plain;
    first.Crypt(inPlace.data(), inPlace.data(), inPlace.size());
    EXPECT_EQ(Hex(inPlace), "4543cb48deea40ac797757fb1333");

    // Two calls continue the key stream.
    TRc4 split = keyed;
    std::string parts = Crypt(split, plain.substr(0, 5));
    parts += Crypt(split, plain.substr(5));
    EXPECT_EQ(parts, inPlace);

    // A copy of the keyed state starts again from the first key byte, and
    // the same operation decrypts.
    TRc4 again = keyed;
    EXPECT_EQ(Crypt(again, inPlace), plain);
}

TEST(EncryptionRc4, MisuseIsRefused) {
    TRc4 unkeyed;
    EXPECT_FALSE(unkeyed.Keyed());
    char b = 'x';
    EXPECT_THROW(unkeyed.Crypt(&b, &b, 1), EAssertionFailed);
    EXPECT_THROW(TRc4("", 0), EAssertionFailed);
    // 257 bytes is one more than the longest key accepted; the first 256 of them are used below as
    // the longest valid key.
    std::string longKey(257, 'k');
    EXPECT_THROW(TRc4(longKey.data(), longKey.size()), EAssertionFailed);
    TRc4 longest(longKey.data(), 256);
    EXPECT_TRUE(longest.Keyed());
}

}  // namespace
