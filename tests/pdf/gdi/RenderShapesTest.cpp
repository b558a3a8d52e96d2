// Replay of metafile lines, curves, shapes, path brackets and fills:
// the operators each record writes, the path-bracket flag, fill rules,
// arcs and their geometry, and unsound shape records.
#include <gtest/gtest.h>

#include "tests/pdf/gdi/RenderFixture.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "pdf/QelPdf.h"
#include "pdf/gdi/PdfArcGeometry.h"
#include "pdf/gdi/PdfEnum.h"
#include "platform/emf/EmfReader.h"
#include "platform/emf/EmfWriter.h"
#include "platform/emf/TMetafile.h"
#include "tests/support/TestSupport.h"

using namespace qel;
using namespace qel::emf;

namespace {

using qeltest::TDraw;
using TPoints = std::vector<PointL>;

using qeltest::Body;

// Relies on the 16-bit poly record types having consecutive numbers from EMR_POLYBEZIER16 to
// EMR_POLYDRAW16; types outside that range get 32-bit points.
bool Is16(uint32_t type) { return type >= EMR_POLYBEZIER16 && type <= EMR_POLYDRAW16; }

// Packs the points in the width the record type calls for. For a 16-bit type the casts narrow each
// coordinate, so a value outside -32768..32767 would not survive; tests that need larger ones use
// the 32-bit types.
std::string PointBytes(uint32_t type, const TPoints& pts) {
    std::string s;
    for (const PointL& p : pts) {
        if (Is16(type))
            s += Body(PointS{int16_t(p.x), int16_t(p.y)});
        else
            s += Body(p);
    }
    return s;
}

// Poly records in the form the type asks for; count overrides the point count.
void Poly(TEmfWriter& w, uint32_t type, const TPoints& pts, int64_t count = -1) {
    // The override changes only the count field and never the points written, so a record can
    // claim more points than it carries. The parameter is 64 bits wide so that -1 can mean "not
    // given" while every 32-bit count stays usable.
    w.Record(type, Body(RectL{}) + Body(uint32_t(count < 0 ? pts.size() : count)) + PointBytes(type, pts));
}

// Writes the number of figures, the total of points, the count of each figure and then the points.
// The total comes from the point list and not from the sum of the counts, which lets a test make
// the two disagree.
void PolyPoly(TEmfWriter& w, uint32_t type, const std::vector<uint32_t>& counts, const TPoints& pts) {
    std::string s = Body(RectL{}) + Body(uint32_t(counts.size())) + Body(uint32_t(pts.size()));
    for (uint32_t c : counts) s += Body(c);
    w.Record(type, s + PointBytes(type, pts));
}

// The type bytes follow the last point, one byte for each. The two lists are not compared here, so
// the caller has to pass as many types as points for a sound record.
void PolyDraw(TEmfWriter& w, uint32_t type, const TPoints& pts, const std::vector<uint8_t>& types) {
    std::string s = Body(RectL{}) + Body(uint32_t(pts.size())) + PointBytes(type, pts);
    for (uint8_t t : types) s += char(t);
    w.Record(type, s);
}

// The start and end need not lie on the curve: they give directions from the centre of the box,
// and the arc begins and ends where those directions meet the ellipse.
void Arc(TEmfWriter& w, uint32_t type, RectL box, PointL start, PointL end) {
    w.Record(type, Body(box) + Body(start) + Body(end));
}

// The corner is the full width and height of the corner ellipse, so a corner of 8 by 8 gives a
// radius of 4.
void RoundRect(TEmfWriter& w, RectL box, SizeL corner) { w.Record(EMR_ROUNDRECT, Body(box) + Body(corner)); }

// The colour has red in its low byte: 0x0000FF is written to the page as "1 0 0 RG".
void SetPixel(TEmfWriter& w, PointL p, uint32_t color) { w.Record(EMR_SETPIXELV, Body(p) + Body(color)); }

void ArcDirection(TEmfWriter& w, uint32_t dir) { w.Record(EMR_SETARCDIRECTION, Body(dir)); }

// Path records: the painting ones carry bounds, the others nothing.
void PathRecord(TEmfWriter& w, uint32_t type) {
    // SELECTCLIPPATH is neither kind: its body is the mode for combining the path with the clip
    // region, so it is handled before the bounds are considered.
    bool bounds = type == EMR_FILLPATH || type == EMR_STROKEPATH || type == EMR_STROKEANDFILLPATH;
    if (type == EMR_SELECTCLIPPATH)
        w.Record(type, Body(uint32_t(RGN_COPY)));
    else
        w.Record(type, bounds ? Body(RectL{}) : std::string());
}

// Takes a colour with red in the low byte and spreads it over the 16-bit channels of a vertex,
// with each 8-bit value in the high half. For 0x0000FF this gives Red 0xFF7F, Green 0 and Blue 0.
TriVertex Vertex(int32_t x, int32_t y, uint32_t rgb) {
    TriVertex v;
    v.x = x, v.y = y;
    v.Red = uint16_t((rgb & 0xFF) << 8 | 0x7F);  // the low byte is dropped
    v.Green = uint16_t(((rgb >> 8) & 0xFF) << 8);
    v.Blue = uint16_t(((rgb >> 16) & 0xFF) << 8);
    v.Alpha = 0xFFFF;
    return v;
}

// The mesh count is passed separately from the indices, so a record can announce more meshes than
// it holds. A rectangle mesh takes two vertex indices, a triangle three.
void Gradient(TEmfWriter& w, uint32_t mode, const std::vector<TriVertex>& vs, const std::vector<uint32_t>& indices,
              uint32_t meshes) {
    std::string s = Body(RectL{}) + Body(uint32_t(vs.size())) + Body(meshes) + Body(mode);
    for (const TriVertex& v : vs) s += Body(v);
    for (uint32_t i : indices) s += Body(i);
    w.Record(EMR_GRADIENTFILL, s);
}

using qeltest::Count;

// The default pen (black, width 0) as first realised.
const std::string kPen = "0 0 0 RG\n[] 0 d\n1 J\n0.75 w\n";
// On the page the corners are (0, 842), (30, 842) and (30, 812), the coordinates that recur in the
// expected strings.
const TPoints kTriangle = {{0, 0}, {40, 0}, {40, 40}};

// One replay and its exact result. The whole string is compared, so a superfluous colour, width or
// painting operator fails the case just as a missing one does.
struct TCase {
    const char* Name;
    TDraw Draw;
    std::string Expected;  // the whole replay between "q\n" and "Q\n"
};

// A 400 x 300 pixel drawing on an A4 page (842 points high) at 96 pixels
// per inch: logical (x, y) lands at (0.75 x, 842 - 0.75 y).
class RenderShapesTest : public qeltest::TRenderFixture {
protected:
    // The content-stream bytes the replay appends ("q\n" ... "Q\n").
    std::string Render(const TDraw& draw) { return RenderBytes(Record(draw)); }
    std::string RenderBytes(const std::string& emf) { return Replay(emf); }

    // Uses EXPECT, so one failing case does not hide the ones after it; the name tells which case
    // it was.
    void ExpectCases(const std::vector<TCase>& cases) {
        for (const TCase& c : cases) EXPECT_EQ(Render(c.Draw), "q\n" + c.Expected + "Q\n") << c.Name;
    }
};

// Pen and brush together decide the last operator: S for a pen alone, f or f* for a brush alone, B
// or B* for both, and n where the path is written but dropped. Pen settings come before the fill
// colour, and both come before the path, since PDF allows no colour or width operators between a
// path's first point and its painting.
TEST_F(RenderShapesTest, LinesPolylinesAndPolygons) {
    const std::string tri = "0 842 m\n30 842 l\n30 812 l\n";
    std::vector<TCase> cases = {
        {"LINETO outside a bracket: m, l, S for every segment",
         [](TEmfWriter& w) {
             // The move writes nothing by itself. It only sets the position from which the first
             // line takes its "m"; the second line takes its "m" from the end of the first.
             w.MoveToEx(0, 0);
             w.LineTo(40, 0);
             w.LineTo(40, 40);
         },
         kPen + "0 842 m\n30 842 l\nS\n30 842 m\n30 812 l\nS\n"},
        {"POLYLINE16", [](TEmfWriter& w) { Poly(w, EMR_POLYLINE16, kTriangle); }, kPen + tri + "S\n"},
        {"POLYLINE, 32-bit points",
         [](TEmfWriter& w) {
             // 40000 does not fit in 16 bits, so the expected x of 30000 comes out only if the
             // points are read as 32-bit values.
             Poly(w, EMR_POLYLINE, {{0, 0}, {40000, 0}});
         },
         kPen + "0 842 m\n30000 842 l\nS\n"},
        {"POLYLINE with a null pen and a brush: discarded",
         [](TEmfWriter& w) {
             // An open polyline is never filled, so the brush must neither write its colour nor
             // turn the final n into an f.
             w.SelectObject(StockObject(GRAY_BRUSH));
             w.SelectObject(StockObject(NULL_PEN));
             Poly(w, EMR_POLYLINE16, kTriangle);
         },
         tri + "n\n"},
        {"POLYLINETO starts at the current position after an n",
         [](TEmfWriter& w) {
             // The current position supplies the first corner, so two points here give the same
             // path as the three of POLYLINE16.
             w.MoveToEx(0, 0);
             Poly(w, EMR_POLYLINETO16, {{40, 0}, {40, 40}});
         },
         kPen + tri + "S\n"},
        {"POLYLINETO, 32-bit, no points",
         [](TEmfWriter& w) {
             // Without points the path is the opening move alone: 0.75 x 4 = 3 and 842 - 3 = 839.
             // It is still finished with S, so no path is left open.
             w.MoveToEx(4, 4);
             Poly(w, EMR_POLYLINETO, {});
         },
         kPen + "3 839 m\nS\n"},
        {"POLYGON16 with neither pen nor brush writes nothing",
         [](TEmfWriter& w) {
             // The replay starts with a null brush, as the next case shows, so taking away the pen
             // is enough to leave neither. Unlike the polyline above, the polygon then writes no
             // path at all.
             w.SelectObject(StockObject(NULL_PEN));
             Poly(w, EMR_POLYGON16, kTriangle);
         },
         ""},
        {"POLYGON16 with a null brush: closed and stroked", [](TEmfWriter& w) { Poly(w, EMR_POLYGON16, kTriangle); },
         kPen + tri + "h\nS\n"},
        {"POLYGON with ALTERNATE fills by the even-odd rule",
         [](TEmfWriter& w) {
             // ALTERNATE is also the mode a replay starts in: the null-pen case below sets no mode
             // and still gets f*.
             w.SetPolyFillMode(ALTERNATE);
             w.SelectObject(StockObject(GRAY_BRUSH));
             Poly(w, EMR_POLYGON, kTriangle);
         },
         kPen + "0.5 0.5 0.5 rg\n" + tri + "h\nB*\n"},
        {"POLYGON with WINDING fills by the non-zero rule",
         [](TEmfWriter& w) {
             w.SetPolyFillMode(WINDING);
             w.SelectObject(StockObject(GRAY_BRUSH));
             Poly(w, EMR_POLYGON, kTriangle);
         },
         kPen + "0.5 0.5 0.5 rg\n" + tri + "h\nB\n"},
        {"POLYGON with a null pen: filled",
         [](TEmfWriter& w) {
             w.SelectObject(StockObject(BLACK_BRUSH));
             w.SelectObject(StockObject(NULL_PEN));
             Poly(w, EMR_POLYGON, kTriangle);
         },
         "0 0 0 rg\n" + tri + "h\nf*\n"},
        {"ROUNDRECT is closed and painted by pen and brush",
         [](TEmfWriter& w) {
             w.SelectObject(StockObject(WHITE_BRUSH));
             // The radius of 4 units is 3 points on the page. Control points lie 0.5523 x 3 = 1.66
             // points past the end of an edge, hence 27 + 1.66 = 28.66 and 839 + 1.66 = 840.66.
             // The paint operator is a plain B, although no WINDING mode was set.
             RoundRect(w, {40, 40, 0, 0}, {8, 8});  // normalised first
         },
         kPen + "1 1 1 rg\n3 842 m\n27 842 l\n28.66 842 30 840.66 30 839 c\n30 815 l\n"
                "30 813.34 28.66 812 27 812 c\n3 812 l\n1.34 812 0 813.34 0 815 c\n0 839 l\n"
                "0 840.66 1.34 842 3 842 c\nh\nB\n"},
    };
    ExpectCases(cases);
}

TEST_F(RenderShapesTest, BezierAndPolyDrawRuns) {
    // The curve starts at (0, 0) and its three points are (40, 0), (40, 40) and (0, 40). The cases
    // that reach it by different records all have to produce these same bytes.
    const std::string curve = "0 842 m\n30 842 30 812 0 812 c\n";
    std::vector<TCase> cases = {
        {"POLYBEZIER16",
         [](TEmfWriter& w) {
             Poly(w, EMR_POLYBEZIER16, {{0, 0}, {40, 0}, {40, 40}, {0, 40}});
         },
         kPen + curve + "S\n"},
        {"POLYBEZIER of three points: a curve would need a fourth",
         [](TEmfWriter& w) { Poly(w, EMR_POLYBEZIER, kTriangle); }, kPen + "0 842 m\nS\n"},
        {"POLYBEZIERTO from the current position",
         [](TEmfWriter& w) {
             // In the "to" form the start is the current position, so three points make a complete
             // curve, where POLYBEZIER needs four.
             w.MoveToEx(0, 0);
             Poly(w, EMR_POLYBEZIERTO, {{40, 0}, {40, 40}, {0, 40}});
         },
         kPen + curve + "S\n"},
        {"POLYBEZIERTO16 with a null pen: discarded, the flag kept",
         [](TEmfWriter& w) {
             w.SelectObject(StockObject(NULL_PEN));
             w.MoveToEx(0, 0);
             // The curve is dropped with n, yet the current position still moves to its last point
             // (0, 40). That is why the line that follows starts at "0 812 m".
             Poly(w, EMR_POLYBEZIERTO16, {{40, 0}, {40, 40}, {0, 40}});
             w.SelectObject(StockObject(BLACK_PEN));
             w.LineTo(0, 0);  // outside a bracket: its own move-to and stroke
         },
         curve + "n\n" + kPen + "0 812 m\n0 842 l\nS\n"},
        {"POLYDRAW: a move and three Bézier points",
         [](TEmfWriter& w) {
             PolyDraw(w, EMR_POLYDRAW, {{0, 0}, {40, 0}, {40, 40}, {0, 40}},
                      {PT_MOVETO, PT_BEZIERTO, PT_BEZIERTO, PT_BEZIERTO});
         },
         kPen + curve + "S\n"},
        {"POLYDRAW16: closing lines go back to the figure's move",
         [](TEmfWriter& w) {
             // A closing is written as an ordinary line and not as h. The first figure returns to
             // (4, 4), which is "3 839 l", and the second to its own move at (80, 0), which is "60
             // 842 l".
             PolyDraw(w, EMR_POLYDRAW16, {{4, 4}, {40, 0}, {40, 40}, {80, 0}, {40, 0}, {40, 40}, {0, 40}},
                      {PT_MOVETO, PT_LINETO, PT_LINETO | PT_CLOSEFIGURE, PT_MOVETO, PT_BEZIERTO, PT_BEZIERTO,
                       PT_BEZIERTO | PT_CLOSEFIGURE});
         },
         kPen + "3 839 m\n30 842 l\n30 812 l\n3 839 l\n60 842 m\n30 842 30 812 0 812 c\n60 842 l\nS\n"},
        {"POLYDRAW beginning with a line starts at the current position",
         [](TEmfWriter& w) {
             // With no PT_MOVETO in the run, the current position serves both as the opening move
             // and as the point the closing line returns to.
             w.MoveToEx(4, 4);
             PolyDraw(w, EMR_POLYDRAW, {{40, 0}, {40, 40}}, {PT_LINETO, PT_LINETO | PT_CLOSEFIGURE});
         },
         kPen + "3 839 m\n30 842 l\n30 812 l\n3 839 l\nS\n"},
        {"POLYDRAW: an unknown type ends the run, the figure is still painted",
         [](TEmfWriter& w) {
             // The value 8 matches none of the point types. Everything from that point on is
             // dropped, including the valid PT_LINETO after it, but the move and line already
             // written are stroked.
             PolyDraw(w, EMR_POLYDRAW, {{0, 0}, {40, 0}, {40, 40}, {0, 40}}, {PT_MOVETO, PT_LINETO, 8, PT_LINETO});
         },
         kPen + "0 842 m\n30 842 l\nS\n"},
        {"POLYDRAW: a curve without its three points ends the run",
         [](TEmfWriter& w) {
             // A curve needs three points in a row. With only two left neither is written, and the
             // lone move is still finished with S.
             PolyDraw(w, EMR_POLYDRAW, {{0, 0}, {40, 0}, {40, 40}}, {PT_MOVETO, PT_BEZIERTO, PT_BEZIERTO});
         },
         kPen + "0 842 m\nS\n"},
        {"POLYDRAW without points writes nothing", [](TEmfWriter& w) { PolyDraw(w, EMR_POLYDRAW, {}, {}); }, ""},
    };
    ExpectCases(cases);

    // The current position after a run is its last point.
    auto e = Play([](TEmfWriter& w) {
        // The closing line goes back to (0, 0) on the page, but the current position stays at the
        // last point of the record, (7, 9).
        PolyDraw(w, EMR_POLYDRAW, {{0, 0}, {40, 0}, {7, 9}}, {PT_MOVETO, PT_LINETO, PT_LINETO | PT_CLOSEFIGURE});
    });
    EXPECT_EQ(e->Current().CurPos.x, 7);
    EXPECT_EQ(e->Current().CurPos.y, 9);
}

TEST_F(RenderShapesTest, PolyPolygonsAndFillModes) {
    // Two equal triangles, the second 80 units to the right of the first, which is 60 points on
    // the page.
    const TPoints two = {{0, 0}, {40, 0}, {40, 40}, {80, 0}, {120, 0}, {120, 40}};
    const std::string open = "0 842 m\n30 842 l\n30 812 l\n60 842 m\n90 842 l\n90 812 l\n";
    // Figures of a poly-polygon are closed by a line back to their first point, while a single
    // POLYGON is closed with h.
    const std::string closed = "0 842 m\n30 842 l\n30 812 l\n0 842 l\n60 842 m\n90 842 l\n90 812 l\n60 842 l\n";
    auto polygons = [&](uint32_t mode, uint32_t brush, uint32_t pen, uint32_t type = EMR_POLYPOLYGON16) {
        // The inner lambda copies its values because it runs after this one has returned, when the
        // parameters no longer exist.
        return [=](TEmfWriter& w) {
            w.SetPolyFillMode(mode);
            w.SelectObject(StockObject(brush));
            w.SelectObject(StockObject(pen));
            PolyPoly(w, type, {3, 3}, two);
        };
    };
    const std::string pen = kPen, gray = "0.5 0.5 0.5 rg\n";
    // With neither pen nor brush the figures are still written and then dropped with n, whereas a
    // single polygon in that state writes nothing at all.
    std::vector<TCase> cases = {
        {"ALTERNATE with pen and brush: B*", polygons(ALTERNATE, GRAY_BRUSH, BLACK_PEN), pen + gray + closed + "B*\n"},
        {"WINDING with pen and brush: B", polygons(WINDING, GRAY_BRUSH, BLACK_PEN), pen + gray + closed + "B\n"},
        {"ALTERNATE without a pen: f*", polygons(ALTERNATE, GRAY_BRUSH, NULL_PEN, EMR_POLYPOLYGON),
         gray + closed + "f*\n"},
        {"WINDING without a pen: f", polygons(WINDING, GRAY_BRUSH, NULL_PEN), gray + closed + "f\n"},
        {"no brush: S", polygons(ALTERNATE, NULL_BRUSH, BLACK_PEN), pen + closed + "S\n"},
        {"neither: n", polygons(ALTERNATE, NULL_BRUSH, NULL_PEN), closed + "n\n"},
        {"POLYPOLYLINE: two open figures and S",
         [&](TEmfWriter& w) {
             PolyPoly(w, EMR_POLYPOLYLINE, {3, 3}, two);
         },
         pen + open + "S\n"},
        {"POLYPOLYLINE16 sets the fill colour, then only strokes",
         [&](TEmfWriter& w) {
             // The brush colour is written before the path although a polyline is not filled, so
             // the expected string holds the gray "rg" and still ends in S.
             w.SelectObject(StockObject(GRAY_BRUSH));
             PolyPoly(w, EMR_POLYPOLYLINE16, {3, 3}, two);
         },
         pen + gray + open + "S\n"},
        {"POLYPOLYLINE with a null pen: n",
         [&](TEmfWriter& w) {
             w.SelectObject(StockObject(NULL_PEN));
             PolyPoly(w, EMR_POLYPOLYLINE, {3, 3}, two);
         },
         open + "n\n"},
        {"figures without points use none",
         [&](TEmfWriter& w) {
             // An empty figure takes no points from the shared list, so the two groups of three
             // still line up with the triangles, and no stray "m" appears for the empty ones.
             PolyPoly(w, EMR_POLYPOLYLINE, {0, 3, 0, 3, 0}, two);
         },
         pen + open + "S\n"},
        {"a figure of one point is a lone move",
         [&](TEmfWriter& w) {
             PolyPoly(w, EMR_POLYPOLYLINE, {1}, {{4, 4}});
         },
         pen + "3 839 m\nS\n"},
        {"only empty figures: nothing painted",
         [&](TEmfWriter& w) {
             // The pen is set up before the figures are looked at, so its operators remain. With
             // no path written there must be no painting operator either.
             PolyPoly(w, EMR_POLYPOLYGON, {0, 0}, {});
         },
         pen},
    };
    ExpectCases(cases);

    // The current position is the last point drawn.
    auto e = Play([&](TEmfWriter& w) { PolyPoly(w, EMR_POLYPOLYLINE, {3, 3}, two); });
    EXPECT_EQ(e->Current().CurPos.x, 120);
    EXPECT_EQ(e->Current().CurPos.y, 40);
}

// Between BEGINPATH and ENDPATH the drawing records collect a path instead of painting it; the
// record after ENDPATH decides whether it is filled, stroked, both or thrown away.
TEST_F(RenderShapesTest, PathBrackets) {
    // BEGINPATH, two LINETO, CLOSEFIGURE, ENDPATH, then the painting record.
    auto bracket = [](uint32_t mode, uint32_t brush, uint32_t pen, uint32_t paint) {
        return [=](TEmfWriter& w) {
            w.SetPolyFillMode(mode);
            // Only NULL_PEN is told apart here. Any other value of pen selects a new solid black
            // pen of width 0, which gives the same operators as kPen.
            w.SelectObject(pen == NULL_PEN ? StockObject(NULL_PEN) : w.CreatePen(PS_SOLID, 0, 0));
            // Here brush is a colour and not a stock object, and 0 stands for "select none", which
            // leaves the null brush the replay starts with. Black can therefore not be asked for
            // through this parameter.
            if (brush) w.SelectObject(w.CreateBrushIndirect(BS_SOLID, brush));
            PathRecord(w, EMR_BEGINPATH);
            // No move comes first, so the path begins at the initial position (0, 0), and this
            // line yields "0 842 m" and "30 842 l".
            w.LineTo(40, 0);
            w.LineTo(40, 40);
            PathRecord(w, EMR_CLOSEFIGURE);
            PathRecord(w, EMR_ENDPATH);
            PathRecord(w, paint);
        };
    };
    // The bracket's path is written when it is painted, after the colours
    // and the pen it is painted with; ALTERNATE fills even-odd.
    const std::string path = "0 842 m\n30 842 l\n30 812 l\nh\n";
    const uint32_t red = 0x0000FF;
    // FILLPATH writes only the fill colour and STROKEPATH only the pen. When the needed tool is
    // null the path itself is left out too, so these cases expect an empty string and not a path
    // ended by n.
    std::vector<TCase> cases = {
        {"FILLPATH with a red brush, ALTERNATE: f*", bracket(ALTERNATE, red, BLACK_PEN, EMR_FILLPATH),
         "1 0 0 rg\n" + path + "f*\n"},
        {"FILLPATH, WINDING: f", bracket(WINDING, red, BLACK_PEN, EMR_FILLPATH), "1 0 0 rg\n" + path + "f\n"},
        {"FILLPATH without a brush writes nothing", bracket(ALTERNATE, 0, BLACK_PEN, EMR_FILLPATH), ""},
        {"STROKEPATH", bracket(ALTERNATE, red, BLACK_PEN, EMR_STROKEPATH), kPen + path + "S\n"},
        {"STROKEPATH with a null pen", bracket(ALTERNATE, red, NULL_PEN, EMR_STROKEPATH), ""},
        {"STROKEANDFILLPATH, ALTERNATE: B*", bracket(ALTERNATE, red, BLACK_PEN, EMR_STROKEANDFILLPATH),
         kPen + "1 0 0 rg\n" + path + "B*\n"},
        {"STROKEANDFILLPATH, WINDING: B", bracket(WINDING, red, BLACK_PEN, EMR_STROKEANDFILLPATH),
         kPen + "1 0 0 rg\n" + path + "B\n"},
        {"STROKEANDFILLPATH without a pen, ALTERNATE: f*", bracket(ALTERNATE, red, NULL_PEN, EMR_STROKEANDFILLPATH),
         "1 0 0 rg\n" + path + "f*\n"},
        {"STROKEANDFILLPATH without a pen, WINDING: f", bracket(WINDING, red, NULL_PEN, EMR_STROKEANDFILLPATH),
         "1 0 0 rg\n" + path + "f\n"},
        {"STROKEANDFILLPATH without a brush: S", bracket(ALTERNATE, 0, BLACK_PEN, EMR_STROKEANDFILLPATH),
         kPen + path + "S\n"},
        {"ABORTPATH", bracket(ALTERNATE, red, BLACK_PEN, EMR_ABORTPATH), ""},
        // A clip path is written before the next drawing, never painted.
        {"SELECTCLIPPATH paints nothing", bracket(ALTERNATE, red, BLACK_PEN, EMR_SELECTCLIPPATH), ""},
    };
    ExpectCases(cases);

    // Inside a bracket the "to" records and MOVETOEX only build the path.
    std::string inside = Render([](TEmfWriter& w) {
        w.MoveToEx(0, 0);
        PathRecord(w, EMR_BEGINPATH);
        w.MoveToEx(4, 4);
        // Continues from (4, 4), so it adds "30 842 l" to the figure without a move of its own.
        Poly(w, EMR_POLYLINETO16, {{40, 0}});
        Poly(w, EMR_POLYBEZIERTO16, {{40, 0}, {40, 40}, {0, 40}});
        // This form carries its own starting point and so begins a new figure with an "m", even
        // though (0, 40) already is the current position. It accounts for the second of the two
        // moves counted below.
        Poly(w, EMR_POLYBEZIER16, {{0, 40}, {40, 0}, {40, 40}, {0, 40}});
        PolyDraw(w, EMR_POLYDRAW16, {{4, 4}}, {PT_LINETO});
        // Joined to the path by a line from the current position, so it adds no move.
        Arc(w, EMR_ARCTO, {0, 0, 201, 201}, {200, 100}, {100, 200});
        PathRecord(w, EMR_ENDPATH);
        PathRecord(w, EMR_STROKEPATH);
    });
    EXPECT_EQ(Count(inside, "\nS\n"), 1u) << "painted once, at the end:\n" << inside;
    for (const char* paint : {"\nf\n", "\nB\n", "\nf*\n", "\nB*\n"}) EXPECT_EQ(Count(inside, paint), 0u) << inside;
    // The move right after BEGINPATH replaces the bracket's opening move.
    EXPECT_TRUE(inside.starts_with("q\n" + kPen + "3 839 m\n30 842 l\n")) << inside;
    EXPECT_TRUE(inside.ends_with("S\nQ\n")) << inside;
    EXPECT_EQ(Count(inside, " m\n"), 2u) << "MOVETOEX, POLYBEZIER\n" << inside;
    // Records that end their path with n outside a bracket must not do so inside one, since that
    // would throw away what has been collected so far.
    EXPECT_EQ(Count(inside, "n\n"), 0u) << inside;

    // After the bracket a line is drawn and stroked on its own again,
    // also when the bracket drew nothing.
    for (uint32_t end : {uint32_t(EMR_ABORTPATH), uint32_t(EMR_FILLPATH), uint32_t(EMR_STROKEPATH)}) {
        // The bracket is empty: it opens and closes with nothing drawn. If the bracket flag stayed
        // set afterwards, the line would only be added to a path and its "S" would be missing.
        std::string after = Render([=](TEmfWriter& w) {
            PathRecord(w, EMR_BEGINPATH);
            PathRecord(w, EMR_ENDPATH);
            PathRecord(w, end);
            w.LineTo(40, 0);
        });
        // Only the end of the output is looked for, because what precedes it, such as the pen
        // settings, is not the point here.
        EXPECT_NE(after.find("0 842 m\n30 842 l\nS\nQ\n"), std::string::npos) << end << "\n" << after;
    }
}

TEST_F(RenderShapesTest, DiscardingAPathKeepsTheBracketFlag) {
    // Records that write "n" only to drop a path outside a bracket must not
    // open one: the line after them still gets its move-to and stroke.
    const std::string line = "0 842 m\n30 842 l\nS\nQ\n";
    // The first five cases take away the pen, and the last two paint fills of their own; each is
    // followed by the same line.
    std::vector<std::pair<const char*, TDraw>> cases = {
        {"RECTANGLE with neither pen nor brush",
         [](TEmfWriter& w) {
             w.SelectObject(StockObject(NULL_PEN));
             w.Rectangle({0, 0, 10, 10});
         }},
        {"POLYLINE with a null pen",
         [](TEmfWriter& w) {
             w.SelectObject(StockObject(WHITE_BRUSH));
             w.SelectObject(StockObject(NULL_PEN));
             Poly(w, EMR_POLYLINE16, kTriangle);
         }},
        {"POLYPOLYGON with neither",
         [](TEmfWriter& w) {
             w.SelectObject(StockObject(NULL_PEN));
             PolyPoly(w, EMR_POLYPOLYGON, {3}, kTriangle);
         }},
        {"ARC with a null pen",
         [](TEmfWriter& w) {
             w.SelectObject(StockObject(NULL_PEN));
             // Start and end are equal, which means the whole ellipse and not an empty arc.
             Arc(w, EMR_ARC, {0, 0, 20, 20}, {0, 0}, {0, 0});
         }},
        {"PIE with neither",
         [](TEmfWriter& w) {
             w.SelectObject(StockObject(NULL_PEN));
             Arc(w, EMR_PIE, {0, 0, 20, 20}, {0, 0}, {20, 0});
         }},
        {"GRADIENTFILL",
         [](TEmfWriter& w) {
             Gradient(w, GRADIENT_FILL_RECT_H, {Vertex(0, 0, 0), Vertex(10, 10, 0)}, {0, 1}, 1);
         }},
        {"FILLRGN",
         [](TEmfWriter& w) {
             w.FillRgn(StockObject(BLACK_BRUSH), {{0, 0, 10, 10}});
         }},
    };
    for (auto& [name, drawCase] : cases) {
        // A structured binding cannot be captured by every compiler in use.
        auto& draw = drawCase;
        std::string out = Render([&](TEmfWriter& w) {
            draw(w);
            // Several cases leave the null pen selected, with which the line would not be stroked.
            w.SelectObject(StockObject(BLACK_PEN));
            // The cases leave the current position in different places; this move makes the line
            // start at (0, 0) each time.
            w.MoveToEx(0, 0);
            w.LineTo(40, 0);
        });
        // Has to be an ASSERT: with a shorter output the subtraction below would wrap round and
        // substr would throw.
        ASSERT_GE(out.size(), line.size()) << name;
        EXPECT_EQ(out.substr(out.size() - line.size()), line) << name << "\n" << out;
    }
}

TEST_F(RenderShapesTest, ArcGeometry) {
    // A circle of radius 100: four pieces miss by about 8.8 units, eight by
    // about 0.004, and the accepted eight are doubled.
    const double pi = std::acos(-1.0);
    double four = 0, eight = 0;
    // The largest error of the pieces counts, as one bad piece is enough to need a finer division.
    // Quarters of the circle miss by 8.82 units, far above the half unit allowed per curve, while
    // eighths miss by 0.0036.
    for (int i = 0; i < 4; ++i) four = std::max(four, EstimateArcError(100, 100, i * pi / 2, (i + 1) * pi / 2));
    for (int i = 0; i < 8; ++i) eight = std::max(eight, EstimateArcError(100, 100, i * pi / 4, (i + 1) * pi / 4));
    EXPECT_NEAR(four, 8.82, 0.01);
    EXPECT_NEAR(eight, 0.0036, 0.0001);

    auto curves = [](const teaDrawArray& steps) {
        size_t n = 0;
        for (const auto& s : steps) n += s.res == tcaRes::caCurve;
        return n;
    };
    teaDrawArray steps;
    // Equal start and end: the whole ellipse, a closed curve.
    ASSERT_TRUE(ComputeArcDrawArray(100, 100, 201, 201, 200, 100, 200, 100, false, kArcPlain, steps));
    // One move and sixteen curves: the eight pieces that were accurate enough, doubled. A size of
    // 201 stands for a diameter of 200, so the start lies at 100 + 100 = 200.
    ASSERT_EQ(steps.size(), 17u);
    EXPECT_EQ(curves(steps), 16u);
    EXPECT_EQ(steps[0].res, tcaRes::caMoveto);
    EXPECT_FLOAT_EQ(steps[0].pts[0].x, 200);
    EXPECT_FLOAT_EQ(steps[0].pts[0].y, 100);
    EXPECT_NEAR(steps[16].pts[2].x, 200, 1e-3);
    EXPECT_NEAR(steps[16].pts[2].y, 100, 1e-3);
    // A curve step ends at its third point and a move has just the first, so the index depends on
    // the kind of step.
    for (const auto& s : steps)  // every end point lies on the circle
        EXPECT_NEAR(std::hypot(s.pts[s.res == tcaRes::caCurve ? 2 : 0].x - 100.0,
                               s.pts[s.res == tcaRes::caCurve ? 2 : 0].y - 100.0),
                    100, 1e-3);

    // Steps of each kind for a quarter (four curves).
    struct {
        // Beside the four curves, a plain arc has a move (5 steps); an arc-to has a line before
        // them and a position after them (6); a pie has a move to the centre and a line on either
        // side of the curves (7); a chord has a move and a closing line (6).
        uint8_t Kind;
        size_t Steps;
        tcaRes First, Last;
    } kinds[] = {
        {kArcPlain, 5, tcaRes::caMoveto, tcaRes::caCurve}, {kArcPlain2, 5, tcaRes::caMoveto, tcaRes::caCurve},
        {kArcTo, 6, tcaRes::caLine, tcaRes::caPosition},   {kArcPie, 7, tcaRes::caMoveto, tcaRes::caLine},
        {kArcChord, 6, tcaRes::caMoveto, tcaRes::caLine},
    };
    for (auto& k : kinds) {
        // The same array is passed again and again, and each call replaces what it held; the step
        // counts would grow from kind to kind otherwise.
        ASSERT_TRUE(ComputeArcDrawArray(100, 100, 201, 201, 200, 100, 100, 200, true, k.Kind, steps));
        EXPECT_EQ(curves(steps), 4u) << int(k.Kind);
        EXPECT_EQ(steps.size(), k.Steps) << int(k.Kind);
        EXPECT_EQ(steps.front().res, k.First) << int(k.Kind);
        EXPECT_EQ(steps.back().res, k.Last) << int(k.Kind);
    }

    // An ellipse is built from its parametric angles; a flat one still
    // stays within half a unit per curve.
    ASSERT_TRUE(ComputeArcDrawArray(500, 50, 1001, 11, 1000, 50, 1000, 50, true, kArcPlain, steps));
    // The box is 1001 by 11, so the radii are 500 and 5. Just a lower bound is checked, because
    // the number of pieces follows from the error estimate.
    EXPECT_GE(curves(steps), 8u);
    EXPECT_FLOAT_EQ(steps[0].pts[0].x, 1000);

    // Boxes without a radius give nothing; large ones stay bounded.
    EXPECT_FALSE(ComputeArcDrawArray(0, 0, 1, 100, 0, 0, 0, 0, true, kArcPlain, steps));
    EXPECT_TRUE(steps.empty());
    EXPECT_FALSE(ComputeArcDrawArray(0, 0, 100, 0, 0, 0, 0, 0, true, kArcPie, steps));
    EXPECT_FALSE(ComputeArcDrawArray(0, 0, -5, -5, 0, 0, 0, 0, true, kArcChord, steps));
    // The width of 2^32 does not fit in 32 bits; a box reaching from the smallest to the largest
    // coordinate is about that wide. Such an arc would need very many pieces to stay within the
    // error, so their number is limited.
    ASSERT_TRUE(
        ComputeArcDrawArray(0, 0, int64_t(1) << 32, 2, INT32_MAX, INT32_MIN, INT32_MIN, 0, false, kArcPie, steps));
    EXPECT_LE(curves(steps), 1024u);
    // Looks at every point slot of a step, also those its kind does not use, so none may hold an
    // infinity or a NaN.
    for (const auto& s : steps)
        for (const auto& p : s.pts) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
}

TEST_F(RenderShapesTest, ArcRecords) {
    const RectL box{0, 0, 201, 201};  // centre (100, 100), radius 100
    // Draws in the shared box with the given direction. With the default null brush the result is
    // a stroke only.
    auto arc = [&](uint32_t type, uint32_t dir, PointL start, PointL end, uint32_t brush = NULL_BRUSH) {
        return Render([=](TEmfWriter& w) {
            ArcDirection(w, dir);
            w.SelectObject(StockObject(brush));
            Arc(w, type, box, start, end);
        });
    };
    // Clockwise (y down) from the right to the bottom is a quarter; the
    // other direction is the remaining three quarters, built from the end.
    std::string cw = arc(EMR_ARC, AD_CLOCKWISE, {200, 100}, {100, 200});
    EXPECT_TRUE(cw.starts_with("q\n" + kPen + "150 767 m\n")) << cw;
    EXPECT_EQ(Count(cw, " c\n"), 4u) << cw;
    EXPECT_NE(cw.find(" 75 692 c\nS\nQ\n"), std::string::npos) << cw;
    // Since this arc is built from its end, the page shows the two points swapped: it begins at
    // "75 692" and finishes at "150 767". Three quarters take eight curves, against four for one
    // quarter.
    std::string ccw = arc(EMR_ARC, AD_COUNTERCLOCKWISE, {200, 100}, {100, 200});
    EXPECT_TRUE(ccw.starts_with("q\n" + kPen + "75 692 m\n")) << ccw;
    EXPECT_EQ(Count(ccw, " c\n"), 8u) << ccw;
    EXPECT_NE(ccw.find(" 150 767 c\nS\nQ\n"), std::string::npos) << ccw;

    // A pie: centre, a line to the curves, the curves, a line back.
    std::string pie = arc(EMR_PIE, AD_COUNTERCLOCKWISE, {200, 100}, {100, 0}, GRAY_BRUSH);
    EXPECT_TRUE(pie.starts_with("q\n" + kPen + "0.5 0.5 0.5 rg\n75 767 m\n75 842 l\n")) << pie;
    EXPECT_EQ(Count(pie, " c\n"), 4u) << pie;
    EXPECT_NE(pie.find(" 150 767 c\n75 767 l\nB\nQ\n"), std::string::npos) << pie;
    // A chord: the curves and a line back to their start.
    std::string chord = arc(EMR_CHORD, AD_COUNTERCLOCKWISE, {200, 100}, {100, 0});
    EXPECT_TRUE(chord.starts_with("q\n" + kPen + "75 842 m\n")) << chord;
    EXPECT_NE(chord.find(" 150 767 c\n75 842 l\nS\nQ\n"), std::string::npos) << chord;

    // ARCTO: a line from the current position to the arc, the curves on to
    // its end, whichever the direction; the position moves to that end
    // (rounded: (29.29, 29.29) for the corner (0, 0)).
    for (uint32_t dir : {uint32_t(AD_CLOCKWISE), uint32_t(AD_COUNTERCLOCKWISE)}) {
        auto draw = [=](TEmfWriter& w) {
            ArcDirection(w, dir);
            // The position (0, 100) gives "0 767 m", and the line to the start of the arc gives
            // "150 767 l". Unlike ARC, the curves here begin at the start point in both
            // directions, because they have to continue the current figure.
            w.MoveToEx(0, 100);
            // The direction to (0, 0) meets the circle at 100 - 70.71 = 29.29, which is 21.97 and
            // 842 - 21.97 = 820.03 on the page. Clockwise the arc covers 225 degrees and takes
            // eight curves, counter-clockwise 135 degrees and four.
            Arc(w, EMR_ARCTO, box, {200, 100}, {0, 0});
        };
        auto e = Play(draw);
        EXPECT_EQ(e->Current().CurPos.x, 29) << dir;
        EXPECT_EQ(e->Current().CurPos.y, 29) << dir;
        EXPECT_TRUE(e->InLined()) << dir;
        std::string out = Render(draw);
        EXPECT_TRUE(out.starts_with("q\n" + kPen + "0 767 m\n150 767 l\n")) << dir << out;
        EXPECT_EQ(Count(out, " m\n"), 1u) << dir << out;
        EXPECT_NE(out.find(" 21.97 820.03 c\nS\nQ\n"), std::string::npos) << dir << out;
        EXPECT_EQ(Count(out, " c\n"), dir == AD_CLOCKWISE ? 8u : 4u) << dir << out;
    }

    // Boxes narrower or lower than 2 units draw nothing.
    for (RectL flat : {RectL{0, 0, 1, 100}, RectL{5, 5, 5, 5}, RectL{0, 100, 100, 99}})
        for (uint32_t type : {uint32_t(EMR_ARC), uint32_t(EMR_ARCTO), uint32_t(EMR_PIE), uint32_t(EMR_CHORD)})
            EXPECT_EQ(Render([=](TEmfWriter& w) { Arc(w, type, flat, {0, 0}, {10, 10}); }), "q\nQ\n") << type;
}

// A pixel is drawn by stroking a rectangle of 0.01 by 0.01 points, so its visible size comes from
// the line width, which must be one unit (0.75 points). Colour and width are changed only where
// they differ, and put back afterwards.
TEST_F(RenderShapesTest, Pixels) {
    std::vector<TCase> cases = {
        {"in its own colour, then the pen colour again",
         [](TEmfWriter& w) {
             w.MoveToEx(0, 0);
             w.LineTo(40, 0);
             // The line has already set a width of 0.75, which is what a pixel needs, so only the
             // colour changes and is restored.
             SetPixel(w, {40, 40}, 0x0000FF);
         },
         kPen + "0 842 m\n30 842 l\nS\n1 0 0 RG\n30 812 0.01 0.01 re\nS\n0 0 0 RG\n"},
        {"one unit wide, then the pen width again",
         [](TEmfWriter& w) {
             // Four units are 3 points. The pixel is as black as the pen, so this time only the
             // width changes. A pen this wide also has its join written as "1 j", which the pens
             // of width 0 and 1 in these cases do not.
             w.SelectObject(w.CreatePen(PS_SOLID, 4, 0));
             w.MoveToEx(0, 0);
             w.LineTo(40, 0);
             SetPixel(w, {40, 40}, 0);
         },
         "0 0 0 RG\n[] 0 d\n1 J\n1 j\n3 w\n0 842 m\n30 842 l\nS\n0.75 w\n30 812 0.01 0.01 re\nS\n3 w\n"},
        {"nothing realised yet: what the pixel wrote stays",
         [](TEmfWriter& w) {
             // With no pen settings on the canvas there is nothing to go back to. The line after
             // it writes the pen in full and starts at "30 812 m", because a pixel also moves the
             // current position.
             SetPixel(w, {40, 40}, 0x0000FF);
             w.LineTo(40, 0);
         },
         "0.75 w\n1 0 0 RG\n30 812 0.01 0.01 re\nS\n0 0 0 RG\n[] 0 d\n1 J\n0.75 w\n30 812 m\n30 842 l\nS\n"},
        // The colour on the canvas, not the selected pen's, decides.
        {"a pen selected but not yet realised",
         [](TEmfWriter& w) {
             w.SelectObject(w.CreatePen(PS_SOLID, 1, 0x0000FF));
             w.MoveToEx(0, 0);
             w.LineTo(40, 0);
             // Selecting a pen writes nothing until something is drawn with it, so the canvas is
             // still red. The black pixel therefore needs its own "0 0 0 RG", and the colour put
             // back is the red one, not that of the new pen.
             w.SelectObject(StockObject(BLACK_PEN));
             SetPixel(w, {40, 40}, 0);
         },
         "1 0 0 RG\n[] 0 d\n1 J\n0.75 w\n0 842 m\n30 842 l\nS\n0 0 0 RG\n30 812 0.01 0.01 re\nS\n"
         "1 0 0 RG\n"},
    };
    ExpectCases(cases);

    // A zero-width pen keeps drawing one pixel wide after a pixel, which
    // is as wide: no width is written again.
    std::string out = Render([](TEmfWriter& w) {
        w.MoveToEx(0, 0);
        w.LineTo(40, 0);
        SetPixel(w, {40, 40}, 0);
        w.LineTo(80, 0);
    });
    EXPECT_EQ(out.find("\n0 w\n"), std::string::npos) << out;
    EXPECT_EQ(Count(out, "0.75 w\n"), 1u) << out;

    auto e = Play([](TEmfWriter& w) { SetPixel(w, {7, 9}, 0); });
    EXPECT_EQ(e->Current().CurPos.x, 7);
    EXPECT_EQ(e->Current().CurPos.y, 9);
}

TEST_F(RenderShapesTest, RegionAndGradientFills) {
    const std::vector<TriVertex> rgb = {Vertex(0, 0, 0x0000FF), Vertex(40, 0, 0x00FF00), Vertex(40, 40, 0xFF0000)};
    std::vector<TCase> cases = {
        {"FILLRGN fills the bounds of the region and keeps the brush",
         [](TEmfWriter& w) {
             w.SelectObject(StockObject(NULL_PEN));
             // The bounds of the two rectangles run from (0, 0) to (121, 81). Right and bottom are
             // exclusive, so the fill is 120 x 0.75 = 90 by 80 x 0.75 = 60 points and starts at
             // 842 - 60 = 782. The gap between the rectangles is covered as well.
             w.FillRgn(w.CreateBrushIndirect(BS_SOLID, 0x00FF00), {{0, 0, 41, 41}, {80, 40, 121, 81}});
             // No brush is selected in between, so this rectangle comes out green only if FILLRGN
             // has left its brush as the current one. The colour is already on the canvas and is
             // not written a second time.
             w.Rectangle({0, 0, 41, 41});
         },
         "0 1 0 rg\n0 782 90 60 re\nf\n0 812 30 30 re\nf\n"},
        {"FILLRGN with the null brush fills nothing",
         [](TEmfWriter& w) {
             // The pen is set up even though nothing is filled, so its operators are all that is
             // left.
             w.FillRgn(StockObject(NULL_BRUSH), {{0, 0, 41, 41}});
         },
         kPen},
        {"GRADIENTFILL without vertices", [](TEmfWriter& w) { Gradient(w, GRADIENT_FILL_RECT_H, {}, {}, 0); }, ""},
    };
    ExpectCases(cases);

    auto e = Play([](TEmfWriter& w) { w.FillRgn(StockObject(GRAY_BRUSH), {{0, 0, 4, 4}}); });
    EXPECT_FALSE(e->Current().Brush.IsNull);
    EXPECT_EQ(e->Current().Brush.Color, 0x808080);
}

TEST_F(RenderShapesTest, UnsoundRecordsAreSkippedOrClipped) {
    // Each bad record sits between two good lines; both lines are drawn.
    auto between = [](const TDraw& bad) {
        return [=](TEmfWriter& w) {
            // Both lines begin with a move of their own, so a bad record cannot shift them by
            // changing the current position. The comparison is exact, so the bad record must not
            // add a single operator, nor cause the pen to be written again.
            w.MoveToEx(0, 0);
            w.LineTo(40, 0);
            bad(w);
            w.MoveToEx(0, 0);
            w.LineTo(0, 40);
        };
    };
    struct {
        const char* Name;
        TDraw Bad;
    } cases[] = {
        {"a point count far beyond the record", [](TEmfWriter& w) { Poly(w, EMR_POLYLINE, kTriangle, 0x7FFFFFFF); }},
        {"a count past the points by one", [](TEmfWriter& w) { Poly(w, EMR_POLYGON16, kTriangle, 4); }},
        {"polygon counts adding up beyond the points",
         [](TEmfWriter& w) {
             // Added in 32 bits, 2 + 0xFFFFFFFF wraps round to 1, which would seem to fit within
             // the three points. The record is refused only if the sum is kept in a wider type or
             // the counts are checked one at a time.
             PolyPoly(w, EMR_POLYPOLYGON, {2, 0xFFFFFFFF}, kTriangle);
         }},
        {"poly-draw types missing",
         [](TEmfWriter& w) {
             // The body ends right after the third point, where the three type bytes would begin.
             w.Record(EMR_POLYDRAW, Body(RectL{}) + Body(uint32_t(3)) + PointBytes(EMR_POLYDRAW, kTriangle));
         }},
        {"a gradient vertex index past the vertices",
         [](TEmfWriter& w) {
             // The only vertex has index 0, so the third index, 1, is the first invalid one.
             Gradient(w, GRADIENT_FILL_TRIANGLE, {Vertex(0, 0, 0)}, {0, 0, 1}, 1);
         }},
        {"a gradient mesh count beyond the record",
         [](TEmfWriter& w) {
             // 0x40000000 rectangles of two 4-byte indices each come to 2^33 bytes, which is 0 in
             // 32-bit arithmetic, so a size check in 32 bits would let the count through.
             Gradient(w, GRADIENT_FILL_RECT_H, {Vertex(0, 0, 0)}, {0, 0}, 0x40000000);
         }},
        {"an unknown gradient mode", [](TEmfWriter& w) { Gradient(w, 7, {Vertex(0, 0, 0)}, {}, 0); }},
        {"a region without data",
         [](TEmfWriter& w) {
             w.Record(EMR_FILLRGN, Body(RectL{}) + Body(uint32_t(0)) + Body(StockObject(BLACK_BRUSH)));
         }},
    };
    const std::string good = kPen + "0 842 m\n30 842 l\nS\n0 842 m\n0 812 l\nS\n";
    for (auto& c : cases) EXPECT_EQ(Render(between(c.Bad)), "q\n" + good + "Q\n") << c.Name;

    // Extreme coordinates are converted, not refused.
    const int32_t big = std::numeric_limits<int32_t>::max(), small = std::numeric_limits<int32_t>::min();
    // Collects the extremes in one replay: reversed boxes, a corner of negative height, and widths
    // and differences that overflow 32 bits.
    std::string far = Render([&](TEmfWriter& w) {
        Poly(w, EMR_POLYLINE, {{big, small}, {small, big}});
        // The largest 16-bit values have an exact result that can be checked: -32768 x 0.75 =
        // -24576 and 842 - 32767 x 0.75 = -23733.25.
        Poly(w, EMR_POLYLINE16, {{-32768, 32767}, {32767, -32768}});
        w.Rectangle({big, big, small, small});
        RoundRect(w, {small, small, big, big}, {big, small});
        Arc(w, EMR_PIE, {small, small, big, big}, {big, 0}, {0, small});
        Arc(w, EMR_ARCTO, {small, 0, big, 10}, {0, 0}, {0, 0});
        SetPixel(w, {small, big}, 0xFFFFFFFF);
        Gradient(w, GRADIENT_FILL_RECT_H, {Vertex(big, small, 0), Vertex(small, big, 0)}, {0, 1}, 1);
    });
    EXPECT_NE(far.find("-24576 -23733.25 m\n24575.25 25418 l\n"), std::string::npos) << far.substr(0, 400);
    // PDF has no notation for NaN or infinity, so either word in the stream would make the page
    // unreadable.
    EXPECT_EQ(far.find("nan"), std::string::npos);
    EXPECT_EQ(far.find("inf"), std::string::npos);

    // Bad records handed to the renderer directly raise the reader's error.
    TPdfEnum e(doc.Canvas());
    e.BeginRender(400, 300, 1, 1, 0, 0);
    std::string body = Body(RectL{}) + Body(uint32_t(0x7FFFFFFF)) + PointBytes(EMR_POLYLINE, kTriangle);
    // The size in a record header counts the header itself, so the 8 bytes of type and size are
    // added to the body. The record is thus consistent in length, and only its point count is
    // wrong.
    std::string bytes = Body(Emr{EMR_POLYLINE, uint32_t(8 + body.size())}) + body;
    // A whole replay skips such a record, as the cases above show; a caller that hands over single
    // records has to catch the error itself.
    EXPECT_THROW(e.EnumMetaRecordProc(TEmfRecord(bytes, 0)), EEmfError);
}

TEST_F(RenderShapesTest, CorruptedShapeRecordsNeverBreakTheReplay) {
    // Every 32-bit word after the header replaced by awkward values: the
    // replay finishes (or stops with the engine's exception) and always
    // closes its graphics state.
    std::string emf = Record([](TEmfWriter& w) {
        // With a brush and the initial pen both present, the shapes go through filling as well as
        // stroking when their words are changed.
        w.SelectObject(w.CreateBrushIndirect(BS_SOLID, 0x00FF00));
        Poly(w, EMR_POLYGON16, kTriangle);
        Poly(w, EMR_POLYBEZIER, {{0, 0}, {40, 0}, {40, 40}, {0, 40}});
        // The empty middle figure puts a zero count among the words that are replaced.
        PolyPoly(w, EMR_POLYPOLYGON16, {3, 0, 3}, {{0, 0}, {4, 0}, {4, 4}, {8, 8}, {9, 9}, {8, 9}});
        PolyDraw(w, EMR_POLYDRAW, {{0, 0}, {4, 0}, {4, 4}, {0, 4}}, {PT_MOVETO, PT_BEZIERTO, PT_BEZIERTO, PT_BEZIERTO});
        PathRecord(w, EMR_BEGINPATH);
        Arc(w, EMR_ARCTO, {0, 0, 50, 50}, {50, 25}, {25, 50});
        PathRecord(w, EMR_CLOSEFIGURE);
        PathRecord(w, EMR_ENDPATH);
        PathRecord(w, EMR_STROKEANDFILLPATH);
        Arc(w, EMR_CHORD, {0, 0, 30, 20}, {30, 10}, {0, 0});
        RoundRect(w, {0, 0, 30, 30}, {5, 5});
        SetPixel(w, {3, 3}, 0xFF);
        w.FillRgn(StockObject(GRAY_BRUSH), {{0, 0, 5, 5}});
        Gradient(w, GRADIENT_FILL_TRIANGLE, {Vertex(0, 0, 0), Vertex(9, 0, 0), Vertex(9, 9, 0)}, {0, 1, 2}, 1);
    });
    // The values cover zero, small counts, all bits set, and both ends of the signed range.
    // 0x00010001 puts a 1 in both halves of a word, for the fields that are read as 16-bit pairs.
    size_t runs = qeltest::ReplayEveryCorruption(emf, {0, 1, 3, 0xFFFFFFFF, 0x80000000, 0x7FFFFFFF, 0x00010001});
    // Makes sure that the loop really ran: a recording with hardly any words in it would otherwise
    // pass without testing anything.
    EXPECT_GT(runs, 200u);
}

TEST_F(RenderShapesTest, APageOfShapesIsASoundFile) {
    // The check depends on an outside program, so a machine without it reports the test as skipped
    // and not as failed.
    if (!qeltest::HaveProgram("qpdf")) GTEST_SKIP() << "qpdf is not installed";
    std::string emf = Record([](TEmfWriter& w) {
        w.SelectObject(w.CreatePen(PS_DASH, 2, 0x800000));
        w.SelectObject(w.CreateBrushIndirect(BS_SOLID, 0x00C0FF));
        w.Rectangle({10, 10, 110, 60});
        w.Ellipse({120, 10, 220, 60});
        RoundRect(w, {230, 10, 330, 60}, {20, 20});
        Poly(w, EMR_POLYGON16, {{10, 80}, {60, 130}, {110, 80}});
        Poly(w, EMR_POLYLINE, {{120, 80}, {170, 130}, {220, 80}});
        Poly(w, EMR_POLYBEZIER16, {{230, 80}, {260, 140}, {300, 20}, {330, 80}});
        w.SetPolyFillMode(WINDING);
        // Both squares run in the same direction, so under WINDING the inner one is filled too;
        // ALTERNATE would leave a hole there.
        PolyPoly(w, EMR_POLYPOLYGON16, {4, 4},
                 {{10, 150}, {60, 150}, {60, 200}, {10, 200}, {20, 160}, {50, 160}, {50, 190}, {20, 190}});
        Arc(w, EMR_ARC, {120, 150, 170, 200}, {170, 175}, {145, 150});
        Arc(w, EMR_PIE, {180, 150, 230, 200}, {230, 175}, {205, 150});
        Arc(w, EMR_CHORD, {240, 150, 290, 200}, {290, 175}, {265, 150});
        w.MoveToEx(300, 150);
        Arc(w, EMR_ARCTO, {300, 150, 350, 200}, {350, 175}, {325, 200});
        PathRecord(w, EMR_BEGINPATH);
        w.MoveToEx(10, 220);
        w.LineTo(60, 220);
        Poly(w, EMR_POLYBEZIERTO16, {{80, 240}, {80, 260}, {60, 280}});
        PathRecord(w, EMR_CLOSEFIGURE);
        PathRecord(w, EMR_ENDPATH);
        PathRecord(w, EMR_STROKEANDFILLPATH);
        PolyDraw(w, EMR_POLYDRAW16, {{100, 220}, {150, 220}, {150, 270}},
                 {PT_MOVETO, PT_LINETO, PT_LINETO | PT_CLOSEFIGURE});
        SetPixel(w, {200, 250}, 0x0000FF);
        w.FillRgn(StockObject(LTGRAY_BRUSH), {{220, 220, 260, 260}});
        Gradient(w, GRADIENT_FILL_TRIANGLE, {Vertex(280, 220, 0xFF), Vertex(340, 220, 0xFF00), Vertex(310, 280, 0)},
                 {0, 1, 2}, 1);
    });
    // The replay draws into the fixture's document, the one saved below, so this call has to come
    // before the saving.
    std::string content = RenderBytes(emf);
    // Shows that the curved shapes reached the page; an empty page would satisfy qpdf just as
    // well.
    EXPECT_GT(Count(content, " c\n"), 20u);
    std::string pdf = qeltest::SaveToString(doc);
    qeltest::TTempDir dir;
    std::string path = dir.File("shapes.pdf");
    qeltest::WriteFile(path, pdf);
    auto r = qeltest::RunCommand("qpdf --check " + qeltest::Quote(path));
    // qpdf returns 0 only when it finds neither errors nor warnings; the message checked next
    // confirms that the content really was examined.
    EXPECT_EQ(r.ExitCode, 0) << r.Output;
    EXPECT_NE(r.Output.find("No syntax or stream encoding errors"), std::string::npos) << r.Output;
}

}  // namespace
