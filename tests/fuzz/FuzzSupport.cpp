/*
 * Turns fuzz input bytes into UTF-16, through the library's UTF-8 decoder or by pairing bytes in
 * either order.
 */
#include "tests/fuzz/FuzzSupport.h"

#include "platform/text/CodePages.h"

namespace qelfuzz {

std::u16string DecodeText(std::string_view bytes, int mode) {
    if (mode == 0) return qel::Utf8ToUtf16(bytes);
    std::u16string text;
    text.reserve(bytes.size() / 2);
    // Written as i + 1 because size() - 1 would wrap round on empty input.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto lo = uint8_t(bytes[i]), hi = uint8_t(bytes[i + 1]);
        text.push_back(mode == 1 ? char16_t(lo | hi << 8) : char16_t(hi | lo << 8));
    }
    return text;
}

}  // namespace qelfuzz
