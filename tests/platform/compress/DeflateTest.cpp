/*
 * Checks that zlib data made from repetitive text is small and restores exactly, as does empty
 * input, and that other bytes throw.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/compress/Deflate.h"
#include "platform/sys/SysUtils.h"

using namespace qel;

namespace {

TEST(Deflate, RoundTripAndFormat) {
    std::string data;
    for (int i = 0; i < 5000; ++i) data += "line " + std::to_string(i % 37) + "\n";
    std::string z = DeflateCompress(data);
    EXPECT_LT(z.size(), data.size() / 4);
    EXPECT_EQ(uint8_t(z[0]), 0x78);
    // The zlib header check: 0x78 0x9C, for example, is 30876 = 31 * 996.
    EXPECT_EQ((uint8_t(z[0]) * 256 + uint8_t(z[1])) % 31, 0);
    EXPECT_EQ(DeflateDecompress(z), data);
    EXPECT_EQ(DeflateDecompress(DeflateCompress("")), "");
    EXPECT_THROW(DeflateDecompress("not zlib"), Exception);
}

}  // namespace
