/*
 * Checks, byte for byte, which PDF operators a canvas call adds to the page content. The fixture
 * gives each test a new uncompressed document with one page, and its helper returns just the text
 * that the passed call appended. One table runs through single calls; the tests after it depend on
 * what the canvas remembers between calls, so the order of their steps matters. The last test
 * leaves out the fixture to see how a canvas behaves before a page exists.
 */
#include <gtest/gtest.h>

#include <functional>

#include "pdf/QelPdf.h"
#include "tests/support/TestSupport.h"

using namespace qel;

namespace {

class CanvasOps : public testing::Test {
protected:
    // Compression is off so the content can be compared as plain operators. The page must be added
    // first, because a canvas without one writes nothing.
    CanvasOps() {
        doc.SetCompressionMethod(TPdfCompressionMethod::cmNone);
        doc.AddPage();
    }
    std::string Written(const std::function<void(TPdfCanvas&)>& fn) { return qeltest::ContentAppended(doc, fn); }
    TPdfDocument doc;
};

TEST_F(CanvasOps, OperatorBytes) {
    // Most numbers are rounded to two decimals and lose trailing zeros: 20.256 gives 20.26, and
    // -0.004 gives 0 without a minus sign. ConcatToCTM keeps fixed decimals, six unless a last
    // argument sets the count, so 0.005 with 2 gives 0.01. Red is the low byte of a colour, so
    // 0x0000FF is 1 0 0, and 0x80 is 128/255, written 0.5. CMYK parts are percentages.
    struct {
        std::function<void(TPdfCanvas&)> Call;
        const char* Out;
    } cases[] = {
        {[](TPdfCanvas& c) { c.GSave(); }, "q\n"},
        {[](TPdfCanvas& c) { c.GRestore(); }, "Q\n"},
        {[](TPdfCanvas& c) { c.ConcatToCTM(1, 0, 0, 1.5, 10, -2.25); },
         "1.000000 0.000000 0.000000 1.500000 10.000000 -2.250000 cm\n"},
        {[](TPdfCanvas& c) { c.ConcatToCTM(1, 0, 0, 1, 0.005, 2, 2); }, "1.00 0.00 0.00 1.00 0.01 2.00 cm\n"},
        {[](TPdfCanvas& c) { c.SetFlat(3); }, "3 i\n"},
        {[](TPdfCanvas& c) { c.SetLineCap(TLineCapStyle::lcRound_End); }, "1 J\n"},
        {[](TPdfCanvas& c) { c.SetLineJoin(TLineJoinStyle::ljBevelJoin); }, "2 j\n"},
        {[](TPdfCanvas& c) {
             c.SetDash({3, 1}, 0);
         },
         "[3 1 ] 0 d\n"},
        {[](TPdfCanvas& c) {
             // A zero in first place leaves the array empty, so the 4 is not written and the line
             // is solid, yet the phase 2 still appears.
             c.SetDash({0, 4}, 2);
         },
         "[] 2 d\n"},
        {[](TPdfCanvas& c) { c.SetDash({}, 0); }, "[] 0 d\n"},
        {[](TPdfCanvas& c) { c.SetLineWidth(1.5); }, "1.5 w\n"},
        {[](TPdfCanvas& c) { c.SetMiterLimit(10); }, "10 M\n"},
        {[](TPdfCanvas& c) { c.MoveTo(10, 20.256); }, "10 20.26 m\n"},
        {[](TPdfCanvas& c) { c.MoveTo(0.004, -0.004); }, "0 0 m\n"},
        {[](TPdfCanvas& c) { c.LineTo(-1, 2.5); }, "-1 2.5 l\n"},
        {[](TPdfCanvas& c) { c.CurveToC(1, 2, 3, 4, 5, 6); }, "1 2 3 4 5 6 c\n"},
        {[](TPdfCanvas& c) { c.CurveToV(1, 2, 3, 4); }, "1 2 3 4 v\n"},
        {[](TPdfCanvas& c) { c.CurveToY(1, 2, 3, 4); }, "1 2 3 4 y\n"},
        {[](TPdfCanvas& c) { c.Rectangle(0, 0, -5, 0); }, "0 0 -5 0 re\n"},
        {[](TPdfCanvas& c) { c.Closepath(); }, "h\n"},
        {[](TPdfCanvas& c) { c.NewPath(); }, "n\n"},
        {[](TPdfCanvas& c) { c.Stroke(); }, "S\n"},
        {[](TPdfCanvas& c) { c.ClosePathStroke(); }, "s\n"},
        {[](TPdfCanvas& c) { c.Fill(); }, "f\n"},
        {[](TPdfCanvas& c) { c.EoFill(); }, "f*\n"},
        {[](TPdfCanvas& c) { c.FillStroke(); }, "B\n"},
        {[](TPdfCanvas& c) { c.ClosepathFillStroke(); }, "b\n"},
        {[](TPdfCanvas& c) { c.EofillStroke(); }, "B*\n"},
        {[](TPdfCanvas& c) { c.ClosepathEofillStroke(); }, "b*\n"},
        {[](TPdfCanvas& c) { c.Clip(); }, "W\n"},
        {[](TPdfCanvas& c) { c.EoClip(); }, "W*\n"},
        {[](TPdfCanvas& c) { c.SetFontAndSize("F0", 12); }, "/F0 12 Tf\n"},
        {[](TPdfCanvas& c) { c.SetFontAndSize("F1", 10.5); }, "/F1 10.5 Tf\n"},
        {[](TPdfCanvas& c) { c.SetTextRenderingMode(TTextRenderingMode::trInvisible); }, "3 Tr\n"},
        {[](TPdfCanvas& c) { c.SetTextRise(65535); }, "65535 Ts\n"},
        {[](TPdfCanvas& c) { c.BeginText(); }, "BT\n"},
        {[](TPdfCanvas& c) { c.EndText(); }, "ET\n"},
        {[](TPdfCanvas& c) { c.MoveTextPoint(57, 771.5); }, "57 771.5 Td\n"},
        {[](TPdfCanvas& c) { c.SetTextMatrix(1, 0, 0, 1, 72, 700); }, "1 0 0 1 72 700 Tm\n"},
        {[](TPdfCanvas& c) { c.MoveToNextLine(); }, "T*\n"},
        {[](TPdfCanvas& c) { c.SetRGBFillColor(0x0000FF); }, "1 0 0 rg\n"},
        {[](TPdfCanvas& c) { c.SetRGBStrokeColor(0x808080); }, "0.5 0.5 0.5 RG\n"},
        {[](TPdfCanvas& c) { c.SetRGBFillColor(TPdfColor(0x80000005)); }, "1 1 1 rg\n"},
        {[](TPdfCanvas& c) { c.SetCMYKFillColor(100, 50, 0, 25); }, "1 0.5 0 0.25 k\n"},
        {[](TPdfCanvas& c) { c.SetCMYKStrokeColor(0, 0, 0, 100); }, "0 0 0 1 K\n"},
    };
    for (auto& c : cases) EXPECT_EQ(Written(c.Call), c.Out);
}

// The page keeps the last value of each text state setting, and a setter writes its operator when
// the new value differs from that one.
TEST_F(CanvasOps, TextStateIsWrittenOnlyOnChange) {
    EXPECT_EQ(Written([](TPdfCanvas& c) {
                  // Both settings start at 0 on a new page, so setting 0 is no change.
                  c.SetCharSpace(0);
                  c.SetWordSpace(0);
              }),
              "");
    EXPECT_EQ(Written([](TPdfCanvas& c) {
                  c.SetCharSpace(1.5f);
                  c.SetCharSpace(1.5f);
              }),
              "1.5 Tc\n");
    EXPECT_EQ(Written([](TPdfCanvas& c) { c.SetWordSpace(2); }), "2 Tw\n");
    EXPECT_EQ(Written([](TPdfCanvas& c) {
                  c.SetLeading(14);
                  c.SetLeading(14);
              }),
              "14 TL\n");
    EXPECT_EQ(Written([](TPdfCanvas& c) { c.SetHorizontalScaling(5); }), "5 Tz\n");
    // The operator carried the 5 as given, but the page stores 10, the least it keeps. Setting 10
    // next therefore counts as no change and writes nothing, while 100 differs and is written.
    EXPECT_EQ(doc.Canvas()->Page()->HorizontalScaling(), 10);
    EXPECT_EQ(Written([](TPdfCanvas& c) { c.SetHorizontalScaling(10); }), "");
    EXPECT_EQ(Written([](TPdfCanvas& c) { c.SetHorizontalScaling(100); }), "100 Tz\n");
    // The comparison uses the unrounded value: 0.004 differs from the stored 100, so an operator
    // is written, and rounding then turns its number into 0.
    EXPECT_EQ(Written([](TPdfCanvas& c) { c.SetHorizontalScaling(0.004f); }), "0 Tz\n");
}

TEST_F(CanvasOps, OutOfRangeTextStateWritesNothing) {
    // The range check comes before the value is stored or written, so a rejected call leaves both
    // the page state and the content as they were.
    EXPECT_THROW(doc.Canvas()->SetCharSpace(-31), EPdfInvalidValue);
    EXPECT_THROW(doc.Canvas()->SetLeading(301), EPdfInvalidValue);
    EXPECT_THROW(doc.Canvas()->SetWordSpace(-1), EPdfInvalidValue);
    EXPECT_EQ(doc.Canvas()->Page()->CharSpace(), 0);
    EXPECT_EQ(Written([](TPdfCanvas&) {}), "");
    // The throwing calls ran outside the helper, which sees only its own call, so the whole
    // content of the page is read here.
    EXPECT_EQ(doc.Canvas()->Contents()->Writer().ToPDFString(), "");
}

TEST_F(CanvasOps, EllipseAndRoundRect) {
    // The arguments are left, bottom, width and height. Four curves start and end at the middle of
    // the left side, with control points 0.5523 of the radius from each curve's end: 25 - 25 *
    // 0.5523 = 11.19. No closing operator follows.
    std::string e = Written([](TPdfCanvas& c) { c.Ellipse(0, 0, 100, 50); });
    EXPECT_EQ(e,
              "0 25 m\n0 11.19 22.39 0 50 0 c\n77.61 0 100 11.19 100 25 c\n"
              "100 38.81 77.61 50 50 50 c\n22.39 50 0 38.81 0 25 c\n");
    // The last two arguments are the full width and height of the corner ellipse, so 20 and 10
    // give radii of 10 and 5, and the bottom edge runs from 10 to 90. This path is closed with
    // "h".
    std::string r = Written([](TPdfCanvas& c) { c.RoundRect(0, 0, 100, 50, 20, 10); });
    EXPECT_EQ(r,
              "10 0 m\n90 0 l\n95.52 0 100 2.24 100 5 c\n100 45 l\n100 47.76 95.52 50 90 50 c\n"
              "10 50 l\n4.48 50 0 47.76 0 45 c\n0 5 l\n0 2.24 4.48 0 10 0 c\nh\n");
}

TEST_F(CanvasOps, NewPageStartsWithAFreshTextState) {
    doc.Canvas()->SetCharSpace(2);
    doc.AddPage();
    // The 2 set on the first page must not carry over, as each page's content begins with the PDF
    // defaults. So 0 is no change here, while 2 has to be written again.
    EXPECT_EQ(Written([](TPdfCanvas& c) { c.SetCharSpace(0); }), "");
    EXPECT_EQ(Written([](TPdfCanvas& c) { c.SetCharSpace(2); }), "2 Tc\n");
}

TEST(CanvasWithoutPage, WritesNothingAndRaisesNothing) {
    TPdfDocument doc;
    TPdfCanvas* c = doc.Canvas();
    c->GSave();
    c->MoveTo(1, 2);
    c->SetDash({1}, 0);
    c->SetCharSpace(3);
    c->SetHorizontalScaling(50);
    c->SetRGBFillColor(0);
    c->Ellipse(0, 0, 1, 1);
    // Drawing calls without a page are dropped and leave the flag false, but NewPath still sets
    // it. Page() throws in this state, whereas Contents() returns null, so callers have to test
    // its result.
    EXPECT_FALSE(c->NewPathFlag());
    c->NewPath();
    EXPECT_TRUE(c->NewPathFlag());
    EXPECT_THROW(c->Page(), EPdfInvalidOperation);
    EXPECT_EQ(c->Contents(), nullptr);
}

}  // namespace
