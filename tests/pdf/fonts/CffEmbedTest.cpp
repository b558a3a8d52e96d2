// Fonts with CFF outlines (Noto CJK behind 宋体 and 黑体) embedded as bare CFF
// programs: CIDFontType0 descendants, the WinAnsi font as a composite font
// with a one-byte CMap, CIDs equal to the glyph ids written; checked in the
// object model, in the program's charset and with independent readers.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "pdf/QelPdf.h"
#include "pdf/fonts/CffFile.h"
#include "pdf/fonts/CidSet.h"
#include "pdf/fonts/PdfFontTrueType.h"
#include "platform/fonts/Fonts.h"
#include "platform/text/CodePages.h"
#include "tests/support/TestSupport.h"

using namespace qel;
using qeltest::Quote;
using qeltest::RunCommand;

namespace {

// The fixture looks for this file first and skips its tests if it is absent, since another
// substitute font might have no CFF outlines.
const char* const kNotoSerif = "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc";

// Gives each test a fresh document in code page 1252 with one page, embedding switched on and a
// temporary directory. Compression is off because the tests search the saved bytes for
// dictionaries and CMap lines as plain text.
class NotoCjkEmbed : public testing::Test {
protected:
    NotoCjkEmbed() : doc(false, 1252) {}
    void SetUp() override {
        if (!qeltest::FileExists(kNotoSerif)) GTEST_SKIP() << "fonts-noto-cjk not installed";
        doc.SetEmbeddedTTF(true);
        doc.SetCompressionMethod(TPdfCompressionMethod::cmNone);
        doc.AddPage();
    }
    // Text through the canvas: Latin with the WinAnsi font, the rest with
    // its sibling, as a program shows it.
    TPdfFontTrueType* Show(const char* family, int style, std::u16string_view text, double y) {
        // SetFont gives the WinAnsi font of the pair; its Unicode sibling is reached later through
        // UnicodeFont().
        auto* f = dynamic_cast<TPdfFontTrueType*>(doc.Canvas()->SetFont(family, 14, TPdfFontStyles(style)));
        EXPECT_NE(f, nullptr);
        // A string_view need not end in a zero, which TextOutW relies on, so the text is copied
        // into a string that lives until the call returns.
        doc.Canvas()->TextOutW(60, float(y), std::u16string(text).c_str());
        return f;
    }
    static std::string NameOf(TPdfDictionary* d, const char* key) {
        TPdfName* n = d ? d->PdfNameByName(key) : nullptr;
        return n ? n->Value() : std::string("<none>");
    }
    // Gives null unless there is exactly one descendant and it is a dictionary, which is what a
    // Type0 font must have.
    static TPdfDictionary* Descendant(TPdfFont* f) {
        TPdfArray* a = f->Data()->PdfArrayByName("DescendantFonts");
        return a && a->ItemCount() == 1 ? dynamic_cast<TPdfDictionary*>(a->Items(0)) : nullptr;
    }
    // The bare CFF programs of the saved file, in file order.
    static std::vector<std::string> CffPrograms(const std::string& pdf) {
        std::vector<std::string> out;
        // Matches only programs stored without a filter, as /Length must be followed directly by
        // the subtype. The length in the first group is then the exact size of the program.
        std::regex head(R"(<</Length (\d+)/Subtype/CIDFontType0C>>\nstream\n)");
        for (auto it = std::sregex_iterator(pdf.begin(), pdf.end(), head); it != std::sregex_iterator(); ++it) {
            size_t at = size_t(it->position(0) + it->length(0));
            // The program is cut by its stated length, because binary data may hold any byte
            // sequence, even one that looks like the end of the stream.
            out.push_back(pdf.substr(at, std::stoul((*it)[1].str())));
        }
        return out;
    }

    qeltest::TTempDir dir;
    TPdfDocument doc;
};

TEST_F(NotoCjkEmbed, SongAndHeiEmbedCffSubsetsThatReadersAccept) {
    // The texts mix Latin and Chinese so that both fonts of each pair are used, and they differ
    // enough in length for their subsets to be told apart below.
    const std::u16string song = u"宋体正文 Body text 123，中文与 Latin。";
    const std::u16string hei = u"黑体标题 Bold Title";
    TPdfFontTrueType* s = Show("宋体", 0, song, 100);
    TPdfFontTrueType* h = Show("黑体", 1, hei, 140);
    const std::string path = dir.File("cff.pdf");
    ASSERT_TRUE(doc.SaveToFile(path));
    const std::string pdf = qeltest::ReadFile(path);

    // Both pairs embed a CFF program; the WinAnsi fonts became composite.
    for (TPdfFontTrueType* w : {s, h}) {
        // These checks follow the save, once the form of the embedded program is settled. A CFF
        // program hangs on FontFile3, and a composite font has no Widths or FontDescriptor of its
        // own: those belong to the descendant.
        ASSERT_TRUE(w->CffProgram());
        ASSERT_NE(w->UnicodeFont(), nullptr);
        EXPECT_EQ(w->FontDescriptor()->ValueByName("FontFile2"), nullptr);
        EXPECT_NE(w->FontDescriptor()->ValueByName("FontFile3"), nullptr);
        EXPECT_EQ(NameOf(w->Data(), "Subtype"), "Type0");
        EXPECT_EQ(w->Data()->ValueByName("Widths"), nullptr);
        EXPECT_EQ(w->Data()->ValueByName("FontDescriptor"), nullptr);
        // Both fonts of a pair must point at the very same descriptor, so that one embedded
        // program serves the two. CIDToGIDMap belongs to TrueType descendants and must be absent
        // here.
        for (TPdfFont* f : {static_cast<TPdfFont*>(w), static_cast<TPdfFont*>(w->UnicodeFont())}) {
            TPdfDictionary* d = Descendant(f);
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(NameOf(d, "Subtype"), "CIDFontType0");
            EXPECT_EQ(d->ValueByName("CIDToGIDMap"), nullptr);
            EXPECT_EQ(d->PdfDictionaryByName("FontDescriptor"), w->FontDescriptor());
        }
    }
    // The plus sign ends the subset tag. The names also confirm which faces stand behind the two
    // families, including the real bold face for the second.
    EXPECT_NE(NameOf(s->Data(), "BaseFont").find("+NotoSerifCJKsc-Regular"), std::string::npos);
    EXPECT_NE(NameOf(h->Data(), "BaseFont").find("+NotoSansCJKsc-Bold"), std::string::npos);
    EXPECT_EQ(pdf.find("/FontFile2"), std::string::npos);

    // The programs are small CID-keyed subsets whose charsets hold, as
    // CIDs, the glyph ids the content streams write.
    std::vector<std::string> programs = CffPrograms(pdf);
    // Four fonts but two programs, one for each pair.
    ASSERT_EQ(programs.size(), 2u);
    for (const std::string& p : programs) {
        TCffInfo info;
        ASSERT_TRUE(ParseCff(p, info));
        EXPECT_TRUE(info.CidKeyed);
        EXPECT_LT(p.size(), 40000u);
        EXPECT_LT(info.GlyphCount, 60u);
    }
    // Glyph ids are looked up in the full font, so finding them in the subset's charset shows that
    // the CIDs kept the original numbering even though the subset holds far fewer glyphs.
    TDeviceContext* dc = doc.GetDCWithFont(s);
    std::vector<uint32_t> glyphs;
    for (char16_t c : song) glyphs.push_back(GetGlyphIndex(*dc, c));
    for (const std::string& p : programs) {
        TCffInfo info;
        ParseCff(p, info);
        // The first text has 23 different characters and the second 13, so with glyph 0 the
        // subsets hold about 24 and 14 glyphs. A limit of 20 separates them without relying on
        // their order in the file.
        if (info.GlyphCount < 20) continue;  // the Hei program
        for (uint32_t g : glyphs) {
            // Glyph 0 stands for a missing character and is in every charset, so without this
            // check a character the font lacks would pass.
            ASSERT_NE(g, 0u);
            EXPECT_NE(std::find(info.Charset.begin(), info.Charset.end(), g), info.Charset.end()) << g;
        }
    }

    auto qpdf = RunCommand("qpdf --check " + Quote(path));
    EXPECT_EQ(qpdf.ExitCode, 0) << qpdf.Output;
    auto fonts = RunCommand("pdffonts " + Quote(path));
    ASSERT_EQ(fonts.ExitCode, 0) << fonts.Output;
    std::istringstream rows(fonts.Output);
    int count = 0;
    for (std::string line; std::getline(rows, line);) {
        if (line.find("CID Type 0C") == std::string::npos) continue;
        ++count;
        // The three columns say embedded, subset and with a ToUnicode map.
        EXPECT_NE(line.find("yes yes yes"), std::string::npos) << line;
    }
    // Two pairs of a WinAnsi font and its sibling. The count also catches the case where no line
    // matched and the loop checked nothing.
    EXPECT_EQ(count, 4) << fonts.Output;
    auto text = RunCommand("pdftotext -enc UTF-8 " + Quote(path) + " -");
    ASSERT_EQ(text.ExitCode, 0) << text.Output;
    for (const std::u16string* t : {&song, &hei})
        EXPECT_NE(text.Output.find(Utf16ToUtf8(*t)), std::string::npos) << text.Output;
    auto ppm = RunCommand("pdftoppm -r 30 -png " + Quote(path) + " " + Quote(dir.File("page")));
    EXPECT_EQ(ppm.ExitCode, 0) << ppm.Output;
    // A renderer can complain and still exit with 0, so its output has to be empty too.
    EXPECT_TRUE(ppm.Output.empty()) << ppm.Output;
    auto mu = RunCommand("mutool draw -q -r 30 -o " + Quote(dir.File("mu.png")) + " " + Quote(path));
    EXPECT_EQ(mu.ExitCode, 0) << mu.Output;
    EXPECT_EQ(mu.Output.find("error"), std::string::npos) << mu.Output;
    auto gs = RunCommand("gs -q -dNOPAUSE -dBATCH -sDEVICE=nullpage " + Quote(path));
    EXPECT_EQ(gs.ExitCode, 0) << gs.Output;
    EXPECT_TRUE(gs.Output.empty()) << gs.Output;
}

// Some readers take the CIDs of the WinAnsi composite font as one-byte
// codes and lose the text of those past 255 (Noto CJK's curly quotes, the
// euro sign, the dashes): those characters are written with the sibling.
TEST_F(NotoCjkEmbed, WinAnsiTextCopiesInEveryReader) {
    const std::u16string line = u"“引号”与‘单引号’ € 100 — café ½ Latin";
    TPdfFontTrueType* w = Show("宋体", 0, line, 100);
    const std::string path = dir.File("quotes.pdf");
    ASSERT_TRUE(doc.SaveToFile(path));
    ASSERT_TRUE(w->CffProgram());
    const std::string pdf = qeltest::ReadFile(path);

    // The one-byte CMap sends codes to CIDs of one byte only.
    std::regex entry(R"(\n<([0-9A-F]{2})> (\d+))");
    int entries = 0;
    for (auto it = std::sregex_iterator(pdf.begin(), pdf.end(), entry); it != std::sregex_iterator(); ++it) {
        // Counted so that a pattern that matches nothing cannot let the test pass. The pattern
        // takes a two-digit hex code followed by a decimal CID, which leaves out two-byte codes
        // and ToUnicode lines, whose targets are in angle brackets.
        ++entries;
        EXPECT_LE(std::stoi((*it)[2].str()), 255) << "code " << (*it)[1].str();
    }
    EXPECT_GT(entries, 10);

    // The whole line has to come back in one piece, although it is split between the two fonts
    // wherever a character moves to the sibling.
    const std::string expected = Utf16ToUtf8(line);
    auto poppler = RunCommand("pdftotext -enc UTF-8 " + Quote(path) + " -");
    EXPECT_NE(poppler.Output.find(expected), std::string::npos) << poppler.Output;
    auto mu = RunCommand("mutool draw -q -F txt " + Quote(path));
    EXPECT_EQ(mu.ExitCode, 0) << mu.Output;
    EXPECT_NE(mu.Output.find(expected), std::string::npos) << mu.Output;
}

TEST_F(NotoCjkEmbed, WholeProgramAndPdfaKeepTheCffForm) {
    for (bool pdfa : {false, true}) {
        SCOPED_TRACE(pdfa ? "PDF/A-1b" : "whole program");
        // Each round needs other embedding settings, so it uses a document of its own; the fixture
        // still supplies the temporary directory and the check for the font.
        TPdfDocument d(false, 1252);
        if (pdfa)
            d.SetPDFA(TPdfALevel::pdfa1B);
        else
            d.SetEmbeddedWholeTTF(true);
        d.SetEmbeddedTTF(true);
        d.AddPage();
        auto* w = dynamic_cast<TPdfFontTrueType*>(d.Canvas()->SetFont("宋体", 12, 0));
        ASSERT_NE(w, nullptr);
        d.Canvas()->TextOutW(50, 50, u"Hi 中文");
        const std::string path = dir.File(pdfa ? "pdfa.pdf" : "whole.pdf");
        ASSERT_TRUE(d.SaveToFile(path));
        ASSERT_TRUE(w->CffProgram());
        // FontFile2() gives the stream of the embedded program in this form too, so the subtype
        // tells what it really holds.
        EXPECT_EQ(NameOf(w->FontFile2()->Attributes(), "Subtype"), "CIDFontType0C");
        // A whole program keeps its name; a subset is tagged.
        EXPECT_EQ(NameOf(w->Data(), "BaseFont").find('+') == std::string::npos, !pdfa);
        const std::string pdf = qeltest::ReadFile(path);
        if (pdfa) {
            EXPECT_EQ(pdf.substr(0, 8), "%PDF-1.4");
        }
        auto qpdf = RunCommand("qpdf --check " + Quote(path));
        EXPECT_EQ(qpdf.ExitCode, 0) << qpdf.Output;
        auto fonts = RunCommand("pdffonts " + Quote(path));
        EXPECT_EQ(fonts.ExitCode, 0) << fonts.Output;
        // Embedded with a ToUnicode map; subset (tagged) only for PDF/A.
        const char* flags = pdfa ? "yes yes yes" : "yes no  yes";
        std::istringstream rows(fonts.Output);
        int count = 0;
        for (std::string line; std::getline(rows, line);) {
            if (line.find("CID Type 0C") == std::string::npos) continue;
            ++count;
            EXPECT_NE(line.find(flags), std::string::npos) << line;
        }
        // One line for the WinAnsi font and one for its sibling.
        EXPECT_EQ(count, 2) << fonts.Output;
        auto mu = RunCommand("mutool draw -q -r 30 -o " + Quote(dir.File("mu.png")) + " " + Quote(path));
        EXPECT_EQ(mu.ExitCode, 0) << mu.Output;
        auto text = RunCommand("pdftotext -enc UTF-8 " + Quote(path) + " -");
        EXPECT_NE(text.Output.find("Hi 中文"), std::string::npos) << text.Output;
    }
}

}  // namespace

namespace {

// A CID-keyed (or, without ROS, name-keyed) CFF program of three glyphs
// whose charset gives glyphs 1 and 2 the ids first and second; its glyph
// INDEX has offsets of offSize bytes.
std::string TinyCff(uint16_t first, uint16_t second, bool cidKeyed = true, uint8_t offSize = 1,
                    std::vector<uint32_t> offsets = {1, 2, 3, 4}) {
    // Writes 32 bits with the high byte first, the order CFF uses.
    auto be32 = [](uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
    std::string ros = cidKeyed ? std::string("\x1C\x01\x87\x1C\x01\x88\x8B\x0C\x1E", 9) : std::string();
    // Each of the two offsets in the dictionary takes 6 bytes: a prefix, four bytes of value and
    // an operator. Because that form has a fixed length, the dictionary's size is known before the
    // offsets are, and they can be worked out from it.
    const uint32_t dictSize = uint32_t(ros.size()) + 12;
    // Header 4, name INDEX 6, five bytes in front of the dictionary, the dictionary, and 4 for two
    // empty INDEXes. With CID keys the dictionary has 9 + 12 = 21 bytes, so the glyph INDEX starts
    // at 40. With one-byte offsets the charset then starts at 40 + 3 + 4 + 3 = 50, and the program
    // is 55 bytes long. A change to any part written below must be matched in these sums.
    const uint32_t charStrings = 4 + 6 + 5 + dictSize + 4;
    const uint32_t charset = charStrings + 3 + 4 * offSize + 3;
    std::string dict = ros + "\x1D" + be32(charset) + "\x0F" + "\x1D" + be32(charStrings) + "\x11";
    // The length is given because the literal contains a zero byte, at which a plain conversion
    // would stop; the same holds for the pieces that follow.
    std::string cff("\x01\x00\x04\x01", 4);
    cff += std::string("\x00\x01\x01\x01\x02", 5) + "A";
    cff += std::string("\x00\x01\x01\x01", 4) + char(1 + dictSize) + dict;
    cff += std::string("\x00\x00\x00\x00", 4);  // strings, global subroutines
    cff += std::string("\x00\x03", 2) + char(offSize);
    // The offsets are written as given, so tests can pass impossible ones. They count from 1, and
    // the last is one past the end of the data, so three bytes of glyphs end at 4.
    for (uint32_t o : offsets)
        for (int b = offSize - 1; b >= 0; --b) cff += char(o >> (8 * b));
    cff += "\x0E\x0E\x0E";
    // A format byte of zero, then one 16-bit id for each glyph after the first. Glyph 0 is not
    // listed, since its id is 0 by definition.
    cff += std::string(1, '\0') + char(first >> 8) + char(first) + char(second >> 8) + char(second);
    return cff;
}

TEST(CffFile, CharsetsAndTheIdentityRewrite) {
    // Covers a charset that is already the identity, one with ids of its own, and a name-keyed
    // font, whose charset holds string ids and not CIDs.
    const struct {
        const char* Name;
        std::string Data;
        bool CidKeyed, Identity;
        std::vector<uint16_t> Charset;
    } cases[] = {
        {"CIDs are glyph ids", TinyCff(1, 2), true, true, {0, 1, 2}},
        {"CIDs of their own", TinyCff(700, 5), true, false, {0, 700, 5}},
        {"name-keyed", TinyCff(391, 392, false), false, false, {0, 391, 392}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TCffInfo info;
        ASSERT_TRUE(ParseCff(c.Data, info));
        EXPECT_EQ(info.CidKeyed, c.CidKeyed);
        EXPECT_EQ(info.GlyphCount, 3u);
        EXPECT_EQ(info.Charset, c.Charset);
        EXPECT_EQ(CidsAreGlyphIds(info), c.Identity);
        std::string rewritten = CffWithIdentityCharset(c.Data);
        // A name-keyed program has no CIDs to renumber, so the rewrite gives back an empty string.
        if (!c.CidKeyed) {
            EXPECT_TRUE(rewritten.empty());
            continue;
        }
        TCffInfo after;
        ASSERT_TRUE(ParseCff(rewritten, after));
        EXPECT_TRUE(CidsAreGlyphIds(after));
        // The new charset is appended; the glyphs and the old charset stay.
        EXPECT_EQ(rewritten.size(), c.Data.size() + 5);
        // The last 15 bytes of the source are the glyph INDEX (3 + 4 + 3) and the old charset (5).
        // The bytes before them are not compared, because the offset to the charset in the
        // dictionary has to change. The 5 bytes added are a format byte and two ids.
        const size_t tail = c.Data.size() - 15;
        EXPECT_EQ(rewritten.substr(tail, 15), c.Data.substr(tail));
    }
    // Every truncation is refused.
    const std::string whole = TinyCff(1, 2);
    // The charset is the last thing in the fixture, so there is no slack at the end and even a cut
    // of one byte takes away something needed.
    for (size_t n = 0; n < whole.size(); ++n) {
        TCffInfo info;
        EXPECT_FALSE(ParseCff(whole.substr(0, n), info)) << n;
    }
}

// The glyph INDEX read with each offset size; offsets that run backwards
// or do not start at 1 are refused.
TEST(CffFile, GlyphIndexOffsetSizes) {
    // The accepted cases end at 4, matching the three bytes of glyph data. Several refused ones
    // look valid if only the low byte is read: 0x0104 would pass as 4, and 0x01000003 as 3 in a
    // rising sequence. They show that each byte of an offset counts.
    const struct {
        const char* Name;
        uint8_t OffSize;
        std::vector<uint32_t> Offsets;
        bool Parses;
    } cases[] = {
        {"one byte", 1, {1, 2, 3, 4}, true},
        {"two bytes", 2, {1, 2, 3, 4}, true},
        {"three bytes", 3, {1, 2, 3, 4}, true},
        {"four bytes", 4, {1, 2, 3, 4}, true},
        {"empty glyphs between", 3, {1, 1, 2, 4}, true},
        {"backwards", 2, {1, 3, 2, 4}, false},
        {"backwards in the high byte", 4, {1, 2, 0x01000003, 4}, false},
        {"not starting at 1", 3, {2, 2, 3, 4}, false},
        {"past the end of the program", 4, {1, 2, 3, 0x7FFFFFFF}, false},
        // Read whole, a high byte sends the last offset past the end.
        {"high byte of two", 2, {1, 2, 3, 0x0104}, false},
        {"high byte of three", 3, {1, 2, 3, 0x010004}, false},
        {"high byte of four", 4, {1, 2, 3, 0x01000004}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TCffInfo info;
        ASSERT_EQ(ParseCff(TinyCff(1, 2, true, c.OffSize, c.Offsets), info), c.Parses);
        if (!c.Parses) continue;
        EXPECT_EQ(info.GlyphCount, 3u);
        EXPECT_EQ(info.Charset, (std::vector<uint16_t>{0, 1, 2}));
    }
}

// The CIDs a CIDSet lists for each form of program embedding writes.
TEST(CffFile, CidsOfEachProgramForm) {
    using Cids = std::vector<uint32_t>;
    // The result is sorted and includes CID 0 even when it was not asked for. A CID-keyed program
    // with ids of its own answers from its charset, so the kept glyph 1 plays no part and {0, 700,
    // 5} becomes {0, 5, 700}. Otherwise a subset lists the kept glyphs that exist: of {2, 9} only
    // 2 remains, as the program has three glyphs.
    const struct {
        const char* Name;
        std::string Data;
        Cids Kept;
        bool Subset;
        Cids Expected;
    } cases[] = {
        {"renumbered CID-keyed subset: its charset", TinyCff(700, 5), {1}, true, {0, 5, 700}},
        {"whole CID-keyed program", TinyCff(700, 5), {}, false, {0, 5, 700}},
        {"subset with retained ids", TinyCff(1, 2), {2, 9}, true, {0, 2}},
        {"whole program, CIDs are glyph ids", TinyCff(1, 2), {}, false, {0, 1, 2}},
        {"name-keyed whole", TinyCff(391, 392, false), {}, false, {0, 1, 2}},
        {"name-keyed subset", TinyCff(391, 392, false), {1, 7}, true, {0, 1}},
        {"not a program", "xyz", {1}, true, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(CffProgramCids(c.Data, c.Kept, c.Subset), c.Expected) << c.Name;
}

TEST(CffFile, CharStringRangesOfGlyphs) {
    const std::string cff = TinyCff(1, 2);
    // The fixture's CharStrings index: three one-byte charstrings, then the
    // charset.
    const size_t index = cff.find(std::string("\x00\x03\x01\x01\x02\x03\x04", 7));
    ASSERT_NE(index, std::string::npos);
    // The seven bytes are the count, the offset size and four one-byte offsets, so this is the
    // position of the first charstring in the program.
    const size_t first = index + 7;
    using Ranges = std::vector<std::pair<size_t, size_t>>;
    // Ranges are pairs of position in the program and length. Unlike ParseCff, the function still
    // answers for a shortened program as far as it can: with the third charstring missing, the
    // first two are returned. The array of offsets must be complete, though: cut after two of its
    // four entries it yields nothing, even for glyph 0, whose own two offsets are present.
    const struct {
        const char* Name;
        std::string Data;
        std::vector<uint32_t> Glyphs;
        Ranges Expected;
    } cases[] = {
        {"in the order asked, past the last left out",
         cff,
         {2, 0, 3, 1, 900},
         {{first + 2, 1}, {first, 1}, {first + 1, 1}}},
        {"no glyph asked", cff, {}, {}},
        {"last charstring cut off", cff.substr(0, first + 2), {0, 1, 2}, {{first, 1}, {first + 1, 1}}},
        {"offsets cut off", cff.substr(0, index + 5), {0}, {}},
        {"not a program", "xyz", {0}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(CffCharStringRanges(c.Data, c.Glyphs), c.Expected) << c.Name;
}

}  // namespace
