// Lines, curves and shapes of the metafile renderer: the current position,
// lines and polylines, polygons, Bézier runs, poly-draw runs, poly-polygons,
// rectangles, ellipses, rounded rectangles, arcs, pies, chords and pixels.
// Every count comes from the record; a point is never read past its count.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "pdf/gdi/PdfArcGeometry.h"
#include "pdf/gdi/PdfEnum.h"
#include "pdf/gdi/PdfRenderGeometry.h"
#include "platform/emf/EmfReader.h"

namespace qel {

using namespace emf;

namespace {

// Turns drawing records into PDF path operators. A handler typically sets up the pen and brush,
// sends logical points through fMap onto the canvas path, then strokes, fills or discards that
// path. CurPos, in logical units, carries the position between records, and FigureOpen tells
// whether a move has already been written for the figure. NewPathFlag on the canvas marks an open
// path bracket, inside which the shared endings for runs leave the path unpainted. Pen and brush
// setup comes before the first move or line, because PDF allows no graphics state operators
// between building a path and painting it.
TPdfPoint ToPoint(const PointL& p) { return {p.x, p.y}; }

// Clamps before narrowing, so a coordinate beyond the 32-bit range sticks at the limit instead of
// wrapping: 3000000000 becomes 2147483647.
int32_t RoundToInt32(double v) {
    int64_t r = RoundHalfEven(v);
    return int32_t(std::clamp<int64_t>(r, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Tells the closed figures, which may be filled, from the open ones. OnPoly and PolyPoly handle
// both in shared code and branch on this, for the 16-bit and 32-bit records alike.
bool IsPolygonType(uint32_t type) {
    return type == EMR_POLYGON || type == EMR_POLYGON16 || type == EMR_POLYPOLYGON || type == EMR_POLYPOLYGON16;
}

}  // namespace

// ------------------------------------------------------------ shared endings

void TPdfEnum::DiscardPath() {
    TPdfCanvas& c = *fCanvas;
    // The flag is read before NewPath and written back after it, so dropping leftover points does
    // not change whether a bracket counts as open.
    const bool bracket = c.NewPathFlag();
    c.NewPath();
    c.SetNewPathFlag(bracket);
}

void TPdfEnum::PaintPenBrush() {
    TPdfCanvas& c = *fCanvas;
    // Saved around the flush for the same reason as in DiscardPath: painting must not decide
    // whether a bracket is open.
    const bool bracket = c.NewPathFlag();
    FlushPenBrush();
    c.SetNewPathFlag(bracket);
}

void TPdfEnum::EndOpenFigure() {
    TEnumDCState& s = Current();
    s.FigureOpen = false;
    // Inside a bracket the points stay in the path for the record that later paints it. Outside,
    // the path has to end here, by a stroke or, with a null pen, by discarding it, or its points
    // would run into the next figure.
    if (fCanvas->NewPathFlag()) return;
    if (s.Pen.IsNull)
        DiscardPath();
    else
        fCanvas->Stroke();
}

void TPdfEnum::StartToRecord() {
    const TEnumDCState& s = Current();
    // Painting ends a PDF path, so a record that continues from the current position needs a fresh
    // move. After a move to (0,0), lines to (10,0) and (10,10) outside a bracket become two paths,
    // the second beginning with a move to (10,0). No move is written while a bracket or a figure
    // is open, since it would split the figure.
    if (!fCanvas->NewPathFlag() && !s.FigureOpen) fMap->MoveToInt(s.CurPos.x, s.CurPos.y);
}

// ------------------------------------------------------------ position and lines

void TPdfEnum::OnMoveTo(const TEmfRecord& rec) {
    PointL p = rec.As<EmrPoint>().ptl;
    TEnumDCState& s = Current();
    s.CurPos = ToPoint(p);
    if (fCanvas->NewPathFlag()) {
        // A move right after BEGINPATH replaces the bracket's opening move.
        if (fPathCapture && fPathCapture->Writer().Position() == fCaptureStartMove) RestartPathCapture();
        fMap->MoveToInt(p.x, p.y);
        s.FigureOpen = true;
    } else {
        // Outside a bracket the move is just remembered in CurPos. With FigureOpen cleared,
        // StartToRecord writes it once a record really draws from there.
        s.FigureOpen = false;
    }
}

void TPdfEnum::OnLineTo(const TEmfRecord& rec) {
    PointL p = rec.As<EmrPoint>().ptl;
    // Must precede StartToRecord, as it may write pen settings, which are not allowed once the
    // path has begun.
    NeedPen();
    TEnumDCState& s = Current();
    TPdfCanvas& c = *fCanvas;
    // A null pen outside a path only moves: no path is begun and left open.
    if (s.Pen.IsNull && !c.NewPathFlag()) {
        s.CurPos = ToPoint(p);
        s.FigureOpen = false;
        return;
    }
    StartToRecord();
    fMap->LineToInt(p.x, p.y);
    // Updated after StartToRecord, which still needs the old position as the start of this line.
    s.CurPos = ToPoint(p);
    s.FigureOpen = false;
    fInLined = true;
    // Outside a bracket each line is a path of its own, so consecutive line records meet with
    // caps, not joins.
    if (!c.NewPathFlag() && !s.Pen.IsNull) c.Stroke();
}

void TPdfEnum::OnPoly(const TEmfRecord& rec) {
    const TEmfPoly poly = ReadPoly(rec);
    const TEmfPoints& pts = poly.points;
    const uint32_t n = pts.size();
    TEnumDCState& s = Current();
    TPdfCanvas& c = *fCanvas;
    switch (rec.Type()) {
        case EMR_POLYLINETO:
        case EMR_POLYLINETO16:
            if (!s.Pen.IsNull) NeedPen();
            if (!c.NewPathFlag()) {
                // Clears leftover points, so that the stroke at the end covers this run alone.
                DiscardPath();
                if (!s.FigureOpen) fMap->MoveToInt(s.CurPos.x, s.CurPos.y);
            }
            for (uint32_t i = 0; i < n; ++i) fMap->LineToInt(pts[i].x, pts[i].y);
            // The test also protects the index: n is unsigned, and n - 1 would wrap to 4294967295
            // for an empty run.
            if (n != 0) s.CurPos = ToPoint(pts[n - 1]);
            EndOpenFigure();
            break;

        case EMR_POLYLINE:
        case EMR_POLYLINE16:
        case EMR_POLYGON:
        case EMR_POLYGON16: {
            if (s.Brush.IsNull && s.Pen.IsNull) return;
            // Without a first point there is nothing to start from.
            if (n == 0) return;
            const bool polygon = IsPolygonType(rec.Type());
            if (polygon)
                NeedBrushAndPen();
            else
                NeedPen();
            fMap->MoveToInt(pts[0].x, pts[0].y);
            for (uint32_t i = 1; i < n; ++i) fMap->LineToInt(pts[i].x, pts[i].y);
            s.CurPos = ToPoint(pts[n - 1]);
            s.FigureOpen = false;
            if (polygon) {
                // Draws the last side back to the first point and joins the corner there. A
                // triangle of three points thus takes one move, two lines and this close.
                c.Closepath();
                if (!s.Brush.IsNull && s.PolyFillMode == int32_t(ALTERNATE)) {
                    // The even-odd rule, the bracket flag left as it was.
                    const bool bracket = c.NewPathFlag();
                    if (s.Pen.IsNull)
                        c.EoFill();
                    else
                        c.EofillStroke();
                    c.SetNewPathFlag(bracket);
                } else {
                    PaintPenBrush();
                }
            } else if (s.Pen.IsNull) {
                DiscardPath();
            } else {
                c.Stroke();
            }
            break;
        }

        case EMR_POLYBEZIER:
        case EMR_POLYBEZIER16: {
            if (n == 0) return;
            if (!s.Pen.IsNull) NeedPen();
            // The first point is the start, and each further three are two control points and an
            // end. With n = 8, (8 - 1) / 3 gives two curves over points 0 to 6, and point 7
            // belongs to no curve.
            fMap->MoveToInt(pts[0].x, pts[0].y);
            // Only curves whose three points are all in the record.
            for (uint32_t k = 0; k < (n - 1) / 3; ++k) {
                PointL p1 = pts[3 * k + 1], p2 = pts[3 * k + 2], p3 = pts[3 * k + 3];
                fMap->CurveToCInt(p1.x, p1.y, p2.x, p2.y, p3.x, p3.y);
            }
            s.CurPos = ToPoint(pts[n - 1]);
            EndOpenFigure();
            break;
        }

        case EMR_POLYBEZIERTO:
        case EMR_POLYBEZIERTO16:
            if (!s.Pen.IsNull) NeedPen();
            // The record holds no start point, so the first curve begins at CurPos. That is why
            // the loop below divides n itself by 3: seven points give two curves, from points 0 to
            // 5.
            StartToRecord();
            if (n != 0) {
                for (uint32_t k = 0; k < n / 3; ++k) {
                    PointL p1 = pts[3 * k], p2 = pts[3 * k + 1], p3 = pts[3 * k + 2];
                    fMap->CurveToCInt(p1.x, p1.y, p2.x, p2.y, p3.x, p3.y);
                }
                s.CurPos = ToPoint(pts[n - 1]);
            }
            EndOpenFigure();
            break;

        default: break;
    }
}

void TPdfEnum::OnPolyDraw(const TEmfRecord& rec) {
    const TEmfPolyDraw draw = ReadPolyDraw(rec);
    const TEmfPoints& pts = draw.points;
    // Points and types are parallel arrays that may differ in length. Taking the shorter keeps
    // both indexes in range: five points with four types give four steps.
    const uint32_t n = std::min(pts.size(), draw.types.size());
    if (n == 0) return;
    TEnumDCState& s = Current();
    if (!s.Pen.IsNull) NeedPen();
    // A run that does not begin with a move starts at the current position.
    if ((draw.types[0] & ~PT_CLOSEFIGURE) != PT_MOVETO) StartToRecord();
    // CurPos holds the start of the figure while the run goes on.
    bool stop = false;
    for (uint32_t i = 0; i < n && !stop; ++i) {
        switch (draw.types[i] & ~PT_CLOSEFIGURE) {
            case PT_LINETO: fMap->LineToInt(pts[i].x, pts[i].y); break;
            case PT_BEZIERTO: {
                // A curve needs its three points in the record.
                if (n - i < 3) {
                    // The continue goes to the loop test, which sees stop and ends the run, so the
                    // closing step below is skipped.
                    stop = true;
                    continue;
                }
                PointL p1 = pts[i], p2 = pts[i + 1], p3 = pts[i + 2];
                fMap->CurveToCInt(p1.x, p1.y, p2.x, p2.y, p3.x, p3.y);
                // With the loop's own increment this consumes three points. It also leaves i on
                // the curve's end point, whose type carries the close flag tested below: a curve
                // at i = 1 uses points 1 to 3, tests types[3] and goes on at 4.
                i += 2;
                break;
            }
            case PT_MOVETO:
                fMap->MoveToInt(pts[i].x, pts[i].y);
                // Marks the start of a new figure, to which a later close flag draws back.
                s.CurPos = ToPoint(pts[i]);
                continue;
            default: stop = true; continue;
        }
        if (draw.types[i] & PT_CLOSEFIGURE) {
            // The figure is closed by a line to its start. This works because the line and curve
            // cases above leave CurPos alone.
            fMap->LineToInt(s.CurPos.x, s.CurPos.y);
            s.CurPos = ToPoint(pts[i]);
        }
    }
    // From here on CurPos means the last point again, as later records expect. n is at least 1
    // here.
    s.CurPos = ToPoint(pts[n - 1]);
    EndOpenFigure();
}

void TPdfEnum::OnPolyPoly(const TEmfRecord& rec) { PolyPoly(ReadPolyPoly(rec), rec.Type()); }

void TPdfEnum::PolyPoly(const TEmfPolyPoly& data, uint32_t iType) {
    const bool polygon = IsPolygonType(iType);
    // All figures go into one path that is painted once at the end, so the fill rule sees them
    // together: under ALTERNATE, a square inside a larger one becomes a hole.
    NeedBrushAndPen();
    TEnumDCState& s = Current();
    TPdfCanvas& c = *fCanvas;
    if (!c.NewPathFlag()) DiscardPath();
    const TEmfPoints& pts = data.points;
    // Index of the next unused point, carried across the figures. It stays at or below pts.size(),
    // so the subtraction below cannot wrap. With counts 4 and 5 but seven points, the second
    // figure gets three.
    uint32_t k = 0;
    bool drawn = false;
    for (uint32_t f = 0; f < data.counts.size(); ++f) {
        // A figure without points uses none; no figure reaches past the points.
        const uint32_t count = std::min(data.counts[f], pts.size() - k);
        if (count == 0) continue;
        const PointL first = pts[k++];
        fMap->MoveToInt(first.x, first.y);
        for (uint32_t i = 1; i < count; ++i, ++k) {
            fMap->LineToInt(pts[k].x, pts[k].y);
            s.CurPos = ToPoint(pts[k]);
        }
        // Each polygon returns to its own first point before the next figure's move.
        if (polygon) fMap->LineToInt(first.x, first.y);
        drawn = true;
    }
    s.FigureOpen = false;
    // With no figure drawn there is no path to paint, so no painting operator is written.
    if (!drawn) return;

    const bool alternate = s.PolyFillMode == int32_t(ALTERNATE);
    if (!polygon) {
        // Open figures are not filled, whatever the brush.
        if (s.Pen.IsNull)
            DiscardPath();
        else
            c.Stroke();
    } else if (s.Brush.IsNull) {
        if (s.Pen.IsNull)
            DiscardPath();
        else
            c.Stroke();
    } else if (s.Pen.IsNull) {
        if (alternate)
            c.EoFill();
        else
            c.Fill();
    } else {
        if (alternate)
            c.EofillStroke();
        else
            c.FillStroke();
    }
}

// ------------------------------------------------------------ boxes

void TPdfEnum::OnRectangle(const TEmfRecord& rec) {
    TPdfIntRect box = ToIntRect(rec.As<EmrRect>().rcl);
    NeedBrushAndPen();
    // An aligned mapping keeps the box upright, so it can be drawn from two page corners.
    // Otherwise each corner has to be mapped on its own.
    if (!fMap->AxisAligned()) {
        TPdfIntRect n = box;
        NormalizeRect(n);
        // The 1 taken off matches the exclusive edges of TransformedBox, so the radii are exactly
        // half of what it draws: 0 to 11 gives a width of 10 and a radius of 5. Working in double
        // avoids integer overflow.
        const double w = double(n.right) - 1 - n.left, h = double(n.bottom) - 1 - n.top;
        if (rec.Type() == EMR_RECTANGLE)
            TransformedBox(n, 0, 0);
        else
            TransformedBox(n, w / 2, h / 2);
    } else {
        TPdfRect r = fMap->IntRectToPage(box, true);
        if (rec.Type() == EMR_RECTANGLE)
            fCanvas->Rectangle(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
        else
            fCanvas->Ellipse(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
    }
    Current().FigureOpen = false;
    PaintPenBrush();
}

void TPdfEnum::OnRoundRect(const TEmfRecord& rec) {
    const EmrRoundRect r = rec.As<EmrRoundRect>();
    TPdfIntRect box = ToIntRect(r.rclBox);
    NormalizeRect(box);
    NeedBrushAndPen();
    if (!fMap->AxisAligned()) {
        const double w = double(box.right) - box.left, h = double(box.bottom) - box.top;
        // The added 1 cancels the exclusive edges of TransformedBox, so a box from 0 to 100 is
        // drawn out to 100. The record gives the full size of the corner ellipse, hence the
        // halving: a corner width of 30 gives a radius of 15, and 300 is held to 50, half the box.
        TransformedBox(TPdfIntRect{box.left, box.top, box.right + 1, box.bottom + 1},
                       std::min(std::fabs(double(r.szlCorner.cx)) / 2, w / 2),
                       std::min(std::fabs(double(r.szlCorner.cy)) / 2, h / 2));
    } else {
        fMap->RoundRectInt(box.left, box.top, box.right, box.bottom, r.szlCorner.cx, r.szlCorner.cy);
    }
    Current().FigureOpen = false;
    PaintPenBrush();
}

// A box turned or sheared by the world transform: its corners (rounded by
// rx, ry logical units; a box rounded by half its size is an ellipse)
// mapped one by one. The right and bottom edges are exclusive.
void TPdfEnum::TransformedBox(const TPdfIntRect& box, double rx, double ry) {
    TPdfCanvas& c = *fCanvas;
    const double l = box.left, t = box.top, r = double(box.right) - 1, b = double(box.bottom) - 1;
    auto at = [&](double x, double y, double& px, double& py) { fMap->LogicalToPage(x, y, px, py); };
    double px, py;
    // A corner needs both radii to be round; if either is zero the box gets four straight sides.
    if (rx <= 0 || ry <= 0) {
        at(l, t, px, py);
        c.MoveTo(px, py);
        for (const auto& p : {std::pair{r, t}, std::pair{r, b}, std::pair{l, b}}) {
            at(p.first, p.second, px, py);
            c.LineTo(px, py);
        }
        c.Closepath();
        return;
    }
    constexpr double k = 0.5522847498;  // control distance of a quarter circle
    // The box and radii stay in logical units and the mapping is passed along, since a turned box
    // has no upright rectangle on the page.
    c.RoundRectPath(l, t, r, b, rx, ry, k, at);
}

// ------------------------------------------------------------ arcs

bool TPdfEnum::ArcInt(int32_t centerX, int32_t centerY, int64_t width, int64_t height, int32_t x1, int32_t y1,
                      int32_t x2, int32_t y2, bool clockwise, uint8_t kind, TPdfPoint& position) {
    teaDrawArray steps;
    // Refused before anything is written, leaving both the path and position untouched.
    if (!ComputeArcDrawArray(centerX, centerY, width, height, x1, y1, x2, y2, clockwise, kind, steps)) return false;
    TPdfCanvas& c = *fCanvas;
    for (const teaDrawtype& t : steps) {
        double p[6];
        for (int i = 0; i < 3; ++i) fMap->LogicalToPage(t.pts[i].x, t.pts[i].y, p[2 * i], p[2 * i + 1]);
        switch (t.res) {
            case tcaRes::caMoveto: c.MoveTo(p[0], p[1]); break;
            case tcaRes::caLine: c.LineTo(p[0], p[1]); break;
            case tcaRes::caCurve: c.CurveToC(p[0], p[1], p[2], p[3], p[4], p[5]); break;
            // Takes the unmapped point, because the position is kept in logical units, and adds
            // nothing to the path.
            case tcaRes::caPosition: position = {RoundToInt32(t.pts[0].x), RoundToInt32(t.pts[0].y)}; break;
        }
    }
    return true;
}

void TPdfEnum::OnArc(const TEmfRecord& rec) {
    const EmrArc r = rec.As<EmrArc>();
    TPdfIntRect box = ToIntRect(r.rclBox);
    NormalizeRect(box);
    // Computed in 64 bits, since the width of a box spanning the whole 32-bit range does not fit
    // in 32.
    const int64_t width = int64_t(box.right) - box.left, height = int64_t(box.bottom) - box.top;
    // No radius: nothing to draw.
    if (width < 2 || height < 2) return;
    // The sum may need 64 bits, but the mean of two 32-bit values fits in 32 again. Halves are cut
    // toward zero: edges 0 and 5 give 2.
    const int32_t cx = int32_t((int64_t(box.left) + box.right) / 2);
    const int32_t cy = int32_t((int64_t(box.top) + box.bottom) / 2);
    TEnumDCState& s = Current();
    TPdfCanvas& c = *fCanvas;
    const bool clockwise = s.ArcDirection == int32_t(AD_CLOCKWISE);
    auto arc = [&](uint8_t kind, TPdfPoint& position) {
        return ArcInt(cx, cy, width, height, r.ptlStart.x, r.ptlStart.y, r.ptlEnd.x, r.ptlEnd.y, clockwise, kind,
                      position);
    };
    // Receives the end position for the arcs that must not move CurPos.
    TPdfPoint unused;
    switch (rec.Type()) {
        case EMR_ARC:
            NeedPen();
            arc(kArcPlain, unused);
            s.FigureOpen = false;
            if (s.Pen.IsNull)
                DiscardPath();
            else
                c.Stroke();
            break;
        case EMR_ARCTO:
            NeedPen();
            StartToRecord();
            // Passing CurPos itself lets ArcInt move it to the end of the arc. StartToRecord has
            // to run first, while CurPos still holds the start.
            arc(kArcTo, s.CurPos);
            s.FigureOpen = false;
            // A null pen outside a bracket draws nothing, yet CurPos has already moved, so the
            // next record continues from the arc's end.
            if (!c.NewPathFlag() && s.Pen.IsNull) {
                DiscardPath();
                break;
            }
            fInLined = true;
            if (!c.NewPathFlag()) c.Stroke();
            break;
        case EMR_PIE:
        case EMR_CHORD:
            NeedBrushAndPen();
            arc(rec.Type() == EMR_PIE ? kArcPie : kArcChord, unused);
            s.FigureOpen = false;
            PaintPenBrush();
            break;
        default: break;
    }
}

// ------------------------------------------------------------ pixels

// The pixel is a tiny stroked square one logical unit wide in its own
// colour. The width and colour written for it are put back afterwards to
// what the canvas had, so the pen caches keep telling the truth.
void TPdfEnum::OnSetPixel(const TEmfRecord& rec) {
    const EmrSetPixelV r = rec.As<EmrSetPixelV>();
    TEnumDCState& s = Current();
    TPdfCanvas& c = *fCanvas;
    const float unit = float(double(fMap->CurrentWorldFactorX()) * fMap->DevScaleX() * fMap->FactorX());
    const float oldWidth = fPenWidth;
    const bool widen = oldWidth != unit;
    if (widen) {
        // Cached together with the write, so fPenWidth matches the canvas while the pixel is
        // stroked.
        fPenWidth = unit;
        c.SetLineWidth(unit);
    }
    const int32_t color = int32_t(r.crColor);
    const int32_t oldColor = fStrokeColor;
    const bool recolor = color != oldColor;
    if (recolor) c.SetRGBStrokeColor(color);

    s.CurPos = ToPoint(r.ptlPixel);
    double px, py;
    fMap->LogicalToPage(r.ptlPixel.x, r.ptlPixel.y, px, py);
    // The square is fixed at 0.01 page units; the visible size comes from the line width, about
    // one logical unit.
    c.Rectangle(px, py, 0.01, 0.01);
    c.Stroke();
    s.FigureOpen = false;

    // With nothing cached before, the caches now describe the pixel.
    if (widen && oldWidth >= 0) {
        // A negative old width means none was known. There is then nothing to put back, and
        // fPenWidth keeps the pixel's width.
        fPenWidth = oldWidth;
        c.SetLineWidth(oldWidth);
    }
    if (recolor) {
        // Here -1 stands for no known colour. The cache then takes the pixel's colour, which is
        // what the canvas now has; otherwise the old colour is written again and the cache still
        // holds.
        if (oldColor != -1)
            c.SetRGBStrokeColor(oldColor);
        else
            fStrokeColor = color;
    }
}

}  // namespace qel
