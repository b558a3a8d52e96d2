// Which requested styles a realised font has to simulate: bold on a face
// lighter than semibold, italic on an upright face.
#include <gtest/gtest.h>

#include "platform/text/CodePages.h"
#include "tests/support/SelectedFont.h"

namespace qel {
namespace {

TEST(FontSimulations, StylesTheFaceLacks) {
    struct {
        const char16_t* Face;
        int32_t Weight;
        bool Italic;
        bool Bold, Slanted;  // simulated
    } cases[] = {
        // One weight, upright only.
        {u"AR PL UKai CN", FW_BOLD, false, true, false},
        {u"AR PL UKai CN", FW_SEMIBOLD, false, true, false},
        {u"AR PL UKai CN", FW_SEMIBOLD - 1, false, false, false},
        {u"AR PL UKai CN", FW_NORMAL, true, false, true},
        {u"AR PL UKai CN", FW_NORMAL, false, false, false},
        {u"AR PL UMing CN", FW_BOLD, true, true, true},
        {u"WenQuanYi Zen Hei", FW_BOLD, true, true, true},
        // Real Bold, Oblique and Bold Oblique faces.
        {u"DejaVu Sans", FW_BOLD, false, false, false},
        {u"DejaVu Sans", FW_NORMAL, true, false, false},
        {u"DejaVu Sans", FW_BOLD, true, false, false},
        {u"DejaVu Sans", FW_NORMAL, false, false, false},
    };
    for (auto c : cases) {
        TSelectedFont font(c.Face, -20, c.Weight, c.Italic);
        TFontSimulations sim = GetFontSimulations(font.DC());
        std::string name = Utf16ToUtf8(c.Face) + " weight " + std::to_string(c.Weight) + (c.Italic ? " italic" : "") +
                           " on " + font.FileName();
        EXPECT_EQ(sim.Bold, c.Bold) << name;
        EXPECT_EQ(sim.Italic, c.Slanted) << name;
    }
}

}  // namespace
}  // namespace qel
