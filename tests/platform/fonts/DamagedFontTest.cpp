// Font files with missing tables, made available to the process: the layer
// reports what is there, zero for what is not, and falls back to an
// installed font when a file cannot be used at all.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/fonts/Fonts.h"
#include "platform/text/CodePages.h"
#include "tests/support/TinyFont.h"

namespace qel {
namespace {

using qeltest::Put16;
using qeltest::Put32;

using TBytes = std::string;

// A TrueType font of two empty glyphs, 1000 units per em, advances 500 and
// 700, hhea ascender 800 and descender -200, and a Unicode cmap mapping
// "A" to glyph 1; a symbol font maps U+F041 instead.
std::map<std::string, TBytes> SmallFontTables(bool symbol = false) {
    const uint32_t code = symbol ? 0xF041 : 'A';
    std::map<std::string, TBytes> t;
    TBytes& head = t["head"];
    Put32(head, 0x00010000);  // version
    Put32(head, 0x00010000);  // fontRevision
    Put32(head, 0);           // checkSumAdjustment
    Put32(head, 0x5F0F3CF5);  // magicNumber
    Put16(head, 0);           // flags
    Put16(head, 1000);        // unitsPerEm
    head.append(16, '\0');    // created, modified
    Put16(head, 0);           // xMin
    Put16(head, uint16_t(-200));
    Put16(head, 700);  // xMax
    Put16(head, 800);  // yMax
    Put16(head, 0);    // macStyle
    Put16(head, 8);    // lowestRecPPEM
    Put16(head, 2);    // fontDirectionHint
    Put16(head, 0);    // indexToLocFormat: short
    Put16(head, 0);    // glyphDataFormat
    TBytes& hhea = t["hhea"];
    Put32(hhea, 0x00010000);
    Put16(hhea, 800);
    Put16(hhea, uint16_t(-200));
    Put16(hhea, 0);    // lineGap
    Put16(hhea, 700);  // advanceWidthMax
    // minLeftSideBearing .. metricDataFormat, with caretSlopeRise 1.
    for (int i = 0; i < 11; ++i) Put16(hhea, i == 3 ? 1 : 0);
    Put16(hhea, 2);  // numberOfHMetrics
    TBytes& maxp = t["maxp"];
    Put32(maxp, 0x00010000);
    Put16(maxp, 2);  // numGlyphs
    for (int i = 0; i < 13; ++i) Put16(maxp, 0);
    TBytes& hmtx = t["hmtx"];
    Put16(hmtx, 500);
    Put16(hmtx, 0);
    Put16(hmtx, 700);
    Put16(hmtx, 0);
    TBytes& loca = t["loca"];
    for (int i = 0; i < 3; ++i) Put16(loca, 0);
    // Both glyphs are empty (loca offsets all 0); the font engine takes an
    // empty glyf table for a missing one, so it holds some padding.
    t["glyf"] = TBytes(4, '\0');
    TBytes& cmap = t["cmap"];
    Put16(cmap, 0);               // version
    Put16(cmap, 1);               // one subtable
    Put16(cmap, 3);               // Windows
    Put16(cmap, symbol ? 0 : 1);  // symbol or Unicode BMP
    Put32(cmap, 12);
    // Format 4 with the segments code..code and 0xFFFF.
    Put16(cmap, 4);
    Put16(cmap, 32);  // length
    Put16(cmap, 0);   // language
    Put16(cmap, 4);   // segCountX2
    Put16(cmap, 4);
    Put16(cmap, 1);
    Put16(cmap, 0);
    Put16(cmap, code);  // endCode
    Put16(cmap, 0xFFFF);
    Put16(cmap, 0);     // reserved
    Put16(cmap, code);  // startCode
    Put16(cmap, 0xFFFF);
    Put16(cmap, uint16_t(1 - code));  // idDelta
    Put16(cmap, 1);
    Put16(cmap, 0);  // idRangeOffset
    Put16(cmap, 0);
    return t;
}

TBytes Sfnt(const std::map<std::string, TBytes>& tables) { return qeltest::BuildSfnt(tables); }

class DamagedFont : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        sDir = std::filesystem::path(::testing::TempDir()) / ("qel-fonts-" + std::to_string(getpid()));
        std::filesystem::create_directories(sDir);
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(sDir); }

    // Writes the font as <family>.ttf (fontconfig names a font without a
    // name table after its file) and adds it.
    static int Add(const std::string& family, const TBytes& bytes) {
        std::filesystem::path path = sDir / (family + ".ttf");
        std::ofstream(path, std::ios::binary) << bytes;
        return AddFontResource(path.string());
    }
    static std::map<std::string, TBytes> Without(std::initializer_list<const char*> tags) {
        auto tables = SmallFontTables();
        for (const char* tag : tags) tables.erase(tag);
        return tables;
    }

    void Select(const std::string& family) {
        TLogFont lf;
        lf.lfHeight = -1000;
        lf.lfCharSet = DEFAULT_CHARSET;
        lf.lfFaceName = Utf8ToUtf16(family);
        fFont = CreateFontIndirect(lf);
        fOld = SelectObject(fDC, fFont);
    }
    void TearDown() override {
        if (fFont != HFONT{}) {
            SelectObject(fDC, fOld);
            EXPECT_TRUE(DeleteObject(fFont));
        }
    }
    std::string SelectedFile() {
        TFontFileInfo info;
        EXPECT_TRUE(GetFontFileInfo(fDC, info));
        return std::filesystem::path(info.Path).filename().string();
    }
    bool Enumerated(const std::string& family) {
        TLogFont filter;
        filter.lfCharSet = DEFAULT_CHARSET;
        for (const TEnumLogFont& f : EnumFontFamiliesEx(fDC, filter))
            if (Utf16ToUtf8(f.elfLogFont.lfFaceName) == family) return true;
        return false;
    }
    // The selected font is some installed TrueType font that measures.
    void ExpectUsableFallback() {
        TTextMetric tm;
        ASSERT_TRUE(GetTextMetrics(fDC, tm));
        EXPECT_GT(tm.tmHeight, 900);
        EXPECT_NE(GetFontData(fDC, FontTableTag("glyf"), 0, nullptr, 0), GDI_ERROR);
        int32_t width = 0;
        EXPECT_TRUE(GetCharWidth32(fDC, 'A', 'A', &width));
        EXPECT_GT(width, 0);
    }

    static std::filesystem::path sDir;
    TDeviceContext fDC;
    HFONT fFont{};
    HFONT fOld{};
};

std::filesystem::path DamagedFont::sDir;

TEST_F(DamagedFont, CompleteSmallFontIsUsed) {
    ASSERT_EQ(Add("QelSmallComplete", Sfnt(SmallFontTables())), 1);
    EXPECT_TRUE(Enumerated("QelSmallComplete"));
    Select("QelSmallComplete");
    EXPECT_EQ(SelectedFile(), "QelSmallComplete.ttf");
    EXPECT_EQ(GetGlyphIndex(fDC, U'A'), 1u);
    int32_t widths[2] = {};
    ASSERT_TRUE(GetCharWidth32(fDC, 'A', 'B', widths));
    EXPECT_EQ(widths[0], 700);
    EXPECT_EQ(widths[1], 500);  // glyph 0
}

TEST_F(DamagedFont, SymbolFontFindsCharactersAtF000) {
    ASSERT_EQ(Add("QelSmallSymbol", Sfnt(SmallFontTables(true))), 1);
    Select("QelSmallSymbol");
    ASSERT_EQ(SelectedFile(), "QelSmallSymbol.ttf");
    EXPECT_EQ(GetGlyphIndex(fDC, U'A'), 1u);
    EXPECT_EQ(GetGlyphIndex(fDC, 0xF041), 1u);
    EXPECT_EQ(GetGlyphIndex(fDC, U'B'), 0u);
    int32_t width = 0;
    ASSERT_TRUE(GetCharWidth32(fDC, 'A', 'A', &width));
    EXPECT_EQ(width, 700);
}

TEST_F(DamagedFont, NoCmapOs2PostOrName) {
    // FreeType opens this one: everything it lacks reads as zero or empty.
    ASSERT_EQ(Add("QelNoCmap", Sfnt(Without({"cmap"}))), 1);
    EXPECT_TRUE(Enumerated("QelNoCmap"));
    Select("QelNoCmap");
    ASSERT_EQ(SelectedFile(), "QelNoCmap.ttf");

    EXPECT_EQ(GetGlyphIndex(fDC, U'A'), 0u);
    uint16_t glyphs[2];
    EXPECT_EQ(GetGlyphIndices(fDC, u"AB", 2, glyphs, GGI_MARK_NONEXISTING_GLYPHS), 2u);
    EXPECT_EQ(glyphs[0], 0xFFFF);
    int32_t width = -1;
    ASSERT_TRUE(GetCharWidth32(fDC, 'A', 'A', &width));
    EXPECT_EQ(width, 500);
    TSize size;
    ASSERT_TRUE(GetTextExtentPoint32(fDC, u"AB", 2, size));
    // Every character falls back to a face that has it...
    TCharacterFace face;
    ASSERT_TRUE(GetCharacterFace(fDC, U'A', face));
    EXPECT_TRUE(face.Fallback);
    EXPECT_NE(face.Glyph, 0u);
    // ...and without fallback is the missing glyph.
    fDC.SetFontFallback(false);
    ASSERT_TRUE(GetTextExtentPoint32(fDC, u"AB", 2, size));
    EXPECT_EQ(size.cx, 1000);
    fDC.SetFontFallback(true);

    TTextMetric tm;
    ASSERT_TRUE(GetTextMetrics(fDC, tm));
    EXPECT_EQ(tm.tmAscent, 800);  // hhea, as there is no OS/2
    EXPECT_EQ(tm.tmDescent, 200);
    EXPECT_EQ(tm.tmFirstChar, 0);
    TOutlineTextMetric otm;
    ASSERT_TRUE(GetOutlineTextMetrics(fDC, otm));
    EXPECT_EQ(otm.otmAscent, 0);
    EXPECT_EQ(otm.otmDescent, 0);
    EXPECT_EQ(otm.otmItalicAngle, 0);
    EXPECT_EQ(otm.otmEMSquare, 1000u);
    EXPECT_TRUE(otm.otmpFaceName.empty());
    EXPECT_TRUE(otm.otmpStyleName.empty());

    for (const char* tag : {"cmap", "OS/2", "post", "name"})
        EXPECT_EQ(GetFontData(fDC, FontTableTag(tag), 0, nullptr, 0), GDI_ERROR) << tag;
    EXPECT_EQ(GetFontData(fDC, FontTableTag("hmtx"), 0, nullptr, 0), 8u);
    EXPECT_EQ(GetFontData(fDC, FontTableTag("glyf"), 0, nullptr, 0), 4u);
    TFontFileInfo info;
    ASSERT_TRUE(GetFontFileInfo(fDC, info));
    EXPECT_FALSE(info.IsCollection);
}

TEST_F(DamagedFont, UnopenableFilesFallBack) {
    // Without head, hhea, hmtx or loca FreeType refuses the file; random
    // bytes and an empty file likewise.
    const std::pair<const char*, TBytes> files[] = {
        {"QelNoHead", Sfnt(Without({"head", "cmap"}))},
        {"QelNoHmtx", Sfnt(Without({"hmtx", "cmap"}))},
        {"QelNoHhea", Sfnt(Without({"hhea"}))},
        {"QelNoLoca", Sfnt(Without({"loca"}))},
        {"QelGarbage", TBytes("\0\1\0\0\0\7garbage garbage garbage", 29)},
        {"QelEmpty", TBytes()},
    };
    for (const auto& [family, bytes] : files) {
        SCOPED_TRACE(family);
        EXPECT_EQ(Add(family, bytes), 0);
        EXPECT_FALSE(Enumerated(family));
        Select(family);
        EXPECT_NE(SelectedFile(), std::string(family) + ".ttf");
        ExpectUsableFallback();
        SelectObject(fDC, fOld);
        EXPECT_TRUE(DeleteObject(fFont));
        fFont = HFONT{};
    }
}

TEST_F(DamagedFont, FontWithoutGlyfIsNeverTaken) {
    // A TrueType file without outlines opens but is no TrueType font to the engine.
    Add("QelNoGlyf", Sfnt(Without({"glyf"})));
    EXPECT_FALSE(Enumerated("QelNoGlyf"));
    Select("QelNoGlyf");
    EXPECT_NE(SelectedFile(), "QelNoGlyf.ttf");
    ExpectUsableFallback();
}

TEST_F(DamagedFont, InconsistentHorizontalMetrics) {
    // hhea claims more long metrics than hmtx holds, or none at all.
    auto tables = SmallFontTables();
    tables["hhea"][35] = 9;
    Add("QelHmtxShort", Sfnt(tables));
    tables["hhea"][35] = 0;
    Add("QelHmtxNone", Sfnt(tables));
    for (const char* family : {"QelHmtxShort", "QelHmtxNone"}) {
        SCOPED_TRACE(family);
        Select(family);
        int32_t widths[3] = {-1, -1, -1};
        ASSERT_TRUE(GetCharWidth32(fDC, 'A', 'C', widths));
        for (int32_t w : widths) EXPECT_GE(w, 0);
        TSize size;
        EXPECT_TRUE(GetTextExtentPoint32(fDC, u"ABC", 3, size));
        TABC abc[1];
        EXPECT_TRUE(GetCharABCWidths(fDC, 'A', 'A', abc));
        SelectObject(fDC, fOld);
        EXPECT_TRUE(DeleteObject(fFont));
        fFont = HFONT{};
    }
}

TEST_F(DamagedFont, MissingFileIsNotAdded) { EXPECT_EQ(AddFontResource((sDir / "does-not-exist.ttf").string()), 0); }

}  // namespace
}  // namespace qel

// fontconfig keeps its configuration and the fonts added to it until the
// process ends; a sanitizer build would report them as leaks.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libexpat.so\n"; }
