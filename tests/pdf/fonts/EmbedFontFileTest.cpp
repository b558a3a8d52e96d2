// The pieces of TrueType embedding that work on bytes: the ToUnicode CMap,
// the rebuilt font program, a face taken out of a collection, and the face
// index of known collection names.
#include <gtest/gtest.h>

#include <bitset>
#include <map>
#include <string>
#include <vector>

#include "pdf/file/PdfWrite.h"
#include "pdf/fonts/PdfToUnicode.h"
#include "pdf/fonts/TrueTypeFile.h"
#include "platform/fonts/FontSubset.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TinyFont.h"

using namespace qel;

namespace {

using qeltest::Put16;
using qeltest::Put32;

std::string CMap(std::string_view shortCut, const std::vector<char32_t>& chars, const std::vector<TUsedWide>& used,
                 uint16_t first, uint16_t last) {
    return qeltest::Written([&](TPdfWrite& w) { WriteToUnicodeCMap(w, shortCut, chars, used, first, last); });
}

TEST(EmbedToUnicode, TwoCharacterExampleByteForByte) {
    const std::string expected =
        "/CIDInit/ProcSet findresource begin\n"
        "12 dict begin\n"
        "begincmap\n"
        "/CIDSystemInfo\n"
        "<<\n"
        "/Registry (F1+0)\n"
        "/Ordering (UCS)\n"
        "/Supplement 0\n"
        ">> def\n"
        "/CMapName/F1+0 def\n"
        "/CMapType 2 def\n"
        "1 begincodespacerange\n"
        "<0021> <1234>\n"
        "endcodespacerange\n"
        "2 beginbfchar\n"
        "<0021> <4E00>\n"
        "<1234> <4E8C>\n"
        "endbfchar\n"
        "endcmap\n"
        "CMapName currentdict /CMap defineresource pop\n"
        "end\n"
        "end";
    EXPECT_EQ(CMap("F1", {0x4E00, 0x4E8C}, {{1000, 0x0021}, {1000, 0x1234}}, 0x21, 0x1234), expected);
}

TEST(EmbedToUnicode, BlocksOf99CountMissingGlyphs) {
    // 250 characters, two of which the font lacks (a zero record, and a
    // width without glyph): blocks of 99, 99 and 52 entries.
    std::vector<char32_t> chars;
    std::vector<TUsedWide> used;
    for (int i = 0; i < 250; ++i) {
        chars.push_back(char32_t(0x4E00 + i));
        used.push_back({1000, uint16_t(100 + i)});
    }
    used[3] = {};
    used[150] = {500, 0};
    std::string m = CMap("F7", chars, used, 100, 349);
    EXPECT_NE(m.find("/CMapName/F7+0 def\n"), std::string::npos);
    EXPECT_NE(m.find("<0064> <015D>\nendcodespacerange\n"), std::string::npos);
    size_t b1 = m.find("98 beginbfchar\n");
    size_t b2 = m.find("98 beginbfchar\n", b1 + 1);
    size_t b3 = m.find("52 beginbfchar\n", b2 + 1);
    ASSERT_NE(b1, std::string::npos);
    ASSERT_NE(b2, std::string::npos);
    ASSERT_NE(b3, std::string::npos);
    // The first block ends with character 99 (index 98), the second begins
    // with index 99.
    EXPECT_NE(m.find("<00C6> <4E62>\nendbfchar\n98 beginbfchar\n<00C7> <4E63>\n"), std::string::npos);
    EXPECT_EQ(m.find("<0067> <4E03>"), std::string::npos);
    EXPECT_EQ(m.find("<4E96>"), std::string::npos);
    EXPECT_EQ(m.find("<0000>"), std::string::npos);
    size_t entries = 0;
    for (size_t p = m.find("> <"); p != std::string::npos; p = m.find("> <", p + 1)) ++entries;
    EXPECT_EQ(entries, 248u + 1u);  // plus the code space range
    EXPECT_TRUE(m.ends_with("endbfchar\nendcmap\nCMapName currentdict /CMap defineresource pop\nend\nend"));
}

TEST(EmbedToUnicode, CharactersBeyondTheBmpMapToSurrogatePairs) {
    // Sorted by character: the BMP one first, then the planes 2 and 1
    // characters in code point order; an unpaired surrogate the font maps
    // is no text and reads as U+FFFD.
    std::string m =
        CMap("F2", {0x4E00, 0xD800, 0x1F600, 0x20000, 0x2000B, 0x2A6A5, 0x10FFFD},
             {{1000, 5}, {1000, 6}, {1000, 7}, {1000, 0x0102}, {1000, 0x0103}, {1000, 0xFFFE}, {}}, 5, 0xFFFE);
    EXPECT_NE(m.find("<0005> <FFFE>\nendcodespacerange\n"
                     "6 beginbfchar\n"
                     "<0005> <4E00>\n"
                     "<0006> <FFFD>\n"
                     "<0007> <D83DDE00>\n"
                     "<0102> <D840DC00>\n"
                     "<0103> <D840DC0B>\n"
                     "<FFFE> <D869DEA5>\n"
                     "endbfchar\nendcmap\n"),
              std::string::npos)
        << m;
}

TEST(EmbedToUnicode, WinAnsiCodesMapToTheirCharacters) {
    std::bitset<256> used;
    for (int c : {int(' '), int('H'), int('i'), 0x80, 0xE9, 0x0A}) used.set(size_t(c));
    std::string m = qeltest::Written([&](TPdfWrite& w) { WriteWinAnsiToUnicodeCMap(w, "F0", used); });
    EXPECT_NE(m.find("/Registry (F0+0)\n"), std::string::npos);
    EXPECT_NE(m.find("1 begincodespacerange\n<00> <FF>\nendcodespacerange\n"
                     "5 beginbfchar\n<20> <0020>\n<48> <0048>\n<69> <0069>\n<80> <20AC>\n<E9> <00E9>\n"
                     "endbfchar\nendcmap\n"),
              std::string::npos)
        << m;
}

TEST(EmbedToUnicode, NoCharactersGivesNoBlock) {
    std::string m = CMap("F3", {}, {}, 0, 0);
    EXPECT_NE(m.find("<0000> <0000>\nendcodespacerange\nendcmap\n"), std::string::npos);
}

// ---- font files

using TTables = std::map<std::string, std::string>;

uint32_t Get32(const std::string& d, size_t at) {
    return uint32_t(uint8_t(d[at])) << 24 | uint32_t(uint8_t(d[at + 1])) << 16 | uint32_t(uint8_t(d[at + 2])) << 8 |
           uint8_t(d[at + 3]);
}
uint16_t Get16(const std::string& d, size_t at) { return uint16_t(uint8_t(d[at]) << 8 | uint8_t(d[at + 1])); }

// Tables with distinct contents of odd lengths; head has a magic number at
// 12 and a stale checkSumAdjustment.
TTables SomeTables(std::initializer_list<const char*> tags) {
    TTables t;
    int n = 0;
    for (const char* tag : tags) {
        std::string bytes;
        if (std::string(tag) == "head") {
            Put32(bytes, 0x00010000);
            Put32(bytes, 0x00010000);
            Put32(bytes, 0x12345678);
            Put32(bytes, 0x5F0F3CF5);
            bytes.append(38, '\x01');
        } else {
            for (int i = 0; i < 5 + 3 * n; ++i) bytes.push_back(char('a' + (i + n) % 26));
        }
        t[tag] = bytes;
        ++n;
    }
    return t;
}

// A single font; tables laid out from base onwards (for collections).
std::string Directory(const TTables& tables, uint32_t base, std::string& data) {
    std::string dir;
    Put32(dir, 0x00010000);
    Put16(dir, uint32_t(tables.size()));
    Put16(dir, 0);
    Put16(dir, 0);
    Put16(dir, 0);
    for (const auto& [tag, bytes] : tables) {
        dir.append(tag);
        Put32(dir, 0xDEADBEEF);  // wrong checksums: the rebuild computes its own
        Put32(dir, base + uint32_t(data.size()));
        Put32(dir, uint32_t(bytes.size()));
        data.append(bytes);
        data.append((4 - bytes.size() % 4) % 4, '\0');
    }
    return dir;
}

std::string Sfnt(const TTables& tables) {
    std::string data;
    std::string dir = Directory(tables, uint32_t(12 + 16 * tables.size()), data);
    return dir + data;
}

uint32_t WordSum(const std::string& d, size_t at, size_t len) {
    uint32_t s = 0;
    for (size_t i = 0; i < len; i += 4) {
        uint32_t w = 0;
        for (size_t k = 0; k < 4; ++k) w = w << 8 | (i + k < len ? uint8_t(d[at + i + k]) : 0u);
        s += w;
    }
    return s;
}

// Checks that font is a well-formed single font holding exactly the tables
// of expected with the same bytes, in tag order.
void ExpectFont(const std::string& font, const TTables& expected) {
    ASSERT_GE(font.size(), 12u);
    size_t n = Get16(font, 4);
    ASSERT_EQ(n, expected.size());
    uint16_t power = 1, log2 = 0;
    while (power * 2u <= n) power = uint16_t(power * 2), ++log2;
    EXPECT_EQ(Get16(font, 6), 16 * power);
    EXPECT_EQ(Get16(font, 8), log2);
    EXPECT_EQ(Get16(font, 10), 16 * n - 16 * power);
    size_t i = 0;
    for (const auto& [tag, bytes] : expected) {
        SCOPED_TRACE(tag);
        size_t r = 12 + 16 * i++;
        EXPECT_EQ(font.substr(r, 4), tag);
        uint32_t offset = Get32(font, r + 8), length = Get32(font, r + 12);
        EXPECT_EQ(offset % 4, 0u);
        ASSERT_EQ(length, bytes.size());
        ASSERT_LE(offset + ((length + 3) & ~3u), font.size());
        std::string copy = font.substr(offset, length);
        if (tag == "head") {
            EXPECT_EQ(copy.substr(12), bytes.substr(12));
            copy.replace(8, 4, 4, '\0');
            EXPECT_EQ(WordSum(copy, 0, copy.size()), Get32(font, r + 4));
        } else {
            EXPECT_EQ(copy, bytes);
            EXPECT_EQ(WordSum(font, offset, length), Get32(font, r + 4));
        }
    }
    if (expected.count("head")) {
        EXPECT_EQ(WordSum(font, 0, font.size()), 0xB1B0AFBAu);
    }
}

TEST(EmbedFontFile, RebuildKeepsTheListedTables) {
    struct TCase {
        const char* Name;
        std::initializer_list<const char*> Tags;
        std::initializer_list<const char*> Kept;
    };
    const TCase cases[] = {
        {"ten of the list and three others",
         {"OS/2", "cmap", "cvt ", "fpgm", "glyf", "head", "hhea", "hmtx", "loca", "maxp", "name", "post", "prep"},
         {"cmap", "cvt ", "fpgm", "glyf", "head", "hhea", "hmtx", "loca", "maxp", "prep"}},
        {"eight of the list",
         {"GSUB", "cmap", "cvt ", "glyf", "head", "hhea", "hmtx", "loca", "maxp"},
         {"cmap", "cvt ", "glyf", "head", "hhea", "hmtx", "loca", "maxp"}},
        {"nine of the list",
         {"cmap", "cvt ", "glyf", "head", "hhea", "hmtx", "loca", "maxp", "prep"},
         {"cmap", "cvt ", "glyf", "head", "hhea", "hmtx", "loca", "maxp", "prep"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TTables all = SomeTables(c.Tags);
        TTables kept;
        for (const char* tag : c.Kept) kept[tag] = all[tag];
        ExpectFont(RebuildFontFile(Sfnt(all)), kept);
    }
}

TEST(EmbedFontFile, RebuildCopiesSmallOrShortFontsAndRefusesDamagedOnes) {
    // Seven listed tables (no hinting tables): the font is kept as it is.
    std::string seven = Sfnt(SomeTables({"OS/2", "cmap", "glyf", "head", "hhea", "hmtx", "loca", "maxp"}));
    EXPECT_EQ(RebuildFontFile(seven), seven);
    EXPECT_EQ(RebuildFontFile("0123456789ab"), "0123456789ab");

    std::string ten =
        Sfnt(SomeTables({"cmap", "cvt ", "fpgm", "glyf", "head", "hhea", "hmtx", "loca", "maxp", "prep"}));
    std::string truncated = ten.substr(0, ten.size() - 8);
    EXPECT_EQ(RebuildFontFile(truncated), "");
    std::string shortDirectory = ten.substr(0, 12 + 16 * 5);
    EXPECT_EQ(RebuildFontFile(shortDirectory), "");
    // A damaged table that is dropped anyway does not matter.
    TTables withBad =
        SomeTables({"cmap", "cvt ", "fpgm", "glyf", "head", "hhea", "hmtx", "loca", "maxp", "prep", "zzzz"});
    std::string bad = Sfnt(withBad);
    size_t zzzz = 12 + 16 * 10;
    ASSERT_EQ(bad.substr(zzzz, 4), "zzzz");
    bad[zzzz + 12] = '\x7F';  // length far past the end
    withBad.erase("zzzz");
    ExpectFont(RebuildFontFile(bad), withBad);
}

TEST(EmbedFontFile, CollectionFaceBecomesASingleFont) {
    // Two faces of different tables; table offsets count from the start of
    // the collection.
    TTables face0 = SomeTables({"cmap", "glyf", "head", "loca"});
    TTables face1 = SomeTables({"head", "glyf", "loca", "cmap", "name"});
    const uint32_t header = 12 + 8;
    std::string data0, data1;
    uint32_t dirs = header + uint32_t(12 + 16 * face0.size()) + uint32_t(12 + 16 * face1.size());
    std::string dir0 = Directory(face0, dirs, data0);
    std::string dir1 = Directory(face1, dirs + uint32_t(data0.size()), data1);
    std::string ttc = "ttcf";
    Put32(ttc, 0x00010000);
    Put32(ttc, 2);
    Put32(ttc, header);
    Put32(ttc, header + uint32_t(dir0.size()));
    ttc += dir0 + dir1 + data0 + data1;

    ExpectFont(ExtractCollectionFace(ttc, 0), face0);
    ExpectFont(ExtractCollectionFace(ttc, 1), face1);
    EXPECT_EQ(ExtractCollectionFace(ttc, 2), "");
    EXPECT_EQ(ExtractCollectionFace(Sfnt(face0), 0), "");
    EXPECT_EQ(ExtractCollectionFace(ttc.substr(0, ttc.size() - 4), 1), "");
    EXPECT_EQ(ExtractCollectionFace(ttc.substr(0, 18), 1), "");
}

// Where glyph outlines lie, with either loca form: from the start of the
// file, empty glyphs and those past loca or glyf left out.
TEST(EmbedFontFile, GlyphRangesFollowLoca) {
    // Glyph 0 is 12 bytes of 'a', 1 is empty, 2 is 28 of 'b', 3 is 4 of 'c';
    // glyph 4 ends past glyf and 5 has no loca entry after it.
    const std::vector<uint32_t> loca = {0, 12, 12, 40, 44, 60};
    const std::string glyf = std::string(12, 'a') + std::string(28, 'b') + std::string(4, 'c');
    const struct {
        const char* Name;
        bool Long;
    } cases[] = {{"short offsets", false}, {"long offsets", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TTables t = SomeTables({"cmap", "head", "hmtx"});
        t["head"][50] = 0;
        t["head"][51] = char(c.Long ? 1 : 0);
        std::string entries;
        for (uint32_t e : loca) c.Long ? Put32(entries, e) : Put16(entries, e / 2);
        t["loca"] = entries;
        t["glyf"] = glyf;
        const std::string font = Sfnt(t);
        std::vector<std::string> got;
        for (const auto& [offset, length] : TrueTypeGlyphRanges(font, 0, {3, 0, 1, 2, 4, 5, 70000}))
            got.push_back(font.substr(offset, length));
        EXPECT_EQ(got, (std::vector<std::string>{"cccc", std::string(12, 'a'), std::string(28, 'b')}));
        EXPECT_TRUE(TrueTypeGlyphRanges(font, 1, {0}).empty()) << "no such face";
        t.erase("loca");
        EXPECT_TRUE(TrueTypeGlyphRanges(Sfnt(t), 0, {0}).empty()) << "no loca";
    }
    TTables t = SomeTables({"head", "loca", "glyf"});
    t["head"].resize(50);
    EXPECT_TRUE(TrueTypeGlyphRanges(Sfnt(t), 0, {0}).empty()) << "short head";
}

TEST(EmbedFontFile, RealCollectionFaceIsReadable) {
    // The face of the Song stand-in, read back by the subsetter as a font of
    // its own with the same glyph for 中.
    std::string ttc = qeltest::ReadFile("/usr/share/fonts/truetype/arphic/uming.ttc");
    ASSERT_GT(ttc.size(), 1000000u);
    std::string face = ExtractCollectionFace(ttc, 0);
    ASSERT_GT(face.size(), 1000000u);
    EXPECT_EQ(Get32(face, 0), 0x00010000u);
    EXPECT_EQ(WordSum(face, 0, face.size()), 0xB1B0AFBAu);
    TFontSubsetRequest request;
    request.Unicodes = {U'中'};
    request.KeepTables = EmbeddedFontTables();
    std::string fromFace = SubsetFont(face, request);
    std::string fromCollection = SubsetFont(ttc, request);
    ASSERT_FALSE(fromFace.empty());
    EXPECT_EQ(fromFace, fromCollection);
}

TEST(EmbedFontFile, CollectionIndexOfWindowsNames) {
    struct TCase {
        const char* Name;
        int FontCount;
        bool Found;
        int Index;
    };
    const TCase cases[] = {
        {"SimSun", 2, true, 0},          {"宋体", 1, true, 0},         {"NSimSun", 2, true, 1},
        {"新宋体", 1, false, 1},         {"Cambria Math", 2, true, 1}, {"MS UI Gothic", 3, true, 2},
        {"ＭＳ Ｐゴシック", 2, true, 1}, {"ｍｓ 明朝", 4, true, 0},    {"dotumche", 4, true, 3},
        {"細明體_HKSCS", 3, true, 2},    {"Arial", 5, false, -7},      {"simsun ", 2, false, -7},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        int index = -7;
        EXPECT_EQ(GetTTCIndex(c.Name, index, c.FontCount), c.Found);
        EXPECT_EQ(index, c.Index);
    }
}

}  // namespace
