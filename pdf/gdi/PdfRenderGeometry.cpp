/*
 * Orders rectangle edges, converts between rectangle types, composes affine transforms and rounds
 * reals to integers for the metafile renderer. The functions keep no state; the two normalizers
 * change the rectangle they are given.
 */
#include "pdf/gdi/PdfRenderGeometry.h"

#include <cmath>
#include <cstdint>
#include <utility>

namespace qel {

void NormalizeRect(TPdfIntRect& r) {
    if (r.right < r.left) std::swap(r.left, r.right);
    if (r.bottom < r.top) std::swap(r.top, r.bottom);
}

void NormalizePdfRect(TPdfRect& r) {
    if (r.Right < r.Left) std::swap(r.Left, r.Right);
    if (r.Bottom < r.Top) std::swap(r.Top, r.Bottom);
}

TPdfIntRect ToIntRect(const emf::RectL& r) { return {r.left, r.top, r.right, r.bottom}; }

TPdfBox RectToBox(const TPdfRect& r) { return {r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top}; }

emf::XForm IdentityXForm() { return emf::XForm{1, 0, 0, 1, 0, 0}; }

emf::XForm MultiplyXForm(const emf::XForm& a, const emf::XForm& b) {
    using D = double;
    // Sums are formed in double and narrowed to float once for each element, which keeps rounding
    // error small.
    emf::XForm r;
    r.eM11 = float(D(a.eM11) * b.eM11 + D(a.eM12) * b.eM21);
    r.eM12 = float(D(a.eM11) * b.eM12 + D(a.eM12) * b.eM22);
    r.eM21 = float(D(a.eM21) * b.eM11 + D(a.eM22) * b.eM21);
    r.eM22 = float(D(a.eM21) * b.eM12 + D(a.eM22) * b.eM22);
    r.eDx = float(D(a.eDx) * b.eM11 + D(a.eDy) * b.eM21 + b.eDx);
    r.eDy = float(D(a.eDx) * b.eM12 + D(a.eDy) * b.eM22 + b.eDy);
    return r;
}

void XFormComponents(const emf::XForm* x, float& eM11, float& eM22, float& eDx, float& eDy) {
    if (!x) {
        eM11 = 1, eM22 = 1, eDx = 0, eDy = 0;
        return;
    }
    eM11 = x->eM11, eM22 = x->eM22, eDx = x->eDx, eDy = x->eDy;
}

int64_t RoundHalfEven(double v) {
    if (!std::isfinite(v)) return 0;
    // Converting a double beyond the int64_t range is undefined, so values near 2^63, about
    // 9.223e18, saturate before the cast.
    if (v >= 9.2e18) return INT64_MAX;
    if (v <= -9.2e18) return INT64_MIN;
    // Under the default rounding mode 2.5 gives 2 and 3.5 gives 4.
    return int64_t(std::nearbyint(v));
}

}  // namespace qel
