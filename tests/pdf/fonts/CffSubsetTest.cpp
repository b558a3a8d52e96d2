// Subsets of CID-keyed CFF programs with their subroutines inlined: every
// kept glyph draws as in the whole program (outline, advance and hinted
// outline, read by FreeType), keeps its CID, and damaged programs give
// nothing rather than a wrong font.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <string>
#include <vector>

#include "pdf/fonts/CffFile.h"
#include "pdf/fonts/CffSubset.h"
#include "pdf/fonts/TrueTypeFile.h"
#include "tests/support/TestSupport.h"

using namespace qel;

namespace {

const char* const kSerif = "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc";
const char* const kSansBold = "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc";
const char* const kNameKeyed = "/usr/share/fonts/opentype/urw-base35/C059-Roman.otf";

// A bare CFF program opened by FreeType, which takes CIDs as glyph indices.
class TCffFace {
public:
    explicit TCffFace(const std::string& program) : fData(program) {
        FT_Init_FreeType(&fLib);
        fOk = FT_New_Memory_Face(fLib, reinterpret_cast<const FT_Byte*>(fData.data()), FT_Long(fData.size()), 0,
                                 &fFace) == 0;
    }
    ~TCffFace() {
        if (fOk) FT_Done_Face(fFace);
        FT_Done_FreeType(fLib);
    }
    bool Ok() const { return fOk; }
    long GlyphCount() const { return fFace->num_glyphs; }
    // The glyph's outline and advance, unscaled, or hinted at 13 pixels.
    bool Load(uint32_t cid, bool hinted, std::string& shape) {
        if (hinted) FT_Set_Pixel_Sizes(fFace, 0, 13);
        if (FT_Load_Glyph(fFace, cid, hinted ? FT_LOAD_DEFAULT : FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0)
            return false;
        const FT_Outline& o = fFace->glyph->outline;
        shape = std::to_string(fFace->glyph->advance.x) + ":";
        for (int c = 0; c < o.n_contours; ++c) shape += std::to_string(o.contours[c]) + ",";
        for (int p = 0; p < o.n_points; ++p)
            shape += std::to_string(o.points[p].x) + " " + std::to_string(o.points[p].y) + " " +
                     std::to_string(int(o.tags[p])) + ";";
        return true;
    }

private:
    std::string fData;
    FT_Library fLib = nullptr;
    FT_Face fFace = nullptr;
    bool fOk = false;
};

std::string CffOf(const std::string& file) { return std::string(SfntTable(file, 0, "CFF ")); }

// Glyphs across the program: low ids, CJK ideographs and kana, the last.
std::vector<uint32_t> SomeGlyphs(uint32_t count) {
    std::vector<uint32_t> glyphs = {1, 2, 3, 17, 100, 101, 1000, 5000, 12345, 20000, 30000, 40000, 50000};
    for (uint32_t g = 60000; g < count; g += 997) glyphs.push_back(g);
    glyphs.push_back(count - 1);
    glyphs.push_back(count + 5);  // past the last glyph: ignored
    return glyphs;
}

TEST(CffSubset, KeptGlyphsDrawAsInTheWholeProgram) {
    for (const char* path : {kSerif, kSansBold}) {
        SCOPED_TRACE(path);
        if (!qeltest::FileExists(path)) GTEST_SKIP() << "fonts-noto-cjk not installed";
        const std::string cff = CffOf(qeltest::ReadFile(path));
        TCffInfo info;
        ASSERT_TRUE(ParseCff(cff, info));
        ASSERT_TRUE(info.CidKeyed && CidsAreGlyphIds(info));
        const std::vector<uint32_t> wanted = SomeGlyphs(info.GlyphCount);
        const std::string subset = SubsetCidCff(cff, wanted);
        ASSERT_FALSE(subset.empty());
        EXPECT_LT(subset.size(), cff.size() / 20);

        // The kept glyphs in order, with their CIDs.
        TCffInfo kept;
        ASSERT_TRUE(ParseCff(subset, kept));
        EXPECT_TRUE(kept.CidKeyed);
        std::vector<uint16_t> cids = {0};
        for (uint32_t g : wanted)
            if (g < info.GlyphCount) cids.push_back(uint16_t(g));
        std::sort(cids.begin(), cids.end());
        EXPECT_EQ(kept.Charset, cids);

        TCffFace whole(cff), part(subset);
        ASSERT_TRUE(whole.Ok() && part.Ok());
        // FreeType counts the CIDs, which the subset keeps.
        EXPECT_EQ(part.GlyphCount(), whole.GlyphCount());
        EXPECT_EQ(kept.GlyphCount, cids.size());
        for (uint16_t cid : cids) {
            for (bool hinted : {false, true}) {
                SCOPED_TRACE(std::to_string(cid) + (hinted ? " hinted" : ""));
                std::string a, b;
                ASSERT_TRUE(whole.Load(cid, hinted, a));
                ASSERT_TRUE(part.Load(cid, hinted, b));
                EXPECT_EQ(a, b);
            }
        }
        std::string none;
        EXPECT_FALSE(part.Load(4, false, none)) << "a glyph not asked for";
    }
}

// Damaged or unsuitable programs: nothing, never a program that draws
// something else.
TEST(CffSubset, UnsuitableProgramsGiveNothing) {
    if (!qeltest::FileExists(kSerif)) GTEST_SKIP() << "fonts-noto-cjk not installed";
    const std::string cff = CffOf(qeltest::ReadFile(kSerif));
    const std::vector<uint32_t> glyphs = {100, 5000};
    const auto ranges = CffCharStringRanges(cff, glyphs);
    ASSERT_EQ(ranges.size(), 2u);
    auto patched = [&](size_t at, std::string bytes) {
        std::string d = cff;
        d.replace(at, bytes.size(), bytes);
        return d;
    };
    struct TCase {
        const char* What;
        std::string Program;
    } cases[] = {
        {"empty", ""},
        {"header only", cff.substr(0, 4)},
        {"version 2", patched(0, "\x02")},
        {"cut in the glyph index", cff.substr(0, ranges[0].first - 10)},
        {"cut in a glyph", cff.substr(0, ranges[1].first + 3)},
        {"arithmetic in a glyph", patched(ranges[0].first, "\x0C\x0A")},
        {"a call without its number", patched(ranges[1].first, "\x0A")},
        {"a return outside a subroutine", patched(ranges[1].first, "\x0B")},
        {"a reserved operator", patched(ranges[0].first, "\x02")},
    };
    for (const TCase& c : cases) EXPECT_EQ(SubsetCidCff(c.Program, glyphs), "") << c.What;

    // A name-keyed program is no CID font.
    if (qeltest::FileExists(kNameKeyed)) {
        EXPECT_EQ(SubsetCidCff(CffOf(qeltest::ReadFile(kNameKeyed)), {1, 2, 3}), "");
    }

    // Cut anywhere: nothing, or a program FreeType reads.
    for (size_t size = 0; size < cff.size(); size += cff.size() / 97 + 1) {
        const std::string part = SubsetCidCff(cff.substr(0, size), glyphs);
        if (part.empty()) continue;
        TCffFace face(part);
        EXPECT_TRUE(face.Ok()) << size;
    }
}

}  // namespace
