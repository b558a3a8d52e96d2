// The replay's mapping records: window, viewport, mapping mode and world
// transform, each recomputing the mapping.
#include "pdf/gdi/PdfEnum.h"

#include "pdf/gdi/PdfRenderGeometry.h"
#include "platform/emf/EmfReader.h"

namespace qel {

using namespace emf;

// Keeps the mapping in step with the window, viewport, map mode and world transform of the current
// state. The handlers store their value in the state and call ScaleMatrix, which paints a pending
// line under the old mapping, combines a transform if one is given, and passes the whole set to
// fMap. A value changed without that call would not reach the mapping.
void TPdfEnum::ScaleMatrix(const XForm* custom, uint32_t iMode) {
    TEnumDCState& s = Current();
    if (fInLined) StrokePendingLine();
    if (custom) {
        switch (iMode) {
            case MWT_IDENTITY: s.WorldXForm = IdentityXForm(); break;
            // Left multiply puts the record's transform ahead of the current one, right multiply
            // after it; the order matters as soon as scaling meets translation.
            case MWT_LEFTMULTIPLY: s.WorldXForm = MultiplyXForm(*custom, s.WorldXForm); break;
            case MWT_RIGHTMULTIPLY: s.WorldXForm = MultiplyXForm(s.WorldXForm, *custom); break;
            case MWT_SET: s.WorldXForm = *custom; break;
            default: break;
        }
    }
    fMap->Update({s.MapMode, s.WindowExt, s.ViewportExt, s.WindowOrg, s.ViewportOrg, s.WorldXForm}, fDevPxPerMmX,
                 fDevPxPerMmY);
}

void TPdfEnum::OnSetWindowExt(const TEmfRecord& rec) {
    SizeL e = rec.As<EmrSize>().szl;
    Current().WindowExt = {e.cx, e.cy};
    // With a null transform the mode is not read, and the world transform stays as it is.
    ScaleMatrix(nullptr, MWT_SET);
}

void TPdfEnum::OnSetWindowOrg(const TEmfRecord& rec) {
    PointL p = rec.As<EmrPoint>().ptl;
    Current().WindowOrg = {p.x, p.y};
    ScaleMatrix(nullptr, MWT_SET);
}

void TPdfEnum::OnSetViewportExt(const TEmfRecord& rec) {
    SizeL e = rec.As<EmrSize>().szl;
    Current().ViewportExt = {e.cx, e.cy};
    ScaleMatrix(nullptr, MWT_SET);
}

void TPdfEnum::OnSetViewportOrg(const TEmfRecord& rec) {
    PointL p = rec.As<EmrPoint>().ptl;
    Current().ViewportOrg = {p.x, p.y};
    ScaleMatrix(nullptr, MWT_SET);
}

void TPdfEnum::OnSetMapMode(const TEmfRecord& rec) {
    Current().MapMode = int32_t(rec.As<EmrDWord>().value);
    ScaleMatrix(nullptr, MWT_SET);
}

void TPdfEnum::OnSetWorldTransform(const TEmfRecord& rec) {
    XForm x = rec.As<EmrXForm>().xform;
    ScaleMatrix(&x, MWT_SET);
}

void TPdfEnum::OnModifyWorldTransform(const TEmfRecord& rec) {
    EmrModifyWorldTransform r = rec.As<EmrModifyWorldTransform>();
    ScaleMatrix(&r.xform, r.iMode);
}

void TPdfEnum::OnScaleExt(const TEmfRecord& rec) {
    // Four 32-bit values follow the 8-byte record header, the last ending at byte 24.
    if (rec.Size() < 24) return;
    const int32_t xNum = rec.I32(8), xDenom = rec.I32(12), yNum = rec.I32(16), yDenom = rec.I32(20);
    TEnumDCState& s = Current();
    // Only the scalable mapping modes have extents to scale.
    if (s.MapMode != MM_ISOTROPIC && s.MapMode != MM_ANISOTROPIC) return;
    if (xDenom == 0 || yDenom == 0) return;
    TPdfSize& e = rec.Type() == EMR_SCALEVIEWPORTEXTEX ? s.ViewportExt : s.WindowExt;
    // Multiplied in 64 bits before dividing, so an extent of 100 scaled by 3/2 gives 150 and a
    // large product cannot overflow.
    const int64_t cx = int64_t(e.cx) * xNum / xDenom, cy = int64_t(e.cy) * yNum / yDenom;
    // Both axes change or neither does: 1 scaled by 1/2 truncates to 0 and drops the record, as
    // does a result beyond 32 bits.
    if (cx == 0 || cy == 0 || cx != int32_t(cx) || cy != int32_t(cy)) return;
    e = {int32_t(cx), int32_t(cy)};
    ScaleMatrix(nullptr, MWT_SET);
}

}  // namespace qel
