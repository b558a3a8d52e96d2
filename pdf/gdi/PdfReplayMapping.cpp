// The replay's mapping from logical to page coordinates and the path
// operators that take logical coordinates.
#include "pdf/gdi/PdfReplayMapping.h"

#include <cmath>

#include "pdf/document/PdfPage.h"
#include "pdf/gdi/PdfRenderGeometry.h"

namespace qel {
namespace {

using Ext = long double;

}  // namespace

using namespace emf;

TPdfReplayMapping::TPdfReplayMapping(TPdfCanvas* canvas)
    : fCanvas(canvas), fFactorX(canvas->Factor()), fFactorY(canvas->Factor()) {}

double TPdfReplayMapping::PageHeight() const { return fCanvas->HasPage() ? fCanvas->Page()->PageHeight() : 0; }

// Only stores the placement. The factors and offsets reach fLogToPage and the separable mapping at
// the next Update, so Update must follow for a new placement to count.
void TPdfReplayMapping::Place(float scaleX, float scaleY, float xOff, float yOff) {
    fOffsetX = xOff;
    fOffsetY = yOff;
    fDevScaleX = scaleX * fCanvas->Factor();
    fDevScaleY = scaleY * fCanvas->Factor();
}

void TPdfReplayMapping::Update(const TSpace& s, double devPxPerMmX, double devPxPerMmY) {
    fViewSize = s.ViewportExt;
    fViewOrg = s.ViewportOrg;
    fWinSize = s.WindowExt;
    fWinOrg = s.WindowOrg;
    // Device units per page-space unit on each axis.
    double rx = 1, ry = 1;
    // A zero window extent gives 1 here. A zero viewport extent gives 0, which the check after the
    // switch turns into 1.
    auto ratio = [](int32_t view, int32_t win) { return win == 0 ? 1.0 : double(view) / win; };
    // mm is the size of one logical unit in millimetres. With MM_LOMETRIC and 4 device pixels per
    // mm, rx is 0.4 and ry is -0.4; y is negated because the metric modes count upwards while
    // device rows count downwards.
    auto metric = [&](double mm) {
        rx = mm * devPxPerMmX;
        ry = -mm * devPxPerMmY;
    };
    switch (s.MapMode) {
        case MM_TEXT: break;
        case MM_LOMETRIC: metric(0.1); break;
        case MM_HIMETRIC: metric(0.01); break;
        case MM_LOENGLISH: metric(0.254); break;
        case MM_HIENGLISH: metric(0.0254); break;
        case MM_TWIPS: metric(25.4 / 1440); break;
        case MM_ISOTROPIC:
        case MM_ANISOTROPIC:
            rx = ratio(s.ViewportExt.cx, s.WindowExt.cx);
            ry = ratio(s.ViewportExt.cy, s.WindowExt.cy);
            if (s.MapMode == MM_ISOTROPIC) {
                // Both axes take the smaller scale, each keeping its sign.
                const double m = std::fmin(std::fabs(rx), std::fabs(ry));
                // With rx = 2 and ry = -0.5 the scales become 0.5 and -0.5.
                rx = std::copysign(m, rx);
                ry = std::copysign(m, ry);
            }
            break;
        default: break;
    }
    if (!std::isfinite(rx) || rx == 0) rx = 1;
    if (!std::isfinite(ry) || ry == 0) ry = 1;
    // The unsigned cast turns a negative mode into a huge number, so it lands with the unknown
    // modes in the last branch below.
    const uint32_t mode = uint32_t(s.MapMode);
    if (mode > MM_TEXT && mode <= MM_ISOTROPIC) {
        // The metric and isotropic modes keep only the axis directions in the extents, so
        // WindowToViewportX and Y shift and mirror but do not scale. MM_ANISOTROPIC keeps the
        // extents it was given.
        fViewSize = {rx < 0 ? -1 : 1, ry < 0 ? -1 : 1};
        fWinSize = {1, 1};
    } else if (mode != MM_ANISOTROPIC) {
        fViewSize = {1, 1};
        fWinSize = {1, 1};
    }
    fFactorX = float(std::fabs(rx));
    fFactorY = float(std::fabs(ry));

    XForm x = s.World;
    const float* terms[] = {&x.eM11, &x.eM12, &x.eM21, &x.eM22, &x.eDx, &x.eDy};
    // One infinite or NaN term replaces the whole world transform by the identity; the pointers
    // look into x, so the remaining turns then check identity terms.
    for (const float* t : terms)
        if (!std::isfinite(*t)) x = IdentityXForm();
    const bool axes = x.eM12 == 0 && x.eM21 == 0;
    // Widths and sizes take the world's scale; a turn or shear scales them
    // by the square root of its area factor.
    const float area = float(std::sqrt(std::fabs(double(x.eM11) * x.eM22 - double(x.eM12) * x.eM21)));
    // A quarter turn that doubles sizes has eM11 = eM22 = 0, eM12 = 2 and eM21 = -2. Its area
    // factor is 4, so both widths scale by 2, where the diagonal terms would give 0.
    fWorldFactorX = axes ? std::fabs(x.eM11) : area;
    fWorldFactorY = axes ? std::fabs(x.eM22) : area;

    // World to page space, page space to device (window and viewport), device
    // to the page of the PDF (y up).
    const double dsx = fDevScaleX, dsy = fDevScaleY;
    const double height = PageHeight();
    // The world offset goes through the same steps as a point. With eDx = 10, window origin 4, rx
    // = 2, viewport origin 6, dsx = 0.5 and offset 20, ex is 0.5 * (2 * 6 + 6) + 20 = 29.
    const double ex = dsx * (rx * (double(x.eDx) - s.WindowOrg.x) + s.ViewportOrg.x) + fOffsetX;
    const double ey = height - fOffsetY - dsy * (ry * (double(x.eDy) - s.WindowOrg.y) + s.ViewportOrg.y);
    TAffine& m = fLogToPage;
    m.a = dsx * rx * x.eM11;
    m.c = dsx * rx * x.eM21;
    m.e = ex;
    // The y row is negated as a whole because device y runs down from the top edge and page y runs
    // up from the bottom.
    m.b = -dsy * ry * x.eM12;
    m.d = -dsy * ry * x.eM22;
    m.f = ey;
    // A turn of the text's kind (see the text replay) leaves the world to it.
    const bool turn = x.eM11 == x.eM22 && -x.eM21 == x.eM12 &&
                      std::fabs(std::hypot(double(x.eM11), double(x.eM12)) - 1) <= 0.001 &&
                      std::fabs(std::atan2(double(x.eM12), double(x.eM11))) >= 0.0001;
    // A half turn has eM11 = eM22 = -1 and no shear, so axes is true for it. The turn test still
    // keeps it out of the separable mapping.
    fSepFull = axes && !turn;
    if (fSepFull) {
        fSepAX = m.a, fSepEX = m.e;
        fSepAY = m.d, fSepEY = m.f;
    } else {
        // Text places itself through the world transform: the separable
        // mapping leaves it out.
        fSepAX = dsx * rx;
        fSepEX = dsx * (-rx * s.WindowOrg.x + s.ViewportOrg.x) + fOffsetX;
        fSepAY = -dsy * ry;
        fSepEY = height - fOffsetY - dsy * (-ry * s.WindowOrg.y + s.ViewportOrg.y);
    }
}

// A zero window extent leaves that axis unscaled rather than dividing by zero.
float TPdfReplayMapping::WindowToViewportX(float x) const {
    if (fWinSize.cx == 0) return float(Ext(x) - fWinOrg.x + fViewOrg.x);
    // The subtraction and the product are done in extended precision and rounded to float once, at
    // the end.
    return float((Ext(x) - fWinOrg.x) * fViewSize.cx / fWinSize.cx + fViewOrg.x);
}

float TPdfReplayMapping::WindowToViewportY(float y) const {
    if (fWinSize.cy == 0) return float(Ext(y) - fWinOrg.y + fViewOrg.y);
    return float((Ext(y) - fWinOrg.y) * fViewSize.cy / fWinSize.cy + fViewOrg.y);
}

void TPdfReplayMapping::LogicalToPage(double x, double y, double& px, double& py) const {
    // Uses the very functions that place rectangle edges, so a path point and an edge at the same
    // logical coordinate round to the same float.
    if (AxisAligned()) {
        px = SingleToPageX(float(x));
        py = SingleToPageY(float(y));
        return;
    }
    const TAffine& m = fLogToPage;
    px = float(Ext(m.a) * x + Ext(m.c) * y + m.e);
    py = float(Ext(m.b) * x + Ext(m.d) * y + m.f);
}

void TPdfReplayMapping::MoveToInt(int32_t x, int32_t y) { MoveToSingle(float(x), float(y)); }

void TPdfReplayMapping::LineToInt(int32_t x, int32_t y) { LineToSingle(float(x), float(y)); }

void TPdfReplayMapping::CurveToCInt(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3) {
    double p[6];
    // All three points go through the full mapping, so a curve turns and shears with the lines it
    // joins.
    LogicalToPage(x1, y1, p[0], p[1]);
    LogicalToPage(x2, y2, p[2], p[3]);
    LogicalToPage(x3, y3, p[4], p[5]);
    fCanvas->CurveToC(p[0], p[1], p[2], p[3], p[4], p[5]);
}

void TPdfReplayMapping::MoveToSingle(float x, float y) {
    double px, py;
    LogicalToPage(x, y, px, py);
    fCanvas->MoveTo(px, py);
}

void TPdfReplayMapping::LineToSingle(float x, float y) {
    double px, py;
    LogicalToPage(x, y, px, py);
    fCanvas->LineTo(px, py);
}

void TPdfReplayMapping::RoundRectInt(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t cx, int32_t cy) {
    // The corner sizes are lengths, so they take scales but no offset; cy is negated with the
    // page's y axis.
    fCanvas->RoundRect(IntToPageX(x1), IntToPageY(y1), IntToPageX(x2), IntToPageY(y2),
                       float(Ext(fWorldFactorX) * (Ext(cx) * fDevScaleX)),
                       float(Ext(fWorldFactorY) * (-Ext(cy) * fDevScaleY)));
}

TPdfRect TPdfReplayMapping::IntRectToPage(const TPdfIntRect& r, bool normalize) const {
    TPdfRect p;
    p.Left = IntToPageX(r.left);
    // The last unit inside is right - 1, so left 10 and right 20 map the units 10 and 19.
    // Subtracting in 64 bits keeps the smallest int32_t from overflowing.
    p.Right = IntToPageX(int32_t(int64_t(r.right) - 1));
    p.Top = IntToPageY(r.top);
    p.Bottom = IntToPageY(int32_t(int64_t(r.bottom) - 1));
    // Without this a mirrored axis, or an empty rectangle whose last unit lies before its first,
    // comes out with its edges swapped.
    if (normalize) NormalizePdfRect(p);
    return p;
}

}  // namespace qel
