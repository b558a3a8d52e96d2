// The bitmap a bitmap record makes, kept instead of drawn while the replay
// reads a raster-operation idiom.
#pragma once

#include "pdf/gdi/PdfEnum.h"
#include "platform/image/Bitmap.h"

namespace qel {

struct TPdfEnum::TCapturedBitmap {
    TBitmap Bitmap;
    TPdfBox DrawAt;  // page units
    bool Taken = false;
};

}  // namespace qel
