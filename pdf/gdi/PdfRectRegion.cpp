/*
 * Computes boolean operations on sets of axis-aligned rectangles by a sweep down the y axis. Build
 * cuts the plane into bands at the y edges of both operands, TActive supplies the boxes crossing
 * the current band, SpansIn reduces them to x spans, and CombineSpans applies the operation in one
 * dimension. Bands that repeat the spans above them are joined again, so the result depends on the
 * area covered and not on how the input was cut up. The constructor and Combine both get their
 * boxes from Build.
 */
#include "pdf/gdi/PdfRectRegion.h"

#include <algorithm>
#include <utility>

namespace qel {

namespace {

using TSpans = std::vector<std::pair<double, double>>;

// The x spans of the active boxes crossing the band [y0, y1), merged and
// sorted.
TSpans SpansIn(const std::vector<const TRegionBox*>& boxes, double y0, double y1) {
    TSpans s;
    // Build makes a band edge of each box edge, so a box either covers the band's full height or
    // misses it; none crosses it in part.
    for (const TRegionBox* b : boxes)
        if (b->y0 <= y0 && b->y1 >= y1) s.emplace_back(b->x0, b->x1);
    std::sort(s.begin(), s.end());
    TSpans merged;
    for (const auto& p : s) {
        // Touching spans merge too: [0, 4) and [4, 9) become [0, 9).
        if (!merged.empty() && p.first <= merged.back().second)
            merged.back().second = std::max(merged.back().second, p.second);
        else
            merged.push_back(p);
    }
    return merged;
}

// The boxes of one operand that cross the band being swept: boxes enter in
// order of their tops and leave once the sweep passes their bottoms.
class TActive {
public:
    // Keeps pointers into boxes, so the vector must outlive this object and stay unchanged.
    explicit TActive(const std::vector<TRegionBox>& boxes) {
        for (const TRegionBox& b : boxes) fByTop.push_back(&b);
        std::sort(fByTop.begin(), fByTop.end(), [](const TRegionBox* a, const TRegionBox* b) { return a->y0 < b->y0; });
    }
    // y0 must not decrease from call to call, as a box that has left is never taken up again. The
    // next call alters the returned list.
    const std::vector<const TRegionBox*>& At(double y0) {
        while (fNext < fByTop.size() && fByTop[fNext]->y0 <= y0) fActive.push_back(fByTop[fNext++]);
        fActive.erase(std::remove_if(fActive.begin(), fActive.end(), [&](const TRegionBox* b) { return b->y1 <= y0; }),
                      fActive.end());
        return fActive;
    }

private:
    std::vector<const TRegionBox*> fByTop, fActive;
    size_t fNext = 0;
};

// Whether x lies in the sorted disjoint spans s; at moves forwards with x.
bool Inside(const TSpans& s, size_t& at, double x) {
    while (at < s.size() && s[at].second <= x) ++at;
    // Spans are half-open: in [2, 5), 2 is inside and 5 is not, so the left edge of a piece
    // decides for the whole piece.
    return at < s.size() && s[at].first <= x;
}

// The 1-D combination of two span lists.
TSpans CombineSpans(const TSpans& a, const TSpans& b, TPdfRectRegion::TCombine op) {
    std::vector<double> xs;
    xs.reserve(2 * (a.size() + b.size()));
    for (const auto& p : a) xs.push_back(p.first), xs.push_back(p.second);
    for (const auto& p : b) xs.push_back(p.first), xs.push_back(p.second);
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    TSpans out;
    size_t atA = 0, atB = 0;
    // No span starts or ends within a piece between neighbouring edges. For [0, 10) Diff [4, 6)
    // the pieces start at 0, 4 and 6, and the result is [0, 4) and [6, 10).
    for (size_t i = 0; i + 1 < xs.size(); ++i) {
        const double x = xs[i];
        const bool ia = Inside(a, atA, x), ib = Inside(b, atB, x);
        bool in = false;
        switch (op) {
            case TPdfRectRegion::TCombine::And: in = ia && ib; break;
            case TPdfRectRegion::TCombine::Or: in = ia || ib; break;
            case TPdfRectRegion::TCombine::Xor: in = ia != ib; break;
            case TPdfRectRegion::TCombine::Diff: in = ia && !ib; break;
        }
        if (!in) continue;
        // Rejoins pieces cut only by an edge that makes no difference to the result; the exact
        // comparison works because both values come from xs.
        if (!out.empty() && out.back().second == xs[i])
            out.back().second = xs[i + 1];
        else
            out.emplace_back(xs[i], xs[i + 1]);
    }
    return out;
}

// Boxes from bands of spans; a band whose spans equal the previous
// band's and touch it extends those boxes downwards.
std::vector<TRegionBox> Build(const std::vector<TRegionBox>& a, const std::vector<TRegionBox>& b,
                              TPdfRectRegion::TCombine op) {
    std::vector<double> ys;
    for (const auto* set : {&a, &b})
        for (const TRegionBox& r : *set) ys.push_back(r.y0), ys.push_back(r.y1);
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    TActive activeA(a), activeB(b);
    std::vector<TRegionBox> out;
    TSpans last;
    size_t lastFirst = 0;
    double lastEnd = 0;
    for (size_t i = 0; i + 1 < ys.size(); ++i) {
        const double y0 = ys[i], y1 = ys[i + 1];
        TSpans s = CombineSpans(SpansIn(activeA.At(y0), y0, y1), SpansIn(activeB.At(y0), y0, y1), op);
        if (s.empty()) {
            // A gap ends the run, so equal spans below it start new boxes.
            last.clear();
            continue;
        }
        if (s == last && lastEnd == y0) {
            // The boxes from lastFirst on are those of the last band. Or of y ranges 0 to 10 and 5
            // to 20 with equal x spans thus gives one box from 0 to 20.
            for (size_t k = lastFirst; k < out.size(); ++k) out[k].y1 = y1;
        } else {
            lastFirst = out.size();
            for (const auto& p : s) out.push_back(TRegionBox{p.first, y0, p.second, y1});
            last = std::move(s);
        }
        lastEnd = y1;
    }
    return out;
}

}  // namespace

TPdfRectRegion::TPdfRectRegion(const std::vector<TRegionBox>& boxes) {
    std::vector<TRegionBox> sound;
    for (TRegionBox b : boxes) {
        if (b.x1 < b.x0) std::swap(b.x0, b.x1);
        if (b.y1 < b.y0) std::swap(b.y0, b.y1);
        // Also drops boxes with a NaN edge, since the comparison is then false; NaN would break
        // the ordering the sorts need.
        if (b.x0 < b.x1 && b.y0 < b.y1) sound.push_back(b);
    }
    // The union with nothing is what merges overlapping boxes.
    fBoxes = Build(sound, {}, TCombine::Or);
}

TPdfRectRegion TPdfRectRegion::FromBox(double x0, double y0, double x1, double y1) {
    return TPdfRectRegion({TRegionBox{x0, y0, x1, y1}});
}

TRegionBox TPdfRectRegion::Bounds() const {
    if (fBoxes.empty()) return {};
    // Starts from a real box, as a zero box would pull the bounds to the origin.
    TRegionBox r = fBoxes.front();
    for (const TRegionBox& b : fBoxes) {
        r.x0 = std::min(r.x0, b.x0), r.y0 = std::min(r.y0, b.y0);
        r.x1 = std::max(r.x1, b.x1), r.y1 = std::max(r.y1, b.y1);
    }
    return r;
}

TPdfRectRegion TPdfRectRegion::Combine(const TPdfRectRegion& a, const TPdfRectRegion& b, TCombine op) {
    TPdfRectRegion r;
    r.fBoxes = Build(a.fBoxes, b.fBoxes, op);
    return r;
}

TPdfRectRegion TPdfRectRegion::Offset(double dx, double dy) const {
    TPdfRectRegion r = *this;
    for (TRegionBox& b : r.fBoxes) b.x0 += dx, b.x1 += dx, b.y0 += dy, b.y1 += dy;
    return r;
}

}  // namespace qel
