// The in-memory codec of recorded pages.
#include <gtest/gtest.h>

#include <random>

#include "platform/compress/Lz4.h"

namespace qel {
namespace {

// A fixed seed gives the same bytes on each run, so a failure can be repeated.
std::string RandomBytes(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char& c : s) c = char(gen() & 0xFF);
    return s;
}

TEST(Lz4, RoundTrips) {
    std::string text;
    while (text.size() < 100000) text += "EMR_EXTTEXTOUTW 中文 records repeat well. ";
    struct {
        const char* name;
        std::string data;
    } cases[] = {
        {"empty", ""},
        {"one byte", "x"},
        {"short", "abc"},
        {"zeros 1 MB", std::string(1 << 20, '\0')},
        {"random 1 MB", RandomBytes(1 << 20, 7)},
        {"text", text},
    };
    for (const auto& c : cases) {
        std::string block = Lz4Compress(c.data);
        EXPECT_LE(block.size(), Lz4CompressBound(c.data.size())) << c.name;
        EXPECT_EQ(Lz4UncompressedLength(block), c.data.size()) << c.name;
        EXPECT_EQ(Lz4Decompress(block), c.data) << c.name;
    }
    // LZ4 spends about one length byte on 255 repeated bytes, so 1048576 zeros need a little over
    // 4100.
    EXPECT_LT(Lz4Compress(std::string(1 << 20, '\0')).size(), 8192u);
}

TEST(Lz4, BoundIsAtLeastAnEighthMore) {
    for (size_t n : {size_t(0), size_t(1), size_t(7), size_t(100), size_t(4096), size_t(1) << 20}) {
        // For n = 100 the bound must be at least 100 + 12 + 16 = 128.
        EXPECT_GE(Lz4CompressBound(n), n + n / 8 + 16) << n;
        // Incompressible data fits the bound.
        std::string data = RandomBytes(n, unsigned(n));
        std::string buffer(Lz4CompressBound(n), '\0');
        size_t len = Lz4Compress(data.data(), n, buffer.data(), buffer.size());
        EXPECT_LE(len, buffer.size());
        buffer.resize(len);
        EXPECT_EQ(Lz4Decompress(buffer), data);
    }
    std::string small(10, '\0');
    // Nine bytes and the four-byte length prefix cannot fit into ten.
    EXPECT_THROW(Lz4Compress("some data", 9, small.data(), small.size()), ELz4Error);
    EXPECT_THROW(Lz4CompressBound(kLz4MaxInput + 1), ELz4Error);
}

TEST(Lz4, CorruptBlocksAreRejected) {
    std::string data;
    for (int i = 0; i < 5000; ++i) data += "record " + std::to_string(i % 37) + "; ";
    const std::string good = Lz4Compress(data);

    std::vector<std::pair<std::string, std::string>> cases = {
        {"empty", ""},
        {"prefix only", good.substr(0, 4)},
        {"short prefix", good.substr(0, 3)},
        {"truncated", good.substr(0, good.size() / 2)},
        {"one byte missing", good.substr(0, good.size() - 1)},
        {"trailing garbage", good + "garbage"},
    };
    std::string longer = good;  // claims one byte more than it holds
    // The prefix stores the length with its low byte first. The text has 53645 bytes, 0xD18D, so
    // adding or taking one changes this byte without a carry.
    longer[0] = char(uint8_t(longer[0]) + 1);
    cases.push_back({"length too large", longer});
    std::string shorter = good;
    shorter[0] = char(uint8_t(shorter[0]) - 1);
    cases.push_back({"length too small", shorter});
    std::string huge = good;
    // The highest byte of the length, which now claims about two billion bytes.
    huge[3] = char(0x7F);
    cases.push_back({"length beyond the limit", huge});
    for (const auto& [name, block] : cases) EXPECT_THROW(Lz4Decompress(block), ELz4Error) << name;

    // The second argument caps the output: one byte too few throws, the exact length passes.
    EXPECT_THROW(Lz4Decompress(good, data.size() - 1), ELz4Error);
    EXPECT_EQ(Lz4Decompress(good, data.size()), data);

    // Damage anywhere in the body must never crash; it either fails or
    // gives data of the recorded length.
    std::mt19937 gen(11);
    for (int i = 0; i < 2000; ++i) {
        std::string bad = good;
        // Skipping the four prefix bytes leaves the recorded length intact, which the size check
        // relies on.
        size_t at = 4 + gen() % (bad.size() - 4);
        bad[at] = char(gen() & 0xFF);
        try {
            // Just the size is compared, because a changed literal byte decodes without error into
            // different text. The new byte may also equal the old one, and then the block is still
            // good.
            EXPECT_EQ(Lz4Decompress(bad).size(), data.size());
        } catch (const ELz4Error&) {}
    }
}

}  // namespace
}  // namespace qel
