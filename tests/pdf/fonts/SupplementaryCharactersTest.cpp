// Characters beyond U+FFFF: found through format 12 cmaps, recorded once as
// one character, mapped back to their surrogate pairs, kept in subsets, and
// read back by independent readers.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "pdf/QelPdf.h"
#include "pdf/fonts/PdfFontTrueType.h"
#include "platform/fonts/Fonts.h"
#include "platform/text/CodePages.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TinyFont.h"

using namespace qel;
using qeltest::Quote;
using qeltest::RunCommand;
using qeltest::TTinyCmap;
using qeltest::TTinyFont;

namespace {

const char* const kHanaMinB = "/usr/share/fonts/truetype/hanazono/HanaMinB.ttf";

// Extension B characters and one of plane 1 that HanaMinB lacks.
const std::u16string kExtB = u"\U00020000\U00020001\U00020002 \U0002A6A5 \U00020BB7";

std::string Hex4(unsigned v) {
    static const char* d = "0123456789ABCDEF";
    return {d[(v >> 12) & 15], d[(v >> 8) & 15], d[(v >> 4) & 15], d[v & 15]};
}

// ---- character tables read from tiny fonts

// Glyphs 0..5 advance 500, 600, 1000, 750, 1250 and 1500 thousandths of an
// em, so a wrong glyph shows as a wrong width too.
TTinyFont Tiny(std::vector<TTinyCmap> cmaps) {
    TTinyFont f;
    f.UnitsPerEm = 2048;
    f.Advances = {1024, 1229, 2048, 1536, 2560, 3072};
    f.Cmaps = std::move(cmaps);
    return f;
}

const std::vector<std::pair<char32_t, uint16_t>> kBmp = {{U'A', 1}, {0x4E00, 2}};
const std::vector<std::pair<char32_t, uint16_t>> kFull = {
    {U'A', 1}, {0x4E00, 2}, {0x20000, 3}, {0x20001, 4}, {0x2A6A5, 5}};

struct TTableCase {
    const char* Family;
    std::vector<TTinyCmap> Cmaps;
    // Expected glyphs of A, U+4E00, U+20000, U+20001, U+2A6A5.
    std::vector<uint16_t> Glyphs;
    bool Symbol;
};

std::vector<TTableCase> TableCases() {
    return {
        {"QelWideWindows", {{3, 1, 4, kBmp}, {3, 10, 12, kFull}}, {1, 2, 3, 4, 5}, false},
        // 3/10 first in the list wins over a Unicode platform table too.
        {"QelWidePreferWindows",
         {{0, 4, 12, {{U'A', 5}, {0x20000, 5}}}, {3, 1, 4, kBmp}, {3, 10, 12, kFull}},
         {1, 2, 3, 4, 5},
         false},
        {"QelWideUnicodePlatform", {{0, 3, 4, kBmp}, {0, 4, 12, kFull}, {3, 1, 4, kBmp}}, {1, 2, 3, 4, 5}, false},
        // Groups out of order, one character twice: sorted, first kept.
        {"QelWideUnsorted",
         {{3, 10, 12, {{0x2A6A5, 5}, {0x20001, 4}, {U'A', 1}, {0x20000, 3}, {0x4E00, 2}, {0x20000, 1}}}},
         {1, 2, 3, 4, 5},
         false},
        {"QelWideBmpOnly", {{3, 1, 4, kBmp}}, {1, 2, 0, 0, 0}, false},
        // A 3/10 record whose subtable is not format 12 is no full table.
        {"QelWideBadFormat", {{3, 10, 4, kBmp}, {3, 1, 4, {{U'A', 2}}}}, {2, 0, 0, 0, 0}, false},
        // A symbol font maps A through U+F041, as before.
        {"QelWideSymbol", {{3, 0, 4, {{0xF041, 1}}}}, {1, 0, 0, 0, 0}, true},
    };
}

class SupplementaryTable : public testing::Test {
protected:
    static void SetUpTestSuite() {
        sDir = std::filesystem::path(::testing::TempDir()) / ("qel-wide-" + std::to_string(getpid()));
        std::filesystem::create_directories(sDir);
        for (const TTableCase& c : TableCases())
            ASSERT_TRUE(qeltest::InstallTinyFont(sDir.string(), c.Family, Tiny(c.Cmaps))) << c.Family;
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(sDir); }
    static std::filesystem::path sDir;
};

std::filesystem::path SupplementaryTable::sDir;

TEST_F(SupplementaryTable, CharactersComeFromTheFullRepertoireTable) {
    const char32_t chars[] = {U'A', 0x4E00, 0x20000, 0x20001, 0x2A6A5};
    // Advance of each glyph at 1000 units per em.
    const uint16_t widths[] = {500, 600, 1000, 750, 1250, 1500};
    for (const TTableCase& c : TableCases()) {
        SCOPED_TRACE(c.Family);
        TPdfDocument doc(false, 1252);
        doc.AddPage();
        auto* f = dynamic_cast<TPdfFontTrueType*>(doc.Canvas()->SetFont(c.Family, 12, 0));
        ASSERT_NE(f, nullptr);
        TFontFileInfo info;
        ASSERT_TRUE(GetFontFileInfo(*doc.GetDCWithFont(f), info));
        ASSERT_EQ(std::filesystem::path(info.Path).stem(), c.Family);
        f->CreateAssociatedUnicodeFont();
        EXPECT_EQ(f->UnicodeFont()->IsSymbolFont(), c.Symbol);
        for (size_t i = 0; i < 5; ++i) {
            SCOPED_TRACE(int(chars[i]));
            const TUsedWide u = f->UsedWide()[size_t(f->FindOrAddUsedWideChar(chars[i]))];
            EXPECT_EQ(u.Glyph, c.Glyphs[i]);
            EXPECT_EQ(u.Width, c.Glyphs[i] ? widths[c.Glyphs[i]] : 0);
            if (chars[i] > 0xFFFF) {
                EXPECT_EQ(f->GetWideCharWidth(chars[i]), u.Width);
            }
        }
        // Ascending, each character once.
        const std::vector<char32_t>& table = f->UnicodeFont()->UsedWideChar();
        EXPECT_TRUE(std::adjacent_find(table.begin(), table.end(), [](char32_t a, char32_t b) { return a >= b; }) ==
                    table.end());
    }
}

TEST_F(SupplementaryTable, UsedCharactersSortAboveTheBmp) {
    TPdfDocument doc(false, 1252);
    doc.AddPage();
    auto* f = dynamic_cast<TPdfFontTrueType*>(doc.Canvas()->SetFont("QelWideWindows", 12, 0));
    ASSERT_NE(f, nullptr);
    // The low surrogate of U+20001 is 0xDC01: as a 16-bit key it would sort
    // below U+E000 and collide with the unpaired surrogate.
    for (char32_t c : {char32_t(0x2A6A5), char32_t(0x20001), char32_t(0xE000), char32_t(0x4E00), char32_t(0xDC01),
                       char32_t(0x20001), char32_t(0x4E00)})
        f->GetWideCharWidth(c);
    EXPECT_EQ(f->UsedWideChar(), (std::vector<char32_t>{0x4E00, 0xDC01, 0xE000, 0x20001, 0x2A6A5}));
    EXPECT_EQ(f->UsedWide()[1].Int(), 0u);
    EXPECT_EQ(f->UsedWide()[3].Glyph, 4);
    // A glyph reached through shaping finds its character beyond the BMP.
    EXPECT_EQ(f->AddUsedGlyph(3), 3);
    EXPECT_EQ(f->UsedWideChar(), (std::vector<char32_t>{0x4E00, 0xDC01, 0xE000, 0x20000, 0x20001, 0x2A6A5}));
}

// ---- a real font with Extension B: HanaMinB

class HanaMinB : public testing::Test {
protected:
    HanaMinB() : doc(false, 1252) { doc.AddPage(); }
    void SetUp() override {
        if (!std::filesystem::exists(kHanaMinB)) GTEST_SKIP() << "fonts-hanazono is not installed";
        font = dynamic_cast<TPdfFontTrueType*>(doc.Canvas()->SetFont("HanaMinB", 12, 0));
        ASSERT_NE(font, nullptr);
        TFontFileInfo info;
        ASSERT_TRUE(GetFontFileInfo(*doc.GetDCWithFont(font), info));
        ASSERT_EQ(info.Path, kHanaMinB);
    }
    uint32_t EngineGlyph(char32_t c) { return GetGlyphIndex(*doc.GetDCWithFont(font), c); }
    std::string Save(const std::string& name) {
        std::string path = dir.File(name);
        EXPECT_TRUE(doc.SaveToFile(path));
        return path;
    }
    // The decoded data of a stream object, read by qpdf.
    static std::string StreamData(const std::string& pdf, TPdfObject* stream) {
        auto r = RunCommand("qpdf --show-object=" + std::to_string(stream->ObjectNumber()) +
                            " --filtered-stream-data " + Quote(pdf));
        EXPECT_EQ(r.ExitCode, 0) << r.Output;
        return r.Output;
    }

    qeltest::TTempDir dir;
    TPdfDocument doc;
    TPdfFontTrueType* font = nullptr;
};

TEST_F(HanaMinB, SiblingTableMatchesTheFontEngine) {
    font->CreateAssociatedUnicodeFont();
    TPdfFontTrueType* u = font->UnicodeFont();
    EXPECT_EQ(u->UsedWideChar().size(), 60418u);
    EXPECT_EQ(u->UsedWideChar().back(), char32_t(0x2EBE0));
    for (char32_t c : {char32_t('A'), char32_t(0x4E00), char32_t(0x20000), char32_t(0x20001), char32_t(0x20BB7),
                       char32_t(0x2A6A5), char32_t(0x2B740), char32_t(0x2EBE0)}) {
        SCOPED_TRACE(int(c));
        int i = u->IndexOfWideChar(c);
        ASSERT_GE(i, 0);
        EXPECT_NE(u->UsedWide()[size_t(i)].Glyph, 0);
        EXPECT_EQ(u->UsedWide()[size_t(i)].Glyph, EngineGlyph(c));
        EXPECT_EQ(u->UsedWide()[size_t(i)].Width, c == 'A' ? 500 : 1000);
    }
    EXPECT_LT(u->IndexOfWideChar(0x1F600), 0);
}

TEST_F(HanaMinB, ExtensionBTextReadsBackFromAnEmbeddedSubset) {
    doc.SetEmbeddedTTF(true);
    doc.SetUseFontFallBack(false);
    TPdfCanvas* c = doc.Canvas();
    c->SetFont("HanaMinB", 40, 0);
    c->TextOutW(40, 700, kExtB.c_str());
    // An unpaired surrogate between two pairs, one at the very end.
    std::u16string broken =
        u"\U00020000" + std::u16string(1, char16_t(0xDC00)) + u"\U00020001" + std::u16string(1, char16_t(0xD800));
    c->TextOutW(40, 600, broken.c_str());
    TPdfFontTrueType* u = font->UnicodeFont();
    ASSERT_NE(u, nullptr);
    std::string path = Save("extb.pdf");

    auto check = RunCommand("qpdf --check " + Quote(path));
    EXPECT_EQ(check.ExitCode, 0) << check.Output;
    auto fonts = RunCommand("pdffonts " + Quote(path));
    ASSERT_EQ(fonts.ExitCode, 0) << fonts.Output;
    // Both fonts of the pair: embedded, subset, with a ToUnicode map.
    EXPECT_EQ(std::count(fonts.Output.begin(), fonts.Output.end(), '\n'), 4) << fonts.Output;
    for (const char* type : {"TrueType", "CID TrueType"}) {
        std::string row = fonts.Output.substr(fonts.Output.find(std::string(type) + " "));
        row = row.substr(0, row.find('\n'));
        EXPECT_NE(row.find("yes yes yes"), std::string::npos) << row;
    }

    auto text = RunCommand("pdftotext -raw -enc UTF-8 " + Quote(path) + " -");
    ASSERT_EQ(text.ExitCode, 0) << text.Output;
    EXPECT_EQ(text.Output.substr(0, text.Output.find('\n')), Utf16ToUtf8(kExtB));

    // One bfchar entry per character, glyph to surrogate pair.
    std::string cmap = StreamData(path, dynamic_cast<TPdfObject*>(u->Data()->ValueByName("ToUnicode")));
    const struct {
        char32_t Char;
        const char16_t* Units;
    } pairs[] = {{0x20000, u"\U00020000"},
                 {0x20001, u"\U00020001"},
                 {0x20002, u"\U00020002"},
                 {0x2A6A5, u"\U0002A6A5"},
                 {0x20BB7, u"\U00020BB7"}};
    for (const auto& p : pairs) {
        std::string entry = "<" + Hex4(EngineGlyph(p.Char)) + "> <" + Hex4(p.Units[0]) + Hex4(p.Units[1]) + ">\n";
        EXPECT_NE(cmap.find(entry), std::string::npos) << entry << cmap;
    }
    // The unpaired surrogates were the missing glyph, which maps to nothing.
    EXPECT_EQ(cmap.find("\n<0000>", cmap.find("endcodespacerange")), std::string::npos) << cmap;
    std::string content = StreamData(path, doc.Canvas()->Contents());
    EXPECT_NE(content.find("<" + Hex4(EngineGlyph(0x20000)) + "0000" + Hex4(EngineGlyph(0x20001)) + "0000> Tj"),
              std::string::npos)
        << content;

    // The subset keeps the glyphs with outlines at their indices.
    ASSERT_NE(font->FontFile2(), nullptr);
    std::string program = StreamData(path, font->FontFile2());
    ASSERT_GT(program.size(), 1000u);
    // Glyph indices are kept, so loca and hmtx keep their length.
    EXPECT_LT(program.size(), std::filesystem::file_size(kHanaMinB) / 50);
    qeltest::WriteFile(dir.File("QelHanaSubset.ttf"), program);
    ASSERT_EQ(AddFontResource(dir.File("QelHanaSubset.ttf")), 1);
    TLogFont lf;
    lf.lfHeight = -1000;
    lf.lfFaceName = u"QelHanaSubset";
    TDeviceContext dc;
    HFONT h = CreateFontIndirect(lf);
    HFONT old = SelectObject(dc, h);
    TFontFileInfo info;
    ASSERT_TRUE(GetFontFileInfo(dc, info));
    EXPECT_EQ(std::filesystem::path(info.Path).filename(), "QelHanaSubset.ttf");
    for (char32_t ch : {char32_t(0x20000), char32_t(0x2A6A5), char32_t(0x20BB7)}) {
        SCOPED_TRACE(int(ch));
        EXPECT_EQ(GetGlyphIndex(dc, ch), EngineGlyph(ch));
        TABC abc{};
        ASSERT_TRUE(GetCharABCWidths(dc, ch, ch, &abc));
        EXPECT_GT(abc.abcB, 100u);  // an outline, not an empty glyph
    }
    SelectObject(dc, old);
    DeleteObject(h);

    // And it draws: the first line is ink, not missing-glyph boxes or blank.
    auto ppm = RunCommand("pdftoppm -r 30 -gray -singlefile " + Quote(path) + " " + Quote(dir.File("page")));
    EXPECT_EQ(ppm.ExitCode, 0) << ppm.Output;
    EXPECT_EQ(ppm.Output, "");
    std::string pgm = qeltest::ReadFile(dir.File("page.pgm"));
    size_t dark = 0;
    for (size_t i = pgm.size() / 4; i < pgm.size(); ++i) dark += uint8_t(pgm[i]) < 128;
    EXPECT_GT(dark, 50u);
}

TEST_F(HanaMinB, ShapedTextWithAPairRecordsItsCharacter) {
    // Right-to-left text is shaped: the glyph the shaper gives for U+20BB7
    // comes back to the character through the sibling's table.
    doc.SetUseUniscribe(true);
    doc.SetCompressionMethod(TPdfCompressionMethod::cmNone);
    TPdfCanvas* c = doc.Canvas();
    c->SetRightToLeftText(true);
    std::string out = qeltest::ContentAppended(doc, [](TPdfCanvas& cv) { cv.ShowText(u"\U00020BB7\U0002A6A5"); });
    EXPECT_NE(out.find(Hex4(EngineGlyph(0x20BB7))), std::string::npos) << out;
    EXPECT_NE(out.find(Hex4(EngineGlyph(0x2A6A5))), std::string::npos) << out;
    EXPECT_EQ(font->UsedWideChar(), (std::vector<char32_t>{0x20BB7, 0x2A6A5}));
}

}  // namespace
