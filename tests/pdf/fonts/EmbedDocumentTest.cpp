// TrueType fonts at the end of a save: widths, descendant fonts, ToUnicode
// maps and embedded font programs, checked in the object model and with
// independent readers (qpdf, pdffonts, pdftotext, pdftoppm).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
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

namespace {

using qeltest::Put16;
using qeltest::Put32;

const char* const kUMing = "/usr/share/fonts/truetype/arphic/uming.ttc";
const char* const kLiberationSans = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";

// Four upper-case digits, as used for two-byte codes in content strings and in the ToUnicode map.
// The mask keeps the result at four digits, well within the buffer.
std::string Hex4(unsigned v) {
    char b[8];
    std::snprintf(b, sizeof b, "%04X", v & 0xFFFF);
    return b;
}

// One line of pdffonts.
struct TFontRow {
    std::string Name, Encoding;
    bool Embedded = false, Subset = false, Unicode = false;
};

// Columns after the name are counted from the right, because the type may be one word ("TrueType")
// or two ("CID TrueType"). The last six words are encoding, emb, sub, uni and the two numbers of
// the object ID, so emb is w[n - 5].
std::vector<TFontRow> PdfFonts(const std::string& path) {
    auto r = RunCommand("pdffonts " + Quote(path));
    EXPECT_EQ(r.ExitCode, 0) << r.Output;
    std::vector<TFontRow> rows;
    std::istringstream in(r.Output);
    std::string line;
    bool body = false;
    while (std::getline(in, line)) {
        // The dashes under the column titles end the heading; anything before them is not a font.
        if (line.rfind("----", 0) == 0) {
            body = true;
            continue;
        }
        if (!body) continue;
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string s; words >> s;) w.push_back(s);
        // A name, a type of at least one word and the six words after it make up a row. This check
        // also keeps the indices counted from the end within the vector.
        if (w.size() < 7) continue;
        size_t n = w.size();
        rows.push_back({w[0], w[n - 6], w[n - 5] == "yes", w[n - 4] == "yes", w[n - 3] == "yes"});
    }
    return rows;
}

std::string PdfText(const std::string& path) {
    auto r = RunCommand("pdftotext -enc UTF-8 " + Quote(path) + " -");
    EXPECT_EQ(r.ExitCode, 0) << r.Output;
    return r.Output;
}

// qpdf gives a non-zero exit code for warnings as well as for errors, so a file it merely had to
// complain about fails here too.
void ExpectQpdfCheck(const std::string& path) {
    auto r = RunCommand("qpdf --check " + Quote(path));
    EXPECT_EQ(r.ExitCode, 0) << r.Output;
}

// A tag is six letters from A to P and a plus sign, followed by at least one character of the
// name. That is narrower than the A to Z which PDF allows. The size is tested first so that
// name[6] exists.
bool IsSubsetTag(const std::string& name) {
    if (name.size() < 8 || name[6] != '+') return false;
    for (int i = 0; i < 6; ++i)
        if (name[size_t(i)] < 'A' || name[size_t(i)] > 'P') return false;
    return true;
}

// A document with one page, plus helpers that put text on it and look into its dictionaries
// afterwards. The page operators are written by hand, so each helper that shows text must also
// tell the font which characters it used; the widths, maps and subsets written by the save are
// checked against those. Select comes first, then the Show helpers, then a save, then the checks.
class Embed : public testing::Test {
protected:
    Embed() : doc(false, 1252) { doc.AddPage(); }

    // A wrong font type is reported but does not stop the test, and the caller then gets null.
    TPdfFontTrueType* Select(const char* family) {
        auto* f = dynamic_cast<TPdfFontTrueType*>(doc.Canvas()->SetFont(family, 12, 0));
        EXPECT_NE(f, nullptr) << family;
        return f;
    }
    void Write(const std::string& s) { doc.Canvas()->Contents()->Writer().Add(s); }
    // 8-bit text with the WinAnsi font.
    void ShowWinAnsi(TPdfFontTrueType* f, const std::string& text, int y) {
        // The text goes into a literal PDF string as it is, so it must not hold parentheses or
        // backslashes.
        doc.Canvas()->SetPDFFont(f, 12);
        for (char c : text) f->AddUsedWinAnsiChar(uint8_t(c));
        Write("BT /" + f->ShortCut() + " 12 Tf 72 " + std::to_string(y) + " Td (" + text + ") Tj ET\n");
    }
    // UTF-16 text as glyph indices with the sibling of f.
    void ShowWide(TPdfFontTrueType* f, std::u16string_view text, int y) {
        // The codes shown are glyph indices, not characters. They come from the used-character
        // list of f, the WinAnsi font, although its sibling draws the text. GetWideCharWidth is
        // called ahead of the lookup and its result dropped; the order is the same wherever this
        // file shows wide text.
        std::string hex;
        for (char16_t c : text) {
            f->GetWideCharWidth(c);
            hex += Hex4(f->UsedWide()[size_t(f->FindOrAddUsedWideChar(c))].Glyph);
        }
        TPdfFontTrueType* u = f->UnicodeFont();
        // ASSERT leaves only this helper, not the calling test, so a missing sibling means that
        // nothing is written for this text.
        ASSERT_NE(u, nullptr);
        doc.Canvas()->SetPDFFont(u, 12);
        Write("BT /" + u->ShortCut() + " 12 Tf 72 " + std::to_string(y) + " Td <" + hex + "> Tj ET\n");
    }
    std::string Save(const std::string& name) {
        std::string path = dir.File(name);
        EXPECT_TRUE(doc.SaveToFile(path));
        return path;
    }
    // A composite font has exactly one descendant. An absent array, another count or an item that
    // is no dictionary all give null, which the readers below accept.
    static TPdfDictionary* Descendant(TPdfFontTrueType* u) {
        TPdfArray* a = u->Data()->PdfArrayByName("DescendantFonts");
        if (!a || a->ItemCount() != 1) return nullptr;
        return dynamic_cast<TPdfDictionary*>(a->Items(0));
    }
    static std::string NameOf(TPdfDictionary* d, const char* key) {
        TPdfName* n = d ? d->PdfNameByName(key) : nullptr;
        return n ? n->Value() : std::string("<none>");
    }
    static std::string RawOf(TPdfDictionary* d, const char* key) {
        auto* t = d ? dynamic_cast<TPdfRawText*>(d->ValueByName(key)) : nullptr;
        return t ? t->Value() : std::string("<none>");
    }
    // -1 stands for a missing number, which keeps it apart from a stored zero.
    static int NumberOf(TPdfDictionary* d, const char* key) {
        TPdfNumber* n = d ? d->PdfNumberByName(key) : nullptr;
        return n ? n->Value() : -1;
    }
    // Keys in the order the dictionary lists them; the tests compare that order too, not just
    // which keys are there. Unlike the readers above, this needs a dictionary that is not null.
    static std::vector<std::string> Keys(TPdfDictionary* d) {
        std::vector<std::string> k;
        for (const auto& e : d->List()) k.push_back(e->Key());
        return k;
    }
    // The /Length1 of the font program, or -1 when there is none.
    static int FontProgramLength(TPdfFontTrueType* f) {
        if (!f->FontFile2()) return -1;
        return NumberOf(f->FontFile2()->Attributes(), "Length1");
    }

    // Members are destroyed in reverse order, so the document goes before the directory it was
    // saved to.
    qeltest::TTempDir dir;
    TPdfDocument doc;
};

TEST_F(Embed, PairWithoutEmbedding) {
    doc.SetEmbeddedTTF(false);
    // Streams stay uncompressed so that the text of the ToUnicode maps can be searched for in the
    // saved bytes.
    doc.SetCompressionMethod(TPdfCompressionMethod::cmNone);
    TPdfFontTrueType* w = Select("宋体");
    ShowWinAnsi(w, "AB", 700);
    // The ligature U+FB01 is missing from the font: no width entry, no map
    // entry. The ellipsis is the lowest character but the highest glyph, the
    // full-width tilde the highest character.
    ShowWide(w, u"文中\uFB01\u2026\uFF5E", 680);
    TPdfFontTrueType* u = w->UnicodeFont();
    std::string pdf = qeltest::SaveToString(doc);

    // Only A (65) and B (66) were shown, so the range of codes is exactly those two.
    EXPECT_EQ(NumberOf(w->Data(), "FirstChar"), 65);
    EXPECT_EQ(NumberOf(w->Data(), "LastChar"), 66);
    EXPECT_EQ(RawOf(w->Data(), "Widths"),
              "[" + std::to_string(w->CodeWidth('A')) + " " + std::to_string(w->CodeWidth('B')) + " ]");
    EXPECT_EQ(w->FontDescriptor()->ValueByName("FontFile2"), nullptr);
    EXPECT_EQ(pdf.find("/FontFile2"), std::string::npos);

    TPdfDictionary* d = Descendant(u);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(Keys(d),
              (std::vector<std::string>{"Type", "Subtype", "BaseFont", "CIDSystemInfo", "DW", "W", "FontDescriptor"}));
    EXPECT_EQ(NameOf(d, "Subtype"), "CIDFontType2");
    // Without an embedded subset, the descendant, the composite font and the WinAnsi font's own
    // name agree, with no tag in front.
    EXPECT_EQ(NameOf(d, "BaseFont"), w->Name());
    EXPECT_EQ(NameOf(u->Data(), "BaseFont"), w->Name());
    TPdfDictionary* info = d->PdfDictionaryByName("CIDSystemInfo");
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->IsDirect());
    EXPECT_EQ(Keys(info), (std::vector<std::string>{"Supplement", "Ordering", "Registry"}));
    EXPECT_EQ(info->PdfTextValueByName("Ordering"), "Identity");
    EXPECT_EQ(info->PdfTextValueByName("Registry"), "Adobe");
    // The default width is that of the space.
    EXPECT_EQ(NumberOf(d, "DW"), w->CodeWidth(' '));
    // Both fonts of the pair share one descriptor object: the pointers are compared, not the
    // contents.
    EXPECT_EQ(d->PdfDictionaryByName("FontDescriptor"), w->FontDescriptor());

    // ShowWide has already entered these characters, so the lookups return the entries the save
    // has used.
    const TUsedWide zhong = w->UsedWide()[size_t(w->FindOrAddUsedWideChar(u'中'))];
    const TUsedWide wen = w->UsedWide()[size_t(w->FindOrAddUsedWideChar(u'文'))];
    const TUsedWide dots = w->UsedWide()[size_t(w->FindOrAddUsedWideChar(u'\u2026'))];
    const TUsedWide tilde = w->UsedWide()[size_t(w->FindOrAddUsedWideChar(u'\uFF5E'))];
    // The missing ligature still has an entry, but its value is zero; the W array and the map
    // below leave it out.
    EXPECT_EQ(w->UsedWide()[size_t(w->FindOrAddUsedWideChar(u'\uFB01'))].Int(), 0u);
    for (TUsedWide x : {zhong, wen, dots, tilde}) ASSERT_NE(x.Glyph, 0);
    // These two assertions are conditions on the installed font. If its glyphs ran in the same
    // order as the characters, the expected map could not tell a full code space from one bounded
    // by the glyphs of the first and last character.
    const unsigned lo = std::min({zhong.Glyph, wen.Glyph, dots.Glyph, tilde.Glyph});
    const unsigned hi = std::max({zhong.Glyph, wen.Glyph, dots.Glyph, tilde.Glyph});
    ASSERT_EQ(hi, dots.Glyph);
    ASSERT_NE(lo, tilde.Glyph);
    auto entry = [](TUsedWide u) { return std::to_string(u.Glyph) + "[" + std::to_string(u.Width) + "]"; };
    // Character order: … (U+2026), 中 (U+4E2D), 文 (U+6587), U+FB01 (none), ～ (U+FF5E).
    EXPECT_EQ(RawOf(d, "W"), "[" + entry(dots) + entry(zhong) + entry(wen) + entry(tilde) + "]");
    // The code space is every two-byte code: the lowest and highest glyph
    // as bounds would leave <lo> <hi> byte ranges that miss glyphs between.
    std::string map = "<0000> <FFFF>\nendcodespacerange\n4 beginbfchar\n<" + Hex4(dots.Glyph) + "> <2026>\n<" +
                      Hex4(zhong.Glyph) + "> <4E2D>\n<" + Hex4(wen.Glyph) + "> <6587>\n<" + Hex4(tilde.Glyph) +
                      "> <FF5E>\nendbfchar\n";
    // The count before beginbfchar is 4 for five characters shown, so it must count the entries
    // written and not the entries in the used list.
    EXPECT_NE(pdf.find(map), std::string::npos);
    EXPECT_NE(u->Data()->ValueByName("ToUnicode"), nullptr);
    // The WinAnsi font maps its codes too.
    EXPECT_NE(w->Data()->ValueByName("ToUnicode"), nullptr);
    // The WinAnsi font has one-byte codes, hence two-digit bounds and codes here against four
    // digits in its sibling's map.
    EXPECT_NE(pdf.find("<00> <FF>\nendcodespacerange\n2 beginbfchar\n<41> <0041>\n<42> <0042>\nendbfchar\n"),
              std::string::npos);
}

TEST_F(Embed, UnusedWinAnsiFontHasNoWidths) {
    doc.SetCompressionMethod(TPdfCompressionMethod::cmNone);
    TPdfFontTrueType* w = Select("宋体");
    ShowWide(w, u"中", 700);
    std::string pdf = qeltest::SaveToString(doc);
    // With no 8-bit character used there is no first or last code, so all three keys are left out
    // rather than written with an empty range.
    for (const char* key : {"FirstChar", "LastChar", "Widths"}) EXPECT_EQ(w->Data()->ValueByName(key), nullptr) << key;
    EXPECT_NE(Descendant(w->UnicodeFont()), nullptr);
    // Its map is empty: it is on the page, so readers still find one.
    EXPECT_NE(w->Data()->ValueByName("ToUnicode"), nullptr);
    // The end of the map follows the code space directly: no bfchar block with a count of zero is
    // written.
    EXPECT_NE(pdf.find("<00> <FF>\nendcodespacerange\nendcmap\n"), std::string::npos);
}

TEST_F(Embed, PdfaMapsCidsAndEmbedsEvenIgnoredFamilies) {
    // PDF/A is chosen before the first page.
    doc.NewDoc();
    // The fixture's constructor has already added a page, which is why the document is started
    // anew before the level is set and a page added again.
    doc.SetPDFA(TPdfALevel::pdfa1B);
    doc.AddPage();
    doc.SetCompressionMethod(TPdfCompressionMethod::cmNone);
    doc.EmbeddedTTFIgnore().push_back("宋体");
    TPdfFontTrueType* w = Select("宋体");
    ShowWinAnsi(w, "Hi", 700);
    ShowWide(w, u"中文", 680);
    qeltest::SaveToString(doc);
    TPdfDictionary* d = Descendant(w->UnicodeFont());
    ASSERT_NE(d, nullptr);
    // Compared with the pair that is not embedded, CIDToGIDMap is the one extra key. Identity fits
    // because the codes on the page are glyph indices already.
    EXPECT_EQ(Keys(d), (std::vector<std::string>{"Type", "Subtype", "BaseFont", "CIDToGIDMap", "CIDSystemInfo", "DW",
                                                 "W", "FontDescriptor"}));
    EXPECT_EQ(NameOf(d, "CIDToGIDMap"), "Identity");
    // The family is on the ignore list and this test never turns embedding on, yet a program is
    // there: PDF/A outranks the list.
    EXPECT_GT(FontProgramLength(w), 0);
}

TEST_F(Embed, SongAndHeiAreEmbeddedAsSubsets) {
    doc.SetEmbeddedTTF(true);
    TPdfFontTrueType* song = Select("宋体");
    ShowWinAnsi(song, "Hi ", 700);
    ShowWide(song, u"中文字体", 680);
    TPdfFontTrueType* hei = Select("黑体");
    ShowWinAnsi(hei, "Hi ", 660);
    ShowWide(hei, u"汉字嵌入", 640);
    std::string path = Save("subset.pdf");

    ExpectQpdfCheck(path);
    auto rows = PdfFonts(path);
    // Two families, each with a WinAnsi font and its Unicode sibling, make four rows.
    ASSERT_EQ(rows.size(), 4u);
    for (const TFontRow& r : rows) {
        SCOPED_TRACE(r.Name);
        EXPECT_TRUE(r.Embedded);
        EXPECT_TRUE(r.Subset);
        EXPECT_TRUE(r.Unicode);
    }
    std::string text = PdfText(path);
    for (const char* s : {"Hi", "中文字体", "汉字嵌入"})
        EXPECT_NE(text.find(s), std::string::npos) << s << "\n" << text;

    // One tag per pair, on both fonts, the descriptor and the descendant.
    std::vector<std::string> tags;
    for (TPdfFontTrueType* w : {song, hei}) {
        std::string base = NameOf(w->Data(), "BaseFont");
        SCOPED_TRACE(base);
        EXPECT_TRUE(IsSubsetTag(base));
        // Six letters and the plus sign take seven characters; the plain name follows.
        EXPECT_EQ(base.substr(7), w->Name());
        EXPECT_EQ(NameOf(w->FontDescriptor(), "FontName"), base);
        EXPECT_EQ(NameOf(w->UnicodeFont()->Data(), "BaseFont"), base);
        EXPECT_EQ(NameOf(Descendant(w->UnicodeFont()), "BaseFont"), base);
        EXPECT_EQ(w->FontFile2()->Filter(), "FlateDecode");
        tags.push_back(base.substr(0, 6));
    }
    // The tags are compared without the plus sign. Two different subsets in one file must not
    // share a tag.
    EXPECT_NE(tags[0], tags[1]);
}

TEST_F(Embed, EmbeddingOffWritesNoFontProgram) {
    doc.SetEmbeddedTTF(false);
    TPdfFontTrueType* song = Select("宋体");
    ShowWinAnsi(song, "Hi ", 700);
    ShowWide(song, u"中文字体", 680);
    TPdfFontTrueType* hei = Select("黑体");
    ShowWinAnsi(hei, "Hi ", 660);
    ShowWide(hei, u"汉字", 640);
    std::string path = Save("plain.pdf");

    EXPECT_EQ(qeltest::ReadFile(path).find("/FontFile2"), std::string::npos);
    ExpectQpdfCheck(path);
    auto rows = PdfFonts(path);
    ASSERT_EQ(rows.size(), 4u);
    for (const TFontRow& r : rows) {
        SCOPED_TRACE(r.Name);
        EXPECT_FALSE(r.Embedded);
        EXPECT_FALSE(r.Subset);
        // The ToUnicode maps do not depend on embedding, so text can still be extracted from a
        // file without font programs.
        EXPECT_TRUE(r.Unicode);
    }
    std::string text = PdfText(path);
    for (const char* s : {"Hi", "中文字体", "汉字"}) EXPECT_NE(text.find(s), std::string::npos) << s << "\n" << text;
}

TEST_F(Embed, TwoHundredSongCharactersStaySmall) {
    doc.SetEmbeddedTTF(true);
    TPdfFontTrueType* w = Select("宋体");
    ShowWinAnsi(w, "Hi", 750);
    std::u16string chars;
    // Only characters the font really has are collected, as one without a glyph would get no map
    // entry and could not be found in the extracted text. The loop has no upper end: it relies on
    // the font holding 200 characters from U+4E00 on.
    TDeviceContext* dc = doc.GetDCWithFont(w);
    for (char16_t c = 0x4E00; chars.size() < 200; ++c)
        if (GetGlyphIndex(*dc, c) != 0) chars.push_back(c);
    // Ten lines of 20 characters, 20 points apart, from y = 700 down to 520.
    for (int line = 0; line < 10; ++line)
        ShowWide(w, std::u16string_view(chars).substr(size_t(line) * 20, 20), 700 - 20 * line);
    std::string path = Save("song200.pdf");

    const auto fileSize = std::filesystem::file_size(kUMing);
    // Read after the save, since that is when the font program is made.
    const int program = FontProgramLength(w);
    ASSERT_GT(program, 0);
    // Length1 is the program's size before compression, hence a looser limit than the one for the
    // whole compressed PDF below.
    EXPECT_LT(uint64_t(program), fileSize / 10);
    const auto pdfSize = std::filesystem::file_size(path);
    EXPECT_LT(pdfSize, fileSize / 20);
    RecordProperty("FontProgramBytes", program);
    RecordProperty("PdfBytes", int(pdfSize));
    std::printf("[ measured ] 200 characters of %s (%ju bytes): font program %d bytes, PDF %ju bytes\n", kUMing,
                uintmax_t(fileSize), program, uintmax_t(pdfSize));

    ExpectQpdfCheck(path);
    auto rows = PdfFonts(path);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_TRUE(rows[1].Embedded && rows[1].Subset);
    std::string text = PdfText(path);
    std::string all = Utf16ToUtf8(chars);
    size_t found = 0;
    // Each character is looked up by itself, so line breaks or a different order in the extracted
    // text do not matter. The collected characters are all distinct, so none is counted twice.
    for (char16_t c : chars)
        if (text.find(Utf16ToUtf8(std::u16string(1, c))) != std::string::npos) ++found;
    EXPECT_EQ(found, 200u) << text;
}

// Renders the first page in grey levels.
std::string Render(const std::string& pdf, const std::string& base) {
    // With -singlefile the output is base.pgm, without a page number, which is the name read back
    // below.
    auto r = RunCommand("pdftoppm -r 60 -gray -f 1 -l 1 -singlefile " + Quote(pdf) + " " + Quote(base));
    EXPECT_EQ(r.ExitCode, 0) << r.Output;
    EXPECT_EQ(r.Output, "");  // no complaint about the fonts
    return qeltest::ReadFile(base + ".pgm");
}

// Pixels darker than mid-grey in a binary PGM ("P5", width, height, 255).
size_t DarkPixels(const std::string& pgm) {
    // Each of the four rounds skips white space and then one field, which leaves the position on
    // the single white-space byte after 255. The header must have no comment lines, as their words
    // would be counted as fields.
    size_t at = 0;
    for (int fields = 0; fields < 4 && at < pgm.size(); ++fields) {
        while (at < pgm.size() && std::isspace(uint8_t(pgm[at]))) ++at;
        while (at < pgm.size() && !std::isspace(uint8_t(pgm[at]))) ++at;
    }
    size_t n = 0;
    // The first step passes that one separator only. Skipping all white space here would swallow
    // pixels whose values happen to be white-space codes.
    for (++at; at < pgm.size(); ++at)
        if (uint8_t(pgm[at]) < 128) ++n;
    return n;
}

TEST_F(Embed, SubsetRendersLikeTheWholeFont) {
    // A collection face (the Song stand-in) and a single font file.
    struct TCase {
        const char* Family;
        const char* File;
        bool Collection;
    };
    for (const TCase& c : {TCase{"宋体", kUMing, true}, TCase{"Liberation Sans", kLiberationSans, false}}) {
        SCOPED_TRACE(c.Family);
        // Indexed by the flag of the loop below: 0 holds the page drawn from the subset, 1 the one
        // from the whole font.
        std::string pages[2];
        for (bool whole : {false, true}) {
            // Each round has its own document, because the save changes the font dictionaries
            // (BaseFont gets its tag) and stores one kind of program.
            TPdfDocument d(false, 1252);
            d.AddPage();
            d.SetEmbeddedTTF(true);
            d.SetEmbeddedWholeTTF(whole);
            auto* w = dynamic_cast<TPdfFontTrueType*>(d.Canvas()->SetFont(c.Family, 12, 0));
            ASSERT_NE(w, nullptr);
            auto& out = d.Canvas()->Contents()->Writer();
            d.Canvas()->SetPDFFont(w, 40);
            for (char ch : std::string("Hag&")) w->AddUsedWinAnsiChar(uint8_t(ch));
            out.Add("BT /" + w->ShortCut() + " 40 Tf 40 700 Td (Hag&) Tj ET\n");
            std::string hex;
            // Ideographs, an accented Latin letter and a Cyrillic one. A character the font lacks
            // is shown as glyph 0, which both programs then have to draw alike.
            for (char16_t ch : std::u16string(u"中文\u00E9\u0416")) {
                w->GetWideCharWidth(ch);
                hex += Hex4(w->UsedWide()[size_t(w->FindOrAddUsedWideChar(ch))].Glyph);
            }
            d.Canvas()->SetPDFFont(w->UnicodeFont(), 40);
            out.Add("BT /" + w->UnicodeFont()->ShortCut() + " 40 Tf 40 600 Td <" + hex + "> Tj ET\n");
            std::string path =
                dir.File(std::string(whole ? "whole" : "subset") + (c.Collection ? "-ttc" : "-ttf") + ".pdf");
            ASSERT_TRUE(d.SaveToFile(path));
            ExpectQpdfCheck(path);
            std::string base = NameOf(w->Data(), "BaseFont");
            EXPECT_EQ(IsSubsetTag(base), !whole) << base;
            const int length = FontProgramLength(w);
            // A single font file is embedded byte for byte, so its length is known exactly. One
            // face taken out of a collection is not the collection file, so only a lower bound can
            // be given for it.
            if (whole && !c.Collection)
                EXPECT_EQ(uint64_t(length), std::filesystem::file_size(c.File));
            else if (whole)
                EXPECT_GT(length, 1000000);
            else
                EXPECT_LT(length, 200000);
            for (const TFontRow& r : PdfFonts(path)) {
                EXPECT_TRUE(r.Embedded) << r.Name;
                EXPECT_EQ(r.Subset, !whole) << r.Name;
            }
            // Dropping the four characters of ".pdf" puts the picture beside the document under
            // the same name.
            pages[whole] = Render(path, path.substr(0, path.size() - 4));
        }
        ASSERT_FALSE(pages[0].empty());
        // Two blank pages would also be equal, so the comparison below counts only once something
        // has been drawn.
        EXPECT_GT(DarkPixels(pages[0]), 100u);
        // Compared inside EXPECT_TRUE so that a failure prints the short message and not two
        // binary images.
        EXPECT_TRUE(pages[0] == pages[1]) << "subset and whole font render differently";
    }
}

TEST_F(Embed, IgnoredFamilyStaysUnembedded) {
    doc.SetEmbeddedTTF(true);
    // The first font is selected as "SimSun", so the entry "simsun" does not hold its program
    // back, while the second family matches its entry exactly.
    doc.EmbeddedTTFIgnore() = {"黑体", "simsun"};  // exact names only
    TPdfFontTrueType* song = Select("SimSun");
    ShowWide(song, u"中文", 700);
    TPdfFontTrueType* hei = Select("黑体");
    ShowWinAnsi(hei, "Hi", 680);
    ShowWide(hei, u"汉字", 660);
    std::string path = Save("ignore.pdf");

    EXPECT_GT(FontProgramLength(song), 0);
    EXPECT_TRUE(IsSubsetTag(NameOf(song->Data(), "BaseFont")));
    EXPECT_EQ(hei->FontFile2(), nullptr);
    EXPECT_EQ(hei->FontDescriptor()->ValueByName("FontFile2"), nullptr);
    EXPECT_EQ(NameOf(hei->Data(), "BaseFont"), hei->Name());
    EXPECT_EQ(NameOf(Descendant(hei->UnicodeFont()), "BaseFont"), hei->Name());
    ExpectQpdfCheck(path);
    std::map<std::string, bool> embedded;
    // The tag is cut off so that both families are found by their plain names. The two fonts of a
    // pair share one key, and the later row sets its value.
    for (const TFontRow& r : PdfFonts(path)) embedded[r.Name.substr(IsSubsetTag(r.Name) ? 7 : 0)] = r.Embedded;
    EXPECT_TRUE(embedded[song->Name()]);
    EXPECT_FALSE(embedded[hei->Name()]);
    EXPECT_NE(PdfText(path).find("汉字"), std::string::npos);
}

// ---- a font the subsetter cannot read

// A small TrueType font mapping "A" to an empty glyph 1, plus a table whose
// recorded length runs past the end of the file: the font engine skips that
// table, the subsetter refuses the file.
std::string FontWithDamagedTable() {
    // The map keeps the tables sorted by tag, the order a font directory must have, whatever the
    // order they are filled in here.
    std::map<std::string, std::string> t;
    std::string& head = t["head"];
    Put32(head, 0x00010000);
    Put32(head, 0x00010000);
    Put32(head, 0);
    Put32(head, 0x5F0F3CF5);
    Put16(head, 0);
    Put16(head, 1000);  // unitsPerEm
    head.append(16, '\0');
    // The bounding box with -200 stored as 0xFF38, then style, smallest size, direction hint,
    // short loca offsets and glyph format. These nine values bring the table to its 54 bytes.
    for (uint32_t v : {0u, uint32_t(uint16_t(-200)), 700u, 800u, 0u, 8u, 2u, 0u, 0u}) Put16(head, v);
    std::string& hhea = t["hhea"];
    Put32(hhea, 0x00010000);
    for (uint32_t v : {800u, uint32_t(uint16_t(-200)), 0u, 700u}) Put16(hhea, v);
    // Index 3 is the rise of the caret slope; 1 over a run of 0 means an upright caret.
    for (int i = 0; i < 11; ++i) Put16(hhea, i == 3 ? 1 : 0);
    Put16(hhea, 2);
    std::string& maxp = t["maxp"];
    Put32(maxp, 0x00010000);
    Put16(maxp, 2);
    for (int i = 0; i < 13; ++i) Put16(maxp, 0);
    // Advance and left bearing for each glyph: 500 for glyph 0 and 700 for glyph 1, matching the
    // two metrics announced in hhea.
    for (uint32_t v : {500u, 0u, 700u, 0u}) Put16(t["hmtx"], v);
    // Three equal offsets make both glyphs empty; the glyf table still gets four bytes so that it
    // has some content.
    for (int i = 0; i < 3; ++i) Put16(t["loca"], 0);
    t["glyf"] = std::string(4, '\0');
    std::string& cmap = t["cmap"];
    for (uint32_t v : {0u, 1u, 3u, 1u}) Put16(cmap, v);
    Put32(cmap, 12);
    // A format 4 subtable of 16 values, 32 bytes, with two segments. The first maps 65 ("A") by
    // adding 1 - 65, giving glyph 1. The second is the closing segment at 0xFFFF, where adding 1
    // wraps round to glyph 0.
    for (uint32_t v : {4u, 32u, 0u, 4u, 4u, 1u, 0u, uint32_t('A'), 0xFFFFu, 0u, uint32_t('A'), 0xFFFFu,
                       uint32_t(uint16_t(1 - 'A')), 1u, 0u, 0u})
        Put16(cmap, v);
    t["zzzz"] = std::string(8, 'z');

    std::string out;
    Put32(out, 0x00010000);
    Put16(out, uint32_t(t.size()));
    // The search fields are for the eight tables above: 128 is 16 * 8, 3 is the base-2 logarithm
    // of 8, and the last field comes to 0. They must change if the number of tables falls below 8
    // or reaches 16.
    Put16(out, 128);
    Put16(out, 3);
    Put16(out, uint32_t(16 * t.size() - 128));
    // Table data starts after the 12-byte header and eight records of 16 bytes, at offset 140.
    uint32_t offset = uint32_t(12 + 16 * t.size());
    std::string data;
    for (const auto& [tag, bytes] : t) {
        out.append(tag);
        Put32(out, 0);
        // The offset is taken before this table's bytes are appended, so data.size() is still
        // where the table begins.
        Put32(out, offset + uint32_t(data.size()));
        // Only the recorded length is false: 0x100000 is over a million bytes in a file of 336.
        // The offset is right and the eight bytes are there.
        Put32(out, tag == "zzzz" ? 0x100000u : uint32_t(bytes.size()));
        data.append(bytes);
        // Pads to a multiple of four: 54 bytes get 2 more. The outer remainder turns a padding of
        // 4 into 0 for tables that already fit.
        data.append((4 - bytes.size() % 4) % 4, '\0');
    }
    return out + data;
}

TEST(EmbedFallback, FontWhoseSubsetFailsIsEmbeddedWhole) {
    qeltest::TTempDir dir;
    std::string font = FontWithDamagedTable();
    std::string fontPath = dir.File("QelSubsetRefused.ttf");
    qeltest::WriteFile(fontPath, font);
    // The font has to be registered before SetFont can find it by name.
    ASSERT_GT(AddFontResource(fontPath), 0);

    TPdfDocument doc(false, 1252);
    doc.AddPage();
    doc.SetEmbeddedTTF(true);
    auto* w = dynamic_cast<TPdfFontTrueType*>(doc.Canvas()->SetFont("QelSubsetRefused", 12, 0));
    ASSERT_NE(w, nullptr);
    // Makes sure that the damaged font itself was chosen and no substitute, which would leave the
    // fallback untested.
    ASSERT_EQ(w->Name(), "QelSubsetRefused");
    doc.Canvas()->SetPDFFont(w, 12);
    w->AddUsedWinAnsiChar('A');
    doc.Canvas()->Contents()->Writer().Add("BT /" + w->ShortCut() + " 12 Tf 72 700 Td (A) Tj ET\n");
    std::string path = dir.File("fallback.pdf");
    ASSERT_TRUE(doc.SaveToFile(path));

    ASSERT_NE(w->FontFile2(), nullptr);
    // The full file size as Length1 and a BaseFont without a tag show that the whole font went in
    // and is not labelled as a subset.
    EXPECT_EQ(w->FontFile2()->Attributes()->PdfNumberByName("Length1")->Value(), int(font.size()));
    EXPECT_EQ(w->Data()->PdfNameByName("BaseFont")->Value(), "QelSubsetRefused");
    ExpectQpdfCheck(path);
    auto rows = PdfFonts(path);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows[0].Embedded);
    EXPECT_FALSE(rows[0].Subset);
    // The program is the file as it is, compressed.
    auto r = RunCommand("qpdf --show-object=" + std::to_string(w->FontFile2()->ObjectNumber()) +
                        " --filtered-stream-data " + Quote(path));
    // qpdf undoes the compression, so this compares every byte of the font, the false table length
    // included.
    EXPECT_EQ(r.Output, font);
}

}  // namespace
