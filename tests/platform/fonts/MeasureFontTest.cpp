// A measuring font answers each character's advance as the font services
// do, the first time and from what it kept, across the blocks its table of
// the basic plane is made of and beyond that plane.
#include <gtest/gtest.h>

#include <string>

#include "platform/fonts/Fonts.h"
#include "platform/fonts/MeasureFonts.h"

namespace qel {
namespace {

TEST(MeasureFont, WidthsMatchTheFontAcrossBlocksAndPlanes) {
    TDeviceContext dc;
    TLogFont lf;
    lf.lfHeight = -1000;
    lf.lfFaceName = u"DejaVu Sans";
    TMeasureFont measure(dc, lf);
    HFONT font = CreateFontIndirect(lf);
    TDeviceContext reference;
    reference.SetFontFallback(dc.FontFallback());
    HFONT old = SelectObject(reference, font);

    // Block edges, characters sharing their low byte in different blocks,
    // ones the font lacks, and characters past U+FFFF.
    const char32_t cases[] = {0x0000, 0x0020, 0x0041,  0x00FF,  0x0100,  0x01FF, 0x0200, 0x0391,
                              0x0141, 0x0441, 0x1041,  0x2041,  0x4E41,  0x05D0, 0x4E2D, 0xFEFF,
                              0xFFFD, 0xFFFF, 0x10000, 0x10041, 0x1D400, 0x1F600};
    for (int pass = 0; pass < 2; ++pass) {
        for (char32_t c : cases) {
            SCOPED_TRACE(std::to_string(pass) + ": U+" + std::to_string(uint32_t(c)));
            EXPECT_EQ(measure.Width(c), std::max<int32_t>(0, GetCharAdvance(reference, c)));
        }
    }
    EXPECT_GT(measure.Width(U'W'), measure.Width(U'i'));

    SelectObject(reference, old);
    DeleteObject(font);
}

}  // namespace
}  // namespace qel
