// Pen width, dashes, caps and joins as GDI draws them.
#include "pdf/gdi/PdfPenStyle.h"

#include <algorithm>
#include <cmath>

#include "platform/emf/EmfRecords.h"

namespace qel {

using namespace emf;

namespace {

// Dash patterns of the built-in styles PS_DASH .. PS_DASHDOTDOT (and
// PS_ALTERNATE for thin pens): in device pixels for thin pens, in pen
// widths for geometric pens.
struct TPattern {
    uint8_t Count;
    double Lengths[6];
};

const TPattern& ThinPattern(uint32_t kind) {
    static const TPattern none{0, {}}, dash{2, {18, 6}}, dot{2, {3, 3}}, dashDot{4, {9, 6, 3, 6}},
        dashDotDot{6, {9, 3, 3, 3, 3, 3}}, alternate{2, {1, 1}};
    switch (kind) {
        case PS_DASH: return dash;
        case PS_DOT: return dot;
        case PS_DASHDOT: return dashDot;
        case PS_DASHDOTDOT: return dashDotDot;
        case PS_ALTERNATE: return alternate;
        default: return none;
    }
}

const TPattern& GeometricPattern(uint32_t kind) {
    static const TPattern none{0, {}}, dash{2, {3, 1}}, dot{2, {1, 1}}, dashDot{4, {3, 1, 1, 1}},
        dashDotDot{6, {3, 1, 1, 1, 1, 1}};
    switch (kind) {
        case PS_DASH: return dash;
        case PS_DOT: return dot;
        case PS_DASHDOT: return dashDot;
        case PS_DASHDOTDOT: return dashDotDot;
        default: return none;
    }
}

void Append(std::vector<double>& dash, const TPattern& p, double unit) {
    for (uint8_t i = 0; i < p.Count; ++i) dash.push_back(p.Lengths[i] * unit);
}

TLineCapStyle CapOf(uint32_t style) {
    switch (style & PS_ENDCAP_MASK) {
        case PS_ENDCAP_SQUARE: return TLineCapStyle::lcProjectingSquareEnd;
        case PS_ENDCAP_FLAT: return TLineCapStyle::lcButt_End;
        default: return TLineCapStyle::lcRound_End;
    }
}

TLineJoinStyle JoinOf(uint32_t join) {
    switch (join & PS_JOIN_MASK) {
        case PS_JOIN_BEVEL: return TLineJoinStyle::ljBevelJoin;
        case PS_JOIN_MITER: return TLineJoinStyle::ljMiterJoin;
        default: return TLineJoinStyle::ljRoundJoin;
    }
}

// Keeps a pattern only when every length is a usable number and one of
// them is long enough to be written as more than 0.
void KeepIfDrawable(std::vector<double>& dash) {
    double longest = 0;
    for (double v : dash) {
        if (!std::isfinite(v) || v < 0) {
            dash.clear();
            return;
        }
        longest = std::max(longest, v);
    }
    if (longest < 0.01) dash.clear();
}

}  // namespace

TPdfStroke PenStroke(int32_t style, float width, const TPenShape& shape, double pixelsPerUnit, double pagePerPixel) {
    const uint32_t bits = uint32_t(style);
    const uint32_t kind = bits & PS_STYLE_MASK;
    const double scale = std::fabs(pixelsPerUnit);
    TPdfStroke k;

    // Width in device pixels: at least one.
    double pixels = 1;
    if (shape.Kind != TPenKind::Cosmetic) {
        double w = double(width) * scale;
        if (std::isfinite(w) && w > 1) pixels = w;
    }
    // GDI rounds the width to whole device pixels.
    k.Wide = pixels >= 1.5;
    k.Width = pixels * pagePerPixel;
    k.Cap = CapOf(bits);
    k.Join = JoinOf(shape.Join);

    if (shape.Kind == TPenKind::Geometric) {
        if (kind == PS_USERSTYLE) {
            for (uint8_t i = 0; i < shape.DashCount && i < TPenShape::kMaxDash; ++i)
                k.Dash.push_back(double(shape.Dash[i]) * scale * pagePerPixel);
        } else {
            Append(k.Dash, GeometricPattern(kind), k.Width);
        }
    } else if (!k.Wide) {
        // Thin pens set their dashes pixel by pixel: no caps on the pieces.
        if (kind == PS_USERSTYLE) {
            for (uint8_t i = 0; i < shape.DashCount && i < TPenShape::kMaxDash; ++i)
                k.Dash.push_back(double(shape.Dash[i]) * pagePerPixel);
        } else {
            Append(k.Dash, ThinPattern(kind), pagePerPixel);
        }
    }
    KeepIfDrawable(k.Dash);
    if (!k.Dash.empty() && shape.Kind != TPenKind::Geometric) k.Cap = TLineCapStyle::lcButt_End;
    return k;
}

}  // namespace qel
