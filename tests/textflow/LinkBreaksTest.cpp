#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text/CodePages.h"
#include "textflow/LinkBreaks.h"

using namespace qel;

namespace {

// The positions WithLinkBreaks adds to the Unicode opportunities.
std::vector<size_t> Added(std::u16string_view text) {
    const std::vector<TBreakOpportunity> base = LineBreakOpportunities(text);
    std::vector<size_t> added;
    for (const TBreakOpportunity& b : WithLinkBreaks(text, base)) {
        bool known = false;
        for (const TBreakOpportunity& o : base) known = known || o.Position == b.Position;
        if (!known) added.push_back(b.Position);
    }
    return added;
}

TEST(LinkBreaks, AddressesBreakAtTheirMarksOnly) {
    const struct {
        std::u16string text;
        std::vector<size_t> want;
    } cases[] = {
        // before each single mark (the Unicode rules already break after
        // "://"); nothing inside the scheme
        {u"https://a.example/x?q=1", {10, 17, 19, 21}},  // after a dot, never before it
        {u"见www.ab.cn/x页", {8, 10}},                   // nothing inside a leading "www."
        {u"致信a-b@c.cn或", {3, 5, 8}},                  // an e-mail address
        {u"a//b", {}},                                   // no address: nothing added
        {u"word-word and 3.5 GHz", {}},                  // ordinary text keeps the Unicode rules
        {u"http://x./-y", {}},                           // not after a dot or a mark
        {u"http://x/y/-z", {8, 10}},
    };
    for (const auto& c : cases) EXPECT_EQ(Added(c.text), c.want) << Utf16ToUtf8(c.text);
}

TEST(LinkBreaks, KeepsTheOpportunitiesOrderedAndMandatoryBreaks) {
    const std::u16string text = u"see https://a.b/c\u2028next";
    const std::vector<TBreakOpportunity> out = WithLinkBreaks(text, LineBreakOpportunities(text));
    for (size_t i = 1; i < out.size(); ++i) EXPECT_LT(out[i - 1].Position, out[i].Position);
    bool mandatory = false;
    for (const TBreakOpportunity& b : out) mandatory = mandatory || (b.Mandatory && b.Position == 18);
    EXPECT_TRUE(mandatory);
}

}  // namespace
