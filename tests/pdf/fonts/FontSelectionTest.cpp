/*
 * Checks how a document turns a requested family, style and character set into a font object, and
 * what that choice leaves in the page content and resources. Requests go through the canvas's
 * SetFont, which hands back a registered font when an equal request came before, so many tests
 * compare pointers rather than names. Installed families, standard-font replacement, prefix
 * matches and the fall-back family are the possible sources of a font. The expected names depend
 * on the fonts and aliases installed on the machine running the tests.
 */
#include <gtest/gtest.h>

#include "pdf/QelPdf.h"
#include "pdf/fonts/PdfFontTrueType.h"
#include "platform/fonts/FontRecords.h"
#include "tests/support/TestSupport.h"

using namespace qel;

namespace {

// Gives each test a fresh document with code page 1252 and one page, so font numbering and the
// font cache start empty. Compression is off because Content() is compared as plain operators.
class FontSelection : public testing::Test {
protected:
    FontSelection() : doc(false, 1252) {
        doc.SetCompressionMethod(TPdfCompressionMethod::cmNone);
        doc.AddPage();
    }
    std::string Content() { return doc.Canvas()->Contents()->Writer().ToPDFString(); }
    TPdfDocument doc;
};

TEST_F(FontSelection, InstalledNamesAreSortedAndIncludeTheAliases) {
    const auto& names = doc.TrueTypeFonts();
    ASSERT_FALSE(names.empty());
    for (const char* n : {"Arial", "SimSun", "宋体", "SimHei", "黑体", "WenQuanYi Zen Hei", "文泉驿正黑",
                          "Liberation Sans", "Arial Unicode MS"})
        EXPECT_GE(doc.GetTrueTypeFontIndex(n), 0) << n;
    // Lookup ignores case, and an unknown family gives -1 rather than a substitute's index.
    EXPECT_EQ(doc.GetTrueTypeFontIndex("arial"), doc.GetTrueTypeFontIndex("ARIAL"));
    EXPECT_EQ(doc.GetTrueTypeFontIndex("No Such Family"), -1);
    EXPECT_EQ(doc.FontFallBackName(), "Arial Unicode MS");
    for (const auto& n : names) EXPECT_NE(n[0], '@');
    EXPECT_TRUE(doc.AddTrueTypeFont("Zz Private Family"));
    // The name differs from the one just added only in case, so it counts as a duplicate and is
    // refused.
    EXPECT_FALSE(doc.AddTrueTypeFont("zz private family"));
    EXPECT_GE(doc.GetTrueTypeFontIndex("Zz Private Family"), 0);
}

// The fall-back family is found before the installed families are listed;
// the list, made on first use or on a worker from the start of a direct
// save, is the same either way and gives that name an index.
TEST(FontSelectionList, SameListAndFallBackWhereverTheListIsMade) {
    TPdfDocument reference(false, 1252);
    const std::vector<std::string> names = reference.TrueTypeFonts();
    ASSERT_FALSE(names.empty());
    for (int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        TPdfDocument doc(false, 1252);
        doc.SetThreadCount(threads);
        TMemoryStream ms;
        doc.SaveToStreamDirectBegin(ms);
        // The name is asked for before the index and the list, so it has to be found without them;
        // the later checks then prove that the list agrees with it.
        const std::string early = doc.FontFallBackName();
        EXPECT_EQ(early, "Arial Unicode MS");
        const int index = doc.FontFallBackIndex();
        ASSERT_GE(index, 0);
        EXPECT_EQ(doc.TrueTypeFonts(), names);
        EXPECT_EQ(doc.TrueTypeFonts()[size_t(index)], early);
        EXPECT_EQ(doc.FontFallBackName(), early);
        doc.AddPage();
        doc.Canvas()->SetFont("Arial", 12, 0);
        doc.Canvas()->TextOutW(40, 700, u"Fall-back ☃ 中文");
        doc.SaveToStreamDirectEnd();
    }
}

TEST_F(FontSelection, StandardFontReplacement) {
    doc.SetStandardFontsReplace(true);
    TPdfFont* bold = doc.Canvas()->SetFont("Arial", 12, pfsBold);
    EXPECT_EQ(bold->Name(), "Helvetica-Bold");
    TPdfFont* courier = doc.Canvas()->SetFont("Courier New", 12, 0);
    EXPECT_EQ(courier->Name(), "Courier");
    // In Courier even a narrow i is 600 thousandths of an em wide, which a proportional font would
    // not give.
    EXPECT_EQ(courier->GetAnsiCharWidth("i", 1), 600);
    EXPECT_EQ(doc.Canvas()->SetFont("times", 12, pfsBold | pfsItalic)->Name(), "Times-BoldItalic");
    // Size is not part of a font's identity: 10 here and 12 above give the same object.
    EXPECT_EQ(doc.Canvas()->SetFont("Arial", 10, pfsBold), bold);  // registered once
}

TEST(FontSelectionCharSet, NonAnsiDocumentsNeverReplace) {
    TPdfDocument doc(false, 936);
    doc.AddPage();
    // With code page 936 the setter has no effect, so the getter still reports false.
    doc.SetStandardFontsReplace(true);
    EXPECT_FALSE(doc.StandardFontsReplace());
    TPdfFont* f = doc.Canvas()->SetFont("Helvetica", 12, 0);
    ASSERT_NE(f, nullptr);
    // A TrueType font (the Helvetica alias of the Arial stand-in), not Type1.
    EXPECT_NE(f->TrueTypeFontsIndex(), 0);
    EXPECT_EQ(f->Data()->PdfNameByName("Subtype")->Value(), "TrueType");
    // A is 667 thousandths wide in both Helvetica and Arial, so it is the subtype above that tells
    // the two kinds of font apart.
    EXPECT_EQ(f->GetAnsiCharWidth("A", 1), 667);
}

TEST_F(FontSelection, SubstitutesByPrefixFallbackAndCache) {
    TPdfFont* narrow = doc.Canvas()->SetFont("Helvetica Narrow", 12, 0);
    ASSERT_NE(narrow, nullptr);
    EXPECT_EQ(narrow->Name(), "Arial");
    // The substitute is also found again under the name that was requested, not just under its
    // own.
    EXPECT_EQ(doc.Canvas()->SetFont("Helvetica Narrow", 12, 0), narrow);
    TPdfFont* unknown = doc.Canvas()->SetFont("Qwerty Sans", 12, 0);
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(unknown->Name(), "ArialUnicodeMS");
    // With the last argument true, an unknown family ends at Courier New instead of the fall-back
    // family.
    TPdfFont* mono = doc.Canvas()->SetFont("Qwerty Mono", 12, 0, -1, -1, true);
    EXPECT_EQ(mono->Name(), "CourierNew");
}

TEST_F(FontSelection, SameFontAndSizeWritesOneOperator) {
    TPdfCanvas* c = doc.Canvas();
    TPdfFont* f = c->SetFont("Arial", 12, 0);
    c->SetFont("Arial", 12, 0);
    c->SetPDFFont(f, 12);
    c->ShowText(std::string_view("x"));
    c->SetPDFFont(f, 14);
    c->ShowText(std::string_view("y"));
    // Three settings of the same font at 12 leave one Tf; only the change to 14 writes another,
    // although the font stays the same.
    EXPECT_EQ(Content(), "/" + f->ShortCut() + " 12 Tf\n(x) Tj\n/" + f->ShortCut() + " 14 Tf\n(y) Tj\n");
    // A null font must be accepted without throwing, whereas size 2001 on a real font is rejected.
    c->SetPDFFont(nullptr, 3);
    EXPECT_THROW(c->SetPDFFont(c->SetFont("Arial", 12, pfsBold, -1, 0), 2001), EPdfInvalidValue);
}

TEST_F(FontSelection, ShortCutsAreConsecutiveAndNamed) {
    doc.SetStandardFontsReplace(true);
    TPdfFont* a = doc.Canvas()->SetFont("Helvetica", 12, 0);
    TPdfFont* b = doc.Canvas()->SetFont("黑体", 12, 0);
    // Numbers follow the order of first use, and a replaced standard font takes one just as a
    // TrueType font does.
    EXPECT_EQ(a->ShortCut(), "F0");
    EXPECT_EQ(b->ShortCut(), "F1");
    EXPECT_EQ(b->Data()->PdfNameByName("Name")->Value(), "F1");
    auto* res = doc.Canvas()->Page()->PdfDictionaryByName("Resources")->PdfDictionaryByName("Font");
    // The page resources must refer to the font's own dictionary object, not to an equal copy.
    EXPECT_EQ(res->ValueByName("F0"), a->Data());
    EXPECT_EQ(res->ValueByName("F1"), b->Data());
}

// The character set is part of the lookup key: 0 and 134 give separate fonts for one family and
// style, and repeating 134 finds the second again.
TEST_F(FontSelection, CharSetsMakeDistinctFonts) {
    TPdfFont* a = doc.Canvas()->SetFont("Arial", 12, 0, 0);
    TPdfFont* b = doc.Canvas()->SetFont("Arial", 12, 0, 134);
    EXPECT_NE(a, b);
    EXPECT_EQ(doc.Canvas()->SetFont("Arial", 12, 0, 134), b);
}

TEST_F(FontSelection, LogicalFontLookup) {
    TLogFont lf;
    lf.lfHeight = -19;
    lf.lfWeight = 700;
    lf.lfCharSet = GB2312_CHARSET;
    lf.lfFaceName = u"宋体";
    TPdfFont* f = doc.Canvas()->SetFont(lf, 14);
    ASSERT_NE(f, nullptr);
    auto* tt = dynamic_cast<TPdfFontTrueType*>(f);
    ASSERT_NE(tt, nullptr);
    // Weight 700 in the logical font becomes the bold style flag.
    EXPECT_TRUE(tt->Style() & pfsBold);
    lf.lfHeight = -40;  // height is not compared
    EXPECT_EQ(doc.Canvas()->SetFont(lf, 10), f);
    lf.lfFaceName = u"宋体\0garbage";
    // The face name ends at its first null character, so what follows must not lead to a second
    // font.
    EXPECT_EQ(doc.Canvas()->SetFont(lf, 10), f);
}

// Spaces are dropped from the family and the styles follow a comma, bold before italic. A Chinese
// family name resolves to the Latin name of the same font.
TEST_F(FontSelection, TrueTypeBaseFontNames) {
    struct {
        const char* Family;
        uint8_t Style;
        const char* Name;
    } cases[] = {
        {"Times New Roman", pfsBold | pfsItalic, "TimesNewRoman,BoldItalic"},
        {"Arial", pfsItalic, "Arial,Italic"},
        {"SimSun", pfsBold, "SimSun,Bold"},
        {"文泉驿正黑", 0, "WenQuanYiZenHei"},
    };
    for (auto c : cases) {
        TPdfFont* f = doc.Canvas()->SetFont(c.Family, 12, c.Style);
        ASSERT_NE(f, nullptr) << c.Family;
        EXPECT_EQ(f->Name(), c.Name) << c.Family;
    }
}

TEST(TrueTypeFontName, NonAsciiWithoutAFontGetsAChecksum) {
    TPdfDocument doc(false, 1252);
    doc.AddTrueTypeFont("Ünïcode Fämily");
    int i = doc.GetTrueTypeFontIndex("Ünïcode Fämily");
    // Bytes >= 0x80 are dropped, the CRC-32C of the UTF-8 name is appended.
    EXPECT_EQ(doc.TrueTypeFontName(i, 0, nullptr).substr(0, 10), "ncodeFmily");
    // Dropping the three accented letters and the space leaves 10 characters; the checksum adds 8,
    // which makes 18.
    EXPECT_EQ(doc.TrueTypeFontName(i, 0, nullptr).size(), 18u);
}

}  // namespace
