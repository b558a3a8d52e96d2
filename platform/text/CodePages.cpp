/*
 * Converts text between UTF-16, UTF-8 and ANSI code pages, and picks the code page where none is
 * given. Page 1252 goes through a built-in table and its inverse; other pages go through iconv,
 * with little-endian UTF-16 bytes as the exchange form, and fall back to 1252 when iconv does not
 * know them. The UTF-8 side is written by hand: validation and conversion share one strict
 * decoder, so they agree on what is malformed. The only state that changes is the atomic code page
 * override.
 */
#include "platform/text/CodePages.h"

#include <iconv.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>

#include "platform/sys/Utf16.h"

namespace qel {
namespace {

// Code page 1252, bytes 0x80..0x9F; the rest equals Latin-1.
constexpr char16_t kWin1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                       0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                       0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                       0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

bool IsDoubleByte(int cp) { return cp == 932 || cp == 936 || cp == 949 || cp == 950; }

// Converts with iconv; false when the code page is unknown to iconv.
bool IconvConvert(const char* to, const char* from, const char* in, size_t inLen, std::string& out, size_t unitSize) {
    iconv_t cd = iconv_open(to, from);
    if (cd == iconv_t(-1)) return false;
    out.clear();
    char buf[4096];
    char* src = const_cast<char*>(in);
    size_t left = inLen;
    while (left > 0) {
        char* dst = buf;
        size_t room = sizeof buf;
        size_t r = iconv(cd, &src, &left, &dst, &room);
        // Output is taken before the result is checked, since iconv may have converted good
        // characters ahead of the bad one or of the full buffer.
        out.append(buf, size_t(dst - buf));
        if (r == size_t(-1) && errno != E2BIG) {
            // Skip one character of bad input (a UTF-16 surrogate pair is
            // one) and emit a replacement in the output's encoding.
            auto unit = [&](size_t k) { return char16_t(uint8_t(src[k]) | uint8_t(src[k + 1]) << 8); };
            // The minimum covers an odd byte left at the end of two-byte input; skip is at least 1
            // here, so the loop makes progress.
            size_t skip = std::min(left, unitSize);
            if (unitSize == 2 && left >= 4 && IsHighSurrogate(unit(0)) && IsLowSurrogate(unit(2))) skip = 4;
            src += skip;
            left -= skip;
            // unitSize also tells the direction: 1 is ANSI input with UTF-16LE output, 2 is
            // UTF-16LE input with ANSI output.
            if (unitSize == 1)
                out.append("\xFD\xFF", 2);  // U+FFFD, UTF-16LE
            else
                out.push_back('?');
        }
    }
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    iconv_close(cd);
    return true;
}

std::string IconvName(int cp) { return "CP" + std::to_string(cp); }

}  // namespace

int AnsiCodePageOfLocale(std::string_view locale) {
    // Cuts the encoding and modifier off: "pt_BR.UTF-8" gives lang "pt_BR" and prefix "pt". With
    // no separator, find returns npos and substr keeps the whole name.
    std::string lang(locale.substr(0, locale.find_first_of(".@")));
    std::string prefix = lang.substr(0, lang.find('_'));
    // Chinese is settled by region before the table, which has no "zh" entry; another region of it
    // ends at 1252.
    if (lang == "zh_CN" || lang == "zh_SG" || lang == "zh") return 936;
    if (lang == "zh_TW" || lang == "zh_HK" || lang == "zh_MO") return 950;
    static const std::map<std::string, int> kByLanguage = {
        {"ja", 932},  {"ko", 949},  {"th", 874},  {"ru", 1251}, {"uk", 1251}, {"bg", 1251}, {"be", 1251},
        {"sr", 1251}, {"mk", 1251}, {"kk", 1251}, {"ky", 1251}, {"mn", 1251}, {"tt", 1251}, {"pl", 1250},
        {"cs", 1250}, {"sk", 1250}, {"hu", 1250}, {"sl", 1250}, {"hr", 1250}, {"ro", 1250}, {"sq", 1250},
        {"bs", 1250}, {"el", 1253}, {"tr", 1254}, {"az", 1254}, {"he", 1255}, {"yi", 1255}, {"ar", 1256},
        {"fa", 1256}, {"ur", 1256}, {"et", 1257}, {"lv", 1257}, {"lt", 1257}, {"vi", 1258}};
    auto it = kByLanguage.find(prefix);
    return it == kByLanguage.end() ? CP_WINDOWS_1252 : it->second;
}

namespace {
// 0 means no override, so it cannot stand for a code page of its own.
std::atomic<int> gOverriddenCodePage{0};
}

// Relaxed order is enough because no other data is published along with this number.
void OverrideSystemAnsiCodePage(int cp) { gOverriddenCodePage.store(cp, std::memory_order_relaxed); }

int SystemAnsiCodePage() {
    const int cp = gOverriddenCodePage.load(std::memory_order_relaxed);
    return cp != 0 ? cp : CP_WINDOWS_1252;
}

bool IsLeadByte(int codePage, uint8_t b) {
    switch (codePage) {
        case 932: return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
        case 936:
        case 949:
        case 950: return b >= 0x81 && b <= 0xFE;
        default: return false;
    }
}

bool HasSystemLeadByte(std::string_view text) { return HasLeadByte(SystemAnsiCodePage(), text); }

bool HasLeadByte(int cp, std::string_view text) {
    // Other pages have no lead bytes in IsLeadByte, so their text need not be scanned.
    if (!IsDoubleByte(cp)) return false;
    // Bytes are tested one by one without pairing them, so a trail byte that lies in the lead
    // range counts as well.
    for (unsigned char c : text)
        if (IsLeadByte(cp, c)) return true;
    return false;
}

char16_t WinAnsiToUnicode(uint8_t b) { return b >= 0x80 && b < 0xA0 ? kWin1252High[b - 0x80] : char16_t(b); }

// Must stay the exact inverse of kWin1252High: a change in one table needs the same change in the
// other.
int UnicodeToWinAnsi(char16_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return c;
    // The inverse of kWin1252High.
    switch (c) {
        case 0x0081: return 0x81;
        case 0x008D: return 0x8D;
        case 0x008F: return 0x8F;
        case 0x0090: return 0x90;
        case 0x009D: return 0x9D;
        case 0x0152: return 0x8C;
        case 0x0153: return 0x9C;
        case 0x0160: return 0x8A;
        case 0x0161: return 0x9A;
        case 0x0178: return 0x9F;
        case 0x017D: return 0x8E;
        case 0x017E: return 0x9E;
        case 0x0192: return 0x83;
        case 0x02C6: return 0x88;
        case 0x02DC: return 0x98;
        case 0x2013: return 0x96;
        case 0x2014: return 0x97;
        case 0x2018: return 0x91;
        case 0x2019: return 0x92;
        case 0x201A: return 0x82;
        case 0x201C: return 0x93;
        case 0x201D: return 0x94;
        case 0x201E: return 0x84;
        case 0x2020: return 0x86;
        case 0x2021: return 0x87;
        case 0x2022: return 0x95;
        case 0x2026: return 0x85;
        case 0x2030: return 0x89;
        case 0x2039: return 0x8B;
        case 0x203A: return 0x9B;
        case 0x20AC: return 0x80;
        case 0x2122: return 0x99;
        default: return -1;
    }
}

std::u16string AnsiToUnicode(int codePage, std::string_view text) {
    std::u16string out;
    if (codePage == CP_WINDOWS_1252 || codePage == 0 || codePage == 28591) {
        out.reserve(text.size());
        for (unsigned char c : text) out.push_back(WinAnsiToUnicode(c));
        return out;
    }
    std::string bytes;
    // The recursion goes one level deep at most, because 1252 is handled above without iconv.
    if (!IconvConvert("UTF-16LE", IconvName(codePage).c_str(), text.data(), text.size(), bytes, 1))
        return AnsiToUnicode(CP_WINDOWS_1252, text);
    out.resize(bytes.size() / 2);
    for (size_t i = 0; i < out.size(); ++i) out[i] = char16_t(uint8_t(bytes[2 * i]) | (uint8_t(bytes[2 * i + 1]) << 8));
    return out;
}

std::string UnicodeToAnsi(int codePage, std::u16string_view text) {
    std::string out;
    if (codePage == CP_WINDOWS_1252 || codePage == 0) {
        out.reserve(text.size());
        for (size_t i = 0; i < text.size();) {
            char32_t c;
            i += size_t(CodePointAt(text, i, c));
            // The range test comes before the cast, which would cut U+10041 down to 0x0041 and
            // write an "A" instead of "?".
            int b = c <= 0xFFFF ? UnicodeToWinAnsi(char16_t(c)) : -1;
            out.push_back(b < 0 ? '?' : char(b));
        }
        return out;
    }
    std::string le;
    le.reserve(text.size() * 2);
    for (char16_t c : text) {
        // Low byte first whatever the machine's byte order, to match the "UTF-16LE" named below.
        le.push_back(char(c & 0xFF));
        le.push_back(char(c >> 8));
    }
    if (!IconvConvert(IconvName(codePage).c_str(), "UTF-16LE", le.data(), le.size(), out, 2))
        return UnicodeToAnsi(CP_WINDOWS_1252, text);
    return out;
}

namespace {

// Decodes one UTF-8 sequence at s[i]; returns the code point or -1 (and the
// length consumed, at least 1).
int32_t DecodeUtf8(std::string_view s, size_t i, size_t& len) {
    unsigned char c = uint8_t(s[i]);
    // Stands for every failing return, so a caller steps over one byte and tries again at the
    // next: E2 82 41 reads as two malformed bytes and then "A".
    len = 1;
    if (c < 0x80) return c;
    int need;
    int32_t cp;
    // C0 and C1 are left out because they could only begin overlong forms of ASCII; F5 and above
    // would pass U+10FFFF.
    if (c >= 0xC2 && c <= 0xDF) {
        need = 1;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        need = 2;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        need = 3;
        cp = c & 0x07;
    } else
        return -1;
    for (int k = 1; k <= need; ++k) {
        if (i + size_t(k) >= s.size()) return -1;
        unsigned char cc = uint8_t(s[i + size_t(k)]);
        if ((cc & 0xC0) != 0x80) return -1;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        cp = (cp << 6) | (cc & 0x3F);
    }
    // Refuses overlong forms, values beyond U+10FFFF and encoded surrogates. These show only in
    // the finished value: E0 80 80 has well-formed bytes but gives 0.
    if ((need == 2 && cp < 0x800) || (need == 3 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
        return -1;
    len = size_t(need) + 1;
    return cp;
}

}  // namespace

int32_t DecodeUtf8Sequence(std::string_view s, size_t i, size_t& len) { return DecodeUtf8(s, i, len); }

bool IsValidUtf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        size_t len;
        if (DecodeUtf8(text, i, len) < 0) return false;
        i += len;
    }
    return true;
}

std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    // One unit per byte is the upper bound: a four-byte sequence gives two units, shorter ones and
    // malformed bytes one each.
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        size_t len;
        int32_t cp = DecodeUtf8(text, i, len);
        i += len;
        AppendCodePoint(out, cp < 0 ? 0xFFFD : char32_t(cp));
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    // Three bytes per unit is the most needed, since a surrogate pair takes four bytes for two
    // units.
    out.reserve(text.size() * 3);
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // For example D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The low half is then
            // skipped in addition to the loop's own step.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;  // unpaired surrogate
        }
        // The shortest form is chosen by value, which is the only one DecodeUtf8 accepts back.
        if (cp < 0x80) {
            out.push_back(char(cp));
        } else if (cp < 0x800) {
            out.push_back(char(0xC0 | (cp >> 6)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(char(0xE0 | (cp >> 12)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (cp >> 18)));
            out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

}  // namespace qel
