// TPdfRectRegion: a region made of axis-aligned rectangles, kept as
// disjoint boxes, with GDI's combine operations computed exactly.
#pragma once

#include <vector>

namespace qel {

struct TRegionBox {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // x0 < x1, y0 < y1
    bool operator==(const TRegionBox&) const = default;
};

class TPdfRectRegion {
public:
    enum class TCombine { And, Or, Xor, Diff };

    TPdfRectRegion() = default;
    // Empty boxes are dropped; overlapping ones are merged.
    explicit TPdfRectRegion(const std::vector<TRegionBox>& boxes);
    static TPdfRectRegion FromBox(double x0, double y0, double x1, double y1);

    // Disjoint boxes, ordered by band (y) then x; equal regions give equal lists.
    const std::vector<TRegionBox>& Boxes() const { return fBoxes; }
    bool Empty() const { return fBoxes.empty(); }
    // The smallest box holding the region (all zero when empty).
    TRegionBox Bounds() const;

    static TPdfRectRegion Combine(const TPdfRectRegion& a, const TPdfRectRegion& b, TCombine op);
    TPdfRectRegion Offset(double dx, double dy) const;

    bool operator==(const TPdfRectRegion&) const = default;

private:
    std::vector<TRegionBox> fBoxes;
};

}  // namespace qel
