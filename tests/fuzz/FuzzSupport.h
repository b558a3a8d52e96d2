// Shared by the fuzz targets: what an input may cost, and the bytes of an
// input read as text or numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qelfuzz {

// Pixels a metafile replay may paint per input: a sixty-fourth of the
// engine's default, so that one input costs little memory and time.
constexpr int64_t kPixelBudget = int64_t(1) << 22;

// Reads the front of an input as option bits.
class TInput {
public:
    TInput(const uint8_t* data, size_t size) : fRest(reinterpret_cast<const char*>(data), size) {}

    // The next byte, 0 when the input is used up.
    uint8_t Byte() {
        if (fRest.empty()) return 0;
        const uint8_t b = uint8_t(fRest.front());
        fRest.remove_prefix(1);
        return b;
    }
    uint16_t Word() { return uint16_t(Byte() | Byte() << 8); }
    // What is left after the bytes taken.
    std::string_view Rest() const { return fRest; }

private:
    std::string_view fRest;
};

// bytes as UTF-16: mode 0 UTF-8 (ill-formed sequences become U+FFFD),
// 1 little-endian units, 2 big-endian units (an odd last byte dropped;
// lone surrogates kept).
std::u16string DecodeText(std::string_view bytes, int mode);

}  // namespace qelfuzz
