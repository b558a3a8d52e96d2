// Bitmaps and comment records of the metafile renderer: accepted, not drawn yet.
#include "pdf/gdi/PdfEnum.h"

namespace qel {

void TPdfEnum::OnBitmap(const TEmfRecord&) {}
void TPdfEnum::OnComment(const TEmfRecord&) {}

}  // namespace qel
