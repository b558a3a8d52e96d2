// Bitmap records of the metafile renderer: accepted, not drawn yet.
#include "pdf/gdi/PdfEnum.h"

namespace qel {

void TPdfEnum::OnBitmap(const TEmfRecord&) {}

}  // namespace qel
