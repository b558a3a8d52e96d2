// Rectangle, region and gradient fills of the metafile renderer. Gradients
// are flat: each rectangle or triangle takes the colour of its first vertex.
#include <algorithm>

#include "pdf/gdi/PdfEnum.h"
#include "pdf/gdi/PdfRenderGeometry.h"
#include "platform/EmfReader.h"

namespace qel {

using namespace emf;

namespace {

// The high byte of each 16-bit channel; alpha is not used.
int32_t VertexColor(const TriVertex& v) {
    return int32_t((v.Red >> 8) | ((v.Green >> 8) << 8) | ((v.Blue >> 8) << 16));
}

}  // namespace

void TPdfEnum::FillRectangle(const TPdfIntRect& rect, bool resetNewPath) {
    const TEnumDCState& s = Current();
    if (s.Brush.IsNull) return;
    TPdfCanvas& c = *fCanvas;
    bool wasNewPath = c.FNewPath;
    c.NewPath();
    SetFillColor(s.Brush.Color);
    if (c.AxisAligned()) {
        TPdfRect r = c.IntRectToPage(rect, true);
        c.Rectangle(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
    } else {
        TPdfIntRect n = rect;
        NormalizeRect(n);
        TransformedBox(n, 0, 0);
    }
    c.Fill();
    c.FNewPath = resetNewPath ? false : wasNewPath;
}

// Only the bounding rectangle of the region is filled; the brush stays
// selected.
void TPdfEnum::OnFillRgn(const TEmfRecord& rec) {
    const TEmfRegionRecord g = ReadRegion(rec);
    SelectObjectFromIndex(g.ihBrush);
    NeedBrushAndPen();
    if (!g.hasRegion || Current().Brush.IsNull) return;
    FillRectangle(ToIntRect(g.region.rcBound), false);
    Current().FigureOpen = false;
}

void TPdfEnum::OnGradientFill(const TEmfRecord& rec) { GradientFill(ReadGradientFill(rec)); }

void TPdfEnum::GradientFill(const TEmfGradientRecord& data) {
    if (data.vertices.empty()) return;
    uint32_t perMesh;
    switch (data.mode) {
        case GRADIENT_FILL_RECT_H: case GRADIENT_FILL_RECT_V: perMesh = 2; break;
        case GRADIENT_FILL_TRIANGLE: perMesh = 3; break;
        default: return;
    }
    TPdfCanvas& c = *fCanvas;
    DiscardPath();
    Current().FigureOpen = false;
    // Entries naming a vertex that is not there are left out.
    auto vertex = [&](uint32_t k, TriVertex& v) {
        const uint32_t i = data.indices[k];
        if (i >= data.vertices.size()) return false;
        v = data.vertices[i];
        return true;
    };
    const uint32_t meshes = std::min(data.meshCount, data.indices.size() / perMesh);
    for (uint32_t m = 0; m < meshes; ++m) {
        const uint32_t k = m * perMesh;
        if (perMesh == 2) {
            TriVertex u, l;
            if (!vertex(k, u) || !vertex(k + 1, l)) continue;
            SetFillColor(VertexColor(u));
            c.MoveToInt(u.x, u.y);
            c.LineToInt(u.x, l.y);
            c.LineToInt(l.x, l.y);
            c.LineToInt(l.x, u.y);
        } else {
            TriVertex v1, v2, v3;
            if (!vertex(k, v1) || !vertex(k + 1, v2) || !vertex(k + 2, v3)) continue;
            SetFillColor(VertexColor(v1));
            c.MoveToInt(v1.x, v1.y);
            c.LineToInt(v2.x, v2.y);
            c.LineToInt(v3.x, v3.y);
            c.LineToInt(v1.x, v1.y);
        }
        c.Closepath();
        c.Fill();
    }
}

}  // namespace qel
