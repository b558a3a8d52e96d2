// Where the generator puts its lines: the default layout's margins and
// rhythm, the book layout's justified measure, line pitch, paragraphs and
// page numbers, and fractional sizes, read back from the glyphs mutool finds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "generator/TextPdfGenerator.h"
#include "tests/support/TestSupport.h"

using namespace qel;
using qeltest::Quote;
using qeltest::RunCommand;

namespace {

constexpr double kMargin = 2 / 2.54 * 72;  // 2 cm in points

struct TGlyph {
    double X, Right, Size;
    char32_t C;
};

// The glyphs of one baseline of a page, left to right.
struct TTextLine {
    int Page;
    double Y;
    std::vector<TGlyph> Glyphs;
    double Left() const { return Glyphs.front().X; }
    double Right() const { return Glyphs.back().Right; }
    std::u32string Text() const {
        std::u32string s;
        for (const TGlyph& g : Glyphs) s += g.C;
        return s;
    }
};

struct TLaidOut {
    double PageWidth = 0, PageHeight = 0;
    int Pages = 0;
    std::vector<TTextLine> Lines;  // page by page, top to bottom
    // Lines inside the margins: the title and body, no page numbers.
    std::vector<TTextLine> Body() const {
        std::vector<TTextLine> body;
        for (const TTextLine& l : Lines)
            if (l.Y < PageHeight - kMargin) body.push_back(l);
        return body;
    }
};

// The character of a glyph as mutool writes it: "&#x6c5f;", "&amp;" or the
// ASCII character itself.
char32_t Character(const std::string& c) {
    if (c.rfind("&#x", 0) == 0) return char32_t(std::stoul(c.substr(3), nullptr, 16));
    static const std::map<std::string, char32_t> named{
        {"&amp;", U'&'}, {"&lt;", U'<'}, {"&gt;", U'>'}, {"&quot;", U'"'}, {"&apos;", U'\''}};
    if (auto it = named.find(c); it != named.end()) return it->second;
    return char32_t(uint8_t(c[0]));
}

// Every glyph mutool draws, grouped by page and baseline.
TLaidOut Read(const std::string& pdf) {
    auto r = RunCommand("mutool draw -F stext -o - " + Quote(pdf) + " 2>/dev/null");
    EXPECT_EQ(r.ExitCode, 0) << r.Output;
    TLaidOut out;
    std::regex page("<page [^>]*width=\"([0-9.]+)\" height=\"([0-9.]+)\""), font("<font [^>]*size=\"([0-9.]+)\""),
        glyph(
            "<char quad=\"[-0-9.]+ [-0-9.]+ ([-0-9.]+) [^\"]*\" x=\"([-0-9.]+)\" y=\"([-0-9.]+)\"[^>]*c=\"([^\"]+)\"");
    std::map<std::pair<int, long>, TTextLine> lines;
    double size = 0;
    std::istringstream in(r.Output);
    std::string s;
    std::smatch m;
    while (std::getline(in, s)) {
        if (std::regex_search(s, m, page)) {
            ++out.Pages;
            out.PageWidth = std::stod(m[1]);
            out.PageHeight = std::stod(m[2]);
        } else if (std::regex_search(s, m, font)) {
            size = std::stod(m[1]);
        } else if (std::regex_search(s, m, glyph)) {
            double y = std::stod(m[3]);
            TTextLine& l = lines[{out.Pages, std::lround(y * 10)}];
            l.Page = out.Pages;
            l.Y = y;
            l.Glyphs.push_back({std::stod(m[2]), std::stod(m[1]), size, Character(m[4])});
        }
    }
    for (auto& [key, l] : lines) {
        std::sort(l.Glyphs.begin(), l.Glyphs.end(), [](const TGlyph& a, const TGlyph& b) { return a.X < b.X; });
        out.Lines.push_back(l);
    }
    return out;
}

class GeneratorLayout : public testing::Test {
protected:
    TLaidOut Generate(TGenerateRequest r) {
        r.FileName = dir.File("out.pdf");
        TGenerateResult g = GenerateTextPdf(r);
        EXPECT_TRUE(g.Saved) << g.Error;
        auto check = RunCommand("qpdf --check " + Quote(r.FileName));
        EXPECT_EQ(check.ExitCode, 0) << check.Output;
        return Read(r.FileName);
    }
    static TGenerateRequest Book(const std::u16string& body) {
        TGenerateRequest r;
        r.Title = u"春江花月夜";
        r.Body = body;
        r.Layout = TGeneratorLayout::glBook;
        return r;
    }
    // Paragraphs of CJK text with Latin words, commas and full stops, each
    // several lines long, one input line each.
    static std::u16string Paragraphs(int count) {
        std::u16string body;
        for (int i = 0; i < count; ++i) {
            if (i) body += u"\n";
            for (int k = 0; k <= i % 3; ++k)
                body +=
                    u"春江潮水连海平，海上明月共潮生。The moon rises over the river tide, "
                    u"滟滟随波千万里，何处春江无月明！Light follows the waves for miles and miles. "
                    u"江流宛转绕芳甸，月照花林皆似霰。";
        }
        return body;
    }
    qeltest::TTempDir dir;
};

TEST_F(GeneratorLayout, PartsLayoutKeepsItsMarginsAndRhythm) {
    TGenerateRequest r;
    r.Title = u"春江花月夜";
    r.Body = Paragraphs(6);
    TLaidOut out = Generate(r);
    std::vector<TTextLine> lines = out.Body();
    ASSERT_GT(lines.size(), 12u);
    // The title, centred, its top 2.5 cm down (its baseline where it was at
    // 96 units an inch, 87.0 pt).
    const TTextLine& title = lines.front();
    EXPECT_EQ(title.Text(), U"春江花月夜");
    EXPECT_NEAR((title.Left() + title.Right()) / 2, out.PageWidth / 2, 0.5);
    EXPECT_NEAR(title.Y, 87.0, 0.3);
    EXPECT_NEAR(title.Glyphs.front().Size, 14, 0.05) << "14 pt is drawn as 14 pt";
    // Body: first lines indented by two "中", the others at the margin;
    // lines 1.2 cells apart, paragraphs a further 0.3 line twice (the
    // paragraph end and the empty entry after it).
    double pitch = 0;
    int starts = 0;
    for (size_t i = 1; i < lines.size(); ++i) {
        const TTextLine& l = lines[i];
        EXPECT_NEAR(l.Glyphs.front().Size, 14, 0.05);
        const bool start = std::abs(l.Left() - (kMargin + 28)) < 0.1;
        if (!start) {
            EXPECT_NEAR(l.Left(), kMargin, 0.1) << "line " << i;
        }
        EXPECT_LE(l.Right(), out.PageWidth - kMargin + 0.1) << "line " << i;
        starts += start;
        if (i < 2 || l.Page != lines[i - 1].Page) continue;
        const double dy = l.Y - lines[i - 1].Y;
        if (!start) {
            if (pitch == 0) pitch = dy;
            EXPECT_NEAR(dy, pitch, 0.05) << "line " << i;
        } else if (pitch > 0) {
            EXPECT_NEAR(dy, 1.6 * pitch, 0.15) << "line " << i;
        }
    }
    EXPECT_EQ(starts, 6);
    // 1.2 times the cell height of 14 pt, as at 96 units an inch (24 pt).
    EXPECT_NEAR(pitch, 24.1, 0.15);
}

TEST_F(GeneratorLayout, FractionalSizesAreDrawnAsAsked) {
    for (double size : {10.5, 7.5, 14.2}) {
        TGenerateRequest r;
        r.Title = u"标题 Title";
        r.TitleFont.Size = size + 2;
        r.Body = u"正文 Body text";
        r.BodyFont.Size = size;
        TLaidOut out = Generate(r);
        std::vector<TTextLine> lines = out.Body();
        ASSERT_EQ(lines.size(), 2u) << size;
        for (const TGlyph& g : lines[0].Glyphs) EXPECT_NEAR(g.Size, size + 2, 0.1) << size;
        for (const TGlyph& g : lines[1].Glyphs) EXPECT_NEAR(g.Size, size, 0.1) << size;
        // The indent is two "中" of the body size.
        EXPECT_NEAR(lines[1].Left() - kMargin, 2 * size, 0.15) << size;
    }
}

TEST_F(GeneratorLayout, SizesOutOfRangeWriteNoFile) {
    for (double size : {0.0, 0.5, -3.0, 501.0, double(NAN), double(INFINITY)}) {
        TGenerateRequest r;
        r.Body = u"正文";
        r.BodyFont.Size = size;
        r.FileName = dir.File("bad.pdf");
        TGenerateResult g = GenerateTextPdf(r);
        EXPECT_FALSE(g.Saved) << size;
        EXPECT_NE(g.Error.find("body font size"), std::string::npos) << g.Error;
        EXPECT_FALSE(qeltest::FileExists(r.FileName)) << size;
    }
    TGenerateRequest r;
    r.TitleFont.Size = 1000;
    r.FileName = dir.File("bad.pdf");
    EXPECT_NE(GenerateTextPdf(r).Error.find("title font size"), std::string::npos);
}

TEST_F(GeneratorLayout, BookLinesAreJustifiedToTheMargin) {
    TLaidOut out = Generate(Book(Paragraphs(8)));
    std::vector<TTextLine> lines = out.Body();
    ASSERT_GT(lines.size(), 20u);
    const double right = out.PageWidth - kMargin;
    int full = 0;
    for (size_t i = 1; i < lines.size(); ++i) {
        const bool last = i + 1 == lines.size() || lines[i + 1].Left() > kMargin + 1;
        const TTextLine& l = lines[i];
        if (last) {
            EXPECT_LT(l.Right(), right - 1) << "a paragraph's last line is not spread, line " << i;
            continue;
        }
        ++full;
        // Every other line reaches the margin; hanging punctuation may pass it by its width.
        EXPECT_GE(l.Right(), right - 0.3) << "line " << i;
        EXPECT_LE(l.Right(), right + 14.1) << "line " << i;
    }
    EXPECT_GT(full, 10);
}

TEST_F(GeneratorLayout, BookParagraphsFollowAtOneLinePitch) {
    // Two input lines, then a blank line, then two more.
    std::u16string para =
        u"春江潮水连海平，海上明月共潮生。滟滟随波千万里，何处春江无月明！江流宛转绕芳甸，月照花林皆似霰。";
    TLaidOut out = Generate(Book(para + u"\n" + para + u"\n\n" + para + u"\n" + para));
    std::vector<TTextLine> lines = out.Body();
    ASSERT_GT(lines.size(), 5u);
    // The body follows the title after a gap.
    EXPECT_EQ(lines[0].Text(), U"春江花月夜");
    EXPECT_GT(lines[1].Y - lines[0].Y, 1.7 * 14 * 1.5);
    const double pitch = 1.7 * 14;
    std::vector<double> startGaps;
    for (size_t i = 2; i < lines.size(); ++i) {
        const double dy = lines[i].Y - lines[i - 1].Y;
        if (lines[i].Left() > kMargin + 1)
            startGaps.push_back(dy);
        else
            EXPECT_NEAR(dy, pitch, 0.1) << "line " << i;
    }
    // No empty line between consecutive input lines; one for the blank line.
    ASSERT_EQ(startGaps.size(), 3u);
    EXPECT_NEAR(startGaps[0], pitch, 0.1);
    EXPECT_NEAR(startGaps[1], 2 * pitch, 0.1);
    EXPECT_NEAR(startGaps[2], pitch, 0.1);
}

TEST_F(GeneratorLayout, BookBodyReadInPiecesFlowsAsTheWhole) {
    // Pieces end at line feeds, so a blank line may fall between two pieces.
    std::u16string body = Paragraphs(3) + u"\n\n" + Paragraphs(2) + u"\n\n\n" + Paragraphs(1);
    TGenerateRequest whole = Book(body);
    TLaidOut expected = Generate(whole);
    TGenerateRequest pieces = Book({});
    size_t at = 0;
    pieces.BodyReader = [&](std::u16string& piece) {
        if (at >= body.size()) return false;
        size_t end = body.find(u'\n', at);
        end = end == std::u16string::npos ? body.size() : end + 1;
        piece = body.substr(at, end - at);
        at = end;
        return true;
    };
    TLaidOut got = Generate(pieces);
    ASSERT_EQ(got.Lines.size(), expected.Lines.size());
    for (size_t i = 0; i < got.Lines.size(); ++i) {
        EXPECT_EQ(got.Lines[i].Page, expected.Lines[i].Page) << "line " << i;
        EXPECT_NEAR(got.Lines[i].Y, expected.Lines[i].Y, 0.01) << "line " << i;
        EXPECT_TRUE(got.Lines[i].Text() == expected.Lines[i].Text()) << "line " << i;
    }
}

// The number of each page, centred in its bottom margin.
void ExpectPageNumbers(const TLaidOut& out, const std::string& what) {
    ASSERT_GT(out.Pages, 1) << what;
    std::vector<int> numbered;
    for (const TTextLine& l : out.Lines) {
        if (l.Y < out.PageHeight - kMargin) continue;
        std::u32string number;
        for (char c : std::to_string(l.Page)) number += char32_t(c);
        EXPECT_EQ(l.Text(), number) << what << ", page " << l.Page;
        EXPECT_NEAR((l.Left() + l.Right()) / 2, out.PageWidth / 2, 1.0) << what << ", page " << l.Page;
        numbered.push_back(l.Page);
    }
    std::vector<int> all;
    for (int p = 1; p <= out.Pages; ++p) all.push_back(p);
    EXPECT_EQ(numbered, all) << what;
}

TEST_F(GeneratorLayout, PageNumbersOnEveryPage) {
    TLaidOut book = Generate(Book(Paragraphs(40)));
    ExpectPageNumbers(book, "book");
    TGenerateRequest parts;
    parts.Body = Paragraphs(30);
    parts.PageNumbers = true;
    ExpectPageNumbers(Generate(parts), "parts with page numbers");
    parts.PageNumbers = false;
    TLaidOut plain = Generate(parts);
    for (const TTextLine& l : plain.Lines) EXPECT_LT(l.Y, plain.PageHeight - kMargin) << "page " << l.Page;
}

TEST_F(GeneratorLayout, CjkLatinSpaceWidensTheJoins) {
    TGenerateRequest r;
    r.Body = u"春江A潮水";
    TTextLine plain = Generate(r).Body().back();
    r.CjkLatinSpace = true;
    TTextLine spaced = Generate(r).Body().back();
    // mutool reports a gap of a quarter em as a space; only the glyphs count.
    std::erase_if(spaced.Glyphs, [](const auto& g) { return g.C == U' '; });
    ASSERT_EQ(plain.Glyphs.size(), 5u);
    ASSERT_EQ(spaced.Glyphs.size(), 5u);
    // A quarter em before and after the A.
    EXPECT_NEAR(spaced.Glyphs[2].X - plain.Glyphs[2].X, 3.5, 0.15);
    EXPECT_NEAR(spaced.Glyphs[4].X - plain.Glyphs[4].X, 7.0, 0.2);
}

}  // namespace
