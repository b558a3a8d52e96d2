// The canvas's conversions from metafile logical coordinates to page
// coordinates, and the path operators that take logical coordinates.
#include "pdf/canvas/PdfCanvas.h"
#include "pdf/document/PdfPage.h"
#include "pdf/gdi/PdfRenderGeometry.h"

namespace qel {
namespace {

using Ext = long double;

}  // namespace

// A zero window extent leaves that axis unscaled rather than dividing by zero.
float TPdfCanvas::WindowToViewportX(float x) const {
    if (FWinSize.cx == 0) return float(Ext(x) - FWinOrg.x + FViewOrg.x);
    // The long double product is formed before the division and rounded to float only once, at the
    // end. With window origin 100 and extent 200, viewport origin 10 and extent 400, x = 150 gives
    // 50 * 400 / 200 + 10 = 110.
    return float((Ext(x) - FWinOrg.x) * FViewSize.cx / FWinSize.cx + FViewOrg.x);
}

float TPdfCanvas::WindowToViewportY(float y) const {
    if (FWinSize.cy == 0) return float(Ext(y) - FWinOrg.y + FViewOrg.y);
    return float((Ext(y) - FWinOrg.y) * FViewSize.cy / FWinSize.cy + FViewOrg.y);
}

float TPdfCanvas::SingleToPageX(float x) const { return float(Ext(FSepAX) * x + FSepEX); }

float TPdfCanvas::SingleToPageY(float y) const { return float(Ext(FSepAY) * y + FSepEY); }

// Results pass through float even though the outputs are double, so both branches yield single
// precision. The aligned branch also narrows its input, where integers beyond 2^24 may lose their
// last digits.
void TPdfCanvas::LogicalToPage(double x, double y, double& px, double& py) const {
    if (AxisAligned()) {
        px = SingleToPageX(float(x));
        py = SingleToPageY(float(y));
        return;
    }
    const TAffine& m = FLogToPage;
    // Each page coordinate mixes both inputs here: with a = d = 0, b = 1, c = -1 and no offset,
    // (3, 4) becomes (-4, 3).
    px = float(Ext(m.a) * x + Ext(m.c) * y + m.e);
    py = float(Ext(m.b) * x + Ext(m.d) * y + m.f);
}

void TPdfCanvas::MoveToInt(int32_t x, int32_t y) { MoveToSingle(float(x), float(y)); }

void TPdfCanvas::LineToInt(int32_t x, int32_t y) { LineToSingle(float(x), float(y)); }

void TPdfCanvas::CurveToCInt(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3) {
    double p[6];
    LogicalToPage(x1, y1, p[0], p[1]);
    LogicalToPage(x2, y2, p[2], p[3]);
    LogicalToPage(x3, y3, p[4], p[5]);
    CurveToC(p[0], p[1], p[2], p[3], p[4], p[5]);
}

void TPdfCanvas::MoveToSingle(float x, float y) {
    double px, py;
    LogicalToPage(x, y, px, py);
    MoveTo(px, py);
}

void TPdfCanvas::LineToSingle(float x, float y) {
    double px, py;
    LogicalToPage(x, y, px, py);
    LineTo(px, py);
}

// The corner sizes cx and cy are lengths, so they take scale factors but no origin; cy is negated
// as well.
void TPdfCanvas::RoundRectInt(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t cx, int32_t cy) {
    RoundRect(IntToPageX(x1), IntToPageY(y1), IntToPageX(x2), IntToPageY(y2),
              float(Ext(FWorldFactorX) * (Ext(cx) * FDevScaleX)),
              float(Ext(FWorldFactorY) * (-Ext(cy) * FDevScaleY)));
}

TPdfRect TPdfCanvas::IntRectToPage(const TPdfIntRect& r, bool normalize) const {
    TPdfRect p;
    p.Left = IntToPageX(r.left);
    // The right and bottom edges are exclusive: left 10 and right 20 convert 10 and 19.
    // Subtracting in 64 bits avoids signed overflow at INT32_MIN.
    p.Right = IntToPageX(int32_t(int64_t(r.right) - 1));
    p.Top = IntToPageY(r.top);
    p.Bottom = IntToPageY(int32_t(int64_t(r.bottom) - 1));
    if (normalize) NormalizePdfRect(p);
    return p;
}

}  // namespace qel
