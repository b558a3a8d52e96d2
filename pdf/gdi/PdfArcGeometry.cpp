/*
 * Turns an elliptical arc, given by a box and two direction points, into a list of moves, lines
 * and cubic curves. ComputeArcDrawArray converts both directions to parametric angles, finds a
 * curve count by asking EstimateArcError about trial pieces, and then emits an opening step, the
 * curves and a closing step chosen by the kind. The estimate evaluates the coefficient rows
 * through ArcErrorRational. Angles grow clockwise in the y-down coordinates, so a counterclockwise
 * arc is computed from its end point back to its start point.
 */
#include "pdf/gdi/PdfArcGeometry.h"

#include <algorithm>
#include <cmath>

namespace qel {

const double ArcErrorCoeffsLow[8][4] = {
    {3.85268, -21.229, -0.330434, 0.0127842},       {-1.61486, 0.706564, 0.225945, 0.263682},
    {-0.910164, 0.388383, 0.00551445, 0.00671814},  {-0.630184, 0.192402, 0.0098871, 0.0102527},
    {-0.162211, 9.94329, 0.13723, 0.0124084},       {-0.253135, 0.00187735, 0.0230286, 0.01264},
    {-0.0695069, -0.0437594, 0.0120636, 0.0163087}, {-0.0328856, -0.00926032, -0.00173573, 0.00527385},
};

const double ArcErrorCoeffsHigh[8][4] = {
    {0.0899116, -19.2349, -4.11711, 0.183362},     {0.138148, -1.45804, 1.32044, 1.38474},
    {0.230903, -0.450262, 0.219963, 0.414038},     {0.0590565, -0.101062, 0.0430592, 0.0204699},
    {0.0164649, 9.89394, 0.0919496, 0.00760802},   {0.0191603, -0.0322058, 0.0134667, -0.0825018},
    {0.0156192, -0.017535, 0.00326508, -0.228157}, {-0.0236752, 0.0405821, -0.0173086, 0.176187},
};

const double ArcErrorSafety[4] = {0.001, 4.98, 0.207, 0.0067};

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2 * kPi;
constexpr double kMaxError = 0.5;  // logical units per curve
// The count doubles from 1 and the search stops here even when the error bound is still not met,
// so no arc gets more curves than this.
constexpr int kMaxCurves = 1024;

}  // namespace

double ArcErrorRational(double x, const double row[4]) { return (x * (x * row[0] + row[1]) + row[2]) / (x + row[3]); }

double EstimateArcError(double a, double b, double etaA, double etaB) {
    const double eta = (etaA + etaB) / 2;
    const double x = b / a;
    const double delta = etaB - etaA;
    const double(*c)[4] = x < 0.25 ? ArcErrorCoeffsLow : ArcErrorCoeffsHigh;
    const double cos2 = std::cos(2 * eta), cos4 = std::cos(4 * eta), cos6 = std::cos(6 * eta);
    auto r = [&](int i) { return ArcErrorRational(x, c[i]); };
    const double c0 = r(0) + r(1) * cos2 + r(2) * cos4 + r(3) * cos6;
    const double c1 = r(4) + r(5) * cos2 + r(6) * cos4 + r(7) * cos6;
    // The exponential is relative to the half axis a; multiplying by a gives logical units, which
    // is what kMaxError is compared with.
    return ArcErrorRational(x, ArcErrorSafety) * a * std::exp(c0 + c1 * delta);
}

bool ComputeArcDrawArray(int32_t centerX, int32_t centerY, int64_t width, int64_t height, int32_t x1, int32_t y1,
                         int32_t x2, int32_t y2, bool clockwise, uint8_t kind, teaDrawArray& steps) {
    // Cleared before the radius test, so a refused box leaves an empty list and not the caller's
    // earlier steps.
    steps.clear();
    const double cx = centerX, cy = centerY;
    // A box of 101 by 51 units gives half axes 50 and 25; a width or height of 1 gives 0 and is
    // refused below.
    const double a = (double(width) - 1) / 2, b = (double(height) - 1) / 2;
    // No radius: no ratio and no parametric angles.
    if (!(a > 0) || !(b > 0)) return false;

    const double thetaS = std::atan2(double(y1) - cy, double(x1) - cx);
    const double thetaE = std::atan2(double(y2) - cy, double(x2) - cx);
    const double lambda1 = clockwise ? thetaS : thetaE;
    const double lambda2 = clockwise ? thetaE : thetaS;
    // A direction is not the parametric angle unless a equals b. With a = 100 and b = 50, a
    // direction of 45 degrees becomes about 63.4 degrees, whose point (44.7, 44.7) does lie in
    // that direction.
    const double eta1 = std::atan2(std::sin(lambda1) / b, std::cos(lambda1) / a);
    double eta2 = std::atan2(std::sin(lambda2) / b, std::cos(lambda2) / a);
    // Brings eta2 into the turn that begins at eta1. With eta1 at 90 degrees and eta2 at -90, the
    // quotient is -0.5, its floor -1, and eta2 becomes 270, a sweep of 180.
    eta2 -= kTwoPi * std::floor((eta2 - eta1) / kTwoPi);
    if (std::fabs(eta2 - eta1) <= 1e-11) eta2 += kTwoPi;  // a full ellipse

    auto pointAt = [&](double eta, double& x, double& y) {
        x = cx + a * std::cos(eta);
        y = cy + b * std::sin(eta);
    };
    double p1x, p1y, p2x, p2y;
    pointAt(eta1, p1x, p1y);
    pointAt(eta2, p2x, p2y);

    // Curve count: twice the first power of two whose pieces (of at most a
    // quarter turn) all stay within the error bound.
    int n = 1;
    bool found = false;
    while (!found && n < kMaxCurves) {
        const double step = (eta2 - eta1) / n;
        if (step <= kPi / 2) {
            found = true;
            double etaB = eta1;
            for (int i = 0; i < n && found; ++i) {
                const double etaA = etaB;
                etaB += step;
                found = EstimateArcError(a, b, etaA, etaB) <= kMaxError;
            }
        }
        // Doubles after a successful test too: a sweep of 3 radians fails at n = 1, and if it
        // passes at n = 2 with steps of 1.5, it leaves the loop with n = 4.
        n *= 2;
    }

    const double dEta = (eta2 - eta1) / n;
    double eta = eta1;
    double ax, ay;
    pointAt(eta, ax, ay);
    double adx = -a * std::sin(eta), ady = b * std::cos(eta);
    const double startX = ax, startY = ay;

    auto add = [&](tcaRes res, double x, double y) {
        teaDrawtype t;
        t.res = res;
        t.pts[0] = {float(x), float(y)};
        steps.push_back(t);
    };
    steps.reserve(size_t(n) + 3);
    switch (kind) {
        case kArcTo:
            // A line to where the arc starts; the curves follow on from it.
            if (clockwise)
                add(tcaRes::caLine, p1x, p1y);
            else
                add(tcaRes::caLine, p2x, p2y);
            break;
        case kArcPie:
            add(tcaRes::caMoveto, cx, cy);
            add(tcaRes::caLine, ax, ay);
            break;
        default: add(tcaRes::caMoveto, ax, ay); break;
    }

    const double t = std::tan(dEta / 2);
    // Length of the control arms as a fraction of the derivative at each end, so that neighbouring
    // curves share a tangent. A step of 45 degrees gives about 0.265.
    const double alpha = std::sin(dEta) * (std::sqrt(4 + 3 * t * t) - 1) / 3;
    teaDrawArray curves(static_cast<size_t>(n));
    for (teaDrawtype& c : curves) {
        eta += dEta;
        double bx, by;
        pointAt(eta, bx, by);
        const double bdx = -a * std::sin(eta), bdy = b * std::cos(eta);
        c.res = tcaRes::caCurve;
        c.pts[0] = {float(ax + alpha * adx), float(ay + alpha * ady)};
        c.pts[1] = {float(bx - alpha * bdx), float(by - alpha * bdy)};
        c.pts[2] = {float(bx), float(by)};
        ax = bx, ay = by, adx = bdx, ady = bdy;
    }
    if (kind == kArcTo && !clockwise) {
        // Built from the record's end backwards: run the curves the other
        // way, so that the figure goes on from where the line left it.
        for (size_t i = curves.size(); i-- > 0;) {
            // Curve i runs from the end of curve i - 1 to its own end. Backwards it needs its
            // control points swapped and the earlier curve's end as its own; curve 0 ends at the
            // start point, saved before ax and ay moved on.
            teaDrawtype c = curves[i];
            std::swap(c.pts[0], c.pts[1]);
            if (i > 0)
                c.pts[2] = curves[i - 1].pts[2];
            else
                c.pts[2] = {float(startX), float(startY)};
            steps.push_back(c);
        }
    } else {
        steps.insert(steps.end(), curves.begin(), curves.end());
    }

    switch (kind) {
        case kArcTo:
            // The record's end point, whatever the direction.
            if (clockwise)
                add(tcaRes::caPosition, p2x, p2y);
            else
                add(tcaRes::caPosition, p1x, p1y);
            break;
        case kArcPie: add(tcaRes::caLine, cx, cy); break;
        case kArcChord: add(tcaRes::caLine, startX, startY); break;
        default: break;
    }
    return steps.size() > 1;
}

}  // namespace qel
