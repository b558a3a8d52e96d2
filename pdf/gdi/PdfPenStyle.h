// How a metafile pen strokes on the page: width, dash lengths, end cap and
// line join, worked out from the pen and the current mapping the way GDI
// draws it on a raster device.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "pdf/canvas/PdfCanvas.h"

namespace qel {

// What kind of pen made the object: the width and dash rules differ.
enum class TPenKind : uint8_t {
    Plain,      // CREATEPEN and the stock pens: width in logical units
    Cosmetic,   // EXTCREATEPEN, PS_COSMETIC: always one device pixel
    Geometric,  // EXTCREATEPEN, PS_GEOMETRIC: width and dashes in logical units
};

// The parts of a pen beyond its colour, basic style and width.
struct TPenShape {
    static constexpr size_t kMaxDash = 16;

    TPenKind Kind = TPenKind::Plain;
    uint32_t Join = 0;      // PS_JOIN_* bits
    uint8_t DashCount = 0;  // PS_USERSTYLE entries kept (at most kMaxDash)
    std::array<uint32_t, kMaxDash> Dash{};

    bool operator==(const TPenShape&) const = default;
};

// The stroke parameters to write, page units.
struct TPdfStroke {
    double Width = 0;
    std::vector<double> Dash;  // empty: solid
    TLineCapStyle Cap = TLineCapStyle::lcRound_End;
    TLineJoinStyle Join = TLineJoinStyle::ljRoundJoin;
    bool Wide = false;  // two device pixels or more, rounded: joins show

    bool operator==(const TPdfStroke&) const = default;
};

// The stroke of a pen of style (PS_* dash and end-cap bits), width (logical
// units) and shape, where one logical unit is pixelsPerUnit device pixels
// and one device pixel is pagePerPixel page units.
//
// A device pixel is one pixel of the metafile's reference device (the
// renderer passes the canvas's page units per metafile pixel). A pen is
// never thinner than one device pixel: a width of 0 is one pixel, never a
// PDF hairline, so the line keeps its weight on any output resolution.
// Dashes of cosmetic and plain pens are in device pixels, with flat ends,
// and are dropped on a pen wider than one pixel (once rounded to pixels); geometric pens scale their
// dashes by the width and user-style entries by the mapping.
TPdfStroke PenStroke(int32_t style, float width, const TPenShape& shape, double pixelsPerUnit, double pagePerPixel);

}  // namespace qel
