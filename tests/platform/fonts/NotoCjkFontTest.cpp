// OpenType fonts with CFF outlines (Noto CJK) in the font services: offered,
// preferred for the Chinese names, measured and read like TrueType faces; and
// the glyf stand-ins when the OpenType fonts are not installed (the StandIns
// suite runs with a fontconfig configuration without them).
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/fonts/FontLibrary.h"
#include "platform/fonts/FontSubset.h"
#include "platform/fonts/Fonts.h"
#include "platform/text/CodePages.h"
#include "tests/support/SelectedFont.h"
#include "tests/support/TestSupport.h"

namespace qel {
namespace {

// The two paths serve as the sign that the package is installed. The serif file is also opened
// directly, to compare its size and to cut subsets from it.
const char* const kNotoSerif = "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc";
const char* const kNotoSansBold = "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc";

class NotoCjk : public testing::Test {
protected:
    void SetUp() override {
        // Skipping in SetUp keeps the test body from running, so a machine without the fonts
        // reports a skip rather than failures. StandIns is a plain suite and does not pass through
        // here.
        if (!qeltest::FileExists(kNotoSerif) || !qeltest::FileExists(kNotoSansBold))
            GTEST_SKIP() << "fonts-noto-cjk not installed";
    }
};

TEST_F(NotoCjk, ChineseNamesRealiseOnNotoCjkWithItsBoldFaces) {
    // Face is the member inside the collection: 2 for the simplified Chinese families and 3 for
    // the traditional ones. Bold rows expect a separate file, so a regular face with emboldening
    // would not pass.
    const struct {
        const char16_t* Name;
        int32_t Weight;
        const char* File;
        uint32_t Face;
        const char* Family;
    } cases[] = {
        {u"宋体", FW_NORMAL, "NotoSerifCJK-Regular.ttc", 2, "Noto Serif CJK SC"},
        {u"SimSun", FW_BOLD, "NotoSerifCJK-Bold.ttc", 2, "Noto Serif CJK SC"},
        {u"仿宋", FW_NORMAL, "NotoSerifCJK-Regular.ttc", 2, "Noto Serif CJK SC"},
        {u"黑体", FW_NORMAL, "NotoSansCJK-Regular.ttc", 2, "Noto Sans CJK SC"},
        {u"微软雅黑", FW_BOLD, "NotoSansCJK-Bold.ttc", 2, "Noto Sans CJK SC"},
        {u"新細明體", FW_NORMAL, "NotoSerifCJK-Regular.ttc", 3, "Noto Serif CJK TC"},
        {u"微軟正黑體", FW_NORMAL, "NotoSansCJK-Regular.ttc", 3, "Noto Sans CJK TC"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf16ToUtf8(c.Name) + " " + std::to_string(c.Weight));
        TSelectedFont font(c.Name, -1000, c.Weight);
        TFontFileInfo info = font.Info();
        EXPECT_EQ(font.FileName(), c.File);
        EXPECT_EQ(info.FaceIndex, c.Face);
        EXPECT_TRUE(info.IsCollection);
        EXPECT_TRUE(info.CffOutlines);
        // The text face is the family really selected, not the name that was asked for.
        EXPECT_EQ(Utf16ToUtf8(GetTextFace(font.DC())), c.Family);
    }
    // No Noto face is a Kai: the regular script stays on its glyf font.
    TSelectedFont kai(u"楷体", -1000);
    EXPECT_EQ(kai.FileName(), "ukai.ttc");
    EXPECT_FALSE(kai.Info().CffOutlines);
}

TEST_F(NotoCjk, MetricsWidthsAndTablesLikeATrueTypeFace) {
    // The em is 1000 units, so at -1000 the measured pixels are the font's own units.
    TSelectedFont song(u"宋体", -1000);
    TTextMetric tm;
    ASSERT_TRUE(GetTextMetrics(song.DC(), tm));
    // Noto Serif CJK: 1000 units per em, usWinAscent 1151, usWinDescent 286.
    EXPECT_EQ(tm.tmAscent, 1151);
    EXPECT_EQ(tm.tmDescent, 286);
    // 1151 + 286 = 1437, and the 437 beyond the em of 1000 is the internal leading.
    EXPECT_EQ(tm.tmHeight, 1437);
    EXPECT_EQ(tm.tmInternalLeading, 437);
    // The TrueType flag is set although the outlines are CFF.
    EXPECT_TRUE(tm.tmPitchAndFamily & TMPF_TRUETYPE);
    TOutlineTextMetric otm;
    ASSERT_TRUE(GetOutlineTextMetrics(song.DC(), otm));
    EXPECT_EQ(otm.otmEMSquare, 1000u);
    // Here the typo values count, which add up to the em (880 + 120), while the text metrics above
    // use the taller win values.
    EXPECT_EQ(otm.otmAscent, 880);
    EXPECT_EQ(otm.otmDescent, -120);
    EXPECT_EQ(song.Width(U'中'), 1000);
    EXPECT_EQ(song.Width(U'，'), 1000);
    EXPECT_GT(song.Width(U'A'), 500);
    EXPECT_LT(song.Width(U'A'), 800);
    EXPECT_LT(song.Width(U'i'), song.Width(U'W'));
    EXPECT_NE(GetGlyphIndex(song.DC(), U'中'), 0u);

    // The CFF table is there, glyf is not; 0 and "ttcf" give the collection.
    EXPECT_EQ(GetFontData(song.DC(), FontTableTag("glyf"), 0, nullptr, 0), GDI_ERROR);
    // A null buffer of length 0 asks for the size alone. The error value has to be ruled out
    // first, since GDI_ERROR is 0xFFFFFFFF and would pass the size check below.
    uint32_t cff = GetFontData(song.DC(), FontTableTag("CFF "), 0, nullptr, 0);
    ASSERT_NE(cff, GDI_ERROR);
    EXPECT_GT(cff, 1000000u);
    unsigned char header[4] = {};
    ASSERT_EQ(GetFontData(song.DC(), FontTableTag("CFF "), 0, header, 4), 4u);
    EXPECT_EQ(header[0], 1);  // CFF major version
    const auto fileSize = uint32_t(std::filesystem::file_size(kNotoSerif));
    EXPECT_EQ(GetFontData(song.DC(), 0, 0, nullptr, 0), fileSize);
    EXPECT_EQ(GetFontData(song.DC(), FontTableTag("ttcf"), 0, nullptr, 0), fileSize);
    unsigned char magic[4] = {};
    ASSERT_EQ(GetFontData(song.DC(), FontTableTag("ttcf"), 0, magic, 4), 4u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(magic), 4), "ttcf");
    // The file holds several faces; the "sc" in the name shows that the right member was read.
    EXPECT_EQ(song.Info().PostScriptName, "NotoSerifCJKsc-Regular");
}

TEST_F(NotoCjk, OfferedByTheEnumerationOnlyInTheirOpenTypeForm) {
    TDeviceContext dc;
    TLogFont filter;
    // With no face name set, the filter lists the families that serve the character set.
    filter.lfCharSet = GB2312_CHARSET;
    bool serif = false, sans = false;
    for (const TEnumLogFont& e : EnumFontFamiliesEx(dc, filter)) {
        serif |= e.elfLogFont.lfFaceName == u"Noto Serif CJK SC";
        sans |= e.elfLogFont.lfFaceName == u"Noto Sans CJK SC";
    }
    EXPECT_TRUE(serif);
    EXPECT_TRUE(sans);
    // With a name set, the enumeration lists the styles of that one face, found here through its
    // Chinese name.
    filter.lfFaceName = u"宋体";
    auto faces = EnumFontFamiliesEx(dc, filter);
    ASSERT_FALSE(faces.empty());
    std::set<int32_t> weights;
    for (const TEnumLogFont& e : faces) weights.insert(e.elfLogFont.lfWeight);
    // A set ignores repeated weights; regular and bold must be there, and further weights do no
    // harm.
    EXPECT_TRUE(weights.count(400) && weights.count(700));

    // Every installed face is glyf or CFF: never a Type 1 file.
    for (const TInstalledFace& face : TFontLibrary::Instance().InstalledFaces()) {
        std::string ext = std::filesystem::path(face.Path).extension().string();
        EXPECT_TRUE(ext == ".ttf" || ext == ".ttc" || ext == ".otf" || ext == ".otc") << face.Path;
    }
    // A family fontconfig also has as Type 1 realises on its OpenType file.
    TSelectedFont nimbus(u"Nimbus Roman", -1000);
    // Where the family is not installed another one is selected, and there is nothing to check.
    if (Utf16ToUtf8(GetTextFace(nimbus.DC())) == "Nimbus Roman") {
        EXPECT_EQ(std::filesystem::path(nimbus.Info().Path).extension(), ".otf");
        EXPECT_TRUE(nimbus.Info().CffOutlines);
    }
}

TEST_F(NotoCjk, SubsetKeepsGlyphIdsOrRenumbersOnRequest) {
    TSelectedFont song(u"宋体", -1000);
    const uint32_t zhong = GetGlyphIndex(song.DC(), U'中');
    ASSERT_NE(zhong, 0u);
    TFontSubsetRequest request;
    // This must be the face that the selected font uses, or its glyph id could not be compared
    // with the subset's.
    request.FaceIndex = 2;
    request.Unicodes = {U'中', U'A'};
    qeltest::TTempDir dir;
    // RetainGlyphIds is left at its default here, which keeps the ids, as the check against zhong
    // below shows.
    const std::string kept = SubsetFontFile(kNotoSerif, request);
    request.RetainGlyphIds = false;
    const std::string renumbered = SubsetFontFile(kNotoSerif, request);
    ASSERT_FALSE(kept.empty());
    ASSERT_FALSE(renumbered.empty());
    EXPECT_EQ(kept.substr(0, 4), "OTTO");
    // Keeping ids means keeping a slot for each glyph up to the highest one used, while the
    // renumbered font has three glyphs in all.
    EXPECT_LT(renumbered.size(), kept.size() / 10);

    qeltest::WriteFile(dir.File("kept.otf"), kept);
    qeltest::WriteFile(dir.File("renumbered.otf"), renumbered);
    // A subset is a single font, no longer a collection, so its face index is 0.
    TFontFace* a = TFontLibrary::Instance().Face(dir.File("kept.otf"), 0);
    TFontFace* b = TFontLibrary::Instance().Face(dir.File("renumbered.otf"), 0);
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(a->HasCff());
    EXPECT_FALSE(a->HasGlyf());
    EXPECT_EQ(a->GlyphIndex(U'中'), zhong);
    EXPECT_EQ(a->Advance(zhong), 1000);
    // Ids start at 0, so a font that contains the id zhong has at least zhong + 1 glyphs.
    EXPECT_GT(a->GlyphCount(), zhong);
    EXPECT_EQ(b->GlyphCount(), 3u);  // .notdef, A, 中
    EXPECT_NE(b->GlyphIndex(U'中'), 0u);
}

TEST(StandIns, WithoutTheOpenTypeFontsTheGlyfFontsStandIn) {
    // This checks the precondition and stops at the first OpenType path: with those fonts present
    // the names below would realise on other files.
    for (const TInstalledFace& face : TFontLibrary::Instance().InstalledFaces())
        ASSERT_EQ(face.Path.find("/opentype/"), std::string::npos)
            << "the test runs with the configuration without OpenType fonts: " << face.Path;
    const struct {
        const char16_t* Name;
        const char* File;
        const char* Family;
    } cases[] = {
        {u"宋体", "uming.ttc", "AR PL UMing CN"},
        {u"黑体", "wqy-zenhei.ttc", "WenQuanYi Zen Hei"},
        {u"微軟正黑體", "wqy-zenhei.ttc", "WenQuanYi Zen Hei"},
        {u"細明體", "uming.ttc", "AR PL UMing TW"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf16ToUtf8(c.Name));
        TSelectedFont font(c.Name, -1000);
        EXPECT_EQ(font.FileName(), c.File);
        EXPECT_FALSE(font.Info().CffOutlines);
        // uming.ttc serves both the simplified and the traditional name, so only the family, CN or
        // TW, tells its members apart.
        EXPECT_EQ(Utf16ToUtf8(GetTextFace(font.DC())), c.Family);
    }
}

}  // namespace
}  // namespace qel
