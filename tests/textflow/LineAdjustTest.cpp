#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text/CodePages.h"
#include "textflow/LineAdjust.h"

using namespace qel;

namespace {

using V = std::vector<int32_t>;

TEST(LineAdjust, JustifySpreadPlaces) {
    const struct {
        std::u16string line;
        int64_t room;
        V want;
    } cases[] = {
        {u"中文字", 5, {2, 3, 0}},                       // between CJK characters, none after the last
        {u"ab cd  ef", 4, {0, 0, 2, 0, 0, 0, 2, 0, 0}},  // at spaces (a run once), never inside a word
        {u"——中……文", 3, {0, 1, 1, 0, 1, 0}},            // none inside the pairs
        {u"a\tb c中", 2, {0, 0, 0, 1, 1, 0}},            // only after the last tab
        {u"\U0002A6A5中", 4, {0, 4, 0}},                 // after a surrogate pair, on its second unit
        {u"中e\u0301中", 6, {3, 0, 3, 0}},               // after a cluster, on its last unit
        {u"word", 7, {0, 0, 0, 0}},                      // no place: nothing
        {u"中文", 0, {0, 0}},
        {u"中文", -3, {0, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(JustifySpread(c.line, c.room), c.want) << Utf16ToUtf8(c.line);
}

// With the em given, CJK gaps grow by at most 8/100 em and word spaces by
// at most 55/100 em, so that readers see no word breaks in the gaps.
TEST(LineAdjust, JustifySpreadStaysBelowWhatReadersTakeForABreak) {
    const struct {
        std::u16string line;
        int64_t room;
        V want;
    } cases[] = {
        {u"中文字", 16, {8, 8, 0}},                        // within the cap: even
        {u"中文字", 40, {8, 8, 0}},                        // capped: the line stays short
        {u"中文 ab", 40, {8, 0, 32, 0, 0}},                // the space takes the rest
        {u"中文 ab cd", 200, {8, 0, 55, 0, 0, 55, 0, 0}},  // both capped
        {u"ab cd", 30, {0, 0, 30, 0, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(JustifySpread(c.line, c.room, 100), c.want) << Utf16ToUtf8(c.line);
}

TEST(LineAdjust, DrawnTextOfControls) {
    EXPECT_EQ(DrawnFlowText(u"a\tb\x01\x1f\x7f\x0b\x0c"
                            u"c"),
              u"a b\uFFFD\uFFFD\uFFFD\x0b\x0c"
              u"c");
}

TEST(LineAdjust, CjkLatinSpace) {
    const struct {
        std::u16string text;
        V want;
    } cases[] = {
        {u"中A", {2, 0}},      {u"A中", {2, 0}},  {u"中 A", {0, 0, 0}},
        {u"中，A", {0, 0, 0}}, {u"1か", {2, 0}},  {u"\U0002A6A5x", {0, 2, 0}},
        {u"Ж字", {2, 0}},      {u"中中", {0, 0}},
    };
    for (const auto& c : cases) {
        V extra(c.text.size(), 0);
        AddCjkLatinSpace(c.text, 2, extra);
        EXPECT_EQ(extra, c.want) << Utf16ToUtf8(c.text);
    }
}

TEST(LineAdjust, TabStopsFromAPosition) {
    const std::u16string text = u"ab\tc\t";
    const V advances = {10, 10, 5, 10, 5};
    V extra(text.size(), 0);
    SetTabStops(text, advances, extra, 0, 0, 40);
    EXPECT_EQ(extra, (V{0, 0, 15, 0, 25}));        // to 40, then from 50 to 80
    SetTabStops(text, advances, extra, 3, 0, 40);  // a new line from the c
    EXPECT_EQ(extra, (V{0, 0, 15, 0, 25}));        // the c ends at 10: to 40
    SetTabStops(text, advances, extra, 3, 30, 40);
    EXPECT_EQ(extra, (V{0, 0, 15, 0, 35}));  // from 40 exactly on a stop to 80
}

}  // namespace
