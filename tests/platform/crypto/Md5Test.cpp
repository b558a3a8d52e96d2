/*
 * Checks Md5 against the known digests of the empty message and of "abc", after turning the raw
 * bytes into lowercase hex, high nibble first.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/crypto/Md5.h"

using namespace qel;

namespace {

TEST(Md5, KnownDigests) {
    auto hex = [](const TMd5Digest& d) {
        std::string s;
        for (uint8_t b : d) {
            s += "0123456789abcdef"[b >> 4];
            s += "0123456789abcdef"[b & 15];
        }
        return s;
    };
    EXPECT_EQ(hex(Md5("")), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(hex(Md5("abc")), "900150983cd24fb0d6963f7d28e17f72");
}

}  // namespace
