// Replay of clipping, save/restore and transforms: the rectangle-set
// region, the clip records written as "q ... W n" levels before what they
// clip, their undoing by RESTOREDC, clip paths, scaled extents, turned and
// sheared shapes, and content streams that never paint without a path nor
// change the state between a path and its painting.
#include <gtest/gtest.h>

#include "tests/pdf/gdi/RenderFixture.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "pdf/QelPdf.h"
#include "pdf/gdi/PdfEnum.h"
#include "pdf/gdi/PdfRectRegion.h"
#include "platform/emf/EmfWriter.h"
#include "platform/emf/TMetafile.h"
#include "tests/support/TestSupport.h"

using namespace qel;
using namespace qel::emf;

namespace {

using qeltest::Body;
using qeltest::TDraw;
using TC = TPdfRectRegion::TCombine;

using qeltest::Count;

// EXTSELECTCLIPRGN with a region of rectangles (device units); no
// rectangles and noData give a record without region data.
void SelectClipRgn(TEmfWriter& w, uint32_t mode, const std::vector<RectL>& rects, bool noData = false) {
    // The length field is zero and the body stops after the mode, so the rectangles passed in are
    // ignored here. Without noData an empty list still writes a header with a count of zero, which
    // is a region that holds nothing and not the same as no region.
    if (noData) {
        w.Record(EMR_EXTSELECTCLIPRGN, Body(uint32_t(0)) + Body(mode));
        return;
    }
    RgnDataHeader h;
    h.nCount = uint32_t(rects.size());
    h.nRgnSize = uint32_t(rects.size() * sizeof(RectL));
    std::string data = Body(h);
    for (const RectL& r : rects) data += Body(r);
    // The length counts the header and the rectangles together. With the 32-byte header and 16
    // bytes for a rectangle, two rectangles give 64, and the mode stands between this length and
    // the data it describes.
    w.Record(EMR_EXTSELECTCLIPRGN, Body(uint32_t(data.size())) + Body(mode) + data);
}

// Writes a record whose body is one empty RectL. The tests use it both for the bracket records
// (begin, close, end) and for those that paint the path, which carry a bounds rectangle.
void PathRecord(TEmfWriter& w, uint32_t type) { w.Record(type, Body(RectL{})); }

// One shape to clip: a grey square 0..40 without pen.
void Square(TEmfWriter& w) {
    // The stock pen and brush stay selected afterwards, so later plain Rectangle calls in a test
    // paint the same grey square without calling this again. The right and bottom edges are
    // exclusive, which is why 41 gives a side of 40 units, or 30 points on the page.
    w.SelectObject(StockObject(NULL_PEN));
    w.SelectObject(StockObject(GRAY_BRUSH));
    w.Rectangle({0, 0, 41, 41});
}

// Clips to the outside of the square's path (RGN_DIFF), moved by offset
// when that is not zero.
void OutsideSquareClip(TEmfWriter& w, PointL offset = {}) {
    PathRecord(w, EMR_BEGINPATH);
    w.Rectangle({0, 0, 41, 41});
    PathRecord(w, EMR_ENDPATH);
    // When no clip was set before, the path is taken out of the whole surface, so the result has
    // to be written as a path inside a surrounding box.
    w.Record(EMR_SELECTCLIPPATH, Body(uint32_t(RGN_DIFF)));
    // The offset acts on the clip that exists when its record is played, so it has to follow the
    // selection. It is left out when zero, and the moved and unmoved recordings then differ in
    // this one record.
    if (offset.x != 0 || offset.y != 0) w.Record(EMR_OFFSETCLIPRGN, Body(offset));
}

// The operators of a content stream, one per line ending in an operator.
std::vector<std::string> Operators(const std::string& content) {
    // Splits at line ends and keeps what follows the last space of a line: "0 812 30 30 re" gives
    // "re", and a line without a space, such as "q", is the operator itself. A final line end adds
    // no empty entry, while a last line without one is still read.
    std::vector<std::string> ops;
    size_t at = 0;
    while (at < content.size()) {
        size_t end = content.find('\n', at);
        if (end == std::string::npos) end = content.size();
        const std::string line = content.substr(at, end - at);
        const size_t sp = line.rfind(' ');
        ops.push_back(sp == std::string::npos ? line : line.substr(sp + 1));
        at = end + 1;
    }
    return ops;
}

// The faults a clean stream never has: a painting operator with no path,
// a state operator between a path and its painting, q/Q out of balance or
// inside a path. Empty when sound.
std::string StreamFaults(const std::string& content) {
    // An operator found in none of these lists and not named below, such as Tf or ET, is passed
    // over without changing the path state or the depth.
    static const std::vector<std::string> build = {"m", "l", "c", "v", "y", "re", "h"};
    static const std::vector<std::string> paint = {"S", "s", "f", "f*", "F", "B", "B*", "b", "b*", "n"};
    static const std::vector<std::string> state = {"RG", "rg", "w", "d", "J",  "j",  "M",  "cm",  "q", "Q",
                                                   "g",  "G",  "k", "K", "cs", "CS", "sc", "scn", "gs"};
    auto in = [](const std::vector<std::string>& set, const std::string& op) {
        for (const std::string& s : set)
            if (s == op) return true;
        return false;
    };
    // Both flags last from the operator that sets them to the next painting operator. In "re, W,
    // n" the path flag is set by re, the clip flag by W, and n clears the two together.
    bool path = false, clipped = false;
    int depth = 0;
    for (const std::string& op : Operators(content)) {
        if (in(build, op)) {
            path = true;
        } else if (op == "W" || op == "W*") {
            // W marks the path under construction as the clip, so in a valid stream it follows a
            // construction operator and comes before the painting one.
            if (!path) return "clip without a path";
            clipped = true;
        } else if (in(paint, op)) {
            // The operator n counts as painting here although it leaves no mark, because it ends
            // the path just as S or f does.
            if (!path && !clipped) return "painting without a path: " + op;
            path = clipped = false;
        } else if (in(state, op) || op == "BT" || op == "Do") {
            // State operators, text objects and XObjects may not stand between the first
            // construction operator and the painting one. For "m, l, w, S" the answer is "w inside
            // a path".
            if (path) return op + " inside a path";
            if (op == "q") ++depth;
            // The depth drops only when the operator is Q, and going below zero is reported at
            // once. A later q could otherwise make up for it, and "Q, q" would look balanced at
            // the end.
            if (op == "Q" && --depth < 0) return "Q without q";
        }
    }
    // These checks need the whole stream. The first fault met is the one returned, so an
    // unbalanced stream with an open path is reported as unbalanced.
    if (depth != 0) return "q/Q out of balance";
    if (path) return "a path is left open";
    return "";
}

class RenderClipTest : public qeltest::TRenderFixture {
protected:
    // Records the drawing as a metafile and replays it, giving back the content stream as text.
    // Tests that need a special device or damaged bytes call Record or Replay themselves.
    std::string Render(const TDraw& draw) { return Replay(Record(draw)); }
};

// ------------------------------------------------------------ the region

TEST(RectRegion, CombineModesGiveExactRectangles) {
    const TPdfRectRegion a = TPdfRectRegion::FromBox(0, 0, 20, 10);
    const TPdfRectRegion b = TPdfRectRegion::FromBox(10, 5, 30, 15);
    struct {
        TC Op;
        std::vector<TRegionBox> Boxes;
    } cases[] = {
        {TC::And, {{10, 5, 20, 10}}},
        {TC::Or, {{0, 0, 20, 5}, {0, 5, 30, 10}, {10, 10, 30, 15}}},
        {TC::Xor, {{0, 0, 20, 5}, {0, 5, 10, 10}, {20, 5, 30, 10}, {10, 10, 30, 15}}},
        {TC::Diff, {{0, 0, 20, 5}, {0, 5, 10, 10}}},
    };
    // The comparison includes the order of the boxes: bands from top to bottom, and from left to
    // right within a band. Here the bands are y 0 to 5, 5 to 10 and 10 to 15. In the middle one Or
    // joins 0..20 and 10..30 into 0..30, while Xor leaves 0..10 and 20..30.
    for (const auto& c : cases) EXPECT_EQ(TPdfRectRegion::Combine(a, b, c.Op).Boxes(), c.Boxes) << int(c.Op);

    // Overlapping and touching boxes merge into bands; empty ones vanish.
    TPdfRectRegion merged({{0, 0, 10, 10}, {5, 0, 15, 10}, {0, 10, 15, 20}, {3, 3, 3, 9}});
    // The first two boxes join into x 0 to 15 for y 0 to 10. The third has the same x range and
    // starts at y 10, so the two bands become one, and the last box has no width and adds nothing.
    EXPECT_EQ(merged.Boxes(), (std::vector<TRegionBox>{{0, 0, 15, 20}}));
    EXPECT_TRUE(TPdfRectRegion::Combine(a, a, TC::Diff).Empty());
    EXPECT_TRUE(TPdfRectRegion::Combine(a, TPdfRectRegion::FromBox(50, 50, 60, 60), TC::And).Empty());
    // A hole: a frame of four boxes whose bounds are the outer box.
    TPdfRectRegion frame = TPdfRectRegion::Combine(TPdfRectRegion::FromBox(0, 0, 30, 30),
                                                   TPdfRectRegion::FromBox(10, 10, 20, 20), TC::Diff);
    // One box above the hole, one to the left, one to the right and one below. The middle band is
    // split by the hole and so cannot merge with its neighbours.
    EXPECT_EQ(frame.Boxes().size(), 4u);
    EXPECT_EQ(frame.Bounds(), (TRegionBox{0, 0, 30, 30}));
    // The moved region is taken from the return value, with both corners shifted alike: 0 and 30
    // become 5 and 35 across, -5 and 25 down.
    EXPECT_EQ(frame.Offset(5, -5).Bounds(), (TRegionBox{5, -5, 35, 25}));
}

TEST(RectRegion, ARegionOfManyBandsCombinesExactly) {
    // 4000 one-unit rows of two boxes each: a comb, cut by a box.
    std::vector<TRegionBox> rows;
    // Row y covers 2y to 2y + 1, which leaves a gap of one unit before the next. Without the gap
    // rows with equal x ranges would merge, and the count of 8000 boxes would collapse.
    for (int y = 0; y < 4000; ++y) {
        rows.push_back({0, double(2 * y), 10, double(2 * y + 1)});
        rows.push_back({20, double(2 * y), 30, double(2 * y + 1)});
    }
    const TPdfRectRegion comb(rows);
    EXPECT_EQ(comb.Boxes().size(), 8000u);
    const TPdfRectRegion cut = TPdfRectRegion::Combine(comb, TPdfRectRegion::FromBox(5, 0, 25, 8000), TC::And);
    // An assertion that stops the test, since the lines below index into the list. The cut from x
    // 5 to 25 trims 0..10 to 5..10 and 20..30 to 20..25, and its height of 8000 covers the last
    // row, which ends at 7999.
    ASSERT_EQ(cut.Boxes().size(), 8000u);
    EXPECT_EQ(cut.Boxes()[0], (TRegionBox{5, 0, 10, 1}));
    EXPECT_EQ(cut.Boxes()[1], (TRegionBox{20, 0, 25, 1}));
}

// ------------------------------------------------------------ clip records

// Logical (x, y) is page (0.75 x, 842 - 0.75 y); device units are logical.
TEST_F(RenderClipTest, ClipRecordsAreWrittenBeforeTheClippedShape) {
    const std::string square = "0.5 0.5 0.5 rg\n0 812 30 30 re\nf\n";
    struct {
        const char* Name;
        TDraw Clip;
        std::string Levels;  // what comes between the first "q\n" and the square
    } cases[] = {
        {"INTERSECTCLIPRECT",
         [](TEmfWriter& w) {
             // The left edge is 8 * 0.75 = 6, the bottom is 842 - 24 * 0.75 = 824, and 20 units
             // make 15 points a side. PDF rectangles start at the lower left corner, so the clip's
             // bottom gives the y.
             w.IntersectClipRect({8, 4, 28, 24});
         },
         "q\n6 824 15 15 re\nW\nn\n"},
        {"two INTERSECTCLIPRECT narrow one level",
         [](TEmfWriter& w) {
             w.IntersectClipRect({8, 4, 28, 24});
             // The second rectangle is written as given, in a level of its own inside the first.
             // PDF clips intersect as they nest, so the common part, x 8 to 20 and y 4 to 20,
             // never has to be worked out for the stream.
             w.IntersectClipRect({0, 0, 20, 20});
         },
         "q\n6 824 15 15 re\nW\nn\nq\n0 827 15 15 re\nW\nn\n"},
        {"EXCLUDECLIPRECT: the rest of the surface as rectangles",
         [](TEmfWriter& w) {
             // The empty string is not the expected result: the loop below recognises this case by
             // its name and checks the stream in parts.
             w.Record(EMR_EXCLUDECLIPRECT, Body(RectL{8, 4, 28, 24}));
         },
         ""},
        {"RGN_COPY takes the region's rectangles",
         [](TEmfWriter& w) {
             // Both rectangles go into one path before a single W, which lets their union through.
             // Two nested levels would let through their intersection, and that is empty here.
             SelectClipRgn(w, RGN_COPY, {{0, 0, 8, 8}, {20, 0, 28, 8}});
         },
         "q\n0 836 6 6 re\n15 836 6 6 re\nW\nn\n"},
        {"RGN_AND with nothing before is the region",
         [](TEmfWriter& w) {
             // Having no clip counts as the unbounded surface, so the intersection with it is the
             // region itself and one level is enough.
             SelectClipRgn(w, RGN_AND, {{0, 0, 8, 8}});
         },
         "q\n0 836 6 6 re\nW\nn\n"},
        {"RGN_AND",
         [](TEmfWriter& w) {
             w.IntersectClipRect({0, 0, 20, 20});
             SelectClipRgn(w, RGN_AND, {{10, 10, 40, 40}});
         },
         "q\n0 827 15 15 re\nW\nn\nq\n7.5 812 22.5 22.5 re\nW\nn\n"},
        {"RGN_OR",
         [](TEmfWriter& w) {
             w.IntersectClipRect({0, 0, 8, 8});
             // A union cannot be had by nesting, as an inner level can only narrow the outer one.
             // The first rectangle's level is therefore replaced by one that holds both
             // rectangles.
             SelectClipRgn(w, RGN_OR, {{20, 0, 28, 8}});
         },
         "q\n0 836 6 6 re\n15 836 6 6 re\nW\nn\n"},
        {"RGN_XOR",
         [](TEmfWriter& w) {
             w.IntersectClipRect({0, 0, 20, 8});
             // 0..20 and 12..28 overlap in 12..20, which drops out. What stays is 0..12 and
             // 20..28, or 9 points from x 0 and 6 points from x 15.
             SelectClipRgn(w, RGN_XOR, {{12, 0, 28, 8}});
         },
         "q\n0 836 9 6 re\n15 836 6 6 re\nW\nn\n"},
        {"RGN_DIFF",
         [](TEmfWriter& w) {
             w.IntersectClipRect({0, 0, 20, 8});
             SelectClipRgn(w, RGN_DIFF, {{12, 0, 28, 8}});
         },
         ""},
        {"RGN_COPY without a region clips nothing again",
         [](TEmfWriter& w) {
             w.IntersectClipRect({0, 0, 20, 8});
             // Copying no region removes the clip, so the square stands directly in the replay's
             // own level with no W before it.
             SelectClipRgn(w, RGN_COPY, {}, true);
         },
         ""},
        {"OFFSETCLIPRGN moves the clip by logical units",
         [](TEmfWriter& w) {
             w.IntersectClipRect({0, 0, 8, 8});
             // The clip 0..8 moves to x 4..12 and y 8..16, so its lower left corner on the page is
             // 4 * 0.75 = 3 and 842 - 16 * 0.75 = 830.
             w.Record(EMR_OFFSETCLIPRGN, Body(PointL{4, 8}));
         },
         "q\n3 830 6 6 re\nW\nn\n"},
        {"disjoint rectangles leave nothing visible",
         [](TEmfWriter& w) {
             w.IntersectClipRect({0, 0, 8, 8});
             // The square is still written. The two nested levels have no point in common, so the
             // viewer shows nothing of it, and no special case for an empty clip appears in the
             // stream.
             w.IntersectClipRect({20, 20, 28, 28});
         },
         "q\n0 836 6 6 re\nW\nn\nq\n15 821 6 6 re\nW\nn\n"},
    };
    for (const auto& c : cases) {
        const std::string out = Render([&](TEmfWriter& w) {
            // The clip is recorded first and the square after it, as the levels are expected right
            // before the shape they apply to.
            c.Clip(w);
            Square(w);
        });
        EXPECT_EQ(StreamFaults(out), "") << c.Name << "\n" << out;
        const std::string name = c.Name;
        // Two cases are told apart by their names, so renaming one in the table also changes which
        // checks it gets.
        if (name.starts_with("EXCLUDECLIPRECT")) {
            // Four bands round the hole (x 6 to 21, y 824 to 839), then the square.
            const size_t w = out.find("W\nn\n" + square);
            ASSERT_NE(w, std::string::npos) << out;
            EXPECT_EQ(Count(out.substr(0, w), " re\n"), 4u) << out;
            // The bands beside the hole start and end at its edges: -854 + 860 = 6 on the left,
            // and 21 on the right. Their y of 824 and height of 15 are those of the hole.
            EXPECT_NE(out.find("-854 824 860 15 re\n21 824 1687 15 re\n"), std::string::npos) << out;
            continue;
        }
        if (name == "RGN_DIFF") {
            // The first rectangle, then what lies outside the second: the
            // band of the first keeps x 0 to 9.
            EXPECT_TRUE(out.starts_with("q\nq\n0 836 15 6 re\nW\nn\nq\n")) << out;
            EXPECT_NE(out.find("-854 836 863 6 re\n21 836 1687 6 re\n"), std::string::npos) << out;
            continue;
        }
        std::string closing;
        // One Q for each level opened by the clip. The last Q in the comparison below closes the
        // level that the replay itself opens round the whole picture.
        for (size_t i = 0; i < Count(c.Levels, "q\n"); ++i) closing += "Q\n";
        EXPECT_EQ(out, "q\n" + c.Levels + square + closing + "Q\n") << c.Name;
    }
}

TEST_F(RenderClipTest, RestoreUndoesTheClipAndTheCachesAreWrittenAgain) {
    const std::string out = Render([](TEmfWriter& w) {
        // Selected before SaveDC, so that RestoreDC leaves them in place and the last rectangle is
        // still grey and without an outline.
        w.SelectObject(StockObject(NULL_PEN));
        w.SelectObject(StockObject(GRAY_BRUSH));
        w.SaveDC();
        w.IntersectClipRect({0, 0, 20, 20});
        w.Rectangle({0, 0, 41, 41});
        w.Rectangle({0, 0, 41, 41});  // same clip: nothing written between
        w.RestoreDC();
        w.Rectangle({0, 0, 41, 41});  // no clip: the level is closed first
    });
    EXPECT_EQ(StreamFaults(out), "") << out;
    // The second clipped square repeats neither the level nor the colour. After Q the colour is
    // written again, because Q throws away the fill colour that was set inside the level.
    EXPECT_EQ(out,
              "q\nq\n0 827 15 15 re\nW\nn\n0.5 0.5 0.5 rg\n0 812 30 30 re\nf\n0 812 30 30 re\nf\nQ\n"
              "0.5 0.5 0.5 rg\n0 812 30 30 re\nf\nQ\n");

    // A clip set inside a save, another inside a deeper one: each restore
    // closes exactly its levels.
    const std::string nested = Render([](TEmfWriter& w) {
        // Painting before any clip sets the colour outside the levels. The two levels opened later
        // inherit it, so neither has to set it on the way in.
        Square(w);
        w.SaveDC();
        w.IntersectClipRect({0, 0, 30, 30});
        w.Rectangle({0, 0, 41, 41});
        w.SaveDC();
        SelectClipRgn(w, RGN_AND, {{10, 10, 40, 40}});
        w.Rectangle({0, 0, 41, 41});
        w.RestoreDC();
        w.Rectangle({0, 0, 41, 41});
        w.RestoreDC();
        w.Rectangle({0, 0, 41, 41});
    });
    EXPECT_EQ(StreamFaults(nested), "") << nested;
    EXPECT_EQ(Count(nested, "q\n"), 3u) << nested;  // the replay's, the clip's, the region's
    EXPECT_EQ(Count(nested, "W\nn\n"), 2u) << nested;
    // The first square sets the colour once, and it is set again after the region's Q and after
    // the clip's Q. The replay's own Q is last and has no drawing after it.
    EXPECT_EQ(Count(nested, "0.5 0.5 0.5 rg\n"), 3u) << "after each Q\n" << nested;
}

TEST_F(RenderClipTest, MetaRegionStaysUnderLaterClips) {
    const std::string out = Render([](TEmfWriter& w) {
        w.IntersectClipRect({0, 0, 20, 20});
        // This turns the current clip into the meta region, which later clip records can no longer
        // replace. The copy in the next record would otherwise drop the 20 by 20 rectangle.
        w.Record(EMR_SETMETARGN, "");
        SelectClipRgn(w, RGN_COPY, {{10, 0, 40, 40}});
        Square(w);
        SelectClipRgn(w, RGN_COPY, {}, true);  // the clip goes, the meta region stays
        w.Rectangle({0, 0, 41, 41});
    });
    EXPECT_EQ(StreamFaults(out), "") << out;
    // The meta region is the outer level and the clip the inner one. Dropping the clip closes one
    // level with a single Q, and the second square is painted while the meta region's level is
    // still open.
    EXPECT_EQ(out,
              "q\nq\n0 827 15 15 re\nW\nn\nq\n7.5 812 22.5 30 re\nW\nn\n0.5 0.5 0.5 rg\n0 812 30 30 re\nf\n"
              "Q\n0.5 0.5 0.5 rg\n0 812 30 30 re\nf\nQ\nQ\n");
}

TEST_F(RenderClipTest, SelectClipPathClipsByTheFillMode) {
    struct {
        const char* Name;
        uint32_t FillMode, Mode;
        std::string Clip;
    } cases[] = {
        {"ALTERNATE: W*", ALTERNATE, RGN_COPY, "q\n0 842 m\n30 842 l\n30 812 l\nh\nW*\nn\n"},
        {"WINDING: W", WINDING, RGN_COPY, "q\n0 842 m\n30 842 l\n30 812 l\nh\nW\nn\n"},
        {"RGN_AND keeps the rectangle", WINDING, RGN_AND,
         "q\n0 842 m\n30 842 l\n30 812 l\nh\nW\nn\nq\n0 827 15 15 re\nW\nn\n"},
    };
    for (const auto& c : cases) {
        const std::string out = Render([&](TEmfWriter& w) {
            // The fill mode in force when the path is selected decides between W* and W, so it is
            // set before the path record that uses it.
            w.SetPolyFillMode(c.FillMode);
            // Shows what the mode does with an earlier clip. RGN_COPY replaces the rectangle, so
            // no level for it is expected. RGN_AND keeps it, but as the inner level, with the path
            // written first.
            w.IntersectClipRect({0, 0, 20, 20});
            PathRecord(w, EMR_BEGINPATH);
            // The path has no move of its own and starts at the current position (0, 0), which
            // becomes "0 842 m". The corners at 40 units land 30 points away.
            w.LineTo(40, 0);
            w.LineTo(40, 40);
            PathRecord(w, EMR_CLOSEFIGURE);
            PathRecord(w, EMR_ENDPATH);
            w.Record(EMR_SELECTCLIPPATH, Body(c.Mode));
            Square(w);
        });
        EXPECT_EQ(StreamFaults(out), "") << c.Name << "\n" << out;
        // Only the beginning is compared: the levels, the colour and the shape. Closing is covered
        // by the check for balance above.
        EXPECT_TRUE(out.starts_with("q\n" + c.Clip + "0.5 0.5 0.5 rg\n0 812 30 30 re\nf\n")) << c.Name << "\n" << out;
    }
    // RGN_DIFF: outside the path, even-odd against a box round the page.
    const std::string diff = Render([](TEmfWriter& w) {
        OutsideSquareClip(w);
        Square(w);
    });
    EXPECT_EQ(StreamFaults(diff), "") << diff;
    // The path's square, the box round the page and the painted square itself. With even-odd
    // filling, a point in the path's square lies inside two outlines and is shut out, and a point
    // between the two lies inside one and stays visible.
    EXPECT_EQ(Count(diff, " re\n"), 3u) << diff;
    EXPECT_NE(diff.find("re\nW*\nn\n"), std::string::npos) << diff;
}

// A clip path moves with OFFSETCLIPRGN; combined with rectangles by XOR
// (even-odd) or by OR with a region round it, it stays exact.
TEST_F(RenderClipTest, ClipPathsMoveAndCombineExactly) {
    const std::string triangle = "0 842 m\n30 842 l\n30 812 l\nh\n";
    struct {
        const char* Name;
        uint32_t FillMode;
        TDraw Before;  // before the path is selected
        uint32_t Mode;
        TDraw After;
        std::string Clip;  // the first level written, after "q\n"
    } cases[] = {
        {"moved by the logical offset",
         ALTERNATE,
         {},
         RGN_COPY,
         [](TEmfWriter& w) {
             // An offset of (10, 20) units is 7.5 points to the right and 15 points down, as y
             // grows upwards on the page: 842 becomes 827 and 812 becomes 797.
             w.Record(EMR_OFFSETCLIPRGN, Body(PointL{10, 20}));
         },
         "7.5 827 m\n37.5 827 l\n37.5 797 l\nh\nW*\nn\n"},
        {"moved twice",
         ALTERNATE,
         {},
         RGN_COPY,
         [](TEmfWriter& w) {
             w.Record(EMR_OFFSETCLIPRGN, Body(PointL{10, 20}));
             // The offsets add up to (0, 20), so x is back where it began and y keeps the 15
             // points of the first move.
             w.Record(EMR_OFFSETCLIPRGN, Body(PointL{-10, 0}));
         },
         "0 827 m\n30 827 l\n30 797 l\nh\nW*\nn\n"},
        {"XOR with rectangles flips them even-odd",
         ALTERNATE,
         {},
         RGN_COPY,
         [](TEmfWriter& w) {
             // The rectangles join the triangle's path. Where one overlaps the triangle a point is
             // counted twice and falls out, where it does not the point is counted once and is let
             // in. The two rectangles do not overlap, so neither disturbs the other.
             SelectClipRgn(w, RGN_XOR, {{0, 0, 20, 20}, {30, 30, 50, 40}});
         },
         triangle + "0 827 15 15 re\n22.5 812 15 7.5 re\nW*\nn\n"},
        {"OR with a region round the path is the region",
         WINDING,
         {},
         RGN_COPY,
         [](TEmfWriter& w) {
             // From -5 to 50 the region covers the whole triangle, so the union is the region
             // alone and the path disappears: x is -5 * 0.75 = -3.75, and the side is 55 * 0.75 =
             // 41.25.
             SelectClipRgn(w, RGN_OR, {{-5, -5, 50, 50}});
         },
         "-3.75 804.5 41.25 41.25 re\nW\nn\n"},
        {"the path XOR the clip's rectangle",
         ALTERNATE,
         [](TEmfWriter& w) {
             // The same combination with the roles swapped: the rectangle is the clip and the path
             // arrives with XOR. The outcome does not depend on the order, and the path is still
             // written ahead of the rectangle.
             w.IntersectClipRect({0, 0, 20, 20});
         },
         RGN_XOR,
         {},
         triangle + "0 827 15 15 re\nW*\nn\n"},
    };
    for (const auto& c : cases) {
        const std::string out = Render([&](TEmfWriter& w) {
            w.SetPolyFillMode(c.FillMode);
            // Cases that need nothing before or after the path leave the function empty, so it is
            // tested before being called.
            if (c.Before) c.Before(w);
            PathRecord(w, EMR_BEGINPATH);
            w.LineTo(40, 0);
            w.LineTo(40, 40);
            PathRecord(w, EMR_CLOSEFIGURE);
            PathRecord(w, EMR_ENDPATH);
            w.Record(EMR_SELECTCLIPPATH, Body(c.Mode));
            if (c.After) c.After(w);
            Square(w);
        });
        EXPECT_EQ(StreamFaults(out), "") << c.Name << "\n" << out;
        EXPECT_TRUE(out.starts_with("q\nq\n" + c.Clip + "0.5 0.5 0.5 rg\n")) << c.Name << "\n" << out;
    }

    // Outside a moved path: the path moves, the box round the page does not.
    const std::string diff = Render([](TEmfWriter& w) {
        OutsideSquareClip(w, PointL{100, 0});
        Square(w);
    });
    const std::string still = Render([](TEmfWriter& w) {
        OutsideSquareClip(w);
        Square(w);
    });
    EXPECT_EQ(StreamFaults(diff), "") << diff;
    // After "q\nq\n": the path's move and rectangle, then the box.
    const auto line = [](const std::string& s, int n) {
        size_t a = 4;
        for (int i = 0; i < n; ++i) a = s.find('\n', a) + 1;
        return s.substr(a, s.find('\n', a) - a);
    };
    EXPECT_EQ(line(diff, 1), "75 812 30 30 re") << diff;
    EXPECT_EQ(line(still, 1), "0 812 30 30 re") << still;
    // The box is compared between the two streams and not with fixed numbers, so the test holds
    // whatever size the box has. It must not move with the path, or a strip of the page could fall
    // outside it.
    EXPECT_EQ(line(diff, 2), line(still, 2)) << "the box round the page\n" << diff << still;
    EXPECT_TRUE(line(diff, 3) == "W*") << diff;

    // A union that one path cannot give stays the rectangles' approximation:
    // no path is written for it.
    const std::string approx = Render([&](TEmfWriter& w) {
        PathRecord(w, EMR_BEGINPATH);
        w.LineTo(40, 0);
        w.LineTo(40, 40);
        PathRecord(w, EMR_CLOSEFIGURE);
        PathRecord(w, EMR_ENDPATH);
        w.Record(EMR_SELECTCLIPPATH, Body(uint32_t(RGN_COPY)));
        SelectClipRgn(w, RGN_OR, {{100, 100, 120, 120}});
        Square(w);
    });
    // The painted square is written with re, so a move operator anywhere in the stream could only
    // come from a clip path.
    EXPECT_EQ(approx.find(" m\n"), std::string::npos) << approx;
}

TEST_F(RenderClipTest, EveryDrawingKindIsClipped) {
    // Lines, text and images each come after the clip level, inside it.
    const std::string out = Render([](TEmfWriter& w) {
        w.IntersectClipRect({0, 0, 100, 100});
        w.MoveToEx(0, 0);
        w.LineTo(200, 200);
        LogFontW lf;
        lf.lfHeight = -16;
        const std::u16string face = u"Liberation Sans";
        std::copy(face.begin(), face.end(), lf.lfFaceName);
        w.SelectObject(w.CreateFontIndirect(lf));
        TEmfTextOut t;
        t.reference = {10, 10};
        t.text = u"Hi";
        t.dx = {9, 9};
        w.ExtTextOutW(t);
        const std::string bmi = Body(BitmapInfoHeader{40, 1, 1, 1, 24, 0, 4, 0, 0, 0, 0});
        // The length is given because the pixel data has zero bytes, at the first of which a plain
        // literal would end. The one pixel of three bytes is padded to four, as DIB rows end on a
        // multiple of four bytes.
        w.StretchDIBits(0, 0, 50, 50, 0, 0, 1, 1, bmi, std::string("\0\0\xFF\0", 4));
    });
    EXPECT_EQ(StreamFaults(out), "") << out;
    const size_t clip = out.find("0 767 75 75 re\nW\nn\n");
    ASSERT_NE(clip, std::string::npos) << out;
    for (const char* mark : {" l\nS\n", "BT\n", " Do\n"}) {
        const size_t at = out.find(mark);
        ASSERT_NE(at, std::string::npos) << mark << "\n" << out;
        EXPECT_GT(at, clip) << mark;
        // The last two Q close the clip's level and the replay's. A mark before them and after the
        // clip lies inside the level, which rules out drawing that was put off until the clip was
        // gone.
        EXPECT_LT(at, out.rfind("Q\nQ\n")) << mark;
    }
}

TEST_F(RenderClipTest, TextAfterARestoredClipSetsItsFontAgain) {
    const std::string out = Render([](TEmfWriter& w) {
        LogFontW lf;
        lf.lfHeight = -16;
        const std::u16string face = u"Liberation Sans";
        std::copy(face.begin(), face.end(), lf.lfFaceName);
        w.SelectObject(w.CreateFontIndirect(lf));
        TEmfTextOut t;
        t.reference = {10, 10};
        t.text = u"Hi";
        t.dx = {9, 9};
        w.SaveDC();
        w.IntersectClipRect({0, 0, 100, 100});
        w.ExtTextOutW(t);
        w.RestoreDC();
        w.ExtTextOutW(t);
    });
    EXPECT_EQ(StreamFaults(out), "") << out;
    EXPECT_EQ(Count(out, " Tf\n"), 2u) << "the font set inside the level is gone after Q\n" << out;
    // The first Q closes the clip's level. The font is still selected in the device context, but
    // the PDF state has lost it, so the second text needs a Tf of its own after this point.
    const size_t q = out.find("Q\n");
    ASSERT_NE(q, std::string::npos);
    EXPECT_NE(out.find(" Tf\n", q), std::string::npos) << out;
}

// ------------------------------------------------------------ transforms

TEST_F(RenderClipTest, ScaledExtents) {
    struct {
        const char* Name;
        uint32_t Type;
        int32_t XNum, XDenom, YNum, YDenom;
        std::string Line;
    } cases[] = {
        {"viewport doubled and tripled", EMR_SCALEVIEWPORTEXTEX, 2, 1, 3, 1, "15 819.5 m\n"},
        {"window doubled", EMR_SCALEWINDOWEXTEX, 2, 1, 2, 1, "3.75 838.25 m\n"},
        {"zero denominator ignored", EMR_SCALEVIEWPORTEXTEX, 2, 0, 2, 1, "7.5 834.5 m\n"},
    };
    for (const auto& c : cases) {
        const std::string out = Render([&](TEmfWriter& w) {
            // This mode lets both extents be set freely, so the horizontal and vertical scale can
            // differ. Equal extents of 100 start every case at one unit to one.
            w.SetMapMode(MM_ANISOTROPIC);
            w.SetWindowExtEx(100, 100);
            w.SetViewportExtEx(100, 100);
            // Doubling the viewport doubles the drawing: 10 * 2 * 0.75 = 15, and with the factor
            // of three y is 842 - 22.5 = 819.5. Doubling the window halves it to 3.75. A zero
            // denominator on one axis drops the whole record, so y keeps 834.5 although its own
            // factor is valid.
            w.Record(c.Type, Body(c.XNum) + Body(c.XDenom) + Body(c.YNum) + Body(c.YDenom));
            w.MoveToEx(10, 10);
            w.LineTo(0, 0);
        });
        EXPECT_NE(out.find(c.Line), std::string::npos) << c.Name << "\n" << out;
    }
    // MM_TEXT has no extents to scale.
    const std::string text = Render([](TEmfWriter& w) {
        w.Record(EMR_SCALEVIEWPORTEXTEX, Body(int32_t(2)) + Body(int32_t(1)) + Body(int32_t(2)) + Body(int32_t(1)));
        w.MoveToEx(10, 10);
        w.LineTo(0, 0);
    });
    EXPECT_NE(text.find("7.5 834.5 m\n"), std::string::npos) << text;
}

TEST_F(RenderClipTest, MetricModesCountTheHeadersDevicePixels) {
    // 100 mm is 377.95 pixels of a 96 per inch device and 1181.1 of a 300
    // per inch one; the page takes 0.75 point per pixel either way.
    struct {
        int32_t Dpi;
        std::string Start;
    } cases[] = {{96, "283.46 842 m\n"}, {300, "885.83 842 m\n"}};
    for (const auto& c : cases) {
        TEmfDevice device;
        device.pixelsPerInchX = device.pixelsPerInchY = c.Dpi;
        // The writer is made here and not through Record, because the resolution has to be in the
        // device description behind the header.
        TEmfWriter w(400, 300, device);
        w.SetMapMode(MM_LOMETRIC);
        // A unit is a tenth of a millimetre in this mode, so 1000 is the 100 mm meant above. On
        // the page that is 377.95 * 0.75 = 283.46 or 1181.1 * 0.75 = 885.83.
        w.MoveToEx(1000, 0);
        w.LineTo(0, 0);
        const std::string out = Replay(w.Finish());
        EXPECT_NE(out.find(c.Start), std::string::npos) << c.Dpi << "\n" << out;
    }
}

TEST_F(RenderClipTest, WorldTransformTurnsShearsAndMirrorsShapes) {
    struct {
        const char* Name;
        XForm World;
        std::string Expected;  // the rectangle's outline
    } cases[] = {
        {"quarter turn", {0, 1, -1, 0, 100, 0}, "75 842 m\n75 812.75 l\n45.75 812.75 l\n45.75 842 l\nh\n"},
        {"shear", {1, 0, 1, 1, 0, 0}, "0 842 m\n29.25 842 l\n58.5 812.75 l\n29.25 812.75 l\nh\n"},
    };
    for (const auto& c : cases) {
        const std::string out = Render([&](TEmfWriter& w) {
            w.SetWorldTransform(c.World);
            // The outline runs from 0 to 39, as the right and bottom edges are exclusive. The
            // quarter turn maps (x, y) to (100 - y, x), so (39, 39) becomes (61, 39), on the page
            // 45.75 and 812.75. A turned box cannot be written with re, so its corners are joined
            // by lines.
            w.Rectangle({0, 0, 40, 40});
        });
        EXPECT_EQ(StreamFaults(out), "") << c.Name << "\n" << out;
        EXPECT_NE(out.find(c.Expected), std::string::npos) << c.Name << "\n" << out;
    }
    // A mirror keeps boxes axis-aligned: the box lands on the other side.
    const std::string mirror = Render([](TEmfWriter& w) {
        // x becomes 100 - x, so 0..40 turns into 60..100. The rectangle is written from its new
        // left edge, 60 * 0.75 = 45, with a positive width.
        w.SetWorldTransform({-1, 0, 0, 1, 100, 0});
        w.Rectangle({0, 0, 41, 41});
    });
    EXPECT_NE(mirror.find("45 812 30 30 re\n"), std::string::npos) << mirror;
    // A pen's width takes the scale of a turning world.
    const std::string wide = Render([](TEmfWriter& w) {
        // The matrix has zeros on its diagonal, so the scale of 2 has to come from the length of
        // its columns and not from the first element. The pen of 4 units is 8 device units wide,
        // or 6 points.
        w.SetWorldTransform({0, 2, -2, 0, 100, 0});
        w.SelectObject(w.CreatePen(PS_SOLID, 4, 0));
        w.MoveToEx(0, 0);
        w.LineTo(10, 0);
    });
    EXPECT_NE(wide.find("\n6 w\n75 842 m\n75 827 l\nS\n"), std::string::npos) << wide;
    // A turned ellipse is four curves through the turned box.
    const std::string ellipse = Render([](TEmfWriter& w) {
        w.SetWorldTransform({0.70710678f, 0.70710678f, -0.70710678f, 0.70710678f, 200, 100});
        w.Ellipse({0, 0, 81, 41});
    });
    EXPECT_EQ(StreamFaults(ellipse), "") << ellipse;
    EXPECT_EQ(Count(ellipse, " c\n"), 4u) << ellipse;
    EXPECT_EQ(Count(ellipse, " re\n"), 0u) << ellipse;
}

TEST_F(RenderClipTest, ClipRectanglesFollowTheMapping) {
    // A clip set under a scaled world lands where the scaled drawing does.
    const std::string out = Render([](TEmfWriter& w) {
        w.SetWorldTransform({2, 0, 0, 2, 0, 0});
        w.IntersectClipRect({0, 0, 10, 10});
        // The clip was turned into device units when it was set, 0..10 becoming 0..20, so going
        // back to the identity does not shrink it.
        w.SetWorldTransform({1, 0, 0, 1, 0, 0});
        Square(w);
    });
    EXPECT_NE(out.find("q\n0 827 15 15 re\nW\nn\n"), std::string::npos) << out;
}

// ------------------------------------------------------------ clean streams

TEST_F(RenderClipTest, MixedDrawingGivesACleanStream) {
    const std::string out = Render([](TEmfWriter& w) {
        w.SelectObject(w.CreatePen(PS_DASH, 2, 0x800000));
        w.MoveToEx(0, 0);
        w.LineTo(50, 50);
        w.SelectObject(w.CreatePen(PS_SOLID, 3, 0x008000));  // after a line: no lone "S"
        w.SelectObject(StockObject(NULL_PEN));
        w.LineTo(60, 10);  // a null pen leaves no open path
        w.SelectObject(StockObject(BLACK_PEN));
        w.SaveDC();
        w.IntersectClipRect({10, 10, 90, 90});
        PathRecord(w, EMR_BEGINPATH);
        w.MoveToEx(10, 10);
        w.LineTo(80, 10);
        // The new pen's colour and dash cannot be written while the figure is being built, since
        // state operators are not allowed there. The path is painted with the pen in force at the
        // painting record, which is this one.
        w.SelectObject(w.CreatePen(PS_DOT, 1, 0x0000FF));  // a pen inside the bracket
        w.LineTo(80, 80);
        PathRecord(w, EMR_CLOSEFIGURE);
        PathRecord(w, EMR_ENDPATH);
        w.SelectObject(w.CreateBrushIndirect(BS_SOLID, 0x00FFFF));
        PathRecord(w, EMR_STROKEANDFILLPATH);
        w.RestoreDC();
        w.Rectangle({5, 5, 30, 30});
        // The line goes into a bracket that no record closes or paints. Nothing of it may be left
        // as an open path at the end of the stream.
        PathRecord(w, EMR_BEGINPATH);  // never ended
        w.LineTo(100, 100);
    });
    EXPECT_EQ(StreamFaults(out), "") << out;
    // The bracket's colours and dash come before its first move-to.
    const size_t bracket = out.find("7.5 834.5 m\n60 834.5 l\n");
    ASSERT_NE(bracket, std::string::npos) << out;
    // A missing operator fails this check too, because find then gives the largest size_t, which
    // is not below the position of the bracket. The colour 0x0000FF is red, as the lowest byte of
    // a COLORREF is red.
    EXPECT_LT(out.find("1 0 0 RG\n"), bracket) << out;
    EXPECT_LT(out.find("1 1 0 rg\n"), bracket) << out;
}

TEST_F(RenderClipTest, TextAndImagesInsideABracketStayOutOfThePath) {
    const std::string out = Render([](TEmfWriter& w) {
        LogFontW lf;
        lf.lfHeight = -16;
        const std::u16string face = u"Liberation Sans";
        std::copy(face.begin(), face.end(), lf.lfFaceName);
        w.SelectObject(w.CreateFontIndirect(lf));
        w.SelectObject(StockObject(GRAY_BRUSH));
        PathRecord(w, EMR_BEGINPATH);
        w.MoveToEx(0, 0);
        w.LineTo(40, 0);
        TEmfTextOut t;
        t.reference = {10, 10};
        t.text = u"Hi";
        t.dx = {9, 9};
        w.ExtTextOutW(t);
        const std::string bmi = Body(BitmapInfoHeader{40, 1, 1, 1, 24, 0, 4, 0, 0, 0, 0});
        w.StretchDIBits(0, 0, 50, 50, 0, 0, 1, 1, bmi, std::string("\0\0\xFF\0", 4));
        // Carries on from (40, 0), where the figure stood before the text and the image, so
        // neither of them may end the path or start a new one.
        w.LineTo(40, 40);
        PathRecord(w, EMR_CLOSEFIGURE);
        PathRecord(w, EMR_ENDPATH);
        PathRecord(w, EMR_FILLPATH);
    });
    EXPECT_EQ(StreamFaults(out), "") << out;
    // Text and image are written as they are played, while the path is held back until the record
    // that fills it. That is why both come before the first move, although the figure was begun
    // ahead of them.
    EXPECT_LT(out.find("ET\n"), out.find(" m\n")) << out;
    EXPECT_LT(out.find(" Do\n"), out.find(" m\n")) << out;
    EXPECT_NE(out.find("0.5 0.5 0.5 rg\n0 842 m\n30 842 l\n30 812 l\nh\nf*\n"), std::string::npos) << out;
}

TEST_F(RenderClipTest, DeepSavesKeepDrawingAndClipping) {
    const std::string out = Render([](TEmfWriter& w) {
        w.SelectObject(StockObject(NULL_PEN));
        w.SelectObject(StockObject(GRAY_BRUSH));
        for (int i = 0; i < 40; ++i) w.SaveDC();
        w.IntersectClipRect({0, 0, 20, 20});
        w.Rectangle({0, 0, 41, 41});
        for (int i = 0; i < 40; ++i) w.RestoreDC();
        w.Rectangle({0, 0, 41, 41});
    });
    EXPECT_EQ(StreamFaults(out), "") << out;
    // The pattern asks for f right after re, which leaves out the clip's rectangle, as that one is
    // followed by W. Both squares have to survive the forty saves.
    EXPECT_EQ(Count(out, " re\nf\n"), 2u) << out;
    // The clip made at the deepest saved level belongs to the last real
    // state, which the final restores bring back from.
    EXPECT_TRUE(out.ends_with("Q\n0.5 0.5 0.5 rg\n0 812 30 30 re\nf\nQ\n")) << out;
}

TEST_F(RenderClipTest, CorruptedClipRecordsKeepTheLevelsBalanced) {
    const std::string emf = Record([](TEmfWriter& w) {
        w.SaveDC();
        w.IntersectClipRect({0, 0, 20, 20});
        w.Record(EMR_EXCLUDECLIPRECT, Body(RectL{2, 2, 8, 8}));
        SelectClipRgn(w, RGN_XOR, {{0, 0, 8, 8}, {10, 0, 18, 8}});
        w.Record(EMR_OFFSETCLIPRGN, Body(PointL{1, 1}));
        w.Record(EMR_SCALEVIEWPORTEXTEX, Body(int32_t(2)) + Body(int32_t(1)) + Body(int32_t(2)) + Body(int32_t(1)));
        w.SetWorldTransform({0, 1, -1, 0, 50, 0});
        PathRecord(w, EMR_BEGINPATH);
        w.Rectangle({0, 0, 30, 30});
        PathRecord(w, EMR_ENDPATH);
        w.Record(EMR_SELECTCLIPPATH, Body(uint32_t(RGN_AND)));
        Square(w);
        w.RestoreDC();
        w.Rectangle({0, 0, 41, 41});
    });
    size_t runs = 0;
    // Walks through the file after the header in steps of four bytes, so record types, sizes and
    // counts as well as coordinates are overwritten in turn, one field per run.
    for (size_t off = sizeof(EmrHeaderEx); off + 4 <= emf.size(); off += 4) {
        // Zero and small numbers make counts and types that look plausible. The two large ones are
        // -1 when read as signed, and the greatest signed value, which strain size checks and
        // coordinate arithmetic.
        for (uint32_t v : {0u, 1u, 5u, 0xFFFFFFFFu, 0x7FFFFFFFu}) {
            std::string bad = emf;
            bad.replace(off, 4, Body(v));
            TMetafile mf;
            mf.SetBytes(bad);
            TPdfDocument page;
            // The content has to stay plain text, or the operators could not be read back from it.
            page.SetCompressionMethod(TPdfCompressionMethod::cmNone);
            page.AddPage();
            try {
                // A damaged record may end the replay with an exception, and that is accepted. The
                // levels opened up to then must be closed all the same, so the stream is examined
                // in either case.
                page.Canvas()->RenderMetaFile(mf);
            } catch (const Exception&) {}
            const std::string out = page.Canvas()->Contents()->Writer().ToPDFString();
            const std::vector<std::string> ops = Operators(out);
            int depth = 0, low = 0;
            for (const std::string& op : ops) {
                if (op == "q") ++depth;
                // The lowest depth is kept as well as the last one, since a Q too many followed by
                // a q too many would end at zero.
                if (op == "Q") low = std::min(low, --depth);
            }
            EXPECT_EQ(depth, 0) << off << " " << v << "\n" << out;
            EXPECT_EQ(low, 0) << off << " " << v;
            ++runs;
        }
    }
    // Makes sure the loops did run. A recording no longer than the header would otherwise pass
    // without having tested anything.
    EXPECT_GT(runs, 100u);
}

TEST_F(RenderClipTest, ClippedPageIsASoundFile) {
    if (!qeltest::HaveProgram("qpdf")) GTEST_SKIP() << "qpdf is not installed";
    // The returned stream is not needed. The call is made for the page it leaves in doc, which is
    // then saved as a whole file.
    Render([](TEmfWriter& w) {
        w.SelectObject(w.CreateBrushIndirect(BS_SOLID, 0x3366CC));
        w.SaveDC();
        w.Record(EMR_EXCLUDECLIPRECT, Body(RectL{40, 40, 80, 80}));
        w.Rectangle({10, 10, 110, 110});
        w.RestoreDC();
        w.SetWorldTransform({0.8660254f, 0.5f, -0.5f, 0.8660254f, 200, 20});
        w.Ellipse({0, 0, 100, 50});
        PathRecord(w, EMR_BEGINPATH);
        w.Ellipse({0, 60, 100, 110});
        PathRecord(w, EMR_ENDPATH);
        // The ellipse was recorded under a world turned by 30 degrees, so the clip is made of
        // curves that no set of rectangles gives exactly. The rectangle drawn next has the same
        // bounds and is cut down to the ellipse.
        w.Record(EMR_SELECTCLIPPATH, Body(uint32_t(RGN_COPY)));
        w.Rectangle({0, 60, 100, 110});
    });
    std::string pdf = qeltest::SaveToString(doc);
    qeltest::TTempDir dir;
    std::string path = dir.File("clip.pdf");
    qeltest::WriteFile(path, pdf);
    auto r = qeltest::RunCommand("qpdf --check " + qeltest::Quote(path));
    EXPECT_EQ(r.ExitCode, 0) << r.Output;
    EXPECT_NE(r.Output.find("No syntax or stream encoding errors"), std::string::npos) << r.Output;
}

}  // namespace
