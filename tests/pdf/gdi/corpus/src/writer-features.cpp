// Made writer-features.emf once (see ../README.md): records of the engine's
// own writer that other producers seldom write. Not part of the build.
#include <cstring>
#include <fstream>
#include <string>

#include "platform/emf/EmfWriter.h"

using namespace qel;
using namespace qel::emf;

namespace {

template <class T>
std::string Bytes(const T& v) {
    return std::string(reinterpret_cast<const char*>(&v), sizeof v);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    TEmfWriter w(400, 300);
    // A hatched ellipse over an opaque background.
    w.SetBkMode(OPAQUE);
    w.SetBkColor(0xE0FFFF);
    w.SelectObject(w.CreateBrushIndirect(BS_HATCHED, 0x800000, HS_DIAGCROSS));
    w.SelectObject(w.CreatePen(PS_SOLID, 2, 0x000000));
    w.Ellipse(RectL{20, 20, 180, 120});
    // A star filled even-odd: its middle stays empty.
    w.SetPolyFillMode(ALTERNATE);
    w.SelectObject(w.CreateBrushIndirect(BS_SOLID, 0x00A0FF));
    w.Polygon({{290, 20}, {320, 120}, {240, 55}, {340, 55}, {260, 120}});
    // A horizontal gradient rectangle, red to blue.
    EmrGradientFill g;
    g.rclBounds = RectL{20, 150, 180, 200};
    g.nVer = 2;
    g.nTri = 1;
    g.ulMode = GRADIENT_FILL_RECT_H;
    TriVertex a{20, 150, 0xFF00, 0, 0, 0}, b{180, 200, 0, 0, 0xFF00, 0};
    const uint32_t rect[2] = {0, 1};
    w.Record(EMR_GRADIENTFILL, Bytes(g).substr(8) + Bytes(a) + Bytes(b) + Bytes(rect));
    // A rectangle turned by 30 degrees, clipped to a box.
    w.SaveDC();
    w.IntersectClipRect(RectL{220, 150, 380, 280});
    w.SetWorldTransform(XForm{0.866f, 0.5f, -0.5f, 0.866f, 300, 215});
    w.SelectObject(w.CreateBrushIndirect(BS_SOLID, 0x20A020));
    w.Rectangle(RectL{-70, -35, 70, 35});
    w.RestoreDC(-1);
    // A dashed geometric line with round caps.
    w.SelectObject(
        w.ExtCreatePen(PS_GEOMETRIC | PS_USERSTYLE | PS_ENDCAP_ROUND, 6, 0x0000C0, BS_SOLID, 0, {18, 10, 4, 10}));
    w.MoveToEx(20, 240);
    w.LineTo(180, 280);
    std::ofstream(argv[1], std::ios::binary) << w.Finish();
    return 0;
}
