// Pens on the page: dash arrays, end caps, joins and miter limits, GDI's
// width rules (one device pixel at least, thin dashes only), the stock pens
// and the null pen; and a page of pens rendered by pdftoppm.
#include <gtest/gtest.h>

#include "tests/pdf/gdi/RenderFixture.h"

#include <filesystem>
#include <functional>
#include <limits>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "pdf/QelPdf.h"
#include "pdf/gdi/PdfPenStyle.h"
#include "platform/emf/EmfWriter.h"
#include "platform/emf/TMetafile.h"
#include "tests/support/TestSupport.h"

using namespace qel;
using namespace qel::emf;

namespace {

using qeltest::Body;
using qeltest::TDraw;

// Why a content stream is not clean, or "" when it is: a stroke-state or
// colour operator while a path is being built, or a path left unpainted at
// the end.
std::string StreamFault(const std::string& content) {
    // PDF allows no graphics state operators between the start of a path and its painting, so one
    // flag is enough: building operators set it and painting ones, n included, clear it. For "0 0
    // m 1 w" the answer is "'w' inside a path".
    static const std::vector<std::string> build = {"m", "l", "c", "v", "y", "re", "h"};
    static const std::vector<std::string> paint = {"S", "s", "f", "F", "f*", "B", "B*", "b", "b*", "n"};
    static const std::vector<std::string> state = {"w", "d", "J", "j", "M", "RG", "rg", "G", "g"};
    auto in = [](const std::vector<std::string>& v, const std::string& t) {
        for (const std::string& s : v)
            if (s == t) return true;
        return false;
    };
    // Splitting at white space separates operators from numbers. Tokens in none of the three
    // lists, such as numbers, brackets, q and Q, leave the flag as it is.
    std::istringstream tokens(content);
    std::string t;
    bool open = false;
    while (tokens >> t) {
        if (in(build, t))
            open = true;
        else if (in(paint, t))
            open = false;
        else if (in(state, t) && open)
            return "'" + t + "' inside a path";
    }
    return open ? "a path is left open" : "";
}

// A 400 x 300 pixel drawing at 96 pixels per inch: one device pixel is
// 0.75 point.
class RenderPensTest : public qeltest::TRenderFixture {
protected:
    // The operators written for pen, then a line from (0, 0) to (10, 10).
    std::string Line(const TDraw& pen) {
        // The pen is written when the line needs it, so its operators stand directly before the
        // line's path, whatever mapping records the pen function adds.
        return Replay(Record([&](TEmfWriter& w) {
            pen(w);
            w.MoveToEx(0, 0);
            w.LineTo(10, 10);
        }));
    }
};

// The record body is the float's four bytes; the integer form that some writers use is recorded by
// hand in its own case.
void MiterLimit(TEmfWriter& w, float limit) { w.Record(EMR_SETMITERLIMIT, Body(limit)); }

TEST_F(RenderPensTest, StrokeOperatorsByPen) {
    struct {
        const char* Name;
        TDraw Pen;
        const char* Expected;  // written before the line, after the colour
    } cases[] = {
        // User styles: geometric entries are logical units, cosmetic ones pixels.
        {"geometric user style",
         [](TEmfWriter& w) {
             // Lengths are logical units: 6 and 2 become 4.5 and 1.5 points, and the width 2
             // becomes 1.5. No join is given, so it is round.
             w.SelectObject(w.ExtCreatePen(PS_GEOMETRIC | PS_USERSTYLE | PS_ENDCAP_FLAT, 2, 0, BS_SOLID, 0, {6, 2}));
         },
         "[4.5 1.5 ] 0 d\n0 J\n1 j\n1.5 w\n"},
        {"geometric user style, odd count, world scale 2",
         [](TEmfWriter& w) {
             // The world scale applies to dashes and width alike: 4, 2 and 1 become 6, 3 and 1.5
             // points. The odd number of entries is written as it stands, since PDF also repeats
             // such an array with on and off swapped.
             w.SetWorldTransform({2, 0, 0, 2, 0, 0});
             w.SelectObject(w.ExtCreatePen(PS_GEOMETRIC | PS_USERSTYLE, 2, 0, BS_SOLID, 0, {4, 2, 1}));
         },
         "[6 3 1.5 ] 0 d\n1 J\n1 j\n3 w\n"},
        {"cosmetic user style, flat ends",
         [](TEmfWriter& w) {
             // Cosmetic entries count in pixels, so 4 is 3 points. The ends are flat although the
             // style names no cap, because round ends would reach into the gaps.
             w.SelectObject(w.ExtCreatePen(PS_COSMETIC | PS_USERSTYLE, 1, 0, BS_SOLID, 0, {4, 4}));
         },
         "[3 3 ] 0 d\n0 J\n0.75 w\n"},
        {"user style of zeros is solid",
         [](TEmfWriter& w) {
             // PDF does not allow a dash array whose entries are all zero, so the pen has to fall
             // back to an empty one.
             w.SelectObject(w.ExtCreatePen(PS_GEOMETRIC | PS_USERSTYLE, 2, 0, BS_SOLID, 0, {0, 0}));
         },
         "[] 0 d\n1 J\n1 j\n1.5 w\n"},
        // Geometric built-in dashes scale with the width.
        {"geometric dash, flat cap, miter join",
         [](TEmfWriter& w) {
             // The width is 4 * 0.75 = 3 points, the dash three widths and the gap one, which
             // gives 9 and 3.
             w.SelectObject(w.ExtCreatePen(PS_GEOMETRIC | PS_DASH | PS_ENDCAP_FLAT | PS_JOIN_MITER, 4, 0));
         },
         "[9 3 ] 0 d\n0 J\n0 j\n10 M\n3 w\n"},
        {"geometric dot, square cap, bevel join",
         [](TEmfWriter& w) {
             w.SelectObject(w.ExtCreatePen(PS_GEOMETRIC | PS_DOT | PS_ENDCAP_SQUARE | PS_JOIN_BEVEL, 4, 0));
         },
         "[3 3 ] 0 d\n2 J\n2 j\n3 w\n"},
        {"geometric dash-dot-dot",
         [](TEmfWriter& w) { w.SelectObject(w.ExtCreatePen(PS_GEOMETRIC | PS_DASHDOTDOT, 4, 0)); },
         "[9 3 3 3 3 3 ] 0 d\n1 J\n1 j\n3 w\n"},
        {"the miter limit of the context",
         [](TEmfWriter& w) {
             // The limit is set before the pen is created, but it belongs to the context and is
             // read when the pen is written.
             MiterLimit(w, 4);
             w.SelectObject(w.ExtCreatePen(PS_GEOMETRIC | PS_JOIN_MITER, 4, 0));
         },
         "[] 0 d\n1 J\n0 j\n4 M\n3 w\n"},
        {"a miter limit stored as an integer",
         [](TEmfWriter& w) {
             // The bits of the integer 4 read as a float are almost zero and would be dropped as
             // too small, so the value has to be recognised as an integer to give 4 M.
             w.Record(EMR_SETMITERLIMIT, Body(uint32_t(4)));
             w.SelectObject(w.ExtCreatePen(PS_GEOMETRIC | PS_JOIN_MITER, 4, 0));
         },
         "[] 0 d\n1 J\n0 j\n4 M\n3 w\n"},
        {"a miter limit below 1 is 1",
         [](TEmfWriter& w) {
             // PDF needs a miter limit of at least 1, so 0.5 is raised to it. It is still large
             // enough to replace the initial limit of 10.
             MiterLimit(w, 0.5f);
             w.SelectObject(w.ExtCreatePen(PS_GEOMETRIC | PS_JOIN_MITER, 4, 0));
         },
         "[] 0 d\n1 J\n0 j\n1 M\n3 w\n"},
        // Thin pens dash in device pixels; wider ones are solid.
        {"thin dash", [](TEmfWriter& w) { w.SelectObject(w.CreatePen(PS_DASH, 1, 0)); },
         "[13.5 4.5 ] 0 d\n0 J\n0.75 w\n"},
        {"thin dot", [](TEmfWriter& w) { w.SelectObject(w.CreatePen(PS_DOT, 0, 0)); },
         "[2.25 2.25 ] 0 d\n0 J\n0.75 w\n"},
        {"thin dash-dot", [](TEmfWriter& w) { w.SelectObject(w.CreatePen(PS_DASHDOT, 1, 0)); },
         "[6.75 4.5 2.25 4.5 ] 0 d\n0 J\n0.75 w\n"},
        {"thin dash-dot-dot", [](TEmfWriter& w) { w.SelectObject(w.CreatePen(PS_DASHDOTDOT, 1, 0)); },
         "[6.75 2.25 2.25 2.25 2.25 2.25 ] 0 d\n0 J\n0.75 w\n"},
        {"alternate", [](TEmfWriter& w) { w.SelectObject(w.ExtCreatePen(PS_COSMETIC | PS_ALTERNATE, 1, 0)); },
         "[0.75 0.75 ] 0 d\n0 J\n0.75 w\n"},
        {"cosmetic dash on a wide pen is solid",
         [](TEmfWriter& w) { w.SelectObject(w.CreatePen(PS_DASH | PS_ENDCAP_FLAT, 4, 0)); }, "[] 0 d\n0 J\n1 j\n3 w\n"},
        {"a one-unit dash drawn two pixels wide is solid",
         [](TEmfWriter& w) {
             // What counts is the width on the device: 1 unit is 2 pixels here, and a pen that
             // wide loses its dashes and gets the join of a wide pen.
             w.SetWorldTransform({2, 0, 0, 2, 0, 0});
             w.SelectObject(w.CreatePen(PS_DOT, 1, 0));
         },
         "[] 0 d\n1 J\n1 j\n1.5 w\n"},
        {"a wide dash mapped to one pixel keeps its dashes",
         [](TEmfWriter& w) {
             // The opposite case: 4 units times 100 / 400 is one pixel, so the pen counts as thin
             // and is dashed in pixels, 18 on and 6 off.
             w.SetMapMode(MM_ANISOTROPIC);
             w.SetWindowExtEx(400, 400);
             w.SetViewportExtEx(100, 100);
             w.SelectObject(w.CreatePen(PS_DASH, 4, 0));
         },
         "[13.5 4.5 ] 0 d\n0 J\n0.75 w\n"},
        // Widths: one device pixel at least, whatever the mapping.
        {"width 0", [](TEmfWriter& w) { w.SelectObject(w.CreatePen(PS_SOLID, 0, 0)); }, "[] 0 d\n1 J\n0.75 w\n"},
        {"width 0 under a world scale",
         [](TEmfWriter& w) {
             // Width 0 means one pixel and is not a length, so the scale of 3 must not turn it
             // into anything wider than 0.75 point.
             w.SetWorldTransform({3, 0, 0, 3, 0, 0});
             w.SelectObject(w.CreatePen(PS_SOLID, 0, 0));
         },
         "[] 0 d\n1 J\n0.75 w\n"},
        {"width 1 narrowed by the viewport stays a pixel",
         [](TEmfWriter& w) {
             // One unit is a quarter of a pixel here, and the width is raised to a full pixel.
             w.SetMapMode(MM_ANISOTROPIC);
             w.SetWindowExtEx(400, 400);
             w.SetViewportExtEx(100, 100);
             w.SelectObject(w.CreatePen(PS_SOLID, 1, 0));
         },
         "[] 0 d\n1 J\n0.75 w\n"},
        {"a cosmetic pen is one pixel whatever its width",
         [](TEmfWriter& w) { w.SelectObject(w.ExtCreatePen(PS_COSMETIC | PS_SOLID, 5, 0)); }, "[] 0 d\n1 J\n0.75 w\n"},
    };
    for (auto& c : cases) {
        const std::string out = Line(c.Pen);
        // The expected text is joined to the colour in front and to the start of the line behind,
        // so an extra operator anywhere between them makes the search fail.
        EXPECT_NE(out.find(std::string("0 0 0 RG\n") + c.Expected + "0 842 m\n"), std::string::npos) << c.Name << "\n"
                                                                                                     << out;
        EXPECT_EQ(StreamFault(out), "") << c.Name << "\n" << out;
    }
}

TEST_F(RenderPensTest, JoinAndMiterLimitOnlyWhereTheyShow) {
    struct {
        const char* Name;
        TDraw Pen;
        bool Join, Miter;
    } cases[] = {
        {"thin pen: no join", [](TEmfWriter& w) { w.SelectObject(w.CreatePen(PS_SOLID, 1, 0)); }, false, false},
        {"round join: no miter limit",
         [](TEmfWriter& w) {
             // The limit is set on purpose: a round join makes no use of it, so it must not be
             // written even when the context has one.
             MiterLimit(w, 4);
             w.SelectObject(w.CreatePen(PS_SOLID, 3, 0));
         },
         true, false},
        {"thin mitred pen: neither",
         [](TEmfWriter& w) {
             // The join is mitred but the pen is one pixel wide, where no join can be seen, so the
             // width decides before the style does.
             MiterLimit(w, 4);
             w.SelectObject(w.ExtCreatePen(PS_GEOMETRIC | PS_JOIN_MITER, 1, 0));
         },
         false, false},
        {"a limit alone writes nothing", [](TEmfWriter& w) { MiterLimit(w, 4); }, false, false},
    };
    for (auto& c : cases) {
        const std::string out = Line(c.Pen);
        // The search is for a small j; the cap operator J is written for these pens too and must
        // not be taken for a join.
        EXPECT_EQ(out.find(" j\n") != std::string::npos, c.Join) << c.Name << "\n" << out;
        EXPECT_EQ(out.find(" M\n") != std::string::npos, c.Miter) << c.Name << "\n" << out;
    }
}

TEST_F(RenderPensTest, MiterLimitIsSavedWithTheContext) {
    const std::string out = Replay(Record([](TEmfWriter& w) {
        // The pen is selected once, before the save, so both rectangles use the same object and
        // just the limit in the context differs.
        w.SelectObject(w.ExtCreatePen(PS_GEOMETRIC | PS_JOIN_MITER, 4, 0));
        w.SaveDC();
        MiterLimit(w, 3);
        w.Rectangle({0, 0, 10, 10});
        w.RestoreDC();
        w.Rectangle({20, 20, 30, 30});
    }));
    // The first rectangle is drawn with 3 and the second, after the restore, with the initial 10.
    // If the renderer compared pen objects and not the limit, the second rectangle would keep 3.
    const size_t three = out.find("3 M\n"), ten = out.find("10 M\n");
    ASSERT_NE(three, std::string::npos) << out;
    ASSERT_NE(ten, std::string::npos) << "the restored limit is written again\n" << out;
    EXPECT_LT(three, ten) << out;
    EXPECT_EQ(StreamFault(out), "") << out;
}

TEST_F(RenderPensTest, UnchangedStrokeWritesNothingAgain) {
    const std::string out = Replay(Record([](TEmfWriter& w) {
        w.SelectObject(w.ExtCreatePen(PS_GEOMETRIC | PS_DASH | PS_JOIN_MITER, 4, 0x0000FF));
        w.Rectangle({0, 0, 10, 10});
        // The same stroke from another object.
        w.SelectObject(w.ExtCreatePen(PS_GEOMETRIC | PS_DASH | PS_JOIN_MITER, 4, 0x0000FF));
        w.Rectangle({20, 20, 30, 30});
    }));
    // The second rectangle is nothing but its path and S, as a dash array is compared by its
    // values like the rest of the stroke.
    EXPECT_EQ(out,
              "q\n1 0 0 RG\n[9 3 ] 0 d\n1 J\n0 j\n10 M\n3 w\n0 835.25 6.75 6.75 re\nS\n"
              "15 820.25 6.75 6.75 re\nS\nQ\n");
}

TEST_F(RenderPensTest, ForgottenPenIsWrittenWhole) {
    // Play returns the renderer while it still knows which stroke it wrote, and that memory is
    // what the two calls below test.
    auto e = Play([](TEmfWriter& w) {
        w.SelectObject(w.ExtCreatePen(PS_GEOMETRIC | PS_DASH | PS_JOIN_MITER, 4, 0x0000FF));
        w.Rectangle({0, 0, 10, 10});
    });
    TPdfWrite& out = doc.Canvas()->Contents()->Writer();
    // Runs act and returns what it added to the page, by comparing the stream's length before and
    // after.
    auto written = [&](const std::function<void()>& act) {
        const std::string before = out.ToPDFString();
        act();
        return out.ToPDFString().substr(before.size());
    };
    EXPECT_EQ(written([&] { e->NeedPen(); }), "");
    // After ForgetPen the page's state counts as unknown, so each stroke operator has to be
    // written again, even though the pen has not changed.
    EXPECT_EQ(written([&] {
                  e->ForgetPen();
                  e->NeedPen();
              }),
              "1 0 0 RG\n[9 3 ] 0 d\n1 J\n0 j\n10 M\n3 w\n");
}

TEST_F(RenderPensTest, StockPensAreThinSolidPens) {
    struct {
        const char* Name;
        uint32_t Stock;
        const char* After;  // written for the second line
    } cases[] = {
        {"black pen", BLACK_PEN, "0 0 0 RG\n[] 0 d\n1 J\n0.75 w\n7.5 834.5 m\n"},
        {"white pen", WHITE_PEN, "1 1 1 RG\n[] 0 d\n1 J\n0.75 w\n7.5 834.5 m\n"},
    };
    for (auto& c : cases) {
        const std::string out = Replay(Record([&](TEmfWriter& w) {
            // The first pen differs from a stock pen in colour, dash, cap and width, so each of
            // these must be written anew for the second line.
            w.SelectObject(w.ExtCreatePen(PS_GEOMETRIC | PS_DASH | PS_ENDCAP_SQUARE, 8, 0x0000FF));
            w.MoveToEx(0, 0);
            w.LineTo(10, 10);
            w.SelectObject(StockObject(c.Stock));
            // The line goes on from (10, 10), so its path starts at 7.5 and 842 - 7.5 = 834.5,
            // which ties the expected operators to the second line.
            w.LineTo(20, 20);
        }));
        // Without this check the test could pass although the wide pen had never been in force.
        EXPECT_NE(out.find("6 w\n"), std::string::npos) << c.Name << "\n" << out;
        EXPECT_NE(out.find(c.After), std::string::npos) << c.Name << "\n" << out;
        EXPECT_EQ(StreamFault(out), "") << c.Name << "\n" << out;
    }
    auto e = Play([](TEmfWriter& w) {
        w.SelectObject(w.CreatePen(PS_DASH, 9, 0x0000FF));
        w.SelectObject(StockObject(BLACK_PEN));
    });
    // The width 9 of the earlier pen must not stay behind in the context: 0 is what makes a stock
    // pen one pixel wide under any mapping.
    EXPECT_EQ(e->Current().Pen.Width, 0.0f);
    EXPECT_EQ(e->Current().Pen.Style, int(PS_SOLID));
    EXPECT_EQ(e->Current().Pen.Color, 0);
}

TEST_F(RenderPensTest, StockBrushColours) {
    struct {
        uint32_t Stock;
        const char* Fill;
    } cases[] = {
        {WHITE_BRUSH, "1 1 1 rg\n"},           {LTGRAY_BRUSH, "0.75 0.75 0.75 rg\n"}, {GRAY_BRUSH, "0.5 0.5 0.5 rg\n"},
        {DKGRAY_BRUSH, "0.25 0.25 0.25 rg\n"}, {BLACK_BRUSH, "0 0 0 rg\n"},
    };
    for (auto& c : cases) {
        const std::string out = Replay(Record([&](TEmfWriter& w) {
            // With the null pen no stroke operators come between the fill colour and the path, so
            // the two can be searched for as one string.
            w.SelectObject(StockObject(NULL_PEN));
            w.SelectObject(StockObject(c.Stock));
            w.Rectangle({0, 0, 10, 10});
        }));
        EXPECT_NE(out.find(std::string(c.Fill) + "0 835.25 6.75 6.75 re\nf\n"), std::string::npos) << c.Stock << "\n"
                                                                                                   << out;
    }
    // The table is indexed by the stock number without its high bit. Its greys are written with
    // two decimals: 0xC0 is 192 / 255, or 0.75.
    EXPECT_EQ(StockObjectColors[LTGRAY_BRUSH], 0xC0C0C0);
    EXPECT_EQ(StockObjectColors[DKGRAY_BRUSH], 0x404040);
}

// A null pen, from stock or from a record, strokes nothing, and what it
// drew leaves no path for the next pen to paint.
TEST_F(RenderPensTest, NullPenLeavesNoPath) {
    // Five ways to get a pen that draws nothing. The style has to be told apart from cap and type
    // bits, and the last pen is a solid one whose own brush is hollow.
    struct {
        const char* Name;
        TDraw Null;
    } pens[] = {
        {"stock", [](TEmfWriter& w) { w.SelectObject(StockObject(NULL_PEN)); }},
        {"created", [](TEmfWriter& w) { w.SelectObject(w.CreatePen(PS_NULL, 1, 0)); }},
        {"created with a cap", [](TEmfWriter& w) { w.SelectObject(w.CreatePen(PS_NULL | PS_ENDCAP_FLAT, 1, 0)); }},
        {"extended", [](TEmfWriter& w) { w.SelectObject(w.ExtCreatePen(PS_GEOMETRIC | PS_NULL, 3, 0)); }},
        {"hollow brush", [](TEmfWriter& w) { w.SelectObject(w.ExtCreatePen(PS_GEOMETRIC, 3, 0, BS_NULL)); }},
    };
    // The shapes are open figures that have nothing to fill, so with a null pen no paint operator
    // would end their path unless the renderer sees to it.
    struct {
        const char* Name;
        TDraw Draw;
    } shapes[] = {
        {"line to", [](TEmfWriter& w) { w.LineTo(50, 50); }},
        {"arc to",
         [](TEmfWriter& w) {
             // The record is laid out by hand: the bounding box, then the points that fix the
             // start and the end of the arc.
             struct {
                 RectL box;
                 PointL start, end;
             } arc{{10, 10, 60, 60}, {60, 35}, {10, 35}};
             w.Record(EMR_ARCTO, Body(arc));
         }},
        {"poly-bezier to",
         [](TEmfWriter& w) {
             w.PolyBezierTo({{20, 0}, {40, 40}, {60, 0}});
         }},
        {"polyline",
         [](TEmfWriter& w) {
             w.Polyline({{0, 0}, {30, 30}, {60, 0}});
         }},
    };
    for (auto& p : pens) {
        for (auto& s : shapes) {
            const std::string out = Replay(Record([&](TEmfWriter& w) {
                p.Null(w);
                w.MoveToEx(5, 5);
                s.Draw(w);
                // A visible pen, a brush and a rectangle follow each shape. A path left over from
                // it would be painted together with the rectangle or would have colour operators
                // inside it.
                w.SelectObject(w.CreatePen(PS_SOLID, 2, 0x0000FF));
                w.SelectObject(StockObject(WHITE_BRUSH));
                w.Rectangle({100, 100, 120, 120});
            }));
            const std::string where = std::string(p.Name) + ", " + s.Name + "\n" + out;
            EXPECT_EQ(StreamFault(out), "") << where;
            // The only painting that strokes is the rectangle's.
            const size_t stroke = out.find("S\n"), both = out.find("B\n");
            // The rectangle is filled and stroked with B, so an S could come from nothing but the
            // null pen's shape.
            EXPECT_EQ(stroke, std::string::npos) << where;
            ASSERT_NE(both, std::string::npos) << where;
            // The text "re" and a line end take 3 characters, so the first B of the stream
            // directly follows the rectangle.
            EXPECT_EQ(out.find("re\nB\n"), both - 3) << where;
            // The red stroke colour must come before the rectangle's path, as it may not be
            // written inside one.
            EXPECT_LT(out.find("1 0 0 RG\n"), out.find(" re\n")) << where;
        }
    }
}

// Every word of a page of pens overwritten in turn: the stroke values
// written stay usable numbers whatever the records say.
TEST_F(RenderPensTest, CorruptPensGiveUsableStrokeValues) {
    // The pens differ in where their dashes come from: entries in logical units, entries in pixels
    // and a built-in pattern. So the overwritten words include entry counts, lengths, widths and
    // the limit.
    const std::string emf = Record([](TEmfWriter& w) {
        MiterLimit(w, 3);
        w.SelectObject(w.ExtCreatePen(PS_GEOMETRIC | PS_USERSTYLE | PS_JOIN_MITER, 4, 0xFF, BS_SOLID, 0, {5, 1, 2}));
        w.Polyline({{0, 0}, {20, 10}, {40, 0}});
        w.SelectObject(w.ExtCreatePen(PS_COSMETIC | PS_USERSTYLE, 1, 0, BS_SOLID, 0, {3, 3}));
        w.MoveToEx(0, 20);
        w.LineTo(40, 20);
        w.SelectObject(w.CreatePen(PS_DASHDOT, 0, 0));
        w.LineTo(40, 40);
    });
    // The alternatives match values that no stroke may have: not a number or infinite, a dash
    // array of zeros, a negative width, and a miter limit below 1 such as 0.5 M.
    const std::regex bad(R"((nan|inf)|\[(0 )+\]|-[0-9.]+ w\n|(^|\n)0?\.[0-9]+ M\n)");
    size_t runs = 0;
    for (size_t off = sizeof(EmrHeaderEx); off + 4 <= emf.size(); off += 4) {
        // Read as floats, 0x7F800000 is infinity and 0x7FC00000 is not a number. The small
        // integers can pass as counts and handles.
        for (uint32_t v : {0u, 1u, 16u, 17u, 0xFFFFFFFFu, 0x80000000u, 0x7F800000u, 0x7FC00000u, 0x00000004u}) {
            std::string corrupt = emf;
            corrupt.replace(off, 4, Body(v));
            std::string out;
            // A replay that ends with the engine's exception is skipped and not counted. The next
            // one starts from the stream's new length, so what it left on the page does not enter
            // the next check.
            try {
                out = Replay(corrupt);
            } catch (const Exception&) {
                continue;
            }
            ++runs;
            EXPECT_FALSE(std::regex_search(out, bad)) << off << " " << v << "\n" << out;
        }
    }
    EXPECT_GT(runs, 100u);
}

// The width in pixels is Width * PixelsPerUnit without its sign, raised to 1 if it is smaller, and
// the result is that times PagePerPixel. For 7 units at 3 pixels and 0.5 page units per pixel this
// is 21 * 0.5 = 10.5.
TEST(PenStroke, WidthsAndDashesFromTheMapping) {
    TPenShape plain, cosmetic, geometric;
    cosmetic.Kind = TPenKind::Cosmetic;
    geometric.Kind = TPenKind::Geometric;
    struct {
        const char* Name;
        int32_t Style;
        float Width;
        const TPenShape* Shape;
        double PixelsPerUnit, PagePerPixel;
        double Expected;  // width, page units
        size_t Dashes;
    } cases[] = {
        {"width 0 is one pixel", PS_SOLID, 0, &plain, 4, 0.5, 0.5, 0},
        {"narrower than a pixel is a pixel", PS_DASH, 3, &plain, 0.25, 0.5, 0.5, 2},
        {"two pixels wide, dashes dropped", PS_DASH, 1, &plain, 2, 0.5, 1, 0},
        {"1.4 pixels is one pixel to GDI: dashes kept", PS_DASH, 1, &plain, 1.4, 0.5, 0.7, 2},
        {"1.5 pixels is two", PS_DASH, 1, &plain, 1.5, 0.5, 0.75, 0},
        {"cosmetic ignores the width", PS_DASHDOT, 7, &cosmetic, 3, 0.5, 0.5, 4},
        {"geometric keeps its dashes", PS_DASHDOT, 7, &geometric, 3, 0.5, 10.5, 4},
        {"mirrored mapping", PS_SOLID, 2, &geometric, -3, 1, 6, 0},
        {"an endless width is a pixel", PS_SOLID, std::numeric_limits<float>::infinity(), &plain, 1, 1, 1, 0},
        {"dashes too short to write are solid", PS_DOT, 0, &plain, 1, 0.001, 0.001, 0},
    };
    for (auto& c : cases) {
        const TPdfStroke k = PenStroke(c.Style, c.Width, *c.Shape, c.PixelsPerUnit, c.PagePerPixel);
        // The width is not rounded even where the pixel count is: 1.4 pixels stay 0.7 page units,
        // though the pen counts as one pixel for its dashes.
        EXPECT_DOUBLE_EQ(k.Width, c.Expected) << c.Name;
        EXPECT_EQ(k.Dash.size(), c.Dashes) << c.Name;
        // Wide starts at one and a half pixels, where rounding gives two: at 0.5 page units per
        // pixel 0.75 is wide and 0.7 is not. Geometric pens follow the same limit but keep their
        // dashes.
        EXPECT_EQ(k.Wide, c.Expected >= 1.5 * c.PagePerPixel) << c.Name;
    }
}

// A drawing exported by Inkscape (inkscape-pens.svg beside the file): a
// user-style dash of 8 on, 4 off for a 2-wide line, a mitred polyline with
// limit 4 (written as an integer), a bevelled one with square caps and a
// round-capped line.
TEST(RenderPensFile, InkscapeExport) {
    const std::string emf =
        qeltest::ReadFile((std::filesystem::path(__FILE__).parent_path() / "pens" / "inkscape-pens.emf").string());
    // Stops here if the file could not be read, so that the searches below do not fail with a
    // misleading message.
    ASSERT_FALSE(emf.empty());
    TMetafile mf;
    mf.SetBytes(emf);
    TPdfDocument doc;
    doc.SetCompressionMethod(TPdfCompressionMethod::cmNone);
    doc.AddPage();
    doc.Canvas()->RenderMetaFile(mf);
    const std::string out = doc.Canvas()->Contents()->Writer().ToPDFString();

    // The dash, in the line's widths: 4 on, 2 off.
    std::smatch m;
    // The caps are flat, the join is mitred and the limit is a whole 4, which shows that the
    // integer in the file was understood. The three numbers are captured for the ratios below.
    ASSERT_TRUE(std::regex_search(out, m, std::regex(R"(\[([0-9.]+) ([0-9.]+) \] 0 d\n0 J\n0 j\n4 M\n([0-9.]+) w\n)")))
        << out;
    // Dash and gap are compared with the line's width, as the size on the page depends on the
    // scale in the file: 8 / 2 = 4 and 4 / 2 = 2. The tolerance allows for numbers written with
    // few decimals.
    const double on = std::stod(m[1]), off = std::stod(m[2]), width = std::stod(m[3]);
    EXPECT_NEAR(on / width, 4, 0.05) << out;
    EXPECT_NEAR(off / width, 2, 0.05) << out;
    // The bevelled polyline after the mitred one, three times as wide.
    EXPECT_TRUE(std::regex_search(out, std::regex(R"(\[\] 0 d\n([0-9.]+) w\n[^]*\n2 J\n2 j\n)"))) << out;
    // The last line: round caps, mitre joins again, written before its path.
    EXPECT_TRUE(
        std::regex_search(out, std::regex(R"(1 J\n0 j\n(4 M\n)?[0-9.]+ w\n[^A-Za-z]*m\n[^A-Za-z]*l\nS\n[^]*Q\n$)")))
        << out;
}

// ------------------------------------------------------------ rendered

// A page rendered at 72 pixels per inch (one pixel per point), as grey levels.
class TGreyPage {
public:
    // The page must come back with one byte per pixel, since At computes its index from that.
    TGreyPage(const qeltest::TTempDir& dir, const std::string& pdf)
        : fPage(qeltest::RenderPdfPage(dir, pdf, 1, 72, true)) {
        EXPECT_EQ(fPage.Channels, 1) << pdf;
    }
    // 0 black .. 255 white; 255 outside the page.
    int At(int x, int y) const {
        // The index is computed before the range check, and a negative coordinate wraps round in
        // it; that does no harm, as the check returns before the index is used. The last condition
        // covers an image with fewer bytes than its size promises.
        const size_t at = size_t(y) * size_t(fPage.Width) + size_t(x);
        if (x < 0 || y < 0 || x >= fPage.Width || y >= fPage.Height || at >= fPage.Pixels.size()) return 255;
        return uint8_t(fPage.Pixels[at]);
    }
    // Runs of dark pixels along row y from x0 to x1.
    int DarkRuns(int y, int x0, int x1) const {
        // A run is counted at its first dark pixel, so one that begins at x0 counts as well.
        // Levels 255, 0, 0, 255, 0 give 2.
        int runs = 0;
        bool dark = false;
        for (int x = x0; x <= x1; ++x) {
            const bool d = At(x, y) < 128;
            if (d && !dark) ++runs;
            dark = d;
        }
        return runs;
    }

private:
    qeltest::TRaster fPage;
};

TEST(RenderPensFile, DashesWidthsAndNullPenOnThePage) {
    // Both programs are run from outside, so without them the test is skipped and does not fail.
    if (!qeltest::HaveProgram("pdftoppm") || !qeltest::HaveProgram("qpdf"))
        GTEST_SKIP() << "pdftoppm or qpdf is not installed";
    qeltest::TTempDir dir;
    const std::string pdf = dir.File("pens.pdf");
    // A4 at 96 pixels per inch; rows at 100, 200, ... pixels are 75, 150, ... points.
    TEmfWriter w(793, 1123);
    // 1: a geometric dash 8 pixels wide: 24 on, 8 off, flat ends.
    w.SelectObject(w.ExtCreatePen(PS_GEOMETRIC | PS_DASH | PS_ENDCAP_FLAT, 8, 0));
    // The line is 576 pixels long, and a period is 24 + 8 = 32 pixels, so exactly 18 dashes fit.
    w.MoveToEx(100, 100);
    w.LineTo(676, 100);
    // 2: the cosmetic dash of CREATEPEN 8 pixels wide: solid.
    w.SelectObject(w.CreatePen(PS_DASH, 8, 0));
    w.MoveToEx(100, 200);
    w.LineTo(676, 200);
    // 3: the null pen draws nothing, and the next pen paints no leftover.
    w.SelectObject(StockObject(NULL_PEN));
    w.MoveToEx(100, 300);
    w.LineTo(676, 300);
    // 4: the stock black pen after the wide one is one pixel wide.
    w.SelectObject(StockObject(BLACK_PEN));
    w.MoveToEx(100, 400);
    w.LineTo(676, 400);
    // 5: a user style of 16 on, 16 off, 8 pixels wide.
    w.SelectObject(w.ExtCreatePen(PS_GEOMETRIC | PS_USERSTYLE | PS_ENDCAP_FLAT, 8, 0, BS_SOLID, 0, {16, 16}));
    // The user style has the same period of 32 pixels, but its dashes and gaps are equal, 12
    // points each.
    w.MoveToEx(100, 500);
    w.LineTo(676, 500);
    ASSERT_TRUE(qeltest::SaveReplayedPage(w, pdf));
    // The file is checked for its structure before it is rendered, so a broken file is reported as
    // such and not as wrong pixels.
    const qeltest::TCommandResult check = qeltest::RunCommand("qpdf --check " + qeltest::Quote(pdf));
    EXPECT_EQ(check.ExitCode, 0) << check.Output;

    const TGreyPage page(dir, pdf);
    // From 75 to 507 points: 432 points, 18 periods of 24 points.
    EXPECT_EQ(page.DarkRuns(75, 76, 506), 18) << "geometric dash";
    EXPECT_EQ(page.DarkRuns(150, 76, 506), 1) << "wide cosmetic dash is solid";
    // The line is 8 * 0.75 = 6 points wide around row 150, so it covers 147 to 153: rows 148 and
    // 152 are inside, and row 145 is clear of it.
    EXPECT_LT(page.At(300, 148), 128) << "six points wide";
    EXPECT_LT(page.At(300, 152), 128) << "six points wide";
    EXPECT_GT(page.At(300, 145), 200) << "six points wide";
    // The row is read past both ends of the line and past the page's right edge, where At returns
    // white.
    EXPECT_EQ(page.DarkRuns(225, 0, 600), 0) << "null pen";
    EXPECT_GT(page.At(300, 298), 200) << "thin stock pen";
    EXPECT_GT(page.At(300, 302), 200) << "thin stock pen";
    // A line of 0.75 point does not fill a pixel and may come out grey, so the test asks for less
    // than 240 here and not for real black.
    EXPECT_LT(page.At(300, 300), 240) << "thin stock pen drawn";
    // 24 points per period from 75 to 507: 18 dashes.
    EXPECT_EQ(page.DarkRuns(375, 76, 506), 18) << "user style";
}

}  // namespace
