#include "textflow/LineAdjust.h"

#include <algorithm>

#include "platform/text/LineBreaks.h"

namespace qel {
namespace {

bool IsHigh(char16_t c) { return c >= 0xD800 && c < 0xDC00; }
bool IsLow(char16_t c) { return c >= 0xDC00 && c < 0xE000; }

// The code point starting at unit i.
char32_t CodePointAt(std::u16string_view s, size_t i) {
    if (IsHigh(s[i]) && i + 1 < s.size() && IsLow(s[i + 1]))
        return 0x10000 + ((char32_t(s[i]) - 0xD800) << 10) + (char32_t(s[i + 1]) - 0xDC00);
    return s[i];
}

// CJK symbols and punctuation, and the full-width forms that are not letters or digits.
bool IsCjkPunctuation(char32_t c) {
    return (c >= 0x3000 && c <= 0x303F && (c < 0x3005 || c > 0x3007)) || (c >= 0xFE30 && c <= 0xFE4F) ||
           (c >= 0xFF01 && c <= 0xFF0F) || (c >= 0xFF1A && c <= 0xFF20) || (c >= 0xFF3B && c <= 0xFF40) ||
           (c >= 0xFF5B && c <= 0xFF65);
}

// A CJK character that takes the space before a Western letter or digit.
bool IsCjkLetter(char32_t c) { return IsCjkCharacter(c) && !IsCjkPunctuation(c); }

bool IsClosingMark(char16_t c) {
    return std::u16string_view(u"。，、．」』）】〉》〕］｝〗〙").find(c) != std::u16string_view::npos;
}

bool IsOpeningMark(char16_t c) {
    return std::u16string_view(u"「『（【〈《〔［｛〖〘").find(c) != std::u16string_view::npos;
}

}  // namespace

std::u16string DrawnFlowText(std::u16string_view entry) {
    std::u16string s(entry);
    for (char16_t& c : s) {
        if (c == u'\t')
            c = u' ';
        else if ((c < 0x20 && c != 0x0B && c != 0x0C) || c == 0x7F)
            c = 0xFFFD;
    }
    return s;
}

bool IsCjkCharacter(char32_t c) {
    return (c >= 0x2E80 && c <= 0x2FFF) || (c >= 0x3000 && c <= 0x312F) || (c >= 0x3190 && c <= 0x9FFF) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF01 && c <= 0xFF9F) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFF);
}

bool IsWesternAlphanumeric(char32_t c) {
    if (c < 0x80) return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
    if (c >= 0xC0 && c <= 0x24F) return c != 0xD7 && c != 0xF7;
    return (c >= 0x370 && c <= 0x3FF && c != 0x37E && c != 0x387) || (c >= 0x400 && c <= 0x52F) ||
           (c >= 0x1E00 && c <= 0x1FFF);
}

bool IsHangingPunctuation(char16_t c) {
    return std::u16string_view(u"。，、．,.").find(c) != std::u16string_view::npos;
}

void AddCjkLatinSpace(std::u16string_view text, int32_t space, std::vector<int32_t>& extra) {
    size_t prev = std::u16string_view::npos;  // start of the previous character
    char32_t a = 0;
    for (size_t i = 0; i < text.size();) {
        const char32_t b = CodePointAt(text, i);
        if (prev != std::u16string_view::npos &&
            ((IsCjkLetter(a) && IsWesternAlphanumeric(b)) || (IsWesternAlphanumeric(a) && IsCjkLetter(b))))
            extra[i - 1] += space;
        prev = i;
        a = b;
        i += b > 0xFFFF ? 2 : 1;
    }
}

void CompressPunctuation(std::u16string_view text, const std::vector<int32_t>& advances, std::vector<int32_t>& extra) {
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        const char16_t a = text[i], b = text[i + 1];
        const bool aMark = IsClosingMark(a) || IsOpeningMark(a), bMark = IsClosingMark(b) || IsOpeningMark(b);
        if (aMark && bMark && (IsClosingMark(a) || IsOpeningMark(b))) extra[i] -= advances[i] / 2;
    }
}

void SetTabStops(std::u16string_view text, const std::vector<int32_t>& advances, std::vector<int32_t>& extra,
                 size_t from, int64_t x, int32_t stop) {
    if (stop <= 0) return;
    for (size_t i = from; i < text.size(); ++i) {
        if (text[i] == u'\t') {
            const int64_t to = (x / stop + 1) * stop;
            extra[i] = int32_t(to - x - advances[i]);
            x = to;
        } else {
            x += advances[i] + extra[i];
        }
    }
}

std::vector<int32_t> JustifySpread(std::u16string_view line, int64_t room, int32_t em) {
    std::vector<int32_t> spread(line.size(), 0);
    if (room <= 0 || line.size() < 2) return spread;
    size_t from = line.rfind(u'\t');
    from = from == std::u16string_view::npos ? 0 : from + 1;
    // A place's share goes to the last unit of the cluster before it, so
    // that every character of the cluster keeps its place.
    std::vector<size_t> cjkPlaces, spacePlaces;
    size_t start = 0;
    for (size_t end : GraphemeBoundaries(line)) {
        if (end >= line.size()) break;
        if (start >= from) {
            const char32_t a = CodePointAt(line, start), b = CodePointAt(line, end);
            const bool pair = a == b && (a == 0x2014 || a == 0x2026);
            const bool space = a == u' ' && b != u' ';
            const bool cjk = (IsCjkCharacter(a) || IsCjkCharacter(b)) && a != u' ' && b != u' ';
            if (!pair && space) spacePlaces.push_back(end - 1);
            if (!pair && cjk) cjkPlaces.push_back(end - 1);
        }
        start = end;
    }
    const auto share = [&](const std::vector<size_t>& places, int64_t total) {
        const int64_t n = int64_t(places.size());
        for (int64_t j = 0; j < n; ++j) spread[places[j]] += int32_t((j + 1) * total / n - j * total / n);
    };
    const int64_t nCjk = int64_t(cjkPlaces.size()), nSpace = int64_t(spacePlaces.size());
    if (nCjk + nSpace == 0) return spread;
    // Readers take a gap between two CJK characters wider than about a
    // tenth of an em, and a word space wider than about an em, for a word
    // break: the spread stays below both, and a line that needs more is
    // left that much short.
    const int64_t cjkCap = em > 0 ? int64_t(em) * 8 / 100 : INT64_MAX / 4;
    const int64_t spaceCap = em > 0 ? int64_t(em) * 55 / 100 : INT64_MAX / 4;
    const int64_t even = room / (nCjk + nSpace);
    if (even <= cjkCap && even <= spaceCap) {
        std::vector<size_t> all = cjkPlaces;
        all.insert(all.end(), spacePlaces.begin(), spacePlaces.end());
        std::sort(all.begin(), all.end());
        share(all, room);
        return spread;
    }
    // The CJK gaps are full: word spaces take the rest.
    share(cjkPlaces, nCjk * cjkCap);
    share(spacePlaces, std::min(room - nCjk * cjkCap, nSpace * spaceCap));
    return spread;
}

}  // namespace qel
