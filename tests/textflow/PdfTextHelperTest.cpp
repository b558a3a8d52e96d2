/*
 * Writes text through the helper onto a one-page document, reads the recorded lines back from the
 * page and checks their text, positions and page breaks. Reading closes the recording of a page,
 * so the tests do their writing first. Tests on TextFlow run once in each line breaking mode;
 * those on TextFlowSimple run once and choose the mode themselves where it matters. The numbers
 * assume 96 pixels per inch and the fixture's font, with 19 pixels for a Chinese character and 10
 * for a Latin one. The last test needs no document and checks how text is split into entries.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "platform/text/CodePages.h"
#include "tests/textflow/TextFlowTestSupport.h"
#include "textflow/PdfTextHelper.h"

using namespace qel;
using namespace qel::flowtest;

namespace {

// The first breaking rule: at the last space, else after the last character that fits.
using TextFlowSimple = TextFlowPage;

// What does not depend on how lines are broken holds in both modes.
class TextFlow : public TextFlowPage, public testing::WithParamInterface<TPdfLineBreaking> {
protected:
    // The tests keep the returned pointer in a variable of its own beside the reference they use,
    // because the reference is valid no longer than that pointer. The helper works on the
    // fixture's document and page.
    std::unique_ptr<TPdfTextHelper> Helper() {
        auto h = std::make_unique<TPdfTextHelper>(&doc, page);
        h->SetLineBreaking(GetParam());
        return h;
    }
};

INSTANTIATE_TEST_SUITE_P(Modes, TextFlow, testing::Values(TPdfLineBreaking::lbSimple, TPdfLineBreaking::lbUnicode),
                         [](const testing::TestParamInfo<TPdfLineBreaking>& i) {
                             // These names become the end of the test name, as in
                             // Modes/TextFlow.Alignment/Simple; GoogleTest accepts no spaces or
                             // punctuation such as dashes in them.
                             return i.param == TPdfLineBreaking::lbSimple ? "Simple" : "Unicode";
                         });

TEST_F(TextFlowSimple, WorkedNumbers) {
    TPdfTextHelper h(&doc, page);
    // 2.5 * 96 / 2.54 is 94.49 and 2 cm gives 75.59, so lengths are rounded to the nearest pixel,
    // not cut off. At 600 pixels per inch 590.55 becomes 591.
    EXPECT_EQ(h.CMToLogical(2.5), 94);
    EXPECT_EQ(h.CMToLogical(2), 76);
    EXPECT_EQ(h.CurrentX(), 94);
    EXPECT_EQ(h.CurrentY(), 94);
    h.SetMargins(2, 2, 2, 2);
    EXPECT_EQ(h.CurrentY(), 94);  // margins do not move the position
    EXPECT_EQ(h.GetPageBottom(), 1123 - 76);
    TPdfDocumentGDI hi;
    hi.SetScreenLogPixels(600);
    TPdfTextHelper h600(&hi, hi.AddPage());
    EXPECT_EQ(h600.CMToLogical(2.5), 591);
    EXPECT_EQ(h600.CMToLogical(2), 472);
    // Unicode is the default, so tests of the simple rule have to set their mode.
    EXPECT_EQ(h.LineBreaking(), TPdfLineBreaking::lbUnicode);
}

TEST_P(TextFlow, LineCountsAndPositions) {
    auto hp = Helper();
    TPdfTextHelper& h = *hp;
    h.SetMargins(2, 2, 2, 2);
    int lh = h.GetLineHeight();
    EXPECT_EQ(lh, int(std::nearbyint(doc.VCLCanvas()->TextHeight(u"W") * 1.2)));
    // Empty text has no entries, so nothing is counted and the position stays.
    EXPECT_EQ(h.WriteText(u""), 0);
    EXPECT_EQ(h.CurrentY(), 94);
    // One line, its paragraph end and the empty entry after it. The position moves down by a
    // single line height, as the next check shows.
    EXPECT_EQ(h.WriteText(u"one line"), 3);
    EXPECT_EQ(h.CurrentY(), 94 + lh);
    h.SetParagraphSpacing(0.3);
    int ps = int(std::nearbyint(lh * 0.3));
    int y0 = h.CurrentY();
    EXPECT_EQ(h.WriteText(u"first\r\nsecond"), 6);
    auto lines = DrawnLines(page);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1].Text, u"first");
    EXPECT_EQ(lines[1].Y, y0);
    EXPECT_EQ(lines[2].Text, u"second");
    // Two paragraph spacings lie between the paragraphs, not one, on top of the line height.
    EXPECT_EQ(lines[2].Y, y0 + 2 * ps + lh);
    EXPECT_EQ(lines[2].X, 76);
}

TEST_F(TextFlowSimple, WidthAndBreaking) {
    TPdfTextHelper h(&doc, page);
    h.SetLineBreaking(TPdfLineBreaking::lbSimple);
    // W = 793 - 76 - 652 = 65: six Latin characters of 10 fit, seven do not.
    h.SetMargins(2, 17.25, 2, 2);
    h.WriteText(u"abc def");
    h.WriteText(u"中文字中文字中文字");  // 19 each: three per line
    // New margins apply from the next write on: the ten letters need 100 pixels and stay on one
    // line.
    h.SetMargins(2, 2, 2, 2);
    h.WriteText(u"abcdefghij");
    auto lines = DrawnLines(page);
    std::vector<std::u16string> texts;
    for (auto& l : lines) texts.push_back(l.Text);
    EXPECT_EQ(texts, (std::vector<std::u16string>{u"abc", u"def", u"中文字", u"中文字", u"中文字", u"abcdefghij"}));
}

TEST_F(TextFlowSimple, HardBreakKeepsEveryCharacter) {
    TPdfTextHelper h(&doc, page);
    h.SetLineBreaking(TPdfLineBreaking::lbSimple);
    h.SetMargins(2, 2, 2, 2);  // W = 641: 33 characters of 19
    std::u16string text;
    // A hundred different characters, so a lost, repeated or swapped one shows up in the joined
    // text.
    for (int i = 0; i < 100; ++i) text += char16_t(u'一' + i);
    h.WriteText(text);
    std::u16string joined;
    for (auto& l : DrawnLines(page)) {
        EXPECT_LE(doc.VCLCanvas()->TextWidth(l.Text), 641);
        joined += l.Text;
    }
    EXPECT_EQ(joined, text);
}

TEST_P(TextFlow, IndentOnlyOnFirstLines) {
    auto hp = Helper();
    TPdfTextHelper& h = *hp;
    h.SetMargins(2, 2, 2, 2);
    h.SetIndent(2);
    // 40 characters are 760 wide. The indented first line has 641 - 38 = 603, room for 31, so the
    // other 9 make a second line.
    std::u16string para(40, u'中');
    h.WriteText(para + u"\r\n" + u"短");
    auto lines = DrawnLines(page);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].X, 76 + 2 * 19);
    EXPECT_EQ(lines[1].X, 76);
    EXPECT_EQ(lines[2].X, 76 + 2 * 19);
}

TEST_P(TextFlow, Alignment) {
    auto hp = Helper();
    TPdfTextHelper& h = *hp;
    h.SetMargins(2, 2, 2, 2);
    h.SetAlignment(TPdfTextAlign::taCenter);
    h.WriteText(u"中文");
    h.SetAlignment(TPdfTextAlign::taRight);
    h.WriteText(u"中文");
    auto lines = DrawnLines(page);
    ASSERT_EQ(lines.size(), 2u);
    // Two characters are 38 wide, so the centred line starts at 76 + 301 = 377 and the
    // right-aligned one at 679.
    EXPECT_EQ(lines[0].X, 76 + (641 - 38) / 2);
    EXPECT_EQ(lines[1].X, 76 + 641 - 38);
}

TEST_P(TextFlow, RemainingLinesNeverNegative) {
    auto hp = Helper();
    TPdfTextHelper& h = *hp;
    h.SetMargins(2, 2, 2, 2);
    const int lh = h.GetLineHeight(), bottom = h.GetPageBottom();
    // From the top of the page, blank lines walk down lh at a time.
    h.MoveTo(2, 0);
    // Rounded down, so less than one line height is left under the last blank line. That is why no
    // line remains, and no page is added yet.
    int fit = bottom / lh;
    h.WriteBlankLines(fit);
    EXPECT_EQ(h.CurrentY(), fit * lh);
    EXPECT_EQ(doc.RawPages().size(), 1u);
    EXPECT_EQ(h.GetRemainingLines(), 0);
    // 40 cm is 1512 pixels, past the bottom limit of 1047, so the height left is negative and the
    // count must stop at 0.
    h.MoveTo(2, 40);  // below the page
    EXPECT_EQ(h.GetRemainingLines(), 0);
}

TEST_P(TextFlow, ExactBottomRule) {
    auto hp = Helper();
    TPdfTextHelper& h = *hp;
    h.SetMargins(2, 2, 2, 2);
    // Both are read before the line spacing changes, since GetLineHeight follows the spacing.
    const int lh = h.GetLineHeight(), bottom = h.GetPageBottom();
    // Put y at bottom - lh with blank lines of one unit: line spacing makes lh 1.
    h.SetLineSpacing(1.0 / doc.VCLCanvas()->TextHeight(u"W"));
    ASSERT_EQ(h.GetLineHeight(), 1);
    h.MoveTo(2, 0);
    h.WriteBlankLines(bottom - lh);
    // Back to the default spacing, so the text below has the line height stored in lh.
    h.SetLineSpacing(1.2);
    ASSERT_EQ(h.CurrentY(), bottom - lh);
    h.WriteText(u"fits");  // ends exactly on the limit
    EXPECT_EQ(doc.RawPages().size(), 1u);
    auto lines = DrawnLines(page);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].Y, bottom - lh);
}

TEST_P(TextFlow, OneUnitMoreStartsANewPage) {
    auto hp = Helper();
    TPdfTextHelper& h = *hp;
    h.SetMargins(2, 2, 2, 2);
    const int lh = h.GetLineHeight(), bottom = h.GetPageBottom();
    h.SetLineSpacing(1.0 / doc.VCLCanvas()->TextHeight(u"W"));
    h.MoveTo(2, 0);
    // One unit lower than in the test above: the line would end at bottom + 1, so it goes to the
    // top margin of a new page.
    h.WriteBlankLines(bottom - lh + 1);
    h.SetLineSpacing(1.2);
    h.WriteText(u"moves");
    ASSERT_EQ(doc.RawPages().size(), 2u);
    auto lines = DrawnLines(Page(1));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].Y, 76);
}

TEST_P(TextFlow, PageBreakRestoresTheFont) {
    auto hp = Helper();
    TPdfTextHelper& h = *hp;
    h.SetMargins(2, 2, 2, 2);
    h.SetFont(u"黑体", 14, 0, 0);
    std::u16string text;
    // Sixty paragraphs are more than one page holds, which makes the break happen in the middle of
    // a single WriteText.
    for (int i = 0; i < 60; ++i) text += u"行\r\n";
    h.WriteText(text);
    ASSERT_GE(doc.RawPages().size(), 2u);
    // The canvas now belongs to the last page, so the helper must have set its own font again
    // there.
    EXPECT_EQ(doc.VCLCanvas()->Font().Name(), u"黑体");
    auto second = DrawnLines(Page(1));
    ASSERT_FALSE(second.empty());
    EXPECT_EQ(second[0].Y, 76);
}

TEST(TextFlowLines, SplitGivesAnEmptyEntryAfterEveryLine) {
    EXPECT_EQ(SplitFlowLines(u""), std::vector<std::u16string>{});
    EXPECT_EQ(SplitFlowLines(u"a\r\nb"), (std::vector<std::u16string>{u"a", u"", u"b", u""}));
    EXPECT_EQ(SplitFlowLines(u"a\nb\rc"), (std::vector<std::u16string>{u"a", u"", u"b", u"", u"c", u""}));
    // A break at the very end closes the last line and does not add another empty one.
    EXPECT_EQ(SplitFlowLines(u"a\r\n\r\nb\r\n"), (std::vector<std::u16string>{u"a", u"", u"", u"", u"b", u""}));
    // Breaks of every kind next to each other, as the flow has always read them.
    using V = std::vector<std::u16string>;
    // "\r\r\n" is read as one break, while "\r\r" and "\n\r" are two. In "\r\r\r\n" the first "\r"
    // stands alone and the rest is one break, which gives two empty lines and so four empty
    // entries.
    const std::pair<std::u16string, V> cases[] = {
        {u"\n", V{u"", u""}},
        {u"\n\n", V{u"", u"", u"", u""}},
        {u"a\r", V{u"a", u""}},
        {u"\r\r\n", V{u"", u""}},
        {u"a\r\r\nb", V{u"a", u"", u"b", u""}},
        {u"\r\r\r\n", V{u"", u"", u"", u""}},
        {u"\n\r", V{u"", u"", u"", u""}},
        {u"x\r\ry", V{u"x", u"", u"", u"", u"y", u""}},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(SplitFlowLines(text), want) << Utf16ToUtf8(text);
}

}  // namespace
