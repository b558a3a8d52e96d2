// The text alignment flags (SetTextAlign): where the reference point of
// drawn text lies. Shared by the metafile records and the recording canvas.
#pragma once

#include <cstdint>

namespace qel::emf {

enum : uint32_t {
    TA_NOUPDATECP = 0,
    TA_UPDATECP = 1,
    TA_LEFT = 0,
    TA_RIGHT = 2,
    TA_CENTER = 6,
    TA_TOP = 0,
    TA_BOTTOM = 8,
    TA_BASELINE = 24,
    TA_RTLREADING = 256,
};

}  // namespace qel::emf
