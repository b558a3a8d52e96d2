// Rectangle, region and gradient fills of the metafile renderer. Gradient
// rectangles are axial shadings painted inside the rectangle, gradient
// triangles one free-form triangle shading a record.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "pdf/document/PdfDocument.h"
#include "pdf/file/PdfArray.h"
#include "pdf/file/PdfStream.h"
#include "pdf/file/PdfWrite.h"
#include "pdf/file/PdfXref.h"

#include "pdf/gdi/PdfEnum.h"
#include "pdf/gdi/PdfRenderGeometry.h"
#include "platform/emf/EmfReader.h"

namespace qel {

using namespace emf;

namespace {

// The high byte of each 16-bit channel; alpha is not used.
int32_t VertexColor(const TriVertex& v) {
    // The shifts put red in the low byte, green in the next and blue above it: Red 0xFF00, Green
    // 0x8000, Blue 0 gives 0x0080FF.
    return int32_t((v.Red >> 8) | ((v.Green >> 8) << 8) | ((v.Blue >> 8) << 16));
}

// The vertex the k-th index names; false when it is not there.
bool VertexAt(const TEmfGradientRecord& data, uint32_t k, TriVertex& v) {
    // The index itself is checked, but k is not: callers keep it below indices.size() by clamping
    // their mesh count. On false, v is left as it was.
    const uint32_t i = data.indices[k];
    if (i >= data.vertices.size()) return false;
    v = data.vertices[i];
    return true;
}

std::unique_ptr<TPdfArray> RgbArray(int32_t color) {
    // Each byte is scaled to the 0 to 1 range of DeviceRGB, so 0x0080FF becomes 1, 0.502, 0.
    return TPdfArray::CreateReals(nullptr,
                                  {(color & 0xFF) / 255.0, (color >> 8 & 0xFF) / 255.0, (color >> 16 & 0xFF) / 255.0});
}

// An axial shading from (x1, y1) in from's colour to (x2, y2) in to's; the
// registry owns it.
TPdfObject* NewAxialShading(TPdfDocument& doc, double x1, double y1, double x2, double y2, const TriVertex& from,
                            const TriVertex& to) {
    // Registered before it is filled in, so the raw pointer has an owner; AddResource later builds
    // the resource name from its object number.
    auto* d = new TPdfDictionary(doc.Xref());
    doc.Xref()->AddObject(d);
    d->AddItem("ShadingType", 2);
    d->AddItem("ColorSpace", "DeviceRGB");
    d->AddItem("Coords", TPdfArray::CreateReals(nullptr, {x1, y1, x2, y2}));
    // An exponential function with N = 1 is a straight blend from C0 to C1: red to blue gives
    // (0.5, 0, 0.5) halfway along the axis.
    auto f = std::make_unique<TPdfDictionary>(doc.Xref());
    f->AddItem("FunctionType", 2);
    f->AddItem("Domain", TPdfArray::CreateReals(nullptr, {0, 1}));
    f->AddItem("C0", RgbArray(VertexColor(from)));
    f->AddItem("C1", RgbArray(VertexColor(to)));
    f->AddItem("N", 1);
    d->AddItem("Function", std::move(f));
    // Both end colours continue past the axis, so only the caller's clip bounds what is painted.
    d->AddItem("Extend", std::make_unique<TPdfRawText>("[true true]"));
    return d;
}

struct TShadingVertex {
    double x, y;
    int32_t color;
};

// A free-form triangle shading, three vertices a triangle (each with flag
// 0): 32-bit coordinates over the vertices' range, 8-bit colours.
TPdfObject* NewTriangleShading(TPdfDocument* doc, const std::vector<TShadingVertex>& corners) {
    // Needs at least one corner; GradientTriangles returns before calling when it has none.
    double x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
    for (const TShadingVertex& v : corners) {
        x0 = std::min(x0, v.x), x1 = std::max(x1, v.x);
        y0 = std::min(y0, v.y), y1 = std::max(y1, v.y);
    }
    // Corners on one vertical or horizontal line would give an empty range and a division by zero
    // in coordinate; the range is widened to one unit instead.
    if (x1 - x0 < 1) x1 = x0 + 1;
    if (y1 - y0 < 1) y1 = y0 + 1;
    auto* s = new TPdfStream(doc);
    TPdfDictionary* a = s->Attributes();
    a->AddItem("ShadingType", 4);
    a->AddItem("ColorSpace", "DeviceRGB");
    a->AddItem("BitsPerCoordinate", 32);
    a->AddItem("BitsPerComponent", 8);
    a->AddItem("BitsPerFlag", 8);
    // Pairs of minimum and maximum for x, y, red, green and blue. They must be the same ranges
    // that coordinate scales by, or the triangles would land elsewhere.
    a->AddItem("Decode", TPdfArray::CreateReals(nullptr, {x0, x1, y0, y1, 0, 1, 0, 1, 0, 1}));
    std::string bytes;
    // Twelve bytes a vertex: one flag, two coordinates of four bytes and three colour bytes.
    bytes.reserve(corners.size() * 12);
    auto coordinate = [&](double v, double lo, double hi) {
        // Scales lo..hi onto the full 32-bit range, written high byte first: 200 in 100..300 is
        // 0.5, which rounds to 0x80000000, bytes 80 00 00 00.
        const uint32_t q = uint32_t(std::llround((v - lo) / (hi - lo) * 4294967295.0));
        for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(char(q >> shift & 0xFF));
    };
    for (const TShadingVertex& v : corners) {
        bytes.push_back(0);
        coordinate(v.x, x0, x1);
        coordinate(v.y, y0, y1);
        bytes.push_back(char(v.color & 0xFF));
        bytes.push_back(char(v.color >> 8 & 0xFF));
        bytes.push_back(char(v.color >> 16 & 0xFF));
    }
    s->Writer().Add(bytes.data(), int(bytes.size()));
    return s;
}

}  // namespace

void TPdfEnum::FillRectangle(const TPdfIntRect& rect, bool resetNewPath) {
    const TEnumDCState& s = Current();
    if (s.Brush.IsNull) return;
    TPdfCanvas& c = *fCanvas;
    // Read before NewPath so that the caller's bracket state can be put back after the fill,
    // unless resetNewPath asks for it to be cleared.
    bool wasNewPath = c.NewPathFlag();
    c.NewPath();
    SetBrushFill();
    // Without rotation or shear the mapped rectangle is still a rectangle and one operator draws
    // it; otherwise the box goes through the transform, with its edges put in order first.
    if (fMap->AxisAligned()) {
        TPdfRect r = fMap->IntRectToPage(rect, true);
        c.Rectangle(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
    } else {
        TPdfIntRect n = rect;
        NormalizeRect(n);
        TransformedBox(n, 0, 0);
    }
    c.Fill();
    c.SetNewPathFlag(resetNewPath ? false : wasNewPath);
}

// Only the bounding rectangle of the region is filled; the brush stays
// selected.
void TPdfEnum::OnFillRgn(const TEmfRecord& rec) {
    const TEmfRegionRecord g = ReadRegion(rec);
    // Selected ahead of the test below, so the record changes the current brush even when it has
    // no region to fill.
    SelectObjectFromIndex(g.ihBrush);
    NeedBrushAndPen();
    if (!g.hasRegion || Current().Brush.IsNull) return;
    FillRectangle(ToIntRect(g.region.rcBound), false);
    Current().FigureOpen = false;
}

void TPdfEnum::OnGradientFill(const TEmfRecord& rec) { GradientFill(ReadGradientFill(rec)); }

void TPdfEnum::GradientFill(const TEmfGradientRecord& data) {
    // Both checks come before DiscardPath: a record without vertices or with an unknown mode
    // leaves the pending path and the open figure alone.
    if (data.vertices.empty()) return;
    switch (data.mode) {
        case GRADIENT_FILL_RECT_H:
        case GRADIENT_FILL_RECT_V:
        case GRADIENT_FILL_TRIANGLE: break;
        default: return;
    }
    DiscardPath();
    Current().FigureOpen = false;
    if (data.mode == GRADIENT_FILL_TRIANGLE)
        GradientTriangles(data);
    else
        GradientRects(data, data.mode == GRADIENT_FILL_RECT_V);
}

void TPdfEnum::GradientRects(const TEmfGradientRecord& data, bool vertical) {
    TPdfCanvas& c = *fCanvas;
    // Two indices name a rectangle, and a count larger than the index list is cut down: 5 meshes
    // with 6 indices paint 3.
    const uint32_t meshes = std::min(data.meshCount, data.indices.size() / 2);
    for (uint32_t m = 0; m < meshes; ++m) {
        TriVertex u, l;
        // A bad index skips this rectangle only; the ones after it are still painted.
        if (!VertexAt(data, 2 * m, u) || !VertexAt(data, 2 * m + 1, l)) continue;
        const double x1 = fMap->IntToPageX(u.x), y1 = fMap->IntToPageY(u.y);
        const double x2 = fMap->IntToPageX(l.x), y2 = fMap->IntToPageY(l.y);
        if (x1 == x2 || y1 == y2) continue;  // no area: nothing to paint
        // The colour runs across (horizontal) or down the rectangle.
        const bool listed = fPort.Out() && ResourceDictionary("Shading");
        // The axis keeps one coordinate fixed. Corners at (10, 700) and (110, 650) give an axis to
        // (110, 700) when horizontal and to (10, 650) when vertical. Without a resource list no
        // shading is made, and AddResource answers the null with an empty name.
        TPdfObject* shading =
            listed ? NewAxialShading(*c.Doc(), x1, y1, vertical ? x1 : x2, vertical ? y2 : y1, u, l) : nullptr;
        const std::string name = AddResource("Shading", "QelSh", shading);
        const bool bracket = c.NewPathFlag();
        if (name.empty()) {
            // Nowhere to list a shading: the rectangle in its first colour.
            SetFillColor(VertexColor(u));
            c.Rectangle(std::min(x1, x2), std::min(y1, y2), std::fabs(x2 - x1), std::fabs(y2 - y1));
            c.Fill();
        } else {
            // The sh operator paints the whole current clip, so the rectangle is made the clip
            // first; the save and restore keep that clip from reaching later drawing. The corners
            // may come in either order, hence the minimum and absolute difference.
            c.GSave();
            c.Rectangle(std::min(x1, x2), std::min(y1, y2), std::fabs(x2 - x1), std::fabs(y2 - y1));
            c.Clip();
            c.NewPath();
            if (TPdfWrite* w = fPort.Out()) w->Add('/').AddEscapeName(name.c_str()).Add(" sh\n");
            c.GRestore();
        }
        // Painting the rectangle must not change whether a path bracket counts as open, so the
        // flag read above is put back for each one.
        c.SetNewPathFlag(bracket);
    }
}

void TPdfEnum::GradientTriangles(const TEmfGradientRecord& data) {
    TPdfCanvas& c = *fCanvas;
    std::vector<TShadingVertex> corners;
    // Three indices a triangle, with the count limited to the complete triples present.
    const uint32_t meshes = std::min(data.meshCount, data.indices.size() / 3);
    for (uint32_t m = 0; m < meshes; ++m) {
        TriVertex v[3];
        if (!VertexAt(data, 3 * m, v[0]) || !VertexAt(data, 3 * m + 1, v[1]) || !VertexAt(data, 3 * m + 2, v[2]))
            continue;
        // The world maps the corners; colours between them stay linear.
        for (const TriVertex& t : v) {
            double x, y;
            fMap->LogicalToPage(t.x, t.y, x, y);
            corners.push_back({x, y, VertexColor(t)});
        }
    }
    // Tested before the shading is built: it needs a first corner, and a stream to paint on and a
    // dictionary to be listed in.
    if (corners.empty() || !fPort.Out() || !ResourceDictionary("Shading")) return;
    const std::string name = AddResource("Shading", "QelSh", NewTriangleShading(c.Doc(), corners));
    if (name.empty()) return;
    // No clip is needed here, since a triangle mesh paints only inside its own triangles; one
    // operator draws all those of the record.
    if (TPdfWrite* w = fPort.Out()) w->Add('/').AddEscapeName(name.c_str()).Add(" sh\n");
}

}  // namespace qel
