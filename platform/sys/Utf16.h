// Characters of UTF-16 text: a surrogate pair is one character, an unpaired
// surrogate stands for itself (and maps to no glyph).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qel {

constexpr bool IsHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
constexpr bool IsLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

constexpr char32_t CombineSurrogates(char32_t high, char32_t low) {
    return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

// The code units of a character beyond U+FFFF.
constexpr char16_t HighSurrogateOf(char32_t c) { return char16_t(0xD800 + ((c - 0x10000) >> 10)); }
constexpr char16_t LowSurrogateOf(char32_t c) { return char16_t(0xDC00 + ((c - 0x10000) & 0x3FF)); }

// Appends c as one code unit, or as a surrogate pair beyond U+FFFF.
inline void AppendCodePoint(std::u16string& text, char32_t c) {
    if (c >= 0x10000) {
        text.push_back(HighSurrogateOf(c));
        text.push_back(LowSurrogateOf(c));
    } else {
        text.push_back(char16_t(c));
    }
}

// The character starting at p in zero-terminated text; returns its length
// in code units (2 for a pair, else 1). p[1] is read only after a high
// surrogate, where it is at worst the terminating zero.
inline int CodePointAt(const char16_t* p, char32_t& c) {
    c = p[0];
    if (IsHighSurrogate(c) && IsLowSurrogate(p[1])) {
        c = CombineSurrogates(c, p[1]);
        return 2;
    }
    return 1;
}

// The same for the character at text[i], i < text.size().
inline int CodePointAt(std::u16string_view text, size_t i, char32_t& c) {
    c = text[i];
    if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
        c = CombineSurrogates(c, text[i + 1]);
        return 2;
    }
    return 1;
}

}  // namespace qel
