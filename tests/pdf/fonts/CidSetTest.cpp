/*
 * Checks the packed bit string built from a list of CIDs and, in the other direction, the CIDs a
 * TrueType program is found to hold. The programs are built in memory with both loca formats, so
 * no installed font is needed.
 */
#include <gtest/gtest.h>

#include "pdf/fonts/CidSet.h"
#include "tests/support/TinyFont.h"

using namespace qel;

namespace {

TEST(CidSet, BitsFromCidZeroMostSignificantFirst) {
    // CID n is bit 0x80 >> (n % 8) of byte n / 8: 17 gives 0x40 in byte 2. The string ends with
    // the highest CID's byte.
    const std::pair<std::vector<uint32_t>, std::string> cases[] = {
        {{}, ""},
        {{0}, "\x80"},
        {{7}, "\x01"},
        {{0, 7, 8, 17}, "\x81\x80\x40"},
        {{15}, std::string("\x00\x01", 2)},
        {{3, 3}, "\x10"},
    };
    for (const auto& [cids, bits] : cases) EXPECT_EQ(CidSetBits(cids), bits) << cids.size();
}

// A TrueType program of six glyphs of which 0, 2 and 5 have outlines.
std::string SixGlyphs(bool longOffsets) {
    // Equal neighbours bound an empty glyph: 10, 10 is glyph 1, while 10, 30 is glyph 2.
    const uint32_t ends[] = {0, 10, 10, 30, 30, 30, 34};
    std::string head(54, '\0'), maxp, loca;
    head[51] = longOffsets ? 1 : 0;
    qeltest::Put32(maxp, 0x00005000);
    qeltest::Put16(maxp, 6);
    for (uint32_t e : ends) {
        if (longOffsets)
            qeltest::Put32(loca, e);
        else
            qeltest::Put16(loca, e / 2);
    }
    return qeltest::BuildSfnt({{"head", head}, {"maxp", maxp}, {"loca", loca}, {"glyf", std::string(34, '\0')}});
}

TEST(CidSet, TrueTypeProgramHoldsOutlinedAndKeptGlyphs) {
    for (bool longOffsets : {false, true}) {
        const std::string program = SixGlyphs(longOffsets);
        EXPECT_EQ(TrueTypeProgramCids(program, {}), (std::vector<uint32_t>{0, 2, 5})) << longOffsets;
        // A kept empty glyph (a space) is held; ids past the program are not.
        EXPECT_EQ(TrueTypeProgramCids(program, {3, 6, 900}), (std::vector<uint32_t>{0, 2, 3, 5}));
    }
    // Without maxp and loca, or without a font, even the kept id is dropped.
    EXPECT_TRUE(TrueTypeProgramCids(qeltest::BuildSfnt({{"head", std::string(54, '\0')}}), {1}).empty());
    EXPECT_TRUE(TrueTypeProgramCids("not a font", {1}).empty());
}

}  // namespace
