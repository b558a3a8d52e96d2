// The font services on the fonts installed on the build machine: which face
// a family name realises on, the metrics of the stand-ins for the Windows
// fonts, advance widths and text extents.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/fonts/FontLibrary.h"
#include "platform/fonts/Fonts.h"
#include "platform/text/CodePages.h"
#include "tests/support/SelectedFont.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TinyFont.h"

namespace qel {
namespace {

// Reads outside the data give 0. A table that is missing or too short therefore shows up as a zero
// em or count, which WidthsFollowTheUnscaledAdvances asserts against before it divides.
uint32_t BigEndian16(const std::vector<uint8_t>& d, size_t at) {
    return at + 2 <= d.size() ? uint32_t(d[at] << 8 | d[at + 1]) : 0;
}

// The cast restores negative font units: 0xFF38 becomes -200.
int16_t Signed16(const std::vector<uint8_t>& d, size_t at) { return int16_t(BigEndian16(d, at)); }

// ------------------------------------------------------------ resolution

struct TResolveCase {
    std::u16string Name;
    int32_t Weight;
    bool Italic;
    std::string File;
    uint32_t FaceIndex;
    // The family the opened font reports, not the name asked for.
    std::u16string Family;
};

TEST(FontResolve, WindowsNamesRealiseOnTheirStandIns) {
    // Rows repeat a target to cover what may vary in a request: the native and the English name,
    // the case of letters, the style. A bold italic 宋体 stays on the same face as the regular one,
    // while Arial has a file of its own for each style. MingLiU and 標楷體 show that one collection
    // serves several names through its face index. For WenQuanYi Zen Hei, the family comes back in
    // the language of the request.
    const TResolveCase cases[] = {
        {u"宋体", FW_NORMAL, false, "uming.ttc", 0, u"AR PL UMing CN"},
        {u"SimSun", FW_NORMAL, false, "uming.ttc", 0, u"AR PL UMing CN"},
        {u"simsun", FW_NORMAL, false, "uming.ttc", 0, u"AR PL UMing CN"},
        {u"宋体", FW_BOLD, true, "uming.ttc", 0, u"AR PL UMing CN"},
        {u"新宋体", FW_NORMAL, false, "uming.ttc", 0, u"AR PL UMing CN"},
        {u"MingLiU", FW_NORMAL, false, "uming.ttc", 2, u"AR PL UMing TW"},
        {u"黑体", FW_NORMAL, false, "wqy-zenhei.ttc", 0, u"WenQuanYi Zen Hei"},
        {u"SimHei", FW_NORMAL, false, "wqy-zenhei.ttc", 0, u"WenQuanYi Zen Hei"},
        {u"Microsoft YaHei", FW_BOLD, false, "wqy-zenhei.ttc", 0, u"WenQuanYi Zen Hei"},
        {u"Arial Unicode MS", FW_NORMAL, false, "wqy-zenhei.ttc", 0, u"WenQuanYi Zen Hei"},
        {u"楷体", FW_NORMAL, false, "ukai.ttc", 0, u"AR PL UKai CN"},
        {u"標楷體", FW_NORMAL, false, "ukai.ttc", 2, u"AR PL UKai TW"},
        {u"Arial", FW_NORMAL, false, "LiberationSans-Regular.ttf", 0, u"Liberation Sans"},
        {u"ARIAL", FW_BOLD, false, "LiberationSans-Bold.ttf", 0, u"Liberation Sans"},
        {u"Arial", FW_NORMAL, true, "LiberationSans-Italic.ttf", 0, u"Liberation Sans"},
        {u"Arial", FW_BOLD, true, "LiberationSans-BoldItalic.ttf", 0, u"Liberation Sans"},
        {u"Times New Roman", FW_NORMAL, false, "LiberationSerif-Regular.ttf", 0, u"Liberation Serif"},
        {u"Courier New", FW_NORMAL, false, "LiberationMono-Regular.ttf", 0, u"Liberation Mono"},
        {u"Tahoma", FW_NORMAL, false, "DejaVuSans.ttf", 0, u"DejaVu Sans"},
        // Names fontconfig knows itself.
        {u"WenQuanYi Zen Hei", FW_NORMAL, false, "wqy-zenhei.ttc", 0, u"WenQuanYi Zen Hei"},
        {u"文泉驿正黑", FW_NORMAL, false, "wqy-zenhei.ttc", 0, u"文泉驿正黑"},
        {u"DejaVu Sans Condensed", FW_NORMAL, false, "DejaVuSansCondensed.ttf", 0, u"DejaVu Sans Condensed"},
        {u"Liberation Sans", FW_BOLD, false, "LiberationSans-Bold.ttf", 0, u"Liberation Sans"},
        // The face name ends at U+0000.
        {std::u16string(u"Arial\0Garbage", 13), FW_NORMAL, false, "LiberationSans-Regular.ttf", 0, u"Liberation Sans"},
    };
    for (const TResolveCase& c : cases) {
        SCOPED_TRACE(Utf16ToUtf8(c.Name));
        TSelectedFont font(c.Name, -1000, c.Weight, c.Italic);
        TFontFileInfo info = font.Info();
        EXPECT_EQ(std::filesystem::path(info.Path).filename().string(), c.File);
        EXPECT_EQ(info.FaceIndex, c.FaceIndex);
        EXPECT_EQ(Utf16ToUtf8(info.Family), Utf16ToUtf8(c.Family));
        // GetTextFace answers with the realised family as well, so a caller that asks for Arial
        // reads Liberation Sans here.
        EXPECT_EQ(Utf16ToUtf8(GetTextFace(font.DC())), Utf16ToUtf8(c.Family));
    }
}

TEST(FontResolve, EveryRequestEndsOnATrueTypeFace) {
    // Unknown names, names of CFF and Type 1 fonts only, an empty name.
    const std::u16string names[] = {
        u"NoSuchFamily QEL", u"Nimbus Sans", u"C059", u"URW Bookman", u"Standard Symbols PS", u"", u"宋體不存在"};
    for (const std::u16string& name : names) {
        SCOPED_TRACE(Utf16ToUtf8(name));
        TSelectedFont font(name, -1000);
        TFontFileInfo info = font.Info();
        EXPECT_TRUE(std::filesystem::exists(info.Path));
        // With no buffer and size 0 the call returns the length of the table, or GDI_ERROR if the
        // face has none. A glyf table is what tells a TrueType face from the CFF and Type 1 fonts
        // whose names are asked for.
        EXPECT_NE(GetFontData(font.DC(), FontTableTag("glyf"), 0, nullptr, 0), GDI_ERROR);
        EXPECT_GT(font.Metrics().tmHeight, 900);
        EXPECT_GT(font.Width(u'A'), 0);
    }
}

TEST(FontResolve, CharacterSetSteersAnUnknownFamilyToItsScript) {
    TLogFont lf = TSelectedFont::MakeLogFont(u"NoSuchFamily QEL", -1000);
    lf.lfCharSet = GB2312_CHARSET;
    TSelectedFont font(lf);
    // The name matches no family, so only the character set can lead to a face with Chinese
    // glyphs.
    EXPECT_NE(GetGlyphIndex(font.DC(), U'中'), 0u);
    EXPECT_EQ(font.Metrics().tmCharSet, GB2312_CHARSET);
}

// Follows handles through selection and deletion in one sequence; each step depends on what the
// earlier ones selected, so the order of the lines matters.
TEST(FontResolve, StockFontAndSelection) {
    TDeviceContext dc;
    // A new context measures with the stock font.
    TTextMetric tm;
    ASSERT_TRUE(GetTextMetrics(dc, tm));
    EXPECT_NEAR(tm.tmHeight, 16, 1);
    EXPECT_EQ(tm.tmWeight, FW_BOLD);

    HFONT arial = CreateFontIndirect(TSelectedFont::MakeLogFont(u"Arial", -1000));
    HFONT hei = CreateFontIndirect(TSelectedFont::MakeLogFont(u"SimHei", -1000));
    ASSERT_NE(arial, HFONT{});
    ASSERT_NE(arial, hei);
    EXPECT_EQ(SelectObject(dc, arial), GetStockFont());
    EXPECT_EQ(SelectObject(dc, hei), arial);
    EXPECT_EQ(dc.SelectedFont(), hei);
    ASSERT_TRUE(GetTextMetrics(dc, tm));
    EXPECT_EQ(tm.tmAscent, 963);

    TLogFont lf;
    ASSERT_TRUE(GetObject(hei, lf));
    EXPECT_EQ(Utf16ToUtf8(lf.lfFaceName), "SimHei");
    EXPECT_EQ(lf.lfHeight, -1000);

    // A selected font is not deleted; the stock font never is.
    EXPECT_FALSE(DeleteObject(hei));
    // Deletion succeeds because selecting hei released this font; the second attempt fails since
    // the handle is dead by then.
    EXPECT_TRUE(DeleteObject(arial));
    EXPECT_FALSE(DeleteObject(arial));
    EXPECT_FALSE(GetObject(arial, lf));
    // A dead handle is not selected and leaves the selection alone.
    EXPECT_EQ(SelectObject(dc, arial), HFONT{});
    EXPECT_EQ(dc.SelectedFont(), hei);
    EXPECT_EQ(SelectObject(dc, GetStockFont()), hei);
    // The stock font selected again is the selection, and hands itself back.
    EXPECT_EQ(dc.SelectedFont(), GetStockFont());
    EXPECT_EQ(SelectObject(dc, GetStockFont()), GetStockFont());
    EXPECT_TRUE(DeleteObject(hei));
    // Deleting the stock font reports success without effect: the context still measures with it
    // below.
    EXPECT_TRUE(DeleteObject(GetStockFont()));
    ASSERT_TRUE(GetTextMetrics(dc, tm));
    EXPECT_EQ(tm.tmWeight, FW_BOLD);
}

// Selecting a font holds it against deletion, and the destructor of the context has to give it up.
// Otherwise a font selected into a short-lived context could not be deleted any more.
TEST(FontResolve, DestroyedContextReleasesItsFont) {
    HFONT font = CreateFontIndirect(TSelectedFont::MakeLogFont(u"Arial", -12));
    {
        TDeviceContext dc;
        SelectObject(dc, font);
        EXPECT_FALSE(DeleteObject(font));
    }
    EXPECT_TRUE(DeleteObject(font));
}

// --------------------------------------------------------------- metrics

struct TMetricCase {
    std::u16string Name;
    // The first pair is the cell, with the descent counted as positive; the second pair comes from
    // the outline metrics, where a descent below the baseline is negative.
    int32_t Ascent, Descent, OtmAscent, OtmDescent;
    // Expected widths at height -1000; -1 is not checked.
    int32_t Space, A, W, Zero, Zhong;
    int32_t PitchAndFamily;
};

TEST(FontMetrics, MeasuredValuesOfTheStandIns) {
    const TMetricCase cases[] = {
        {u"WenQuanYi Zen Hei", 963, 297, 800, -200, 300, 560, 819, -1, 1000, -1},
        {u"黑体", 963, 297, 800, -200, 300, 560, 819, -1, 1000, -1},
        {u"AR PL UMing CN", 896, 151, 879, -121, 500, 500, 500, 500, 1000, 0x36},
        {u"宋体", 896, 151, 879, -121, 500, 500, 500, 500, 1000, 0x36},
        {u"Liberation Sans", 905, 212, 728, -210, 278, 667, 944, 556, -1, 0x27},
        {u"Arial", 905, 212, 728, -210, 278, 667, 944, 556, -1, 0x27},
    };
    for (const TMetricCase& c : cases) {
        SCOPED_TRACE(Utf16ToUtf8(c.Name));
        // A negative height sets the em, so at -1000 each width is in thousandths of an em.
        TSelectedFont font(c.Name, -1000);
        TTextMetric tm = font.Metrics();
        EXPECT_EQ(tm.tmAscent, c.Ascent);
        EXPECT_EQ(tm.tmDescent, c.Descent);
        EXPECT_EQ(tm.tmHeight, c.Ascent + c.Descent);
        TOutlineTextMetric otm = font.OutlineMetrics();
        EXPECT_EQ(otm.otmAscent, c.OtmAscent);
        EXPECT_EQ(otm.otmDescent, c.OtmDescent);
        EXPECT_EQ(otm.otmTextMetrics.tmAscent, c.Ascent);
        const std::pair<char32_t, int32_t> widths[] = {
            {U' ', c.Space}, {U'A', c.A}, {U'W', c.W}, {U'0', c.Zero}, {U'中', c.Zhong}};
        for (auto [ch, expected] : widths) {
            if (expected >= 0) {
                EXPECT_EQ(font.Width(ch), expected) << "U+" << std::hex << uint32_t(ch);
            }
        }
        if (c.PitchAndFamily >= 0) {
            EXPECT_EQ(tm.tmPitchAndFamily, c.PitchAndFamily);
        }
    }
}

TEST(FontMetrics, LiberationSansMatchesArialRecord) {
    TSelectedFont font(u"Arial", -1000);
    TTextMetric tm = font.Metrics();
    // Internal leading is the part of the cell beyond the em: 905 + 212 - 1000 = 117.
    EXPECT_EQ(tm.tmInternalLeading, 117);
    EXPECT_EQ(tm.tmExternalLeading, 33);
    EXPECT_EQ(tm.tmWeight, FW_NORMAL);
    EXPECT_EQ(tm.tmCharSet, ANSI_CHARSET);
    EXPECT_EQ(tm.tmDigitizedAspectY, 96);
    TOutlineTextMetric otm = font.OutlineMetrics();
    EXPECT_EQ(otm.otmEMSquare, 2048u);
    EXPECT_EQ(otm.otmItalicAngle, 0);
    EXPECT_EQ(Utf16ToUtf8(otm.otmpFamilyName), "Liberation Sans");
    EXPECT_EQ(Utf16ToUtf8(otm.otmpStyleName), "Regular");
    // Left, top, right, bottom: the box's top is above its bottom.
    EXPECT_GT(otm.otmrcFontBox.top, otm.otmrcFontBox.bottom);
    EXPECT_LT(otm.otmrcFontBox.left, otm.otmrcFontBox.right);
    EXPECT_LT(otm.otmsUnderscorePosition, 0);
    EXPECT_GT(otm.otmsStrikeoutPosition, 0);

    TSelectedFont italic(u"Arial", -1000, FW_BOLD, true);
    EXPECT_EQ(italic.Metrics().tmWeight, FW_BOLD);
    EXPECT_EQ(italic.Metrics().tmItalic, 255);
    // Counted in tenths of a degree, counterclockwise positive: -120 is a lean of 12 degrees to
    // the right.
    EXPECT_EQ(italic.OutlineMetrics().otmItalicAngle, -120);
}

// Widths against the font's own hmtx advances read through GetFontData.
TEST(FontMetrics, WidthsFollowTheUnscaledAdvances) {
    for (const char16_t* name : {u"WenQuanYi Zen Hei", u"宋体", u"Arial", u"DejaVu Sans"}) {
        SCOPED_TRACE(Utf16ToUtf8(name));
        TSelectedFont font(name, -1000);
        std::vector<uint8_t> head = font.Table("head"), hhea = font.Table("hhea"), hmtx = font.Table("hmtx");
        uint32_t upem = BigEndian16(head, 18);
        uint32_t longMetrics = BigEndian16(hhea, 34);
        ASSERT_GT(upem, 0u);
        ASSERT_GT(longMetrics, 0u);
        // Arial lacks 中, so its glyph is 0 and the expected width is the advance of glyph 0.
        for (char32_t c : {U'A', U'中', U'i', U' '}) {
            uint32_t glyph = GetGlyphIndex(font.DC(), c);
            // Each full record takes 4 bytes, advance first. Later glyphs share the last advance:
            // with 3 records, glyph 7 reads record 2 at byte 8. The assertion above keeps
            // longMetrics - 1 from wrapping.
            uint32_t advance = BigEndian16(hmtx, 4 * std::min(glyph, longMetrics - 1));
            double expected = advance * 1000.0 / upem;
            // The measured width is whole, so it may be off by half a unit: 1366 of 2048 gives
            // 666.99 and is measured as 667. The tiny extra absorbs floating-point error at an
            // exact half.
            EXPECT_NEAR(font.Width(c), expected, 0.5 + 1e-9) << "U+" << std::hex << uint32_t(c);
        }
    }
}

TEST(FontMetrics, WidthRangeAndMissingCharacters) {
    TSelectedFont font(u"Arial", -1000);
    int32_t widths[3] = {};
    ASSERT_TRUE(GetCharWidth32(font.DC(), u'A', u'C', widths));
    EXPECT_EQ(widths[0], 667);
    EXPECT_EQ(widths[1], 667);
    EXPECT_EQ(widths[2], 722);
    EXPECT_FALSE(GetCharWidth32(font.DC(), u'C', u'A', widths));
    // A character the font lacks has the width of glyph 0.
    EXPECT_EQ(GetGlyphIndex(font.DC(), U'中'), 0u);
    EXPECT_EQ(font.Width(U'中'), font.Width(0xFFFF));

    TABC abc[2];
    ASSERT_TRUE(GetCharABCWidths(font.DC(), u'A', u'B', abc));
    // The two bearings and the inked part add up to the advance. The cast is needed because abcB
    // is unsigned, and a negative bearing would otherwise be converted to a huge number.
    EXPECT_EQ(abc[0].abcA + int32_t(abc[0].abcB) + abc[0].abcC, 667);
    EXPECT_GT(abc[0].abcB, 600u);
}

TEST(FontMetrics, TextExtentSumsRoundedAdvances) {
    // 10 points on a 96 dpi screen: 13 pixels.
    const int32_t pixels = MulDiv(10, 96, 72);
    ASSERT_EQ(pixels, 13);
    TSelectedFont arial(u"Arial", -pixels);
    // Each advance is rounded before it is added: 8.67 becomes 9 and 12.27 becomes 12, so the line
    // is 21 pixels wide.
    EXPECT_EQ(arial.Extent(u"AW"), MulDiv(667, pixels, 1000) + MulDiv(944, pixels, 1000));
    TSize size;
    ASSERT_TRUE(GetTextExtentPoint32(arial.DC(), u"AW", 2, size));
    EXPECT_EQ(size.cy, arial.Metrics().tmHeight);
    EXPECT_EQ(arial.Width(u'A'), 9);

    TSelectedFont em(u"Arial", -1000);
    EXPECT_EQ(em.Extent(u"AW"), 667 + 944);
    EXPECT_EQ(em.Extent(u""), 0);

    TSelectedFont hei(u"SimHei", -1000);
    EXPECT_EQ(hei.Extent(u"中文A"), 1000 + 1000 + 560);
    // A surrogate pair is one character (here one that no font has).
    EXPECT_EQ(hei.Extent(u"A\U0010FFFD"), 560 + hei.Width(0xFFFF));
}

TEST(FontMetrics, PositiveHeightIsTheCellHeight) {
    for (const char16_t* name : {u"Arial", u"SimHei", u"宋体"}) {
        TSelectedFont probe(name, -1000);
        std::vector<uint8_t> head = probe.Table("head"), os2 = probe.Table("OS/2");
        int upem = int(BigEndian16(head, 18));
        // The height of the cell in font units, ascent plus descent. Reading the descent as signed
        // and taking its size also covers fonts that store it as a negative number.
        int cell = int(BigEndian16(os2, 74)) + std::abs(Signed16(os2, 76));
        for (int height : {12, 16, 100, 1117, 1254}) {
            SCOPED_TRACE(Utf16ToUtf8(name) + " height " + std::to_string(height));
            // Finds the em whose cell has the wanted height. Arial's cell is 1.117 em high, so a
            // height of 1117 leads to an em of 1000, and the font made with -1000 must measure the
            // same.
            int ppem = MulDiv(upem, height, cell);
            TSelectedFont cellFont(name, height);
            TSelectedFont emFont(name, -ppem);
            // The em is rounded to a whole number, so the cell can miss the wanted height by one;
            // the comparison with the em font below is exact.
            EXPECT_NEAR(cellFont.Metrics().tmHeight, height, 1);
            EXPECT_EQ(cellFont.Metrics().tmAscent, emFont.Metrics().tmAscent);
            EXPECT_EQ(cellFont.Width(u'W'), emFont.Width(u'W'));
        }
    }
}

TEST(FontMetrics, WidthStretchesHorizontally) {
    TSelectedFont natural(u"Arial", -1000);
    int32_t average = natural.Metrics().tmAveCharWidth;
    TLogFont lf = TSelectedFont::MakeLogFont(u"Arial", -1000);
    // lfWidth asks for an average character width, and 0 keeps the natural one. Twice the natural
    // average should double the advances, while the height stays as it is.
    lf.lfWidth = 2 * average;
    TSelectedFont wide(lf);
    EXPECT_NEAR(wide.Metrics().tmAveCharWidth, 2 * average, 1);
    EXPECT_NEAR(wide.Width(u'W'), 2 * natural.Width(u'W'), 1);
    EXPECT_EQ(wide.Metrics().tmHeight, natural.Metrics().tmHeight);
}

TEST(FontMetrics, GlyphIndices) {
    TSelectedFont font(u"SimHei", -1000);
    // Four UTF-16 units for three characters: the emoji takes two, and GetGlyphIndices works on
    // units, unlike Extent, which joins a pair.
    const char16_t text[] = u"A中\U0001F600";
    uint16_t glyphs[4] = {};
    ASSERT_EQ(GetGlyphIndices(font.DC(), text, 4, glyphs), 4u);
    EXPECT_EQ(glyphs[0], GetGlyphIndex(font.DC(), U'A'));
    EXPECT_NE(glyphs[0], 0);
    EXPECT_NE(glyphs[1], 0);
    EXPECT_EQ(glyphs[2], 0);  // an unpaired half of a surrogate pair
    ASSERT_EQ(GetGlyphIndices(font.DC(), text, 4, glyphs, GGI_MARK_NONEXISTING_GLYPHS), 4u);
    EXPECT_EQ(glyphs[2], 0xFFFF);
    EXPECT_EQ(GetGlyphIndices(font.DC(), text, -1, glyphs), GDI_ERROR);
}

// Match keeps its answers; a font added afterwards must still be found.
TEST(FontLibraryMatch, AnswersAgainAfterAFontIsAdded) {
    TFontLibrary& lib = TFontLibrary::Instance();
    const TFontQuery query{"QelMatchLate", 400, false, {}};
    auto before = lib.Match(query);
    // An unknown family still gets an answer, a substitute face, and it is this answer that must
    // not outlive the installation below.
    ASSERT_TRUE(before.has_value());
    auto again = lib.Match(query);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->Path, before->Path);
    EXPECT_EQ(again->Index, before->Index);

    qeltest::TTempDir dir;
    qeltest::TTinyFont tiny;
    tiny.Cmaps.push_back({3, 1, 4, {{U'A', 0}}});
    ASSERT_TRUE(qeltest::InstallTinyFont(dir.Path(), "QelMatchLate", tiny));
    // The query is the same as before, so an answer kept from the first call would give the
    // substitute again.
    auto after = lib.Match(query);
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(std::filesystem::path(after->Path).filename(), "QelMatchLate.ttf");
}

// A family asked for by name is found whatever the case of its ASCII
// letters, and only under its whole name.
TEST(FontEnumeration, FamilyNamesIgnoreTheCaseOfAsciiLettersOnly) {
    TDeviceContext dc;
    // Counts the faces listed under a name. DEFAULT_CHARSET puts no limit on the character set, so
    // the name alone decides.
    auto count = [&](const std::u16string& name) {
        TLogFont filter;
        filter.lfCharSet = DEFAULT_CHARSET;
        filter.lfFaceName = name;
        return EnumFontFamiliesEx(dc, filter).size();
    };
    const size_t dejaVu = count(u"DejaVu Sans");
    // Without this check a machine lacking the family would count 0 everywhere, and the rows
    // marked true would pass for nothing.
    ASSERT_GT(dejaVu, 0u);
    const struct {
        const char16_t* Name;
        bool Found;
    } cases[] = {
        {u"dejavu sans", true}, {u"DEJAVU SANS", true},   {u"dEJAvU sANS", true},   {u"DejaVu Sanz", false},
        {u"DejaVu San", false}, {u"DejaVu Sans ", false}, {u"ＤejaVu Sans", false},  // a full-width letter is not folded
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf16ToUtf8(c.Name));
        EXPECT_EQ(count(c.Name), c.Found ? dejaVu : 0u);
    }
}

}  // namespace
}  // namespace qel
