// A page recorded by the canvas, read by an independent reader (emf2svg-conv).
#include <gtest/gtest.h>

#include "tests/platform/canvas/CanvasTestSupport.h"
#include "tests/support/TestSupport.h"

namespace qel {
namespace {

using namespace canvastest;

// Records Latin, bold and Chinese text and a rectangle, converts the metafile to SVG with an
// outside program, and searches the result for the texts, fonts, sizes, colour and box.
TEST(CanvasOracle, Emf2SvgReadsAPageOfText) {
    if (!qeltest::HaveProgram("emf2svg-conv")) GTEST_SKIP() << "emf2svg-conv is not installed";
    std::string emf = Record([](TCanvas& cv) {
        cv.Brush().SetStyle(TBrushStyle::bsClear);
        cv.Font().SetName(u"Arial");
        cv.Font().SetSize(12);
        cv.TextOut(76, 94, u"Recorded page");
        cv.Font().SetStyle({TFontStyle::fsBold});
        cv.Font().SetColor(clNavy);
        cv.TextOut(76, 120, u"Bold line");
        cv.Font().SetName(u"宋体");
        // Bold has to be cleared, as the font keeps its style from one text to the next.
        cv.Font().SetStyle({});
        cv.Font().SetSize(14);
        cv.Font().SetCharSet(GB2312_CHARSET);
        cv.TextOut(76, 150, u"中文标题");
        // The brush is still clear, so the box does not cover the text inside it.
        cv.Rectangle(70, 90, 300, 180);
    });
    qeltest::TTempDir dir;
    qeltest::WriteFile(dir.File("page.emf"), emf);
    auto r = qeltest::RunCommand("emf2svg-conv -i " + qeltest::Quote(dir.File("page.emf")) + " -o " +
                                 qeltest::Quote(dir.File("page.svg")));
    // Stops here on failure, since there may be no file to read.
    ASSERT_EQ(r.ExitCode, 0) << r.Output;
    std::string svg = qeltest::ReadFile(dir.File("page.svg"));
    // Sizes are in pixels: 12 points at 96 per inch are 16, and 14 are 18.67, rounded to 19. The
    // closing quote is left out so that decimals may follow.
    for (const char* s :
         {"Recorded page", "Bold line", "中文标题", "font-family=\"Arial\"", "font-family=\"宋体\"", "font-size=\"16",
          "font-size=\"19", "font-weight=\"700\"", "fill=\"#000080\"", "<rect x=\"70"})
        EXPECT_NE(svg.find(s), std::string::npos) << s << "\n" << svg;
}

}  // namespace
}  // namespace qel
