// Elliptical arcs, pies and chords of the metafile renderer as a list of
// drawing steps (moves, lines, cubic Bézier curves) in logical units. The
// number of curves follows an error estimate for approximating an ellipse
// arc by cubic curves, with at most half a logical unit per piece.
#pragma once

#include <cstdint>
#include <vector>

namespace qel {

enum class tcaRes : uint8_t { caMoveto, caLine, caCurve, caPosition };

// caMoveto, caLine and caPosition use pts[0]; caCurve uses all three (two
// control points, then the end point).
struct teaDrawtype {
    tcaRes res = tcaRes::caMoveto;
    struct {
        float x = 0, y = 0;
    } pts[3];
};
using teaDrawArray = std::vector<teaDrawtype>;

// Kinds of arc.
enum : uint8_t { kArcPlain = 0, kArcTo = 1, kArcPlain2 = 2, kArcPie = 3, kArcChord = 4 };

// Rows of rational functions (c0, c1, c2, c3) of the error estimate: rows
// 0..3 the constant part, 4..7 the part multiplied by the angle step, each
// as constant, cos 2η, cos 4η and cos 6η terms.
extern const double ArcErrorCoeffsLow[8][4];   // ratio b / a below 0.25
extern const double ArcErrorCoeffsHigh[8][4];  // ratio 0.25 or more
extern const double ArcErrorSafety[4];

// (x (x c0 + c1) + c2) / (x + c3).
double ArcErrorRational(double x, const double row[4]);
// Estimated distance, logical units, between the ellipse of half axes a, b
// and one cubic curve from parametric angle etaA to etaB.
double EstimateArcError(double a, double b, double etaA, double etaB);

// The steps of an arc (kind 0 or 2), an arc-to (1), a pie (3) or a chord (4)
// inside a box of width x height logical units centred on (centerX,
// centerY), from the direction of (x1, y1) to the direction of (x2, y2) as
// seen from the centre. Clockwise is in the metafile's y-down coordinates.
// Arcs and chords start with a move, pies with a move to the centre; an
// arc-to is one figure, a line to the arc's start and the curves on to its
// end in either direction, and ends with caPosition at that end.
// Boxes narrower or lower than 2 units give no steps. True when more than
// one step was produced.
bool ComputeArcDrawArray(int32_t centerX, int32_t centerY, int64_t width, int64_t height, int32_t x1, int32_t y1,
                         int32_t x2, int32_t y2, bool clockwise, uint8_t kind, teaDrawArray& steps);

}  // namespace qel
