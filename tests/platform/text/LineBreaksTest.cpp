/*
 * Checks where a line may break in UTF-16 text and where its grapheme clusters end. Table rows
 * hold a text and the expected result, either the pieces it is cut into or the end offsets of its
 * clusters. One test builds a long irregular text instead and checks only properties that hold
 * wherever the breaks fall. Offsets count code units, so a supplementary character advances them
 * by two.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text/LineBreaks.h"

using namespace qel;

namespace {

// The text cut at every break opportunity.
std::vector<std::u16string> Segments(const std::u16string& text) {
    // Text after the last opportunity would be missing from the result. The expected lists below
    // therefore also check that the end of a non-empty text is reported, and that an empty text
    // has no opportunity at all.
    std::vector<std::u16string> out;
    size_t start = 0;
    for (const TBreakOpportunity& b : LineBreakOpportunities(text)) {
        out.push_back(text.substr(start, b.Position - start));
        start = b.Position;
    }
    return out;
}

// Offset i falls between the two units of a surrogate pair.
bool InsidePair(const std::u16string& s, size_t i) {
    // Both bounds are tested before any unit is read. Offset 0 and the end of the text have a unit
    // on one side only, so they cannot split a pair.
    return i > 0 && i < s.size() && s[i - 1] >= 0xD800 && s[i - 1] < 0xDC00 && s[i] >= 0xDC00 && s[i] < 0xE000;
}

TEST(LineBreaks, Opportunities) {
    struct {
        const char* Name;
        std::u16string Text;
        std::vector<std::u16string> Segments;
    } cases[] = {
        {"closing punctuation stays", u"中文，中文。好", {u"中", u"文，", u"中", u"文。", u"好"}},
        {"enumeration comma and colon", u"甲、乙：丙；丁", {u"甲、", u"乙：", u"丙；", u"丁"}},
        {"question and exclamation", u"是吗？是！", {u"是", u"吗？", u"是！"}},
        {"brackets", u"（中文）《书》", {u"（中", u"文）", u"《书》"}},
        {"corner brackets", u"「甲」『乙』", {u"「甲」", u"『乙』"}},
        {"ellipsis", u"等等……好", {u"等", u"等……", u"好"}},
        {"Latin words", u"Hello big world", {u"Hello ", u"big ", u"world"}},
        {"decimal number", u"pi is 3.14, e 2.718", {u"pi ", u"is ", u"3.14, ", u"e ", u"2.718"}},
        {"number and CJK", u"2026年1月", {u"2026", u"年", u"1", u"月"}},
        {"mixed scripts", u"用Python3写PDF引擎", {u"用", u"Python3", u"写", u"PDF", u"引", u"擎"}},
        {"percent and currency", u"涨了25%，花$100", {u"涨", u"了", u"25%，", u"花", u"$100"}},
        {"supplementary ideographs",
         u"\U00020000\U00020001，\U00020002",
         {u"\U00020000", u"\U00020001，", u"\U00020002"}},
        {"strict: no break before a prolonged sound mark", u"ラーメン", {u"ラー", u"メ", u"ン"}},
        {"strict: no break before a small kana", u"きゃく", {u"きゃ", u"く"}},
        {"strict: no break before an iteration mark", u"人々", {u"人々"}},
        {"single character", u"中", {u"中"}},
        {"empty", u"", {}},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after one fails, and the name tells
    // which row it was.
    for (auto& c : cases) EXPECT_EQ(Segments(c.Text), c.Segments) << c.Name;
}

TEST(LineBreaks, MandatoryOnlyAfterSeparators) {
    auto b = LineBreakOpportunities(u"ab cd\u2028ef\u2029g");
    // The separators stand at offsets 5 and 8, so the mandatory breaks are at 6 and 9, just past
    // them. The end of the text at 10 is an opportunity but not a mandatory one, unlike the end
    // after a line feed below.
    EXPECT_EQ(b, (std::vector<TBreakOpportunity>{{3, false}, {6, true}, {9, true}, {10, false}}));
    EXPECT_EQ(LineBreakOpportunities(u"line\n"), (std::vector<TBreakOpportunity>{{5, true}}));
    EXPECT_EQ(LineBreakOpportunities(u"中文"), (std::vector<TBreakOpportunity>{{1, false}, {2, false}}));
}

TEST(LineBreaks, NeverInsideASurrogatePair) {
    // Supplementary ideographs, emoji and mathematical letters between
    // ordinary text, and unpaired surrogates that must not upset the walk.
    std::u16string text;
    for (int i = 0; i < 40; ++i) {
        std::u16string ideograph = u"\U00020000";
        // The high unit stays the same and only the low one changes, so the 40 rounds give 40
        // different ideographs.
        ideograph[1] = char16_t(0xDC00 + i);  // U+20000 + i
        text += ideograph;
        text += u"，a\U0001D400b \U0001F600中";
        // The next unit is normally the high half of the following ideograph, which leaves this
        // one unpaired. Round 0 is the exception: 0xDC01 is appended as well and the two form a
        // valid pair.
        if (i % 7 == 0) text += char16_t(0xD800);
        if (i % 11 == 0) text += char16_t(0xDC01);
    }
    auto breaks = LineBreakOpportunities(text);
    // This must be fatal, since back() on an empty vector is undefined.
    ASSERT_FALSE(breaks.empty());
    EXPECT_EQ(breaks.back().Position, text.size());
    for (const TBreakOpportunity& b : breaks) {
        ASSERT_GT(b.Position, 0u);
        ASSERT_LE(b.Position, text.size());
        EXPECT_FALSE(InsidePair(text, b.Position)) << "line break at " << b.Position;
    }
    for (size_t g : GraphemeBoundaries(text)) EXPECT_FALSE(InsidePair(text, g)) << "cluster end at " << g;
}

TEST(LineBreaks, GraphemeClusters) {
    struct {
        const char* Name;
        std::u16string Text;
        // The end offset of each cluster, without the leading 0. The flag is two regional
        // indicators of two units each, so its one boundary is 4.
        std::vector<size_t> Boundaries;
    } cases[] = {
        {"plain", u"ab中", {1, 2, 3}},
        {"combining acute", u"e\u0301a", {2, 3}},
        {"two marks", u"a\u0323\u0302b", {3, 4}},
        {"surrogate pair", u"\U00020000a", {2, 3}},
        {"emoji with skin tone", u"\U0001F44D\U0001F3FDx", {4, 5}},
        {"flag", u"\U0001F1E8\U0001F1F3", {4}},
        {"CR LF", u"a\r\nb", {1, 3, 4}},
        {"empty", u"", {}},
    };
    for (auto& c : cases) EXPECT_EQ(GraphemeBoundaries(c.Text), c.Boundaries) << c.Name;
}

}  // namespace
