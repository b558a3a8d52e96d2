// Comparisons and lower-casing that affect the ASCII letters A-Z only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qel {

inline char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }

inline std::string AsciiLower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
    return s;
}

// <0, 0 or >0, ASCII letters compared without case, other bytes by value.
inline int CompareAsciiNoCase(std::string_view a, std::string_view b) {
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        auto ca = uint8_t(AsciiUpper(a[i])), cb = uint8_t(AsciiUpper(b[i]));
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

inline bool StartsWithAsciiNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && CompareAsciiNoCase(s.substr(0, prefix.size()), prefix) == 0;
}

}  // namespace qel
