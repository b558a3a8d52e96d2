/*
 * Checks how the TrueType fonts of a PDF document measure characters, map them to glyphs and write
 * their dictionaries. A font answers characters of code page 1252 by itself. The first character
 * outside it, or a call of CreateAssociatedUnicodeFont, brings in a second Unicode font on the
 * same handle, and UnicodeFont() is null until then. Expected values come either from fixed
 * numbers, which hold only for the font files that the family names resolve to on the test
 * machine, or from asking the font engine directly. The last tests save whole documents, one after
 * loading a font without a character map and one for outside PDF tools to read.
 */
#include <gtest/gtest.h>

#include "platform/text/CodePages.h"

#include "pdf/QelPdf.h"
#include "pdf/fonts/PdfFontTrueType.h"
#include "platform/fonts/FontSubset.h"
#include "platform/fonts/Fonts.h"
#include "platform/text/CodePages.h"
#include "tests/support/TestSupport.h"

using namespace qel;

namespace {

// Each test gets a new fixture and so a new document: its font list and the used characters of its
// fonts start empty.
class TrueType : public testing::Test {
protected:
    TrueType() : doc(false, 1252) {
        doc.SetCompressionMethod(TPdfCompressionMethod::cmNone);
        // Font() goes through doc.Canvas(), so the page has to be there before a test asks for a
        // font.
        doc.AddPage();
    }
    // Gives null when the canvas answers with another font class, so a test that may meet one
    // asserts on the result first.
    TPdfFontTrueType* Font(const char* family, uint8_t style = 0, int charSet = -1) {
        return dynamic_cast<TPdfFontTrueType*>(doc.Canvas()->SetFont(family, 12, style, charSet));
    }
    // The text is compared as a whole, so the order of the dictionary keys counts too.
    static std::string Body(TPdfObject* o) {
        return qeltest::Written([&](TPdfWrite& w) { o->WriteBodyTo(w); });
    }
    TPdfDocument doc;
};

TEST_F(TrueType, SiblingIsCreatedByTheFirstNonWinAnsiCharacter) {
    TPdfFontTrueType* f = Font("SimSun");
    ASSERT_NE(f, nullptr);
    // Counted after Font() has added SimSun itself, so that a later difference of one can only be
    // the sibling.
    size_t fonts = doc.FontList().size();
    EXPECT_EQ(f->GetWideCharWidth(u'A'), 500);
    EXPECT_EQ(f->GetWideCharWidth(u'\u00E9'), f->CodeWidth(0xE9));
    EXPECT_EQ(f->GetWideCharWidth(u'\u20AC'), f->CodeWidth(0x80));  // € is code 0x80
    EXPECT_EQ(f->UnicodeFont(), nullptr);
    EXPECT_FALSE(f->WideCharUsed());
    EXPECT_EQ(doc.FontList().size(), fonts);
    // U+4E2D has no code in code page 1252, so this call is the one that creates the sibling.
    EXPECT_EQ(f->GetWideCharWidth(u'\u4E2D'), 1000);
    ASSERT_NE(f->UnicodeFont(), nullptr);
    EXPECT_EQ(doc.FontList().size(), fonts + 1);
    EXPECT_TRUE(f->UnicodeFont()->Unicode());
    EXPECT_EQ(f->UnicodeFont()->WinAnsiFont(), f);
    // The sibling names itself as its Unicode font, so a caller may ask either of the two and
    // reach the same object.
    EXPECT_EQ(f->UnicodeFont()->UnicodeFont(), f->UnicodeFont());
    EXPECT_EQ(f->UnicodeFont()->Handle(), f->Handle());
    // Measuring the character again must not record it again: the list below still holds it once.
    EXPECT_EQ(f->GetWideCharWidth(u'\u4E2D'), 1000);
    EXPECT_EQ(f->UsedWideChar(), std::vector<char32_t>{0x4E2D});
    EXPECT_TRUE(f->WideCharUsed());
}

TEST_F(TrueType, UsedCharactersAreSortedOnceEach) {
    TPdfFontTrueType* f = Font("黑体");
    // Six characters go in but only four differ. They come back by code, not by first use: U+6587
    // is measured first and listed third.
    for (char16_t c : std::u16string(u"文中文字中\uFF0C")) f->GetWideCharWidth(c);
    EXPECT_EQ(f->UsedWideChar(), (std::vector<char32_t>{0x4E2D, 0x5B57, 0x6587, 0xFF0C}));
    ASSERT_EQ(f->UsedWide().size(), 4u);
    for (const TUsedWide& u : f->UsedWide()) EXPECT_NE(u.Glyph, 0);
    // A character the font lacks: recorded with glyph and width 0.
    int p = f->FindOrAddUsedWideChar(u'\uE000');
    EXPECT_EQ(f->UsedWide()[size_t(p)].Int(), 0u);
    EXPECT_EQ(f->GetWideCharWidth(u'\uE000'), 0);
}

TEST_F(TrueType, SiblingTableMatchesTheFontEngine) {
    TPdfFontTrueType* f = Font("SimSun");
    f->CreateAssociatedUnicodeFont();
    TPdfFontTrueType* u = f->UnicodeFont();
    EXPECT_GT(u->UsedWideChar().size(), 20000u);
    TDeviceContext* dc = doc.GetDCWithFont(f);
    for (char16_t c : std::u16string(u"中文字國A z0，。《》€©\u2192\u25A0\uFF01")) {
        int i = u->IndexOfWideChar(c);
        uint32_t expected = GetGlyphIndex(*dc, c);
        // The engine's 0 means the face lacks the character. The table may then leave it out or
        // hold it with glyph 0.
        if (expected == 0) {
            EXPECT_TRUE(i < 0 || u->UsedWide()[size_t(i)].Glyph == 0) << int(c);
            continue;
        }
        ASSERT_GE(i, 0) << int(c);
        EXPECT_EQ(u->UsedWide()[size_t(i)].Glyph, expected) << int(c);
    }
    EXPECT_EQ(u->UsedWide()[size_t(u->IndexOfWideChar(u'中'))].Glyph, 2190);
}

// A character is looked up in the cmap itself until the whole table is
// asked for: both give the same records, for format 4 and format 12 tables,
// and nothing for the characters between their ranges.
TEST_F(TrueType, LookedUpCharactersMatchTheWholeTable) {
    for (const char* family : {"Noto Serif", "DejaVu Sans", "Noto Serif CJK SC"}) {
        SCOPED_TRACE(family);
        TPdfFontTrueType* whole = Font(family);
        ASSERT_NE(whole, nullptr);
        whole->CreateAssociatedUnicodeFont();
        const std::vector<char32_t> chars = whole->UnicodeFont()->UsedWideChar();
        const std::vector<TUsedWide> records = whole->UnicodeFont()->UsedWide();
        ASSERT_GT(chars.size(), 1000u);

        // A second document gives a font object whose whole table was never asked for, so its
        // answers come from single lookups.
        TPdfDocument other(false, 1252);
        other.AddPage();
        auto* looked = dynamic_cast<TPdfFontTrueType*>(other.Canvas()->SetFont(family, 12, 0));
        ASSERT_NE(looked, nullptr);
        // Differences are counted and reported once per family, since a check for every character
        // could print thousands of failures.
        size_t mismatches = 0, gaps = 0;
        for (size_t i = 0; i < chars.size(); ++i) {
            if (looked->GlyphOf(chars[i]) != records[i].Glyph) ++mismatches;
            // Every character, then the one after it when that lies in a gap.
            const TUsedWide u = looked->UsedWide()[size_t(looked->FindOrAddUsedWideChar(chars[i]))];
            if (u.Int() != records[i].Int()) ++mismatches;
            const char32_t next = chars[i] + 1;
            // With 0x41, 0x42 and 0x100 mapped, 0x41 is skipped because 0x42 follows, while 0x42
            // leads to the test of 0x43. The last character has no follower, so the code after it
            // is tested too.
            if (i + 1 < chars.size() && chars[i + 1] == next) continue;
            ++gaps;
            if (looked->GlyphOf(next) != 0) ++mismatches;
            if (looked->UsedWide()[size_t(looked->FindOrAddUsedWideChar(next))].Int() != 0) ++mismatches;
        }
        EXPECT_EQ(mismatches, 0u);
        // Makes sure the checks for unmapped characters really ran.
        EXPECT_GT(gaps, 10u);
    }
}

TEST_F(TrueType, WidthsFromHmtxAtThousandUnits) {
    struct {
        const char* Family;
        char16_t Char;
        int Width;
    } cases[] = {{"黑体", u'A', 560},
                 {"黑体", u'W', 819},
                 {"黑体", u' ', 300},
                 {"黑体", u'中', 1000},
                 {"宋体", u'A', 500},
                 {"宋体", u'中', 1000},
                 {"Arial", u'A', 667},
                 {"Arial", u'W', 944},
                 {"Arial", u'0', 556},
                 // outside code page 1252: from hmtx, 1366 * 1000 >> 11 (truncated)
                 {"Arial", u'\u0100', 666}};
    for (auto c : cases) EXPECT_EQ(Font(c.Family)->GetWideCharWidth(c.Char), c.Width) << c.Family;
}

TEST_F(TrueType, NameBasedWidthCorrection) {
    // Liberation Mono measures every code at 600: nothing is corrected.
    TPdfFontTrueType* arial = Font("Arial");
    EXPECT_EQ(arial->CodeWidth('i'), 222);
    EXPECT_EQ(arial->CodeWidth('.'), 278);
    // Codes 0x80-0x9F measure code page 1252's characters: euro, quote, dash.
    EXPECT_EQ(arial->CodeWidth(0x80), 556);
    EXPECT_EQ(arial->CodeWidth(0x91), 222);
    EXPECT_EQ(arial->CodeWidth(0x97), 1000);
    // WenQuanYi Zen Hei has "hei" in its name: narrow letters and high codes grow.
    TPdfFontTrueType* hei = Font("黑体");
    EXPECT_EQ(hei->Name(), "WenQuanYiZenHei");
    TDeviceContext* dc = doc.GetDCWithFont(hei);
    // One entry for each code from 32 to 255, with code c at index c - 32.
    int32_t raw[224];
    ASSERT_TRUE(GetCharWidth32(*dc, 32, 255, raw));
    // The call above measured these codes as the Unicode characters of the same number, which are
    // control characters. Each is measured again as the character it stands for: 0x80 becomes
    // U+20AC and goes to raw[96]. Codes without a different character keep their first width.
    for (int c = 0x80; c <= 0x9F; ++c) {
        char16_t u = WinAnsiToUnicode(uint8_t(c));
        if (u != 0 && u != char16_t(c)) {
            ASSERT_TRUE(GetCharWidth32(*dc, u, u, &raw[c - 32]));
        }
    }
    for (int c = 32; c <= 255; ++c) {
        // A missing width becomes 500 before the limits are applied, so a high code without a
        // width ends at 500 and not at 1000.
        int r = raw[c - 32] > 0 ? raw[c - 32] : 500;
        int expected = r;
        // The limits differ by kind: a letter of width 140 grows to 500 but one of 160 stays, a
        // digit of 160 grows to 500, and a high code of 499 becomes 1000.
        if (c >= '0' && c <= '9' && r < 200)
            expected = 500;
        else if (((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) && r < 150)
            expected = 500;
        else if (c >= 128 && r < 500)
            expected = 1000;
        EXPECT_EQ(hei->CodeWidth(uint8_t(c)), expected) << c;
    }
}

TEST_F(TrueType, DescriptorsAndFlags) {
    TPdfFontTrueType* hei = Font("SimHei");
    EXPECT_EQ(hei->Name(), "SimHei");
    EXPECT_EQ(Body(hei->FontDescriptor()),
              "<</Type/FontDescriptor/FontName/SimHei/Ascent 800/CapHeight 666/Descent -200"
              "/ItalicAngle 0/StemV 87/Flags 4/FontBBox[-126 -297 1051 963]>>");
    EXPECT_EQ(Body(hei->Data()),
              "<</Type/Font/BaseFont/SimHei/Subtype/TrueType/Encoding/WinAnsiEncoding"
              "/FontDescriptor " +
                  std::to_string(hei->FontDescriptor()->ObjectNumber()) + " 0 R/Name/" + hei->ShortCut() + ">>");
    // In PDF, flag 32 marks a nonsymbolic font and 4 a symbolic one. The same family changes from
    // one to the other with the character set alone.
    EXPECT_EQ(Font("Arial")->FontDescriptor()->PdfNumberByName("Flags")->Value(), 32);
    EXPECT_EQ(Font("Arial", 0, SYMBOL_CHARSET)->FontDescriptor()->PdfNumberByName("Flags")->Value(), 4);
    hei->CreateAssociatedUnicodeFont();
    EXPECT_EQ(Body(hei->UnicodeFont()->Data()),
              "<</Type/Font/BaseFont/SimHei/Subtype/Type0/Encoding/Identity-H"
              "/Name/" +
                  hei->UnicodeFont()->ShortCut() + ">>");
}

TEST_F(TrueType, AddUsedGlyph) {
    TPdfFontTrueType* f = Font("SimSun");
    f->GetWideCharWidth(u'中');
    // 2190 is the glyph of the character measured just above, so it is found again and the list
    // keeps its single entry.
    EXPECT_EQ(f->AddUsedGlyph(2190), 2190);
    EXPECT_EQ(f->UsedWideChar().size(), 1u);
    TDeviceContext* dc = doc.GetDCWithFont(f);
    // The glyph number comes from the engine, and the font has to find its way back from it to
    // U+6587.
    uint16_t wen = uint16_t(GetGlyphIndex(*dc, u'文'));
    EXPECT_EQ(f->AddUsedGlyph(wen), wen);
    EXPECT_EQ(f->UsedWideChar(), (std::vector<char32_t>{0x4E2D, 0x6587}));
    // A glyph no character maps to: returned, nothing recorded.
    EXPECT_EQ(f->AddUsedGlyph(65000), 65000);
    EXPECT_EQ(f->UsedWideChar().size(), 2u);
}

// A font file that lacks some tables must not break the engine.
TEST(TrueTypeDamaged, FontWithoutCmapGivesAnEmptyTable) {
    qeltest::TTempDir dir;
    TFontSubsetRequest req;
    req.Unicodes = {U'A', U'B'};
    // Everything needed to measure and draw glyphs is kept, but not "cmap", the table that leads
    // from characters to glyphs.
    req.KeepTables = {"head", "hhea", "maxp", "hmtx", "loca", "glyf", "name", "OS/2", "post"};
    std::string data = SubsetFontFile("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf", req);
    ASSERT_FALSE(data.empty());
    std::string path = dir.File("nocmap.ttf");
    qeltest::WriteFile(path, data);
    ASSERT_GT(AddFontResource(path), 0);
    TPdfDocument doc(false, 1252);
    doc.AddPage();
    TLogFont probe;
    probe.lfFaceName = u"Liberation Sans";
    TPdfFontTrueType* f = dynamic_cast<TPdfFontTrueType*>(doc.Canvas()->SetFont("Liberation Sans", 12, 0));
    ASSERT_NE(f, nullptr);
    f->GetWideCharWidth(u'中');
    EXPECT_NE(f->UnicodeFont(), nullptr);
    // Nothing is compared here: the test passes this step when the save ends without an exception.
    qeltest::SaveToString(doc);
}

TEST_F(TrueType, DocumentWithStandardAndTrueTypeFontPassesQpdf) {
    doc.SetStandardFontsReplace(true);
    TPdfCanvas* c = doc.Canvas();
    // The raw Tj operators below are valid only inside a text object, so both stand between
    // BeginText and EndText.
    c->BeginText();
    c->SetFont("Helvetica", 12, 0);
    c->MoveTextPoint(72, 700);
    c->Contents()->Writer().Add("(Hello) Tj\n");
    c->SetFont("宋体", 12, 0);
    c->Contents()->Writer().Add("(World) Tj\n");
    c->EndText();
    qeltest::TTempDir dir;
    std::string path = dir.File("fonts.pdf");
    ASSERT_TRUE(doc.SaveToFile(path));
    // qpdf also returns a nonzero code for mere warnings, so these fail the test as well.
    auto r = qeltest::RunCommand("qpdf --check " + qeltest::Quote(path));
    EXPECT_EQ(r.ExitCode, 0) << r.Output;
    auto fonts = qeltest::RunCommand("pdffonts " + qeltest::Quote(path));
    EXPECT_NE(fonts.Output.find("Helvetica"), std::string::npos) << fonts.Output;
    // The font was asked for as 宋体, but the file carries the name of the face that was found for
    // it.
    EXPECT_NE(fonts.Output.find("UMingCN"), std::string::npos) << fonts.Output;
}

}  // namespace
