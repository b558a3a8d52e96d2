// The replay's mapping on its own: logical units through window, viewport,
// world transform and placement to page units (A4, 96 pixels per inch: a
// device pixel is 0.75 point, y counted up from 842).
#include <gtest/gtest.h>

#include <limits>

#include "pdf/QelPdf.h"
#include "pdf/gdi/PdfReplayMapping.h"

using namespace qel;
using namespace qel::emf;

namespace {

// Feeds a replay mapping a space and a placement and compares its answers with figures worked out
// by hand. A test starts from Space(), overrides the fields it is about and passes the result to
// Mapping(), which sets up a mapping on the canvas of the fixture's one-page document.
// LogicalToPage takes a point through the full transform; the one-coordinate SingleToPage calls
// are held to the same answer where the world is axis aligned.
constexpr double kPxPerMm = 96 / 25.4;

class ReplayMappingTest : public testing::Test {
protected:
    // Mapping() takes the document's canvas, so the page is added before a test body runs. Members
    // are constructed before this body is entered, so doc is ready although it is declared last.
    ReplayMappingTest() { doc.AddPage(); }

    TPdfReplayMapping Mapping(const TPdfReplayMapping::TSpace& space, float scale = 1, float xOff = 0, float yOff = 0) {
        TPdfReplayMapping m(doc.Canvas());
        m.Place(scale, scale, xOff, yOff);
        m.Update(space, kPxPerMm, kPxPerMm);
        return m;
    }

    // Equal window and viewport extents give a ratio of 1, so a case in an extent-driven mode is
    // unscaled until it changes one of them.
    static TPdfReplayMapping::TSpace Space(int32_t mapMode = MM_TEXT, XForm world = {1, 0, 0, 1, 0, 0}) {
        TPdfReplayMapping::TSpace s;
        s.MapMode = mapMode;
        s.WindowExt = s.ViewportExt = {400, 300};
        s.World = world;
        return s;
    }

    TPdfDocument doc;
};

// Expected values are device pixels x 0.75, times the scale, plus the offsets, with y taken from
// 842. For the placement case 100 gives 75, then 150: x = 150 + 10 = 160 and y = 842 - 150 - 20 =
// 672, so a positive YOff moves down the page.
TEST_F(ReplayMappingTest, LogicalToPage) {
    auto origins = [](TPdfPoint window, TPdfPoint viewport) {
        TPdfReplayMapping::TSpace s = Space();
        s.WindowOrg = window;
        s.ViewportOrg = viewport;
        return s;
    };
    // The MM_ISOTROPIC case has ratios 200/100 = 2 and -400/100 = -4. The smaller size, 2, serves
    // both axes and y keeps its minus: 10 becomes 20 and -20 pixels, hence 15 and 842 + 15 = 857.
    auto extents = [](int32_t mode, TPdfSize window, TPdfSize viewport) {
        TPdfReplayMapping::TSpace s = Space(mode);
        s.WindowExt = window;
        s.ViewportExt = viewport;
        return s;
    };
    // The third and fourth world members weigh y: the shear sends (0, 10) to (0.5 * 10, 10) = (5,
    // 10) pixels, which is 3.75 and 834.5 on the page.
    struct {
        const char* Name;
        TPdfReplayMapping::TSpace Space;
        float Scale, XOff, YOff;
        double X, Y, PageX, PageY;
        bool AxisAligned;
        float WorldX, WorldY;  // the world's scale of widths and sizes
    } cases[] = {
        {"MM_TEXT", Space(), 1, 0, 0, 100, 100, 75, 767, true, 1, 1},
        {"placement scales and shifts", Space(), 2, 10, 20, 100, 100, 160, 672, true, 1, 1},
        {"window origin", origins({10, 20}, {}), 1, 0, 0, 110, 120, 75, 767, true, 1, 1},
        {"viewport origin", origins({}, {4, 8}), 1, 0, 0, 100, 100, 78, 761, true, 1, 1},
        {"MM_ANISOTROPIC extents", extents(MM_ANISOTROPIC, {200, 400}, {100, 100}), 1, 0, 0, 200, 400, 75, 767, true, 1,
         1},
        {"MM_ISOTROPIC takes the smaller ratio, each axis its sign", extents(MM_ISOTROPIC, {100, 100}, {200, -400}), 1,
         0, 0, 10, 10, 15, 857, true, 1, 1},
        {"MM_LOMETRIC: 100 mm", Space(MM_LOMETRIC), 1, 0, 0, 1000, -1000, 283.46, 558.54, true, 1, 1},
        {"world scale", Space(MM_TEXT, {2, 0, 0, 3, 0, 0}), 1, 0, 0, 10, 10, 15, 819.5, true, 2, 3},
        {"world turn", Space(MM_TEXT, {0, 1, -1, 0, 0, 0}), 1, 0, 0, 100, 0, 0, 767, false, 1, 1},
        {"world shear", Space(MM_TEXT, {1, 0, 0.5f, 1, 0, 0}), 1, 0, 0, 0, 10, 3.75, 834.5, false, 1, 1},
        {"a world that is not finite is the identity",
         Space(MM_TEXT, {std::numeric_limits<float>::infinity(), 0, 0, 1, 0, 0}), 1, 0, 0, 100, 100, 75, 767, true, 1,
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TPdfReplayMapping m = Mapping(c.Space, c.Scale, c.XOff, c.YOff);
        double px = 0, py = 0;
        m.LogicalToPage(c.X, c.Y, px, py);
        EXPECT_NEAR(px, c.PageX, 0.01);
        EXPECT_NEAR(py, c.PageY, 0.01);
        EXPECT_EQ(m.AxisAligned(), c.AxisAligned);
        EXPECT_FLOAT_EQ(m.CurrentWorldFactorX(), c.WorldX);
        EXPECT_FLOAT_EQ(m.CurrentWorldFactorY(), c.WorldY);
        // A turn or shear makes each page coordinate depend on both x and y, which a call given
        // one coordinate cannot express.
        if (c.AxisAligned) {
            EXPECT_NEAR(m.SingleToPageX(float(c.X)), c.PageX, 0.01);
            EXPECT_NEAR(m.SingleToPageY(float(c.Y)), c.PageY, 0.01);
        }
    }
}

// Text turns itself by the world transform: the separable mapping leaves
// the turn out.
TEST_F(ReplayMappingTest, TheSeparableMappingLeavesATurnOut) {
    // With the turn applied, (100, 100) would go to (-100, 100) pixels and x would be -75; the
    // expected 75 shows that it was not.
    const TPdfReplayMapping m = Mapping(Space(MM_TEXT, {0, 1, -1, 0, 0, 0}));
    EXPECT_FLOAT_EQ(m.SingleToPageX(100), 75);
    EXPECT_FLOAT_EQ(m.SingleToPageY(100), 767);
}

TEST_F(ReplayMappingTest, ViewportSignsTellTheAxesDirections) {
    // Only the signs carry meaning in the fixed modes, which report a size of 1; MM_ANISOTROPIC
    // hands back its own extents, minus included.
    struct {
        const char* Name;
        TPdfReplayMapping::TSpace Space;
        int32_t Cx, Cy;
    } cases[] = {
        {"MM_TEXT", Space(), 1, 1},
        {"metric modes count y up", Space(MM_HIENGLISH), 1, -1},
        {"MM_ANISOTROPIC keeps its viewport",
         [] {
             TPdfReplayMapping::TSpace s = Space(MM_ANISOTROPIC);
             s.ViewportExt = {-30, 20};
             return s;
         }(),
         -30, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TPdfReplayMapping m = Mapping(c.Space);
        EXPECT_EQ(m.ViewSize().cx, c.Cx);
        EXPECT_EQ(m.ViewSize().cy, c.Cy);
    }
}

TEST_F(ReplayMappingTest, RectanglesHaveExclusiveRightAndBottomEdges) {
    const TPdfReplayMapping m = Mapping(Space());
    // The last pixel inside is 99, so the right edge is 99 * 0.75 = 74.25 and the bottom 842 -
    // 74.25 = 767.75. Passing true swaps top and bottom so that Top is the smaller y.
    const TPdfRect raw = m.IntRectToPage({0, 0, 100, 100}, false);
    EXPECT_FLOAT_EQ(raw.Left, 0);
    EXPECT_FLOAT_EQ(raw.Right, 74.25f);
    EXPECT_FLOAT_EQ(raw.Top, 842);
    EXPECT_FLOAT_EQ(raw.Bottom, 767.75f);
    const TPdfRect ordered = m.IntRectToPage({0, 0, 100, 100}, true);
    EXPECT_FLOAT_EQ(ordered.Top, 767.75f);
    EXPECT_FLOAT_EQ(ordered.Bottom, 842);
}

TEST_F(ReplayMappingTest, AZeroWindowExtentLeavesItsAxisUnscaled) {
    // X has no usable ratio and is only shifted: 30 - 10 + 1 = 21. Y still scales by 100/50: (40 -
    // 20) * 2 + 2 = 42.
    TPdfReplayMapping::TSpace s = Space(MM_ANISOTROPIC);
    s.WindowOrg = {10, 20};
    s.ViewportOrg = {1, 2};
    s.WindowExt = {0, 50};
    s.ViewportExt = {100, 100};
    const TPdfReplayMapping m = Mapping(s);
    EXPECT_FLOAT_EQ(m.WindowToViewportX(30), 21);
    EXPECT_FLOAT_EQ(m.WindowToViewportY(40), 42);
}

}  // namespace
