// Records of the replay beyond lines, shapes and text basics: angle arcs,
// widened and flattened paths, condensed text, one-bit DIBs with their own
// colours.
#include <gtest/gtest.h>

#include "tests/pdf/gdi/RenderFixture.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "pdf/QelPdf.h"
#include "platform/emf/EmfWriter.h"
#include "tests/support/TestSupport.h"

using namespace qel;
using namespace qel::emf;

namespace {

using qeltest::Body;

constexpr double kPi = 3.14159265358979323846;

using qeltest::Count;

bool Has(const std::string& s, const std::string& what) { return s.find(what) != std::string::npos; }

// Formats the number through the PDF writer itself, trailing space included, so expected operands
// can simply be joined and are rounded as the writer rounds them.
std::string Num(double v) {
    return qeltest::Written([&](TPdfWrite& w) { w.AddWithSpace(v); });
}

// Body gives the whole structure with its leading Emr header; the header is cut off because Record
// gets the record type separately and the payload without it.
void AngleArc(TEmfWriter& w, PointL center, uint32_t radius, float start, float sweep) {
    EmrAngleArc r;
    r.ptlCenter = center;
    r.nRadius = radius;
    r.eStartAngle = start;
    r.eSweepAngle = sweep;
    w.Record(EMR_ANGLEARC, Body(r).substr(sizeof(Emr)));
}

class RenderRecords : public qeltest::TRenderFixture {
protected:
    std::string Draw(const qeltest::TDraw& draw) { return Replay(Record(draw)); }
    // Page coordinates of a logical point (0.75 points a unit, y from the top).
    static std::string At(double x, double y) { return Num(x * 0.75) + Num(842 - y * 0.75); }
};

// Angles are in degrees, counterclockwise as seen, while logical y grows downwards. With centre
// (100, 100) and radius 40, a start of 0 and a sweep of 90 run from (140, 100) to (100, 60). A
// start of 90 and a sweep of -180 end at -90 degrees, which is (100, 140). The expected counts are
// one curve for each quarter turn, so 450 degrees need five and the extra turn is not dropped.
TEST_F(RenderRecords, AngleArcDrawsALineThenTheArcAndMovesThePosition) {
    struct {
        const char* Name;
        float Start, Sweep;
        size_t Curves;
        double EndX, EndY;  // logical
    } cases[] = {
        {"quarter, counterclockwise on the screen", 0, 90, 1, 100, 60},
        {"half, clockwise", 90, -180, 2, 100, 140},
        {"more than a turn", 0, 450, 5, 100, 60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::unique_ptr<TPdfEnum> e;
        const std::string out = Draw([&](TEmfWriter& w) {
            w.MoveToEx(10, 10);
            AngleArc(w, {100, 100}, 40, c.Start, c.Sweep);
            w.LineTo(0, 0);
        });
        // From the position a line to the start, then the curves, stroked.
        const double sx = 100 + 40 * std::cos(c.Start * kPi / 180), sy = 100 - 40 * std::sin(c.Start * kPi / 180);
        // At(10, 10) is 7.5 and 834.5 in page points. The line has to come directly after the
        // move, so the arc record itself joins the old position to the arc's start.
        EXPECT_TRUE(Has(out, At(10, 10) + "m\n" + At(sx, sy) + "l\n")) << out;
        EXPECT_EQ(Count(out, " c\n"), c.Curves) << out;
        EXPECT_TRUE(Has(out, At(c.EndX, c.EndY) + "c\nS\n")) << out;
        // The next line starts at the arc's end.
        EXPECT_TRUE(Has(out, At(c.EndX, c.EndY) + "m\n" + At(0, 0) + "l\nS\n")) << out;
    }
    // Inside a bracket the arc only builds the path.
    const std::string bracket = Draw([&](TEmfWriter& w) {
        w.Record(EMR_BEGINPATH, "");
        AngleArc(w, {100, 100}, 40, 0, 90);
        w.Record(EMR_ENDPATH, "");
        w.Record(EMR_STROKEPATH, Body(RectL{}));
    });
    // The single stroke belongs to STROKEPATH; an arc that also painted itself would make it two.
    EXPECT_EQ(Count(bracket, "S\n"), 1u) << bracket;
    // A null pen strokes nothing and leaves no path.
    const std::string none = Draw([&](TEmfWriter& w) {
        w.SelectObject(StockObject(NULL_PEN));
        AngleArc(w, {100, 100}, 40, 0, 90);
    });
    EXPECT_FALSE(Has(none, "S\n")) << none;
}

// The outline of a widened path is not computed: the original lines are stroked with the widening
// pen's width in the brush's colour, which looks the same as filling the outline. Colours are
// stored with red in the low byte, so brush 0xFF0000 is blue and appears as the stroke colour 0 0
// 1 RG, not as a fill colour.
TEST_F(RenderRecords, WidenedPathIsFilledAsAStrokeInTheBrushColour) {
    struct {
        const char* Name;
        uint32_t Paint;
        bool Brush;
        // Want has to occur in the output and Not must be absent. Without a brush there is nothing
        // to paint with, so an empty save and restore pair is expected.
        std::string Want, Not;
    } cases[] = {
        // The bracket's path is written once, after the pen that paints it.
        {"FILLPATH", EMR_FILLPATH, true, "0 0 1 RG\n", "\nf\n"},
        {"STROKEANDFILLPATH", EMR_STROKEANDFILLPATH, true, "0 0 1 RG\n", "\nB\n"},
        {"no brush: nothing", EMR_FILLPATH, false, "q\nQ\n", "S\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string out = Draw([&](TEmfWriter& w) {
            w.SelectObject(w.CreatePen(PS_SOLID, 8, 0x0000FF));
            if (c.Brush) w.SelectObject(w.CreateBrushIndirect(BS_SOLID, 0xFF0000));
            w.Record(EMR_BEGINPATH, "");
            w.MoveToEx(10, 10);
            w.LineTo(100, 10);
            w.LineTo(100, 100);
            w.Record(EMR_ENDPATH, "");
            w.Record(EMR_WIDENPATH, "");
            w.SelectObject(StockObject(BLACK_PEN));  // the widening pen counts
            w.Record(c.Paint, Body(RectL{}));
        });
        EXPECT_TRUE(Has(out, c.Want)) << out;
        EXPECT_FALSE(Has(out, c.Not)) << out;
        if (c.Brush) {
            // 8 units at 0.75 points each make 6. The black pen selected after WIDENPATH must not
            // change this width.
            EXPECT_TRUE(Has(out, "6 w\n")) << "8 units wide\n" << out;
        }
        EXPECT_EQ(Count(out, "S\n"), c.Brush ? 1u : 0u) << "stroked once, as a whole\n" << out;
        if (c.Brush) {
            // The path follows the colour.
            const std::string copy = out.substr(out.find("0 0 1 RG\n"));
            EXPECT_TRUE(Has(copy, At(10, 10) + "m\n" + At(100, 10) + "l\n" + At(100, 100) + "l\nS\n")) << out;
        }
    }
    // A widened path then stroked, and a later path, are painted as usual.
    const std::string out = Draw([&](TEmfWriter& w) {
        w.SelectObject(w.CreateBrushIndirect(BS_SOLID, 0xFF0000));
        w.Record(EMR_BEGINPATH, "");
        w.Rectangle({10, 10, 50, 50});
        w.Record(EMR_ENDPATH, "");
        w.Record(EMR_WIDENPATH, "");
        // Dropping the path has to drop its widened state too. If that state survived, the next
        // bracket would be stroked in blue (RG) where a plain fill in blue (rg) is expected.
        w.Record(EMR_ABORTPATH, "");
        w.Record(EMR_BEGINPATH, "");
        w.Rectangle({10, 10, 50, 50});
        w.Record(EMR_ENDPATH, "");
        w.Record(EMR_FILLPATH, Body(RectL{}));
    });
    EXPECT_TRUE(Has(out, "0 0 1 rg\n")) << out;
    EXPECT_FALSE(Has(out, "0 0 1 RG\n")) << out;
}

// PDF does not allow colour or line width operators between building a path and painting it. A pen
// selected at either place must therefore neither split the path nor paint it early.
TEST_F(RenderRecords, PenChangesInAndAfterABracketDoNotPaintItsPath) {
    for (bool afterEnd : {false, true}) {
        SCOPED_TRACE(afterEnd ? "after ENDPATH" : "inside the bracket");
        const std::string out = Draw([&](TEmfWriter& w) {
            w.Record(EMR_BEGINPATH, "");
            w.MoveToEx(10, 10);
            w.LineTo(100, 10);
            if (!afterEnd) w.SelectObject(w.CreatePen(PS_SOLID, 4, 0x0000FF));
            w.LineTo(100, 100);
            w.Record(EMR_ENDPATH, "");
            if (afterEnd) w.SelectObject(w.CreatePen(PS_SOLID, 4, 0x0000FF));
            w.Record(EMR_STROKEPATH, Body(RectL{}));
        });
        // One stroke, of the whole path, after its last point.
        EXPECT_EQ(Count(out, "S\n"), 1u) << out;
        EXPECT_TRUE(Has(out, At(100, 100) + "l\n")) << out;
        // The first stroke operator comes after the last point, so no part of the path was painted
        // before it was complete.
        EXPECT_LT(out.find(At(100, 100) + "l\n"), out.find("S\n")) << out;
    }
}

TEST_F(RenderRecords, FlattenedPathKeepsItsCurves) {
    const auto draw = [&](bool flatten) {
        return Draw([&](TEmfWriter& w) {
            w.Record(EMR_BEGINPATH, "");
            w.MoveToEx(10, 10);
            w.PolyBezierTo({{20, 0}, {40, 0}, {50, 10}});
            w.Record(EMR_ENDPATH, "");
            if (flatten) w.Record(EMR_FLATTENPATH, "");
            w.Record(EMR_STROKEPATH, Body(RectL{}));
        });
    };
    const std::string flat = draw(true);
    // Comparing whole streams shows that flattening changes nothing; the curve count below rules
    // out two outputs that are equal but both lack the curve.
    EXPECT_EQ(flat, draw(false));
    EXPECT_EQ(Count(flat, " c\n"), 1u) << flat;
}

TEST_F(RenderRecords, CondensedAndExpandedTextIsScaledHorizontally) {
    LogFontW lf;
    lf.lfHeight = -16;
    lf.lfWeight = 400;
    SetFaceName(lf, u"Arial");
    // Plays a metafile that just creates the font and reads the resulting specification from the
    // first object slot, without drawing text.
    const auto specOf = [&](int32_t width) {
        LogFontW f = lf;
        f.lfWidth = width;
        auto e = Play([&](TEmfWriter& w) { w.CreateFontIndirect(f); });
        return e->Objects().at(0).FontSpec;
    };
    // A width of 0 asks for the font's natural proportions, hence no scaling. Other widths scale
    // linearly, so 8 must give twice the factor of 4.
    EXPECT_EQ(specOf(0).widthScale, 1.0f);
    const float half = specOf(4).widthScale, full = specOf(8).widthScale;
    EXPECT_GT(half, 0.3f);
    EXPECT_LT(half, 1.0f);
    EXPECT_FLOAT_EQ(full, 2 * half);
    for (int32_t width : {4, 8, -8}) {
        SCOPED_TRACE(width);
        LogFontW f = lf;
        f.lfWidth = width;
        const float scale = specOf(width).widthScale;
        const std::string out = Draw([&](TEmfWriter& w) {
            w.SelectObject(w.CreateFontIndirect(f));
            // No advances: the PDF font's widths are used.
            EmrExtTextOut r;
            r.rclBounds = RectL{0, 0, -1, -1};
            r.emrtext.ptlReference = {10, 40};
            r.emrtext.nChars = 4;
            // The offset counts from the start of the record, header included, although the header
            // is cut from the body below. The text follows the structure directly; four UTF-16
            // units take 8 bytes, so no padding is needed.
            r.emrtext.offString = sizeof(EmrExtTextOut);
            const std::u16string text = u"Wide";
            std::string body = Body(r).substr(sizeof(Emr));
            for (char16_t ch : text) body += Body(ch);
            w.Record(EMR_EXTTEXTOUTW, body);
        });
        // Tz takes a percentage, so a scale of 0.5 is written as 50. The product is rounded to
        // float first, since double arithmetic could print different last digits. A colour
        // operator may stand between Tz and BT.
        EXPECT_TRUE(Has(out, Num(double(float(100 * scale))) + "Tz\nBT\n") ||
                    Has(out, Num(double(float(100 * scale))) + "Tz\n0 0 0 rg\nBT\n"))
            << out;
        // Tz stays in force after ET, so it must be set back to 100 or later text would be
        // condensed as well.
        EXPECT_TRUE(Has(out, "ET\n100 Tz\n")) << out;
    }
}

// The character count stays at its default, leaving the rectangle as the one thing to draw. Of the
// three calls the first alone paints: the second lacks ETO_OPAQUE and the third has an empty
// rectangle. The black brush is selected to show that the colour comes from the background colour.
TEST_F(RenderRecords, EmptyOpaqueTextFillsItsRectangleInTheBackgroundColour) {
    const auto text = [](TEmfWriter& w, uint32_t options, RectL rcl) {
        EmrExtTextOut r;
        r.rclBounds = RectL{0, 0, -1, -1};
        r.emrtext.ptlReference = {10, 40};
        r.emrtext.fOptions = options;
        r.emrtext.rcl = rcl;
        w.Record(EMR_EXTTEXTOUTW, Body(r).substr(sizeof(Emr)));
    };
    const std::string out = Draw([&](TEmfWriter& w) {
        w.SetBkColor(0x00FFFF);
        w.SelectObject(StockObject(BLACK_BRUSH));
        text(w, ETO_OPAQUE, RectL{10, 20, 50, 60});
        text(w, 0, RectL{100, 20, 150, 60});
        text(w, ETO_OPAQUE, RectL{0, 0, 0, 0});
    });
    EXPECT_EQ(Count(out, " re\n"), 1u) << out;
    // 0x00FFFF is red plus green, hence 1 1 0. The right and bottom edges are excluded: 10 to 50
    // covers 39 units, or 29.25 points. PDF rectangles start at the lower left, so the corner is
    // the logical point (10, 59).
    EXPECT_TRUE(Has(out, "1 1 0 rg\n" + At(10, 59) + Num(29.25) + Num(29.25) + "re\nf\n")) << out;
}

TEST_F(RenderRecords, OneBitDibKeepsItsTwoColours) {
    // A 4 x 1 one-bit DIB with red for 0 and blue for 1: 0 1 1 0.
    std::string bmi(40, '\0');
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(bmi.data() + at, &v, 4); };
    put32(0, 40);
    put32(4, 4);
    put32(8, 1);
    bmi[12] = 1;
    bmi[14] = 1;
    bmi += std::string("\0\0\xFF\0\xFF\0\0\0", 8);  // blue green red reserved
    // The leftmost pixel is the highest bit: 0x60 is 0110 0000, giving 0 1 1 0. The other three
    // bytes pad the row to four.
    const std::string bits("\x60\0\0\0", 4);
    for (uint32_t rop : {uint32_t(SRCCOPY), uint32_t(0x00330008) /* NOTSRCCOPY */}) {
        SCOPED_TRACE(rop);
        // A new document for each operation makes QelImg0 the image of this pass, and without
        // compression its pixel bytes can be compared directly.
        doc.NewDoc();
        doc.SetCompressionMethod(TPdfCompressionMethod::cmNone);
        doc.AddPage();
        Draw([&](TEmfWriter& w) { w.StretchDIBits(0, 0, 40, 10, 0, 0, 4, 1, bmi, bits, DIB_RGB_COLORS, rop); });
        TPdfXObject* x = doc.GetXObject("QelImg0");
        ASSERT_NE(x, nullptr);
        const std::string all = qeltest::Written(&doc, [&](TPdfWrite& w) { x->WriteBodyTo(w); });
        // NOTSRCCOPY inverts the palette and leaves the indices alone: red FF0000 becomes 00FFFF
        // and blue 0000FF becomes FFFF00.
        const std::string colours = rop == uint32_t(SRCCOPY) ? "<FF0000 0000FF " : "<00FFFF FFFF00 ";
        EXPECT_TRUE(Has(all, "/Indexed/DeviceRGB 255 " + colours)) << all.substr(0, 200);
        // One byte is expected for each pixel. The length is explicit because the literal contains
        // zero bytes: 7 for the keyword and line end, plus 4 pixels.
        EXPECT_TRUE(Has(all, std::string("stream\n\0\1\1\0", 11))) << all.substr(0, 200);
    }
}

}  // namespace
