// How the flow sets its lines: justification, hanging and compressed
// punctuation, tab stops, control characters, the CJK-Latin space, the
// book rhythm and page numbers; at the default 96 logical units per inch
// and at 720.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "platform/text/CodePages.h"
#include "tests/support/TestSupport.h"
#include "tests/textflow/TextFlowTestSupport.h"
#include "textflow/LineAdjust.h"
#include "textflow/PdfTextHelper.h"

using namespace qel;
using namespace qel::flowtest;

namespace {

// Writes text through TPdfTextHelper, reads back the lines drawn on the page and compares their
// text, position and per-character advances with what the font alone gives. An advance that
// differs from the font's own shows where the flow spread, compressed or spaced a line. The
// Typesetting tests work in logical units, once per resolution, on the fixture's document or on a
// TFlowDoc set up the same way when a case needs a clean page and default settings. The
// TypesettingReaders tests save a PDF at 720 units per inch and judge it in points from the output
// of mutool and pdftotext.
int64_t SumOf(const std::vector<int32_t>& v) { return std::accumulate(v.begin(), v.end(), int64_t(0)); }

// The canvas of d with the flow's font (a closed recording forgets it).
TCanvas* Measuring(TPdfDocumentGDI& d) {
    // The font is set on each call because reading the drawn lines can close the recording. A
    // caller that skipped this could measure in another font and get advances that do not match
    // the drawn ones.
    TCanvas* c = d.VCLCanvas();
    c->Font().SetName(u"宋体");
    c->Font().SetSize(14);
    return c;
}

// A fresh document at dpi logical units per inch with 宋体 14 and a helper
// with 2 cm margins, for a case of its own.
struct TFlowDoc {
    explicit TFlowDoc(int dpi) {
        Doc.SetScreenLogPixels(dpi);
        Page = static_cast<TPdfPageGDI*>(Doc.AddPage());
        Doc.VCLCanvas()->Font().SetName(u"宋体");
        Doc.VCLCanvas()->Font().SetSize(14);
        Helper = std::make_unique<TPdfTextHelper>(&Doc, Page);
        Helper->SetMargins(2, 2, 2, 2);
    }
    // Doc stands before Helper so that the helper, which holds the document's address, is
    // destroyed first. Keep this order when adding members.
    TPdfDocumentGDI Doc;
    TPdfPageGDI* Page = nullptr;
    std::unique_ptr<TPdfTextHelper> Helper;
};

// Only the 52 unaccented letters count. Digits, points and spaces do not, so the tests make no
// claim about the gaps inside "1.7".
bool IsLatinLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// A document at dpi logical units per inch with 宋体 14 and 2 cm margins.
class Typesetting : public testing::TestWithParam<int> {
protected:
    Typesetting() {
        doc.SetScreenLogPixels(GetParam());
        page = doc.AddPage();
        doc.VCLCanvas()->Font().SetName(u"宋体");
        doc.VCLCanvas()->Font().SetSize(14);
        helper = std::make_unique<TPdfTextHelper>(&doc, page);
        helper->SetMargins(2, 2, 2, 2);
    }
    // The cast is unchecked: i must be below the number of pages, and the pages must come from the
    // GDI document.
    TPdfPageGDI* Page(size_t i) { return static_cast<TPdfPageGDI*>(doc.RawPages()[i]); }
    std::vector<TDrawn> AllLines() {
        std::vector<TDrawn> all;
        for (size_t i = 0; i < doc.RawPages().size(); ++i)
            for (TDrawn& d : DrawnLines(Page(i))) all.push_back(std::move(d));
        return all;
    }
    int Margin() const { return helper->CMToLogical(2); }
    // The room of a line.
    int Measure() const { return int(std::nearbyint((long double)page->PageWidth() * GetParam() / 72)) - 2 * Margin(); }
    // The glyphs' own advances in the helper's font.
    std::vector<int32_t> Own(std::u16string_view s) { return Measuring(doc)->TextAdvances(s); }
    // The unit in which the tests count characters per line, indents and tab stops. They rely on
    // Han characters sharing one advance.
    int Han() { return Measuring(doc)->TextWidth(u"中"); }

    TPdfDocumentGDI doc;
    TPdfPageGDI* page;
    std::unique_ptr<TPdfTextHelper> helper;
};

// The second argument gives the cases the readable suffixes At96 and At720 in place of bare
// indices.
INSTANTIATE_TEST_SUITE_P(Dpi, Typesetting, testing::Values(96, 720),
                         [](const testing::TestParamInfo<int>& i) { return "At" + std::to_string(i.param); });

// A count of zero or less gives an empty string.
std::u16string Repeat(std::u16string_view s, int n) {
    std::u16string r;
    for (int i = 0; i < n; ++i) r += s;
    return r;
}

TEST_P(Typesetting, JustifiedLinesFillTheMeasure) {
    struct TCase {
        const char* name;
        std::u16string text;
    };
    // Each text puts the stretch in a different place: between Han characters, at spaces, at both,
    // around pairs that must stay joined, and on a line ended early by U+2028.
    const TCase cases[] = {
        {"cjk", Repeat(u"春江潮水连海平，海上明月共潮生。", 8)},
        {"latin", Repeat(u"The quick brown fox jumps over the lazy dog, again and again. ", 8)},
        {"mixed", Repeat(u"排版引擎 PDF 1.7 的文字流：Latin words 与汉字同行。", 8)},
        {"dashes", Repeat(u"他说——这是最后一次……然后走了。", 12)},
        {"forced", Repeat(u"春江潮水连海平", 3) + u"\u2028" + Repeat(u"海上明月共潮生", 12)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TFlowDoc f(GetParam());
        TPdfDocumentGDI& d = f.Doc;
        TPdfPageGDI* p = f.Page;
        TPdfTextHelper& h = *f.Helper;
        h.SetIndent(2);
        h.SetAlignment(TPdfTextAlign::taJustify);
        h.WriteText(c.text);
        const int indent = h.GetFirstLineIndent();
        std::vector<TDrawn> lines = DrawnLines(p);
        ASSERT_GE(lines.size(), 3u);
        std::u16string joined;
        for (size_t i = 0; i < lines.size(); ++i) {
            const TDrawn& l = lines[i];
            ASSERT_EQ(l.Dx.size(), l.Text.size());
            // The line is measured as a string of its own, so own[k] is the advance of character k
            // before any justification.
            std::vector<int32_t> own = Measuring(d)->TextAdvances(l.Text);
            joined += l.Text;
            const bool last = i + 1 == lines.size();
            // At this point joined ends with the text just drawn, so the two sizes agree only when
            // the separator is the very next character. In the "forced" case it stands at index
            // 21, after three times seven characters. In the other texts find returns npos, which
            // no size equals.
            const bool forced = c.text.find(u'\u2028') == joined.size();
            const int measure = Measure() - (i == 0 ? indent : 0);
            if (last || forced) {
                EXPECT_EQ(l.Dx, own) << "line " << i << " is set as it is";
            } else {
                // The sum must match to the unit. Rounding each share of the spare room separately
                // would leave some lines a little short or long.
                EXPECT_EQ(SumOf(l.Dx), measure) << "line " << i;
            }
            // Spare room goes into the gaps between characters. If the last advance grew as well,
            // the sum would still match while the visible edge stopped short of the margin.
            EXPECT_EQ(l.Dx.back(), own.back()) << "nothing after the last character";
            // Advance k covers the gap between characters k and k + 1, so the loop ends one before
            // the last character. Room may not be added inside a word or between the two halves of
            // a doubled dash or ellipsis.
            for (size_t k = 0; k + 1 < l.Text.size(); ++k) {
                if (IsLatinLetter(l.Text[k]) && IsLatinLetter(l.Text[k + 1])) {
                    EXPECT_EQ(l.Dx[k], own[k]) << "inside a word, line " << i << " at " << k;
                }
                if ((l.Text[k] == u'—' && l.Text[k + 1] == u'—') || (l.Text[k] == u'…' && l.Text[k + 1] == u'…')) {
                    EXPECT_EQ(l.Dx[k], own[k]) << "inside a pair, line " << i << " at " << k;
                }
            }
            // The spaces dropped at the breaks are all the text not drawn.
            if (c.text.compare(joined.size(), 1, u" ") == 0) joined += u' ';
            // The comparison may start at the end of the text, where it sees an empty piece and
            // does not match, so the last line needs no special case. A position past the end
            // would throw, which can happen only if more characters were drawn than given.
            if (c.text.compare(joined.size(), 1, u"\u2028") == 0) joined += u'\u2028';
        }
        while (!joined.empty() && joined.back() == u' ') joined.pop_back();
        // Trailing spaces are removed on both sides, so the result does not depend on whether the
        // final space of the text was drawn or dropped.
        std::u16string given = c.text;
        while (!given.empty() && given.back() == u' ') given.pop_back();
        EXPECT_EQ(joined, given);
    }
}

TEST_P(Typesetting, LeftAlignedLinesKeepTheirOwnAdvances) {
    const std::u16string text = Repeat(u"春江潮水连海平，海上明月共潮生。Latin words here. ", 6);
    helper->WriteText(text);
    for (const TDrawn& l : DrawnLines(page)) {
        EXPECT_EQ(l.Dx, Own(l.Text));
        EXPECT_LE(SumOf(l.Dx), Measure());
    }
}

TEST_P(Typesetting, StopsAndCommasHangIntoTheMargin) {
    // Exactly as many Han characters as fit, then a full stop and more text.
    const int fit = Measure() / Han();
    const std::u16string full = Repeat(u"中", fit);
    const std::u16string text = full + u"。" + Repeat(u"文", 10);
    for (bool hang : {false, true}) {
        SCOPED_TRACE(hang);
        TFlowDoc f(GetParam());
        TPdfPageGDI* p = f.Page;
        TPdfTextHelper& h = *f.Helper;
        h.SetHangingPunctuation(hang);
        h.SetAlignment(TPdfTextAlign::taJustify);
        h.WriteText(text);
        std::vector<TDrawn> lines = DrawnLines(p);
        ASSERT_EQ(lines.size(), 2u);
        if (hang) {
            // The mark's own advance is left out of the sum, so the spare units have to be spread
            // over the characters before it and the mark lies wholly outside the measure.
            EXPECT_EQ(lines[0].Text, full + u"。");
            // The characters before the mark fill the measure; the mark hangs.
            EXPECT_EQ(SumOf(lines[0].Dx) - lines[0].Dx.back(), Measure());
        } else {
            // The stop may not start a line: the last character goes down with it.
            EXPECT_EQ(lines[0].Text, Repeat(u"中", fit - 1));
            // With one character fewer the line is short by a whole character plus the remainder,
            // and justification must take up both.
            EXPECT_EQ(SumOf(lines[0].Dx), Measure());
        }
    }
}

TEST_P(Typesetting, HangingLatinComma) {
    helper->SetHangingPunctuation(true);
    // Words up to the margin, the last of which fits only without its comma.
    std::u16string line;
    while (Measuring(doc)->TextWidth(line + u"abcdefghij ") <= Measure()) line += u"abcdefghij ";
    // Iterating over the literal also visits its terminating null. The test on filler stops there;
    // without it nulls would be added as long as the width allowed. In a font with proportional
    // letters the narrow i and l fill the room that k and n leave.
    for (char16_t filler : u"knil")
        while (filler && Measuring(doc)->TextWidth(line + filler) <= Measure()) line += filler;
    line += u',';
    // The case needs a line that fits without the comma and overflows with it. Where the remaining
    // room still holds the comma there is nothing to hang, so the test is skipped rather than
    // passed.
    if (Measuring(doc)->TextWidth(line) <= Measure()) GTEST_SKIP() << "the comma fits";
    helper->WriteText(line + u" next words");
    std::vector<TDrawn> lines = DrawnLines(page);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].Text, line);
    // The space before "next" falls at the break and is drawn on neither line.
    EXPECT_EQ(lines[1].Text, u"next words");
}

TEST_P(Typesetting, ShapedLinesMeasureTheirOwnAdvances) {
    // Words, and one word longer than a line, cut where the cut changes the
    // shapes at the line's end.
    const struct {
        const char* font;
        std::u16string text;
        bool spaces;  // a word cut has no place to spread
    } cases[] = {
        {"Noto Sans Devanagari", Repeat(u"हिन्दी में लिखा गया यह वाक्य संयुक्ताक्षरों से भरा है। ", 12), true},
        {"Noto Sans Devanagari", Repeat(u"क्षत्रिय", 40), false},
        {"Noto Sans Arabic", Repeat(u"بسمله", 50), false},
    };
    for (const auto& [font, text, spaces] : cases)
        for (TPdfTextAlign align : {TPdfTextAlign::taLeft, TPdfTextAlign::taJustify}) {
            SCOPED_TRACE(font);
            const std::u16string face = Utf8ToUtf16(font);
            TPdfDocumentGDI d;
            d.SetScreenLogPixels(GetParam());
            d.SetUseUniscribe(true);
            TPdfPageGDI* p = static_cast<TPdfPageGDI*>(d.AddPage());
            TPdfTextHelper h(&d, p);
            h.SetMargins(2, 2, 2, 2);
            h.SetFont(face, 14, 0, 0);
            h.SetAlignment(align);
            h.WriteText(text);
            std::vector<TDrawn> lines = DrawnLines(p);
            ASSERT_GE(lines.size(), 3u);
            // Measuring would select 宋体, so the face under test is set here by hand, after the
            // drawn lines have been read.
            TCanvas* c = d.VCLCanvas();
            c->Font().SetName(face);
            c->Font().SetSize(14);
            std::u16string joined;
            for (size_t i = 0; i < lines.size(); ++i) {
                const TDrawn& l = lines[i];
                joined += l.Text;
                if (text.compare(joined.size(), 1, u" ") == 0) joined += u' ';
                // Shaping depends on the neighbours: an Arabic letter joined to the next one looks
                // different, and can be of a different width, when it ends a line. The expected
                // advances therefore come from shaping the cut line alone, not from a slice of the
                // whole paragraph's advances.
                std::vector<int32_t> own = c->TextAdvances(l.Text);
                // Of the justified lines only those with spaces, and not the last, are stretched.
                // The others must keep the advances of their shapes and merely stay within the
                // measure.
                if (spaces && align == TPdfTextAlign::taJustify && i + 1 < lines.size()) {
                    EXPECT_EQ(SumOf(l.Dx), Measure()) << "line " << i;
                } else {
                    EXPECT_EQ(l.Dx, own) << "line " << i;
                    EXPECT_LE(SumOf(l.Dx), Measure()) << "line " << i;
                }
            }
            EXPECT_EQ(joined, text);
        }
}

TEST_P(Typesetting, CompressedPunctuationPairs) {
    struct TCase {
        std::u16string text;
        size_t at;  // the unit whose advance loses half; npos: none
    };
    const TCase cases[] = {
        {u"中。」中", 1},
        {u"中」「中", 1},
        {u"中），中", 1},
        {u"中、「中", 1},
        {u"中「「中", 1},
        {u"中「」中", std::u16string::npos},
        {u"中。中", std::u16string::npos},
    };
    for (bool on : {false, true}) {
        helper->SetPunctuationCompression(on);
        for (const TCase& c : cases) helper->WriteText(c.text);
    }
    std::vector<TDrawn> lines = DrawnLines(page);
    ASSERT_EQ(lines.size(), 2 * std::size(cases));
    for (size_t i = 0; i < lines.size(); ++i) {
        const TCase& c = cases[i % std::size(cases)];
        SCOPED_TRACE(Utf16ToUtf8(c.text));
        EXPECT_EQ(lines[i].Text, c.text);
        std::vector<int32_t> want = Own(c.text);
        // Half is rounded down before it is taken off, so the larger part stays: an advance of 19
        // loses 9 and becomes 10. Writing want / 2 instead would be one unit off for odd advances.
        if (i >= std::size(cases) && c.at != std::u16string::npos) want[c.at] -= want[c.at] / 2;
        EXPECT_EQ(lines[i].Dx, want);
    }
}

TEST_P(Typesetting, CompressionIsMeasuredByTheBreaking) {
    helper->SetPunctuationCompression(true);
    // The most Han characters before four pairs and one more that fit once
    // the pairs are compressed.
    const int han = Han(), saved = 4 * (han / 2);
    // The 9 stands for the eight marks of the four pairs and the 中 after them. With characters of
    // 20 and a measure of 410, saved is 40 and n is 450 / 20 - 9 = 13. The 22 characters take 440
    // units uncompressed, which is too wide, and 400 compressed, which fits.
    const int n = (Measure() + saved) / han - 9;
    std::u16string text = Repeat(u"中", n) + Repeat(u"」「", 4) + u"中";
    // These two checks guard the setup: the text must overflow by its own advances and fit once
    // compressed, or the break would prove nothing.
    ASSERT_GT(SumOf(Own(text)), Measure());
    ASSERT_LE(SumOf(Own(text)) - saved, Measure());
    helper->WriteText(text + Repeat(u"文", 5));
    std::vector<TDrawn> lines = DrawnLines(page);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].Text, text);
    EXPECT_LE(SumOf(lines[0].Dx), Measure());
}

TEST_P(Typesetting, TabsAdvanceToTheNextStop) {
    const int stop = 4 * Han();
    helper->WriteText(u"ab\tc\t\td");
    helper->SetIndent(1);
    helper->WriteText(u"\tx");
    std::vector<TDrawn> lines = DrawnLines(page);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].Text, u"ab c  d");
    std::vector<int32_t> own = Own(u"abcd");
    // A tab is drawn as a space whose advance reaches the next stop. With Han characters of 20 the
    // stops are 80 apart; if the letters are 10 wide, dx[2] is 60, dx[4] is 70, and dx[5], which
    // starts exactly on a stop, is a full 80.
    const std::vector<int32_t>& dx = lines[0].Dx;
    EXPECT_EQ(own[0] + own[1] + dx[2], stop);
    EXPECT_EQ(stop + own[2] + dx[4], 2 * stop);
    EXPECT_EQ(dx[5], stop) << "a tab on a stop goes to the next";
    // The stops count from the margin, not from the indent.
    EXPECT_EQ(lines[1].X, Margin() + Han());
    // The line starts one character in, so the tab covers only the three characters left before
    // the first stop.
    EXPECT_EQ(Han() + lines[1].Dx[0], stop);
}

TEST_P(Typesetting, TabsWrapAndRestartAtTheMargin) {
    // A tab on a later line of a paragraph counts from that line's start.
    std::u16string words;
    while (Measuring(doc)->TextWidth(words + u"word ") <= Measure()) words += u"word ";
    helper->WriteText(words + u"ab\tc");
    std::vector<TDrawn> lines = DrawnLines(page);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].Text, u"ab c");
    EXPECT_EQ(SumOf(Own(u"ab")) + lines[1].Dx[2], 4 * Han());
}

TEST_P(Typesetting, ControlCharactersDrawTheReplacementCharacter) {
    // The literal is split because a hex escape takes in all hex digits that follow it. Written
    // together, \x01b would be one character and the b would be lost.
    helper->WriteText(
        u"a\x01"
        u"b\x1b"
        u"c\x7f");
    std::vector<TDrawn> lines = DrawnLines(page);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].Text, u"a\uFFFDb\uFFFDc\uFFFD");
    EXPECT_EQ(lines[0].Dx, Own(u"a\uFFFDb\uFFFDc\uFFFD"));
}

TEST_P(Typesetting, IdeographicSpacesReplaceTheIndent) {
    helper->SetIndent(2);
    helper->WriteText(u"\u3000\u3000春江潮水");
    helper->WriteText(u"春江潮水");
    std::vector<TDrawn> lines = DrawnLines(page);
    ASSERT_EQ(lines.size(), 2u);
    // Two ideographic spaces already set the text in by two characters. The line has to start at
    // the margin, or the indent of 2 would come on top of them.
    EXPECT_EQ(lines[0].X, Margin());
    EXPECT_EQ(lines[0].Text, u"\u3000\u3000春江潮水");
    EXPECT_EQ(lines[1].X, Margin() + 2 * Han());
}

TEST_P(Typesetting, QuarterEmBetweenCjkAndLatin) {
    helper->SetCjkLatinSpace(true);
    helper->WriteText(u"中A中 B，C中1");
    std::vector<TDrawn> lines = DrawnLines(page);
    ASSERT_EQ(lines.size(), 1u);
    // Font().Height() is negative here, hence the sign. An em of 19 gives 4.75, rounded to 5; an
    // em of 140 gives 35.
    const int q = int(std::nearbyint(-Measuring(doc)->Font().Height() / 4.0));
    std::vector<int32_t> want = Own(lines[0].Text);
    want[0] += q;                  // 中A
    want[1] += q;                  // A中
    want[6] += q;                  // C中
    want[7] += q;                  // 中1
    EXPECT_EQ(lines[0].Dx, want);  // none at the space nor at the comma
    // Cut at the pair, the line keeps no space at its end, and the
    // breaking counts the spaces.
    TFlowDoc f(GetParam());
    TPdfDocumentGDI& d = f.Doc;
    TPdfPageGDI* p = f.Page;
    TPdfTextHelper& h = *f.Helper;
    h.SetCjkLatinSpace(true);
    h.WriteText(Repeat(u"中A", 60));
    for (const TDrawn& l : DrawnLines(p)) {
        // Were the quarter ems added only after the breaking, lines filled by their own advances
        // alone would pass the measure here.
        EXPECT_LE(SumOf(l.Dx), Measure());
        EXPECT_EQ(l.Dx.back(), Measuring(d)->TextAdvances(l.Text).back());
    }
}

TEST_P(Typesetting, LinePitchAndBookRhythm) {
    helper->SetLinePitch(1.5);
    const int em = -doc.VCLCanvas()->Font().Height();
    // nearbyint rounds halves to the even number in the default rounding mode: an em of 19 gives
    // 28.5 and a line height of 28. The expectation must round as the helper does.
    const int lh = int(std::nearbyint(1.5 * em));
    EXPECT_EQ(helper->GetLineHeight(), lh);
    helper->SetEmptyEntries(false);
    helper->SetParagraphSpacing(0.5);
    const int ps = int(std::nearbyint(lh * 0.5));
    const int y0 = helper->CurrentY();
    helper->WriteText(u"一\r\n二\n\n三\r\n");
    std::vector<TDrawn> lines = DrawnLines(page);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].Y, y0);
    EXPECT_EQ(lines[1].Y, y0 + lh + ps);
    // The blank line adds its height but no paragraph spacing. With lh 210 and ps 105 the three
    // lines start 0, 315 and 840 units below y0.
    EXPECT_EQ(lines[2].Y, y0 + 3 * lh + 2 * ps) << "a blank line is one line height";
    // The final line end closes the third paragraph and opens no further line, so the total is
    // four heights and three spacings.
    EXPECT_EQ(helper->CurrentY(), y0 + 4 * lh + 3 * ps);
}

TEST_P(Typesetting, FractionalSizes) {
    helper->SetFont(u"宋体", 10.5, 0, 0);
    // A size of 10.5 gives 14 units at 96 and 105 at 720. Cutting the size to 10 first would give
    // 13 and 100.
    const int em = int(std::nearbyint(10.5 * GetParam() / 72));
    EXPECT_EQ(doc.VCLCanvas()->Font().Height(), -em);
    helper->SetLinePitch(1.5);
    EXPECT_EQ(helper->GetLineHeight(), int(std::nearbyint(1.5 * em)));
}

TEST_P(Typesetting, PageNumbersOnEveryPage) {
    helper->SetPageNumbers(true);
    // The settings made after still apply to the first page's number.
    helper->SetMargins(2, 2, 2, 2);
    helper->SetFont(u"宋体", 14, 0, 0);
    const int height = doc.VCLCanvas()->Font().Height();
    helper->SetEmptyEntries(false);
    helper->WriteText(Repeat(u"春江潮水连海平，海上明月共潮生。\n", 120));
    const size_t pages = doc.RawPages().size();
    ASSERT_GE(pages, 3u);
    EXPECT_EQ(doc.VCLCanvas()->Font().Height(), height) << "the page's font is restored";
    const int centre = Margin() + Measure() / 2, bottom = helper->GetPageBottom();
    for (size_t i = 0; i < pages; ++i) {
        std::vector<TDrawn> drawn = DrawnLines(Page(i));
        ASSERT_FALSE(drawn.empty());
        // The number comes first among the page's drawn lines although it stands at the bottom, so
        // the text lines start at index 1.
        const TDrawn& number = drawn.front();
        EXPECT_EQ(number.Text, Utf8ToUtf16(std::to_string(i + 1)));
        // The centre is that of the measure between the margins. One unit of tolerance covers the
        // halves lost in integer division.
        EXPECT_NEAR(number.X + SumOf(number.Dx) / 2.0, centre, 1.0);
        EXPECT_GT(number.Y, bottom);
        EXPECT_LT(number.Y, bottom + Margin());
        for (size_t k = 1; k < drawn.size(); ++k) EXPECT_LE(drawn[k].Y, bottom) << "the text stays above the margin";
    }
    qeltest::TTempDir dir;
    const std::string pdf = dir.File("numbers.pdf");
    ASSERT_TRUE(doc.SaveToFile(pdf));
    if (!qeltest::HaveProgram("pdftotext")) GTEST_SKIP() << "no pdftotext";
    for (size_t i = 1; i <= pages; ++i) {
        qeltest::TCommandResult r = qeltest::RunCommand("pdftotext -layout -f " + std::to_string(i) + " -l " +
                                                        std::to_string(i) + " " + qeltest::Quote(pdf) + " -");
        ASSERT_EQ(r.ExitCode, 0);
        std::string out = r.Output;
        while (!out.empty() && (out.back() == '\n' || out.back() == '\f' || out.back() == ' ')) out.pop_back();
        // The trailing line ends, form feeds and spaces are gone by now, so what follows the last
        // line end is the lowest line of the page. Without any line end the whole output is that
        // line.
        const size_t nl = out.rfind('\n');
        std::string lastLine = out.substr(nl == std::string::npos ? 0 : nl + 1);
        lastLine.erase(0, lastLine.find_first_not_of(' '));
        EXPECT_EQ(lastLine, std::to_string(i)) << "page " << i;
    }
}

}  // namespace
namespace {

// The last glyph of every text line mutool finds: its character and right edge.
struct TLineEnd {
    std::string Char;
    double Right;
};

std::vector<TLineEnd> LineEnds(const std::string& stext) {
    std::vector<TLineEnd> ends;
    size_t pos = 0;
    // The scan reads the XML as plain text. If a closing tag is absent, end falls back to the size
    // of the text and the next search finds nothing, which ends the loop.
    while ((pos = stext.find("<line", pos)) != std::string::npos) {
        const size_t end = std::min(stext.find("</line>", pos), stext.size());
        const size_t ch = stext.rfind("<char ", end);
        pos = end;
        // The backward search can land on a character of an earlier line when this one is empty.
        // Such a line is skipped, and pos has already moved on, so the loop still advances.
        if (ch == std::string::npos || ch < stext.rfind("<line", end)) continue;
        const size_t q = stext.find("quad=\"", ch) + 6;
        double v[3] = {};
        size_t at = q;
        // A quad lists corner coordinates, x before y, beginning with the upper left and upper
        // right corners. Three numbers are enough: from "10 20 24 20" the right edge is v[2] = 24.
        // The extra step of one passes the blank between numbers.
        for (double& x : v) {
            size_t used = 0;
            x = std::stod(stext.substr(at, 32), &used);
            at += used + 1;
        }
        const size_t c = stext.find(" c=\"", ch) + 4;
        // The character is kept as the XML spells it, entities included, which is why the tests
        // compare with strings such as "&#x3002;".
        ends.push_back({stext.substr(c, stext.find('"', c) - c), v[2]});
    }
    return ends;
}

// At 720 units per inch, as the generator records: read back by real readers,
// no line passes the right margin but a hanging mark, and a tab reads as a space.
// The document at 720 units per inch, drawn with the recorded advances.
struct TReadBack {
    std::string Stext, Text;
    double Right = 0;  // the right margin in points
};

TReadBack LayAndRead(const qeltest::TTempDir& dir, const std::u16string& text, TPdfTextAlign align) {
    TPdfDocumentGDI d;
    d.SetScreenLogPixels(720);
    d.SetUseMetaFileTextPositioning(TPdfCanvasRenderMetaFileTextPositioning::tpExactTextCharacterPositining);
    TPdfPageGDI* p = static_cast<TPdfPageGDI*>(d.AddPage());
    d.VCLCanvas()->Font().SetName(u"宋体");
    d.VCLCanvas()->Font().SetSize(14);
    TPdfTextHelper h(&d, p);
    h.SetMargins(2, 2, 2, 2);
    h.SetIndent(2);
    h.SetAlignment(align);
    h.SetHangingPunctuation(true);
    h.SetPunctuationCompression(true);
    h.SetCjkLatinSpace(true);
    h.SetEmptyEntries(false);
    h.WriteText(text);
    TReadBack r;
    // There are 720 units and 72 points to the inch, so dividing by 10 turns the margin into
    // points: 2 cm is about 567 units or 56.7 points.
    r.Right = p->PageWidth() - h.CMToLogical(2) / 10.0;
    const std::string pdf = dir.File("flow.pdf");
    // The function returns a value, so the ASSERT macros cannot be used here. After a failed save
    // the caller goes on with whatever the readers print.
    EXPECT_TRUE(d.SaveToFile(pdf));
    r.Stext = qeltest::RunCommand("mutool draw -F stext -o - " + qeltest::Quote(pdf) + " 2>/dev/null").Output;
    r.Text = qeltest::RunCommand("pdftotext -raw " + qeltest::Quote(pdf) + " -").Output;
    return r;
}

// Read back by real readers, no line passes the right margin but a hanging
// mark, and the justified lines reach it.
TEST(TypesettingReaders, LinesStayInsideTheMargin) {
    if (!qeltest::HaveProgram("mutool") || !qeltest::HaveProgram("pdftotext")) GTEST_SKIP() << "no readers";
    const struct {
        const char* name;
        std::u16string text;
    } cases[] = {
        {"mixed", Repeat(u"排版引擎 PDF 1.7 的文字流：Latin words 与汉字同行。他说——这是最后一次……然后走了。"
                         u"「你好」，他说。The quick brown fox jumps over the lazy dog, again. 用PDF排版的2027年版本。",
                         6)},
        {"korean", Repeat(u"한국어 문장은 띄어쓰기로 단어를 나눕니다. 줄 끝이 여백을 넘지 않아야 합니다. ", 8)},
        {"latin", Repeat(u"Typesetting with exact widths keeps every line inside its measure, always. ", 8)},
        {"katakana", Repeat(u"ﾊﾝｶｸｶﾀｶﾅﾉﾌﾞﾝｼｮｳﾊﾁｮｳﾄﾞﾏﾃﾞﾂﾂﾞｸ。", 10)},
    };
    qeltest::TTempDir dir;
    for (const auto& c : cases)
        for (TPdfTextAlign align : {TPdfTextAlign::taLeft, TPdfTextAlign::taJustify}) {
            SCOPED_TRACE(std::string(c.name) + (align == TPdfTextAlign::taLeft ? " left" : " justified"));
            TReadBack r = LayAndRead(dir, c.text, align);
            std::vector<TLineEnd> ends = LineEnds(r.Stext);
            ASSERT_GE(ends.size(), 4u);
            for (size_t i = 0; i < ends.size(); ++i) {
                const TLineEnd& e = ends[i];
                if (align == TPdfTextAlign::taJustify && i + 1 < ends.size()) {
                    // Each text is a single paragraph, so only the last line may stay short. Half
                    // a point allows for rounding in the file and in the reader.
                    EXPECT_GE(e.Right, r.Right - 0.5) << "line " << i;
                }
                if (e.Right <= r.Right + 0.1) continue;
                EXPECT_TRUE(e.Char == "&#x3002;" || e.Char == "&#xff0c;" || e.Char == "," || e.Char == ".")
                    << e.Char << " ends at " << e.Right << " past " << r.Right;
                // The overhang may be as wide as one full-width mark at 14 points, plus the tenth
                // of a point allowed above.
                EXPECT_LE(e.Right, r.Right + 14.1);
            }
        }
}

TEST(TypesettingReaders, TabsAndControlsReadBack) {
    if (!qeltest::HaveProgram("mutool") || !qeltest::HaveProgram("pdftotext")) GTEST_SKIP() << "no readers";
    qeltest::TTempDir dir;
    // The literal is split before d because d is a hex digit and would otherwise become part of
    // the escape.
    TReadBack r = LayAndRead(dir,
                             u"a\tb\tc\x01"
                             u"d",
                             TPdfTextAlign::taLeft);
    EXPECT_EQ(r.Stext.find("&#x9;"), std::string::npos) << "a tab is drawn as a space";
    EXPECT_NE(r.Stext.find("c=\" \""), std::string::npos);
    // The three bytes are U+FFFD in UTF-8, again split from the d that follows. The tabs come back
    // as single spaces.
    EXPECT_NE(r.Text.find("a b c\xEF\xBF\xBD"
                          "d"),
              std::string::npos)
        << r.Text;
}

}  // namespace
