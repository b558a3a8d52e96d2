// Small geometry routines of the metafile renderer: rectangle ordering and
// world transforms.
#pragma once

#include "pdf/canvas/PdfCanvas.h"
#include "platform/emf/EmfRecords.h"

namespace qel {

// Swap left/right when right < left and top/bottom when bottom < top.
void NormalizeRect(TPdfIntRect& r);
// The same for reals (equal edges are left alone).
void NormalizePdfRect(TPdfRect& r);

TPdfIntRect ToIntRect(const emf::RectL& r);
// (Left, Top, Right - Left, Bottom - Top).
TPdfBox RectToBox(const TPdfRect& r);

emf::XForm IdentityXForm();
// a applied first, then b; safe when the result overwrites a or b.
emf::XForm MultiplyXForm(const emf::XForm& a, const emf::XForm& b);
// eM11, eM22, eDx, eDy of x, or 1, 1, 0, 0 when x is null.
void XFormComponents(const emf::XForm* x, float& eM11, float& eM22, float& eDx, float& eDy);

// Rounding of the run time: to nearest, ties to even.
int64_t RoundHalfEven(double v);

}  // namespace qel
