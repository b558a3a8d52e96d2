// The replay's clipping: clip boxes, the clip region of rectangle layers
// and paths in device units, and the "q ... W n" levels written for it.
#include "pdf/gdi/PdfEnum.h"

#include <cmath>
#include <string>

#include "pdf/document/PdfDocument.h"
#include "pdf/document/PdfPage.h"
#include "pdf/file/PdfStream.h"
#include "pdf/file/PdfWrite.h"
#include "pdf/gdi/PdfClipPath.h"
#include "pdf/gdi/PdfRenderGeometry.h"
#include "platform/emf/EmfReader.h"

namespace qel {

using namespace emf;

// ------------------------------------------------------------ clip boxes

void TPdfEnum::InitMetaRgn(const TPdfIntRect& clientRect) {
    // The client rectangle becomes the outer limit of the current state, in page units. With
    // ClipBoxUnset set, GetClipRect answers with MetaBox until a clip box is selected.
    TPdfBox b = RectToBox(fMap->IntRectToPage(clientRect, true));
    fInitMetaRgn = b;
    TEnumDCState& s = Current();
    s.MetaBox = b;
    s.ClipBoxUnset = true;
}

// Two records of the clip are folded here: the region layers in Clip, which ApplyClip writes out,
// and the page-unit boxes, which GetClipRect reports. Each part is skipped when it holds no clip
// of its own.
void TPdfEnum::SetMetaRgn() {
    TEnumDCState& s = Current();
    TEnumClip& k = s.Clip;
    if (!k.Rects.empty()) {
        // The clip narrows the meta region and is whole again; a path part
        // of it stays in the clip.
        const TPdfRectRegion r = ClipRects();
        // Without an earlier meta region the layers' intersection is taken as it is, since there
        // is nothing yet to narrow. ClipRects must be read before Rects is cleared, or it would
        // return the whole surface.
        k.Meta = k.HasMeta ? TPdfRectRegion::Combine(k.Meta, r, TPdfRectRegion::TCombine::And) : r;
        k.HasMeta = true;
        k.Rects.clear();
        TouchClip();
    }
    if (s.ClipBoxUnset) return;
    s.MetaBox = IntersectClipRect(s.ClipBox, s.MetaBox);
    s.ClipBox = TPdfBox{};
    s.ClipBoxUnset = true;
}

// Only RGN_COPY touches the box: it starts again from the meta box. The exact region for every
// mode is kept separately by CombineClip.
void TPdfEnum::ExtSelectClipRgn(uint32_t iMode) {
    if (iMode != RGN_COPY) return;
    TEnumDCState& s = Current();
    s.ClipBox = s.MetaBox;
    s.ClipBoxUnset = false;
}

TPdfBox TPdfEnum::IntersectClipRect(const TPdfBox& clp, const TPdfBox& curr) {
    TPdfBox r = curr;
    // A clip box with neither width nor height counts as no clip, so curr comes back unchanged.
    if (clp.Width == 0 && clp.Height == 0) return r;
    if (clp.Left > r.Left) r.Left = clp.Left;
    if (clp.Top > r.Top) r.Top = clp.Top;
    if (r.Left + r.Width > clp.Left + clp.Width) r.Width = clp.Left + clp.Width - r.Left;
    if (r.Top + r.Height > clp.Top + clp.Height) r.Height = clp.Top + clp.Height - r.Top;
    // Boxes that do not meet give a negative size, which becomes zero: clp from 0 to 10 and curr
    // from 50 to 70 give Left 50 and Width 10 - 50 = -40, so 0.
    if (r.Width < 0) r.Width = 0;
    if (r.Height < 0) r.Height = 0;
    return r;
}

TPdfBox TPdfEnum::GetClipRect() const {
    const TEnumDCState& s = Current();
    return s.ClipBoxUnset ? s.MetaBox : s.ClipBox;
}

// ------------------------------------------------------------ clipping

namespace {

TPdfRectRegion::TCombine CombineOf(uint32_t iMode) {
    switch (iMode) {
        case RGN_OR: return TPdfRectRegion::TCombine::Or;
        case RGN_XOR: return TPdfRectRegion::TCombine::Xor;
        case RGN_DIFF: return TPdfRectRegion::TCombine::Diff;
        default: return TPdfRectRegion::TCombine::And;
    }
}

}  // namespace

TRegionBox TPdfEnum::LogicalToDevice(const TPdfIntRect& r) const {
    // Device units are page units over the device scale, measured from the
    // drawing's origin with y down.
    const double height = fMap->PageHeight();
    const double sx = fMap->DevDivisorX(), sy = fMap->DevDivisorY();
    // The box starts inside out so that the first corner sets all four edges. All four corners are
    // mapped, because under a turning transform any of them may be the extreme one, and flipped
    // axes may swap left with right.
    TRegionBox b{1e300, 1e300, -1e300, -1e300};
    const double xs[2] = {double(r.left), double(r.right)}, ys[2] = {double(r.top), double(r.bottom)};
    for (double x : xs)
        for (double y : ys) {
            const TPdfReplayMapping::TAffine& m = fMap->LogToPage();
            const double px = m.a * x + m.c * y + m.e, py = m.b * x + m.d * y + m.f;
            const double dx = (px - fMap->OffsetX()) / sx, dy = (height - fMap->OffsetY() - py) / sy;
            b.x0 = std::fmin(b.x0, dx), b.x1 = std::fmax(b.x1, dx);
            b.y0 = std::fmin(b.y0, dy), b.y1 = std::fmax(b.y1, dy);
        }
    return b;
}

// The reverse direction of LogicalToDevice, for boxes. The page's y runs up, so the device's lower
// edge y1 gives the origin, and the result's Top holds the smaller page y. With height 800, no
// offset and scale 0.5, y from 100 to 200 becomes Top 700 and Height 50.
TPdfBox TPdfEnum::DeviceBoxToPage(const TRegionBox& b) const {
    const double height = fMap->PageHeight();
    const double left = b.x0 * fMap->DevScaleX() + fMap->OffsetX();
    const double bottom = height - fMap->OffsetY() - b.y1 * fMap->DevScaleY();
    return TPdfBox{float(left), float(bottom), float((b.x1 - b.x0) * fMap->DevScaleX()),
                   float((b.y1 - b.y0) * fMap->DevScaleY())};
}

TPdfRectRegion TPdfEnum::Universe() const {
    const TPdfCanvas& c = *fCanvas;
    const double w = c.HasPage() ? c.Page()->PageWidth() : 0, h = fMap->PageHeight();
    // A zero scale is replaced by 1 to keep the divisions below finite.
    const double sx = fMap->DevScaleX() == 0 ? 1 : std::fabs(fMap->DevScaleX());
    const double sy = fMap->DevScaleY() == 0 ? 1 : std::fabs(fMap->DevScaleY());
    // The larger page side in device units, plus the offsets and a margin of 16. A 600 x 800 page
    // at scale 0.5 without offsets gives max(1200, 1600) + 16 = 1616.
    const double span =
        std::fmax(w / sx, h / sy) + std::fabs(fMap->OffsetX() / sx) + std::fabs(fMap->OffsetY() / sy) + 16;
    return TPdfRectRegion::FromBox(-span, -span, 2 * span, 2 * span);
}

// Covers the rectangle layers alone; the meta region and the paths are not part of the result. No
// layers means no limit, whereas a layer with no boxes makes the result empty.
TPdfRectRegion TPdfEnum::ClipRects() const {
    const TEnumClip& k = Current().Clip;
    if (k.Rects.empty()) return Universe();
    TPdfRectRegion r = k.Rects.front();
    for (size_t i = 1; i < k.Rects.size(); ++i)
        r = TPdfRectRegion::Combine(r, k.Rects[i], TPdfRectRegion::TCombine::And);
    return r;
}

// The clip is the intersection of the meta region, all paths and all rectangle layers. So AND
// needs only one more layer, and the other modes are rewritten to fit that form. The meta region
// is left alone in every mode, RGN_COPY included.
void TPdfEnum::CombineClip(const TPdfRectRegion& region, uint32_t iMode) {
    // Layers beyond this many are merged into one.
    constexpr size_t kMaxLayers = 8;
    TEnumClip& k = Current().Clip;
    switch (iMode) {
        case RGN_COPY:
            k.Rects.assign(1, region);
            k.Paths.clear();
            break;
        case RGN_AND: k.Rects.push_back(region); break;
        case RGN_DIFF:
            // Excluding a region is the same as intersecting with everything else, so the layer
            // holds the surface minus the region and any paths can stay exact.
            k.Rects.push_back(TPdfRectRegion::Combine(Universe(), region, TPdfRectRegion::TCombine::Diff));
            break;
        case RGN_OR:
        case RGN_XOR: {
            if (!k.Paths.empty() && CombinePathClip(region, iMode)) break;
            // A union with a path is out of reach of one clip path (its
            // windings are not known): the path's part is taken as the
            // whole surface.
            const TPdfRectRegion r = TPdfRectRegion::Combine(ClipRects(), region, CombineOf(iMode));
            k.Rects.assign(1, r);
            k.Paths.clear();
            break;
        }
        // An unknown mode leaves before TouchClip, so the written clip stays in force.
        default: return;
    }
    // The ninth layer triggers the merge, which bounds the number of nested levels ApplyClip has
    // to write. The intersection is the same; paths are kept apart.
    if (k.Rects.size() > kMaxLayers) k.Rects.assign(1, ClipRects());
    TouchClip();
}

std::string TPdfEnum::RegionOps(const TPdfRectRegion& region) const {
    TPdfStream ops(fCanvas->Doc(), true);
    for (const TRegionBox& b : region.Boxes()) {
        const TPdfBox p = DeviceBoxToPage(b);
        ops.Writer()
            .AddWithSpace(double(p.Left))
            .AddWithSpace(double(p.Top))
            .AddWithSpace(double(p.Width))
            .AddWithSpace(double(p.Height))
            .Add("re\n");
    }
    return ops.Writer().ToPDFString();
}

bool TPdfEnum::CombinePathClip(const TPdfRectRegion& region, uint32_t iMode) {
    TEnumClip& k = Current().Clip;
    // With several paths the clip is their intersection, which no edit of a single path can
    // extend.
    if (k.Paths.size() != 1) return false;
    TEnumClipPath& path = k.Paths.front();
    const TPdfRectRegion rects = ClipRects();
    // A point inside both the path and a box is now crossed once more and falls outside, while one
    // only in the box comes inside. That is XOR, but only while no rectangle layer also limits the
    // path.
    if (iMode == RGN_XOR && path.EvenOdd && k.Rects.empty()) {
        // Even-odd: the region's disjoint boxes flip the inside.
        path.Ops += RegionOps(region);
        return true;
    }
    if (iMode == RGN_OR) {
        // A region round the whole path (and its rectangles) is the union.
        double x0, y0, x1, y1;
        // For an Outside path the visible part lies around the outline, so the outline's bounds
        // say nothing about its extent.
        if (path.Outside || !PathBounds(path.Ops, x0, y0, x1, y1)) return false;
        const double height = fMap->PageHeight();
        const double sx = fMap->DevDivisorX(), sy = fMap->DevDivisorY();
        const double dx0 = (x0 - fMap->OffsetX()) / sx, dx1 = (x1 - fMap->OffsetX()) / sx;
        const double dy0 = (height - fMap->OffsetY() - y1) / sy, dy1 = (height - fMap->OffsetY() - y0) / sy;
        // Page bounds are turned into device units with y flipped, then rounded outward so that
        // the hull is never smaller than the path: 10.2 to 19.7 becomes 10 to 20.
        TPdfRectRegion hull = TPdfRectRegion::FromBox(std::floor(std::fmin(dx0, dx1)), std::floor(std::fmin(dy0, dy1)),
                                                      std::ceil(std::fmax(dx0, dx1)), std::ceil(std::fmax(dy0, dy1)));
        hull = TPdfRectRegion::Combine(hull, rects, TPdfRectRegion::TCombine::And);
        // If anything of the hull within the rectangles sticks out of the region, the union may
        // need the path's real shape. Otherwise the region already contains all that was visible
        // and replaces the whole clip.
        if (!(TPdfRectRegion::Combine(hull, region, TPdfRectRegion::TCombine::Diff).Empty())) return false;
        k.Rects.assign(1, region);
        k.Paths.clear();
        return true;
    }
    return false;
}

// The order is meta region, paths, then rectangle layers. ApplyClip keeps the common leading
// levels, so adding a rectangle layer leaves the earlier ones in place. A region without boxes
// still yields a level, meaning that nothing is visible.
std::vector<TPdfEnum::TClipLevel> TPdfEnum::ClipLevels() const {
    const TEnumClip& k = Current().Clip;
    std::vector<TClipLevel> levels;
    auto boxes = [&](const TPdfRectRegion& r) {
        TClipLevel l;
        for (const TRegionBox& b : r.Boxes()) l.Boxes.push_back(DeviceBoxToPage(b));
        levels.push_back(std::move(l));
    };
    if (k.HasMeta) boxes(k.Meta);
    for (const TEnumClipPath& p : k.Paths) {
        TClipLevel l;
        l.IsPath = true;
        l.Path = p;
        levels.push_back(std::move(l));
    }
    for (const TPdfRectRegion& r : k.Rects) boxes(r);
    return levels;
}

void TPdfEnum::InvalidateGraphicsCaches() {
    fStrokeColor = -1;
    fFillColor = -1;
    // Resetting the style is enough for dashes, cap, join and miter limit too: -1 marks every
    // stroke value as unknown.
    fPenStyle = -1;
    fPenWidth = -1;
}

void TPdfEnum::ApplyClip() {
    const TEnumClip& k = Current().Clip;
    // TouchClip hands out a new number for each change, so equal versions mean the same clip.
    // Going back to a saved state brings back its older number, which differs and leads to a fresh
    // comparison.
    if (k.Version == fClipWrittenVersion) return;
    TPdfCanvas& c = *fCanvas;
    std::vector<TClipLevel> want = ClipLevels();
    size_t keep = 0;
    while (keep < want.size() && keep < fClipWritten.size() && want[keep] == fClipWritten[keep]) ++keep;
    // Levels are nested, so one can be replaced only after all inside it are closed. With A, B, C
    // written and A, D wanted, keep is 1: C and B are popped, then D is pushed. The caches are
    // dropped only here, since "Q" brings back older colours and pens while "q" changes none.
    if (keep < fClipWritten.size()) {
        while (fClipWritten.size() > keep) PopClipLevel();
        InvalidateGraphicsCaches();
    }
    for (size_t i = keep; i < want.size(); ++i) {
        const TClipLevel& l = want[i];
        PushClipLevel(l);
        if (l.IsPath) {
            if (TPdfWrite* out = fPort.Out()) out->Add(l.Path.Ops);
            if (l.Path.Outside) {
                // The surface rectangle joins the same path, so under the even-odd rule the
                // outline becomes a hole in it.
                const TPdfBox u = DeviceBoxToPage(Universe().Bounds());
                c.Rectangle(u.Left, u.Top, u.Width, u.Height);
            }
            // The operators went straight to the output, so the canvas has to be told that a path
            // is now open.
            fPort.SetPathOpen(true);
        } else if (l.Boxes.empty()) {
            c.Rectangle(0, 0, 0, 0);  // nothing is visible
        } else {
            for (const TPdfBox& b : l.Boxes) c.Rectangle(b.Left, b.Top, b.Width, b.Height);
        }
        if (l.IsPath && l.Path.EvenOdd)
            c.EoClip();
        else
            c.Clip();
        // "W" takes effect only with the path-ending operator that follows, here the "n" of
        // NewPath. The flag is put back because a path bracket of the metafile may be open around
        // this call.
        const bool bracket = c.NewPathFlag();
        c.NewPath();
        c.SetNewPathFlag(bracket);
    }
    fClipWrittenVersion = k.Version;
}

void TPdfEnum::PushClipLevel(const TClipLevel& level) {
    TTextState t;
    if (fCanvas->HasPage()) {
        const TPdfPage* page = fCanvas->Page();
        t = TTextState{page->Font(),      page->FontSize(),          page->WordSpace(),
                       page->CharSpace(), page->HorizontalScaling(), page->Leading()};
    }
    // The depth is taken before the "q", so it names the state count at which this level was
    // opened; ForgetClipLevelsAbove relies on that. The three stacks grow and shrink together.
    fClipStyleDepths.push_back(fPort.SavedStates());
    fCanvas->GSave();
    fClipWritten.push_back(level);
    fClipTextStates.push_back(t);
}

void TPdfEnum::ForgetClipLevelsAbove(size_t depth) {
    bool gone = false;
    // With depth 2, levels opened at 2 or 3 saved states are forgotten and one opened at 1 stays.
    // No "Q" is written here, as the states are already closed.
    while (!fClipWritten.empty() && fClipStyleDepths.back() >= depth) {
        DropClipLevel();
        gone = true;
    }
    // This value matches no version handed out, so the next ApplyClip compares and writes the lost
    // levels again.
    if (gone) fClipWrittenVersion = kNoClipVersion;
}

void TPdfEnum::DropClipLevel() {
    // "Q" also restores the text state in the content stream, so the page object is set back to
    // the values noted at the matching "q".
    const TTextState t = fClipTextStates.back();
    fClipWritten.pop_back();
    fClipTextStates.pop_back();
    fClipStyleDepths.pop_back();
    if (fCanvas->HasPage()) {
        TPdfPage* page = fCanvas->Page();
        page->SetFont(t.Font);
        page->SetFontSize(t.FontSize);
        page->SetWordSpace(t.WordSpace);
        page->SetCharSpace(t.CharSpace);
        // A page that never set the scaling is at the default, 100.
        page->SetHorizontalScaling(t.HScale == 0 ? 100 : t.HScale);
        page->SetLeading(t.Leading);
    }
}

void TPdfEnum::PopClipLevel() {
    fCanvas->GRestore();
    DropClipLevel();
}

void TPdfEnum::CloseClip() {
    // A running capture is ended first and its operators discarded, so that the closing operators
    // go to the page rather than into the capture.
    if (fPathCapture) EndPathCapture();
    if (fClipWritten.empty()) return;
    const bool bracket = fCanvas->NewPathFlag();
    fCanvas->NewPath();  // whatever path is left is dropped before "Q"
    fCanvas->SetNewPathFlag(bracket);
    while (!fClipWritten.empty()) PopClipLevel();
    // Zero is the starting value for "nothing written"; TouchClip numbers from 1.
    fClipWrittenVersion = 0;
    InvalidateGraphicsCaches();
}

void TPdfEnum::OnExcludeClipRect(const TEmfRecord& rec) {
    const TRegionBox b = LogicalToDevice(ToIntRect(rec.As<EmrRect>().rcl));
    CombineClip(TPdfRectRegion({b}), RGN_DIFF);
}

void TPdfEnum::OnOffsetClipRgn(const TEmfRecord& rec) {
    const PointL p = rec.As<EmrPoint>().ptl;
    TEnumClip& k = Current().Clip;
    // Only the selected clip moves. The meta region stays where it is, and without layers or paths
    // there is nothing to shift.
    if (k.Rects.empty() && k.Paths.empty()) return;
    // The offset is logical: its device length is that of the mapping.
    const TPdfCanvas& c = *fCanvas;
    const TPdfReplayMapping::TAffine& m = fMap->LogToPage();
    const double sx = fMap->DevDivisorX(), sy = fMap->DevDivisorY();
    // An offset is a direction, so the mapping's translation e and f is left out. The minus turns
    // the page's upward y into the device's downward y: with d = -0.5, sy = 0.5 and p.y = 20, dy
    // is 10 / 0.5 = 20.
    const double dx = (m.a * p.x + m.c * p.y) / sx, dy = -(m.b * p.x + m.d * p.y) / sy;
    // Checked before anything is changed, so an offset that overflows leaves the clip as it was.
    if (!std::isfinite(dx) || !std::isfinite(dy)) return;
    for (TPdfRectRegion& r : k.Rects) r = r.Offset(dx, dy);
    // A clip path moves by the same length on the page.
    for (TEnumClipPath& path : k.Paths) {
        TPdfStream moved(c.Doc(), true);
        // Path operators are stored in page units, so they take the length before the division by
        // sx and sy.
        if (WriteMovedPath(path.Ops, m.a * p.x + m.c * p.y, m.b * p.x + m.d * p.y, moved.Writer()))
            path.Ops = moved.Writer().ToPDFString();
    }
    TouchClip();
}

void TPdfEnum::OnSetMetaRgn(const TEmfRecord&) { SetMetaRgn(); }

void TPdfEnum::OnIntersectClipRect(const TEmfRecord& rec) {
    TPdfBox b = RectToBox(fMap->IntRectToPage(ToIntRect(rec.As<EmrRect>().rcl), true));
    TEnumDCState& s = Current();
    s.ClipBox = IntersectClipRect(b, s.ClipBox);
    CombineClip(TPdfRectRegion({LogicalToDevice(ToIntRect(rec.As<EmrRect>().rcl))}), RGN_AND);
}

void TPdfEnum::OnExtSelectClipRgn(const TEmfRecord& rec) {
    const TEmfRegionRecord g = ReadRegion(rec);
    // The page-unit box is updated first; the region itself follows below through CombineClip.
    ExtSelectClipRgn(g.mode);
    if (!g.hasRegion) {
        // No region: RGN_COPY makes the whole surface the clip again.
        if (g.mode == RGN_COPY) {
            TEnumClip& k = Current().Clip;
            k.Rects.clear();
            k.Paths.clear();
            TouchClip();
        }
        return;
    }
    std::vector<TRegionBox> boxes;
    boxes.reserve(g.rects.size());
    for (uint32_t i = 0; i < g.rects.size(); ++i) {
        const RectL r = g.rects[i];
        // Region rectangles are already in device units, so unlike those of the clip rectangle
        // records they do not pass through LogicalToDevice.
        boxes.push_back(TRegionBox{double(r.left), double(r.top), double(r.right), double(r.bottom)});
    }
    CombineClip(TPdfRectRegion(boxes), g.mode);
}

}  // namespace qel
