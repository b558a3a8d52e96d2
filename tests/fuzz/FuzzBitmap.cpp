// BMP files and device-independent bitmaps (info and bits apart, as the
// metafile records hold them), read and then converted and drawn.
#include <algorithm>
#include <cstdint>

#include "platform/image/Bitmap.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qel;
    qelfuzz::TInput in(data, size);
    const uint8_t mode = in.Byte();
    TBitmap bmp;
    try {
        if (mode & 1) {
            // The first word is the length of the info part.
            const size_t infoSize = in.Word();
            std::string_view rest = in.Rest();
            const size_t cut = std::min(infoSize, rest.size());
            bmp.LoadFromDIB(rest.substr(0, cut), rest.substr(cut));
        } else {
            bmp.LoadFromBMP(in.Rest());
        }
    } catch (const Exception&) {
        return 0;
    }
    try {
        // A small target, so that large pictures cost no more than reading.
        TBitmap target(16, 16, TPixelFormat::pf24bit);
        bmp.Draw(target, -int(mode >> 4), -int(mode >> 4));
        (void)bmp.SaveToBMP();
    } catch (const Exception&) {}
    return 0;
}
