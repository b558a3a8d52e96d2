// JPEG data: the frame header, then decoding to RGB.
#include <cstdint>

#include "platform/image/Jpeg.h"

// The decoder must return exactly three bytes a pixel, with no row padding, for the size it
// reports itself; an Exception instead counts as a proper refusal.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qel;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    TJpegInfo info;
    if (!JpegFrameInfo(bytes, info)) return 0;
    try {
        TJpegInfo decoded;
        const std::string rgb = JpegDecodeRGB(bytes, &decoded);
        if (rgb.size() != size_t(decoded.Width) * size_t(decoded.Height) * 3) __builtin_trap();
    } catch (const Exception&) {}
    return 0;
}
