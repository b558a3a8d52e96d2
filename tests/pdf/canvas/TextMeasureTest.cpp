/*
 * Checks how the canvas measures text, splits it into words and places it in boxes. The fixture
 * selects Helvetica at 10 points, so a glyph of 556 units is 5.56 points wide and the expected
 * numbers can be worked out by hand. Measuring depends on the spacing, scaling, font and fall-back
 * settings of the shared document, so tests change these step by step and put them back where a
 * later step needs it. The layout tests compare the exact operators written, which also depend on
 * what earlier calls in the same test already wrote.
 */
#include <gtest/gtest.h>

#include <functional>

#include "pdf/QelPdf.h"
#include "platform/text/CodePages.h"
#include "tests/support/TestSupport.h"

using namespace qel;

namespace {

class TextMeasure : public testing::Test {
protected:
    TextMeasure() : doc(false, 1252) {
        doc.SetCompressionMethod(TPdfCompressionMethod::cmNone);
        doc.SetStandardFontsReplace(true);
        doc.AddPage();
        doc.Canvas()->SetFont("Helvetica", 10, 0);
    }
    std::string Written(const std::function<void(TPdfCanvas&)>& fn) { return qeltest::ContentAppended(doc, fn); }
    TPdfCanvas& C() { return *doc.Canvas(); }
    TPdfDocument doc;
};

TEST_F(TextMeasure, WidthsFollowTheTextState) {
    // A is 667 units and W 944, together 1611, or 16.11 points at size 10.
    EXPECT_NEAR(C().TextWidth("AW"), 16.11f, 1e-4);
    EXPECT_NEAR(C().TextWidth(""), 0, 1e-6);
    C().SetCharSpace(1);
    EXPECT_NEAR(C().TextWidth("ab"), 5.56f * 2 + 1, 1e-4);  // spacing once, not twice
    // Spacing is added after each character and one spacing is taken off the total, so an empty
    // text comes out at minus one spacing.
    EXPECT_NEAR(C().TextWidth(""), -1, 1e-6);
    // The literal is split because "b" is a hex digit and would otherwise be read as part of the
    // \x81 escape.
    EXPECT_NEAR(C().TextWidth("a\x81"
                              "b"),
                5.56f * 2 + 1, 1e-4);  // zero width: no spacing
    C().SetCharSpace(0);
    C().SetWordSpace(2);
    EXPECT_NEAR(C().TextWidth("a b"), 5.56f * 2 + 2.78f + 2, 1e-4);
    EXPECT_NEAR(C().TextWidth("a "), 5.56f + 2.78f, 1e-4);  // trailing space: no word spacing
    C().SetWordSpace(0);
    C().SetHorizontalScaling(50);
    EXPECT_NEAR(C().TextWidth("AW"), 16.11f / 2, 1e-4);
    C().SetHorizontalScaling(100);
    EXPECT_NEAR(C().TextWidth("AW"), 16.11f, 1e-4);
}

TEST_F(TextMeasure, MeasureText) {
    float ab = C().TextWidth("ab");
    // The result is the number of characters that fit: "ab" takes 11.12 points, and the half point
    // left over is too little for "c".
    EXPECT_EQ(C().MeasureText("abc", ab + 0.5f), 2);
    EXPECT_EQ(C().MeasureText("abc", 100), 3);
    EXPECT_EQ(C().MeasureText("abc", 1), 0);
    EXPECT_EQ(C().MeasureText("", 10), 0);
}

TEST_F(TextMeasure, UnicodeWidths) {
    doc.SetStandardFontsReplace(false);
    C().SetFont("SimSun", 10, 0);
    EXPECT_NEAR(C().UnicodeTextWidth(u"A中"), (500 + 1000) * 10 / 1000.0f, 1e-4);
    // Fall-back is switched off first, so the missing character gets the fixed 600 units (6
    // points), and on again for the character that another font supplies.
    doc.SetUseFontFallBack(false);
    C().SetFont("Arial", 10, 0);
    EXPECT_NEAR(C().UnicodeTextWidth(u"\uE123"), 6, 1e-4);  // missing everywhere: 600 units
    doc.SetUseFontFallBack(true);
    EXPECT_NEAR(C().UnicodeTextWidth(u"中"), 10, 1e-4);  // from the fall-back font
    EXPECT_EQ(C().UnicodeTextWidth(nullptr), 0);
}

TEST_F(TextMeasure, SurrogatePairIsMeasuredOnce) {
    // Without this a fall-back font could supply the missing characters, and the 600-unit width
    // would not be seen.
    doc.SetUseFontFallBack(false);
    const std::u16string lone(1, char16_t(0xD840));
    struct {
        const char* Family;
        std::u16string Text;
        float Width;  // at 10 points
    } cases[] = {
        // HanaMinB: Extension B at 1000 units, A at 500.
        {"HanaMinB", u"\U00020000", 10},
        {"HanaMinB", u"A\U00020000\U0002A6A5", 25},
        // Missing: 600 units for the pair, and for each unpaired surrogate.
        {"HanaMinB", u"\U0001F600", 6},
        {"HanaMinB", lone + u"\U00020000" + lone, 6 + 10 + 6},
        // A standard font: one "?" each.
        {"Helvetica", u"\U00020000" + lone, 5.56f * 2},
    };
    for (const auto& c : cases) {
        // Only the Helvetica case wants the standard font. This has to be set before SetFont,
        // which picks the font.
        doc.SetStandardFontsReplace(std::string(c.Family) == "Helvetica");
        C().SetFont(c.Family, 10, 0);
        EXPECT_NEAR(C().UnicodeTextWidth(c.Text.c_str()), c.Width, 1e-4) << Utf16ToUtf8(c.Text);
    }
}

TEST_F(TextMeasure, TextOutAndTextRect) {
    // The font operator is written with the first text shown, not by SetFont, so the calls below
    // do not repeat it. Empty text still writes its position, but no Tj.
    EXPECT_EQ(Written([](TPdfCanvas& c) { c.TextOut(72, 700, "Hi"); }), "BT\n72 700 Td\n/F0 10 Tf\n(Hi) Tj\nET\n");
    EXPECT_EQ(Written([](TPdfCanvas& c) { c.TextOut(72, 700, ""); }), "BT\n72 700 Td\nET\n");
    EXPECT_EQ(Written([](TPdfCanvas& c) { c.TextOutW(1.5f, 2, u"x"); }), "BT\n1.5 2 Td\n(x) Tj\nET\n");
    // "WWW" in Helvetica 10: 28.32 wide; centred in 100 points: 35.84 -> 36.
    std::string out = Written([](TPdfCanvas& c) {
        c.TextRect({0, 100, 100, 80}, "WWW", TPdfAlignment::paCenter, false);
    });
    // The baseline lies 0.85 of the font size below the top of the box: 100 - 8.5 = 91.5.
    EXPECT_EQ(out, "BT\n36 91.5 Td\n(WWW) Tj\nET\n");
    out = Written([](TPdfCanvas& c) { c.TextRect({10, 100, 110, 80}, "WWW", TPdfAlignment::paRightJustify, true); });
    // Right-aligned, the text starts at 110 - 28.32 = 81.68, rounded to 82. Clipping wraps it in q
    // and Q so the clip path ends with this text.
    EXPECT_EQ(out, "q\n10 100 m\n10 80 l\n110 80 l\n110 100 l\nh\nW\nn\nBT\n82 91.5 Td\n(WWW) Tj\nET\nQ\n");
}

TEST_F(TextMeasure, GetNextWordKeepsTrailingSpaceOrCrLf) {
    // Positions count from 1, and Next is the first byte after the word: "ab " from 1 ends at 4. A
    // start past the end gives an empty word and does not move. A line feed without a carriage
    // return does not end a word.
    struct {
        const char* Text;
        int Start;
        const char* Word;
        int Next;
    } cases[] = {{"ab cd", 1, "ab ", 4}, {"ab cd", 4, "cd", 6}, {"ab\r\ncd", 1, "ab\r\n", 5},
                 {"\ncd", 1, "\ncd", 4}, {"x", 2, "", 2},       {"a  b", 3, " ", 4}};
    for (auto c : cases) {
        int i = c.Start;
        EXPECT_EQ(TPdfCanvas::GetNextWord(c.Text, i), c.Word) << c.Text << " " << c.Start;
        EXPECT_EQ(i, c.Next) << c.Text;
    }
}

TEST_F(TextMeasure, JapaneseWordsKeepIdeographicPunctuation) {
    // two double-byte characters, then the ideographic full stop 81 42
    std::string s = "\x82\xA0\x82\xA2\x81\x42";
    int i = 1;
    EXPECT_EQ(TPdfCanvas::GetNextWord(s, i, 932), "\x82\xA0");
    // The full stop stays with the character before it, so a line cannot begin with it. The first
    // call moved i from 1 to 3, and this one takes the other four bytes.
    EXPECT_EQ(TPdfCanvas::GetNextWord(s, i, 932), "\x82\xA2\x81\x42");
    // The process-wide default, when set to 932, does the same.
    OverrideSystemAnsiCodePage(932);
    i = 1;
    EXPECT_EQ(TPdfCanvas::GetNextWord(s, i), "\x82\xA0");
    // The override holds for the whole process, so it must be taken back or later tests would also
    // split text as 932.
    OverrideSystemAnsiCodePage(0);
    // In code page 1252 the bytes are one word.
    i = 1;
    EXPECT_EQ(TPdfCanvas::GetNextWord(s, i), s);
}

TEST_F(TextMeasure, MultilineTextRect) {
    // Set outside the helper, so the leading operator is not part of the compared output.
    C().SetLeading(12);
    std::string out = Written([](TPdfCanvas& c) { c.MultilineTextRect({0, 100, 1000, 0}, "one\r\ntwo three", false); });
    EXPECT_EQ(out, "BT\n0 91.5 Td\n/F0 10 Tf\n(one) Tj\nT*\n(two three) Tj\nET\n");
    // "aaa " is 19.46 points wide and "bbb" would bring it to 36.14, past the 25 of the box, so
    // each word gets its own line and keeps its trailing space.
    out = Written([](TPdfCanvas& c) { c.MultilineTextRect({0, 100, 25, 0}, "aaa bbb ccc", true); });
    EXPECT_EQ(out, "BT\n0 91.5 Td\n(aaa ) Tj\nT*\n(bbb ) Tj\nT*\n(ccc) Tj\nET\n");
    // Text below the box is dropped.
    out = Written([](TPdfCanvas& c) { c.MultilineTextRect({0, 30, 25, 0}, "aaa bbb ccc ddd", true); });
    // The baselines are 21.5, 9.5 and -2.5. The third is below the bottom at 0, so its line step
    // is written but its text is not.
    EXPECT_EQ(out, "BT\n0 21.5 Td\n(aaa ) Tj\nT*\n(bbb ) Tj\nT*\nET\n");
    out = Written([](TPdfCanvas& c) { c.MultilineTextRect({0, 30, 25, 0}, "", true); });
    EXPECT_EQ(out, "BT\n0 21.5 Td\nET\n");
}

}  // namespace
