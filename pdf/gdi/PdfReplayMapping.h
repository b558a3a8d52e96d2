// TPdfReplayMapping: the replay's mapping from metafile logical units to
// page units (window and viewport, world transform, device scale and
// placement), and the path operators that take logical coordinates. One per
// replay, owned by it; it writes through the canvas it points to.
#pragma once

#include <cstdint>

#include "pdf/canvas/PdfCanvas.h"
#include "platform/emf/EmfRecords.h"

namespace qel {

class TPdfReplayMapping {
public:
    // The window, viewport and world transform a mapping is made from.
    struct TSpace {
        int32_t MapMode = 0;
        TPdfSize WindowExt, ViewportExt;
        TPdfPoint WindowOrg, ViewportOrg;
        emf::XForm World;
    };

    explicit TPdfReplayMapping(TPdfCanvas* canvas);

    // Places a drawing at (xOff, yOff) points, scaled by scaleX, scaleY
    // (page units per device pixel over the canvas factor).
    void Place(float scaleX, float scaleY, float xOff, float yOff);
    // Recomputes the mapping; devPxPerMm sizes the metric mapping modes.
    void Update(const TSpace& space, double devPxPerMmX, double devPxPerMmY);

    // Logical coordinates to page coordinates.
    float WindowToViewportX(float x) const;
    float WindowToViewportY(float y) const;
    float IntToPageX(int32_t x) const { return SingleToPageX(float(x)); }
    float IntToPageY(int32_t y) const { return SingleToPageY(float(y)); }
    // In extended precision, as the rest of the mapping.
    float SingleToPageX(float x) const { return float(static_cast<long double>(fSepAX) * x + fSepEX); }
    float SingleToPageY(float y) const { return float(static_cast<long double>(fSepAY) * y + fSepEY); }
    // The full mapping, world rotation and shear included.
    void LogicalToPage(double x, double y, double& px, double& py) const;
    // The separable mapping is the whole mapping: the world transform keeps
    // the axes and is no turn (text turns itself by the world transform).
    bool AxisAligned() const { return fSepFull; }
    // Right and bottom edges are exclusive; normalize orders the edges.
    TPdfRect IntRectToPage(const TPdfIntRect& r, bool normalize) const;

    // Path operators in logical coordinates.
    void MoveToInt(int32_t x, int32_t y);
    void LineToInt(int32_t x, int32_t y);
    void CurveToCInt(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3);
    void MoveToSingle(float x, float y);
    void LineToSingle(float x, float y);
    void RoundRectInt(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t cx, int32_t cy);

    // Logical to page: px = a x + c y + e, py = b x + d y + f. The separable
    // part is what SingleToPageX/Y use: the same mapping when AxisAligned(),
    // else the mapping without the world transform.
    struct TAffine {
        double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
    };
    const TAffine& LogToPage() const { return fLogToPage; }
    // The world transform's scale of widths and sizes on each axis.
    float CurrentWorldFactorX() const { return fWorldFactorX; }
    float CurrentWorldFactorY() const { return fWorldFactorY; }
    // Device units per page-space unit of the mapping mode, unsigned.
    float FactorX() const { return fFactorX; }
    float FactorY() const { return fFactorY; }
    // Page units per device unit.
    float DevScaleX() const { return fDevScaleX; }
    float DevScaleY() const { return fDevScaleY; }
    // What page lengths are divided by to give device lengths: the device
    // scale, or 1 when it is 0.
    double DevDivisorX() const { return fDevScaleX == 0 ? 1 : fDevScaleX; }
    double DevDivisorY() const { return fDevScaleY == 0 ? 1 : fDevScaleY; }
    // The drawing's placement on the page, points.
    float OffsetX() const { return fOffsetX; }
    float OffsetY() const { return fOffsetY; }
    // The viewport extent of the mapping: its signs tell the axes' directions.
    TPdfSize ViewSize() const { return fViewSize; }
    // The height of the canvas's page (0 without one).
    double PageHeight() const;

private:
    TPdfCanvas* fCanvas;
    float fFactorX, fFactorY;
    float fOffsetX = 0, fOffsetY = 0;
    float fWorldFactorX = 1, fWorldFactorY = 1;
    float fDevScaleX = 1, fDevScaleY = 1;
    TAffine fLogToPage;
    double fSepAX = 1, fSepEX = 0, fSepAY = -1, fSepEY = 0;
    bool fSepFull = true;
    TPdfSize fWinSize, fViewSize;
    TPdfPoint fWinOrg, fViewOrg;
};

}  // namespace qel
