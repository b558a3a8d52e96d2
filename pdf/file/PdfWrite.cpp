/*
 * Turns numbers, strings, names, colours and dates into output text, through a buffer in front of
 * a stream. The Add methods write at B and, when room runs out, flush with Save or pass long text
 * straight on with WriteDirect, so bytes reach the stream in call order. Code that reads the
 * stream itself must call Save first. Real numbers are formatted by FormatFixed in integer
 * arithmetic, independent of the locale. The date functions at the end convert between TDateTime
 * and PDF date text in both directions.
 */
#include "pdf/file/PdfWrite.h"

#include <cmath>
#include <cstring>

#include "pdf/file/PdfEncryption.h"
#include "pdf/file/PdfFileDocument.h"
#include "pdf/file/PdfWinAnsiUse.h"
#include "platform/sys/SysColors.h"
#include "platform/sys/SysUtils.h"
#include "platform/text/CodePages.h"

namespace qel {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Writes v as decimal text; returns the length.
int FormatInt(int v, char* out) {
    char tmp[16];
    int n = 0;
    // Held in 64 bits so that the lowest int, -2147483648, can be negated without overflow.
    int64_t x = v;
    bool neg = x < 0;
    if (neg) x = -x;
    // The body runs once even for 0, which gives "0". Digits come out lowest first and are
    // reversed below.
    do {
        tmp[n++] = char('0' + x % 10);
        x /= 10;
    } while (x);
    int len = 0;
    if (neg) out[len++] = '-';
    while (n) out[len++] = tmp[--n];
    return len;
}

// 10^0 .. 10^19.
constexpr uint64_t kPow10[] = {1ull,
                               10ull,
                               100ull,
                               1000ull,
                               10000ull,
                               100000ull,
                               1000000ull,
                               10000000ull,
                               100000000ull,
                               1000000000ull,
                               10000000000ull,
                               100000000000ull,
                               1000000000000ull,
                               10000000000000ull,
                               100000000000000ull,
                               1000000000000000ull,
                               10000000000000000ull,
                               100000000000000000ull,
                               1000000000000000000ull,
                               10000000000000000000ull};
constexpr double kPow10Double[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8, 1e9,
                                   1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};
// 5^0 .. 5^17.
constexpr uint64_t kPow5[] = {
    1ull,         5ull,          25ull,         125ull,         625ull,          3125ull,
    15625ull,     78125ull,      390625ull,     1953125ull,     9765625ull,      48828125ull,
    244140625ull, 1220703125ull, 6103515625ull, 30517578125ull, 152587890625ull, 762939453125ull};

using uint128 = unsigned __int128;

// m * 10^prec (m finite, >= 0, below 1e36; prec 0..17) rounded to the
// nearest integer, ties to even.
uint128 ScaledRounded(double m, int prec) {
    uint64_t bits;
    std::memcpy(&bits, &m, sizeof bits);
    // The sign bit is clear because m is not negative, so the shift leaves just the exponent.
    int biased = int(bits >> 52);
    uint64_t mant = bits & ((uint64_t(1) << 52) - 1);
    if (biased == 0) {
        if (mant == 0) return 0;
        // Subnormal numbers have no hidden leading bit and share the exponent of the smallest
        // normal ones.
        biased = 1;
    } else {
        mant |= uint64_t(1) << 52;
    }
    // m * 10^prec = mant * 5^prec * 2^(exp + prec)
    int shift = biased - 1075 + prec;
    // The product is exact. For m = 0.5 and prec 17, mant is 2^52 and shift is -36, so p >> 36 is
    // 2^16 * 5^17, which is 5 * 10^16.
    uint128 p = uint128(mant) * kPow5[prec];
    if (shift >= 0) return p << shift;
    int k = -shift;
    // So p is under half a unit and rounds to 0; the return also keeps the shifts below the 128
    // bits of the type.
    if (k >= 127) return 0;  // p is below 2^93
    uint128 q = p >> k;
    uint128 rem = p & ((uint128(1) << k) - 1);
    uint128 half = uint128(1) << (k - 1);
    if (rem > half || (rem == half && (q & 1))) ++q;
    return q;
}

void TwoDigits(std::string& s, int v) {
    // Higher digits are dropped, so 1987 gives "87"; AddDateFields relies on this to write a year
    // in two halves.
    s.push_back(char('0' + v / 10 % 10));
    s.push_back(char('0' + v % 10));
}

// Reads exactly count digits; text that is too short or holds another character throws, so no
// partial number is returned.
int DigitsAt(std::string_view text, size_t pos, size_t count) {
    if (pos + count > text.size()) throw EConvertError("Invalid argument to date encode");
    int v = 0;
    for (size_t i = pos; i < pos + count; ++i) {
        char c = text[i];
        if (c < '0' || c > '9') throw EConvertError("Invalid argument to date encode");
        v = v * 10 + (c - '0');
    }
    return v;
}

}  // namespace

// Needs room in out for up to 58 characters: a sign, 36 integer digits, the point and 20 decimals.
// The sign is taken from the sign bit, so -0.001 with 2 decimals gives "-0.00". No terminating
// zero is written.
int FormatFixed(double value, unsigned decimals, char* out) {
    int len = 0;
    if (std::signbit(value)) out[len++] = '-';
    double m = std::fabs(value);
    // Infinities, NaN and values too large for the 128-bit arithmetic become a plain 0 without
    // decimals.
    if (!std::isfinite(m) || m >= 1e36) {
        out[len++] = '0';
        return len;
    }
    if (decimals > 20) decimals = 20;
    // The half is judged on the magnitude rounded (to nearest, ties to even)
    // to 17 decimals, or to 18 significant digits from 10 on: n is that
    // rounded magnitude times 10^prec, exact in integers.
    int intDigits = 1;
    while (intDigits < 18 && m >= kPow10Double[intDigits]) ++intDigits;
    // For 123.456 there are 3 integer digits, so prec is 15 and n has 18 digits. With 2 decimals
    // div is 10^13, the quotient 12345 is rounded up to 12346, and the text is "123.46".
    int prec = m < 10 ? 17 : (intDigits >= 18 ? 0 : 18 - intDigits);
    uint128 n = ScaledRounded(m, prec);

    // q with f decimals, then pad zeros up to decimals.
    uint128 q = n;
    unsigned f = unsigned(prec);
    if (decimals < f) {
        auto n64 = uint64_t(n);  // below 10^18 whenever prec > 0
        uint64_t div = kPow10[f - decimals];
        uint64_t q64 = n64 / div;
        // An exact half goes up in magnitude: 0.125 with 2 decimals leaves 12 and a remainder of
        // div / 2, which gives "0.13".
        if (n64 % div >= div / 2) ++q64;
        q = q64;
        f = decimals;
    }
    char digits[48];
    int nd = 0;
    if (q >> 64) {
        // The low 18 digits are written in full, zeros included, since more digits stand above
        // them. The rest is below 10^18 and fits 64 bits.
        uint128 hi = q / kPow10[18];
        auto lo = uint64_t(q % kPow10[18]);
        for (int i = 0; i < 18; ++i, lo /= 10) digits[nd++] = char('0' + lo % 10);
        q = hi;
    }
    // Going on until nd exceeds f ensures a digit before the point: 0.05 has q = 5, which is
    // padded to 005 and written "0.05".
    for (auto x = uint64_t(q); x || nd <= int(f); x /= 10) digits[nd++] = char('0' + x % 10);
    while (nd > int(f)) out[len++] = digits[--nd];
    if (decimals > 0) {
        out[len++] = '.';
        while (nd > 0) out[len++] = digits[--nd];
        for (unsigned i = f; i < decimals; ++i) out[len++] = '0';
    }
    return len;
}

TPdfWrite::TPdfWrite(TPdfFileDocument* destination, TStream* destStream) : fDestStream(destStream), fDoc(destination) {
    // Counting starts where the stream already stands, so data present before this writer is
    // included in the position.
    fDestStreamPosition = destStream ? int(destStream->Seek(0, TSeekOrigin::soCurrent)) : 0;
    fCodePage = destination ? int(destination->CodePage()) : CP_WINDOWS_1252;
    B = Tmp;
    BEnd = Tmp + kFlushLimit;
    // Loops that test against BEnd4 have four bytes left for one character, enough for the longest
    // escape, "\000".
    BEnd4 = BEnd - 4;
}

TPdfWrite& TPdfWrite::Save() {
    int count = int(B - Tmp);
    fDestStreamPosition += count;
    if (count > 0) fDestStream->WriteBuffer(Tmp, count);
    B = Tmp;
    return *this;
}

std::string TPdfWrite::ToPDFString() {
    // Nothing has reached the stream yet, so the buffer holds the whole text and no flush is
    // needed.
    if (fDestStreamPosition == 0) return std::string(Tmp, size_t(B - Tmp));
    Save();
    std::string result(size_t(fDestStreamPosition), '\0');
    // Reading back the full count also leaves the stream at its end, where later writes go on.
    fDestStream->SetPosition(0);
    fDestStream->ReadBuffer(result.data(), fDestStreamPosition);
    return result;
}

void TPdfWrite::WriteDirect(const char* p, int len) {
    // The buffered bytes come earlier in the output and must go out before p.
    Save();
    fDestStream->WriteBuffer(p, len);
    fDestStreamPosition += len;
}

void TPdfWrite::AddFormatted(const char* s, int len) {
    std::memcpy(B, s, size_t(len));
    B += len;
}

TPdfWrite& TPdfWrite::Add(char c) {
    if (B >= BEnd) Save();
    *B++ = c;
    return *this;
}

TPdfWrite& TPdfWrite::Add(int value) {
    Need(24);
    B += FormatInt(value, B);
    return *this;
}

TPdfWrite& TPdfWrite::AddWithSpace(int value) {
    Need(16);
    B += FormatInt(value, B);
    *B++ = ' ';
    return *this;
}

TPdfWrite& TPdfWrite::Add(int value, int digitCount) {
    Need(16);
    // Fifteen digits and the space fill the 16 bytes asked for. The width is fixed: 17 in 10
    // digits is "0000000017 ", a negative value is written as zeros, and digits beyond the width
    // are cut from the left.
    if (digitCount > 15) digitCount = 15;
    if (digitCount < 0) digitCount = 0;
    int64_t v = value < 0 ? 0 : value;
    for (int i = digitCount - 1; i >= 0; --i) {
        B[i] = char('0' + v % 10);
        v /= 10;
    }
    B += digitCount;
    *B++ = ' ';
    return *this;
}

TPdfWrite& TPdfWrite::Add(double value) {
    Need(32);
    char buf[64];
    int len = FormatFixed(value, 2, buf);
    // Drops needless zeros: "3.00" becomes "3" and "2.50" becomes "2.5", while "2.05" stays. The
    // length test spares the short "0" or "-0" of an unprintable value.
    if (len >= 3 && buf[len - 1] == '0') len -= buf[len - 2] == '0' ? 3 : 1;
    AddFormatted(buf, len);
    return *this;
}

TPdfWrite& TPdfWrite::AddWithSpace(double value) {
    // Tiny values are cut to 0 instead of rounded, so 0.007 gives "0" and not "0.01", and a small
    // negative one does not give "-0".
    if (std::fabs(value) < 0.01) {
        Need(32);
        AddFormatted("0 ", 2);
        return *this;
    }
    Add(value);
    return Add(' ');
}

TPdfWrite& TPdfWrite::AddWithSpace(double value, unsigned decimals) {
    Need(32);
    char buf[64];
    int len = FormatFixed(value, decimals, buf);
    // A long result can exceed the 32 bytes asked for above, so the real length plus the space is
    // checked again. Trailing zeros are kept here: 1.5 with 4 decimals is "1.5000 ".
    if (len + 1 > BEnd - B) Save();
    AddFormatted(buf, len);
    *B++ = ' ';
    return *this;
}

TPdfWrite& TPdfWrite::Add(std::string_view text) { return Add(text.data(), int(text.size())); }

TPdfWrite& TPdfWrite::Add(const char* text, int len) {
    if (len <= 0) return *this;
    // Text that does not fit goes directly to the stream, so its length is not bound by the buffer
    // size.
    if (len < BEnd - B) {
        AddFormatted(text, len);
    } else {
        WriteDirect(text, len);
    }
    return *this;
}

TPdfWrite& TPdfWrite::AddHex(std::string_view bin) {
    const auto* p = reinterpret_cast<const uint8_t*>(bin.data());
    size_t left = bin.size();
    while (left > 0) {
        size_t chunk = left;
        if (int64_t(chunk) * 2 >= BEnd - B) {
            Save();
            // A piece of 255 bytes makes 510 digits, which must fit the emptied buffer;
            // kFlushLimit may not be set below that.
            if (chunk > 255) chunk = 255;
        }
        for (size_t i = 0; i < chunk; ++i) {
            *B++ = kHexDigits[p[i] >> 4];
            *B++ = kHexDigits[p[i] & 15];
        }
        p += chunk;
        left -= chunk;
    }
    return *this;
}

TPdfWrite& TPdfWrite::AddUnicodeHex(const char16_t* pw, int wideCharCount) {
    while (wideCharCount > 0) {
        int chunk = wideCharCount;
        if (int64_t(chunk) * 4 >= BEnd - B) {
            Save();
            // 127 units make 508 digits, within the same bound as in AddHex. Surrogate pairs need
            // no care, as a pair is simply two units.
            if (chunk > 127) chunk = 127;
        }
        for (int i = 0; i < chunk; ++i) {
            char16_t u = pw[i];
            *B++ = kHexDigits[(u >> 12) & 15];
            *B++ = kHexDigits[(u >> 8) & 15];
            *B++ = kHexDigits[(u >> 4) & 15];
            *B++ = kHexDigits[u & 15];
        }
        pw += chunk;
        wideCharCount -= chunk;
    }
    return *this;
}

TPdfWrite& TPdfWrite::AddToUnicodeHex(std::string_view text) {
    std::u16string u = AnsiToUnicode(fCodePage, text);
    return AddUnicodeHex(u.data(), int(u.size()));
}

TPdfWrite& TPdfWrite::AddEscape(const char* text, int textLen) {
    for (int i = 0; i < textLen; ++i) {
        if (B >= BEnd4) Save();
        char c = text[i];
        switch (c) {
            // Three octal digits are written so that a digit following in the text is not read as
            // part of the escape. The loop goes by length, so zero bytes in encrypted data come
            // through.
            case '\0':
                std::memcpy(B, "\\000", 4);
                B += 4;
                break;
            case '\b':
                *B++ = '\\';
                *B++ = 'b';
                break;
            case '\t':
                *B++ = '\\';
                *B++ = 't';
                break;
            case '\n':
                *B++ = '\\';
                *B++ = 'n';
                break;
            case '\f':
                *B++ = '\\';
                *B++ = 'f';
                break;
            // A reader takes a bare carriage return in a literal string as a line feed, which
            // would alter the bytes, above all encrypted ones.
            case '\r':
                *B++ = '\\';
                *B++ = 'r';
                break;
            case '(':
            case ')':
            case '\\':
                *B++ = '\\';
                *B++ = c;
                break;
            default: *B++ = c;
        }
    }
    return *this;
}

// Null means write plainly, either because there is no document or encryption or because strings
// were switched off, as an object stream does for its packed bodies.
TPdfEncryption* TPdfWrite::Encryption() const { return fDoc && fEncryptStrings ? fDoc->Encryption() : nullptr; }

TPdfWrite& TPdfWrite::AddEscapeContent(std::string_view text) {
    if (TPdfEncryption* enc = Encryption()) {
        // Encryption comes before escaping because a reader undoes the escapes first, and the
        // encrypted bytes may themselves contain parentheses or backslashes.
        std::string tmp = enc->Encrypt(text);
        return AddEscape(tmp.data(), int(tmp.size()));
    }
    return AddEscape(text.data(), int(text.size()));
}

TPdfWrite& TPdfWrite::AddEscapeName(const char* text) {
    for (; *text; ++text) {
        if (B >= BEnd4) Save();
        auto c = uint8_t(*text);
        // The loop ends at a zero byte, so strchr is not asked for 0, which it would find at the
        // end of the list. "A B" becomes "A#20B"; the leading slash is not added here.
        bool escape = c <= 0x20 || c >= 0x7F || std::strchr("#%()/<>[]{}", int(c)) != nullptr;
        if (escape) {
            *B++ = '#';
            *B++ = kHexDigits[c >> 4];
            *B++ = kHexDigits[c & 15];
        } else {
            *B++ = char(c);
        }
    }
    return *this;
}

TPdfWrite& TPdfWrite::AddEscapeText(const char* text, TPdfWinAnsiUse* font) {
    for (; *text; ++text) {
        if (B >= BEnd4) Save();
        auto c = uint8_t(*text);
        // Recorded before any replacement, so the font sees code 0xA0 although a space is written
        // for it.
        if (font) font->AddUsedWinAnsiChar(c);
        switch (c) {
            case '(':
            case ')':
            case '\\':
                *B++ = '\\';
                *B++ = char(c);
                break;
            case 0xA0: *B++ = ' '; break;
            default: *B++ = char(c);
        }
    }
    return *this;
}

TPdfWrite& TPdfWrite::AddColorStr(uint32_t color) {
    // The top bit marks a system colour whose index is in the low byte. Otherwise red is lowest:
    // 0x0000FF is written as "1 0 0 ".
    if (color & 0x80000000u) color = GetSysColor(int(color & 0xFF));
    AddWithSpace((color & 0xFF) / 255.0);
    AddWithSpace(((color >> 8) & 0xFF) / 255.0);
    AddWithSpace(((color >> 16) & 0xFF) / 255.0);
    return *this;
}

// Source pixels hold blue first and are written red first. pInc is the step between pixels, so 4
// passes over a fourth byte.
void TPdfWrite::AddRGB(const char* p, int pInc, int count) {
    for (int i = 0; i < count; ++i) {
        if (B >= BEnd4) Save();
        *B++ = p[2];
        *B++ = p[1];
        *B++ = p[0];
        p += pInc;
    }
}

TPdfWrite& TPdfWrite::AddIntegerBin(int value, unsigned byteSize) {
    Need(4);
    if (byteSize > 4) byteSize = 4;
    auto v = uint32_t(value);
    // Highest byte first: 70000 in 3 bytes is 01 11 70. Bits that do not fit are lost, and a size
    // of 0 writes nothing.
    for (int i = int(byteSize) - 1; i >= 0; --i) *B++ = char((v >> (8 * i)) & 0xFF);
    return *this;
}

namespace {

constexpr const char* kDateError = "Invalid argument to date encode";

// "Z" for UTC, else the sign, hours, separator and minutes of the offset.
std::string OffsetText(TDateTime local, const char* separator, const char* end) {
    int minutes = UtcOffsetMinutes(local);
    if (minutes == 0) return "Z";
    std::string s(1, minutes < 0 ? '-' : '+');
    // The sign is already written, so the magnitude is split: -90 with PDF separators gives
    // "-01'30'".
    if (minutes < 0) minutes = -minutes;
    TwoDigits(s, minutes / 60);
    s += separator;
    TwoDigits(s, minutes % 60);
    s += end;
    return s;
}

void AddDateFields(std::string& s, const TDateTimeParts& p, bool iso) {
    TwoDigits(s, p.Year / 100);
    TwoDigits(s, p.Year);
    if (iso) s += '-';
    TwoDigits(s, p.Month);
    if (iso) s += '-';
    TwoDigits(s, p.Day);
    if (iso) s += 'T';
    TwoDigits(s, p.Hour);
    if (iso) s += ':';
    TwoDigits(s, p.Minute);
    if (iso) s += ':';
    TwoDigits(s, p.Second);
}

}  // namespace

TPdfWrite& TPdfWrite::AddIso8601(TDateTime dateTime) {
    std::string s;
    AddDateFields(s, DecodeDateTime(dateTime), true);
    s += OffsetText(dateTime, ":", "");
    return Add(s);
}

std::string DateTimeToPdfDate(TDateTime value) {
    std::string s = "D:";
    AddDateFields(s, DecodeDateTime(value), false);
    s += OffsetText(value, "'", "'");
    return s;
}

// Fields after the year are optional but must come in order, since at stays put when one is
// missing. A year alone means its first day at midnight; a lone digit where two are due throws.
TDateTime PdfDateToDateTime(std::string_view text) {
    size_t at = text.substr(0, 2) == "D:" ? 2 : 0;
    auto digits = [&](size_t count) {
        int v = DigitsAt(text, at, count);
        at += count;
        return v;
    };
    auto more = [&] { return at < text.size() && text[at] >= '0' && text[at] <= '9'; };
    if (text.size() < at + 4) throw EConvertError(kDateError);
    int year = digits(4), month = 1, day = 1, hour = 0, minute = 0, second = 0;
    if (more()) month = digits(2);
    if (more()) day = digits(2);
    if (more()) hour = digits(2);
    if (more()) minute = digits(2);
    if (more()) second = digits(2);
    TDateTime date = EncodeDate(year, month, day);
    if (hour > 23 || minute > 59 || second > 59) throw EConvertError(kDateError);
    // A TDateTime counts days, so six hours add 0.25.
    date += (hour * 3600000.0 + minute * 60000.0 + second * 1000.0) / 86400000.0;
    if (at == text.size()) return date;  // no offset: local time

    const char sign = text[at++];
    if (sign != 'Z' && sign != '+' && sign != '-') throw EConvertError(kDateError);
    int offset = 0;
    // Digits after Z are read and checked too, as in "Z00'00'", but their value is discarded
    // below.
    if (more()) {
        int oh = digits(2), om = 0;
        if (at < text.size() && text[at] == '\'') ++at;
        if (more()) om = digits(2);
        if (at < text.size() && text[at] == '\'') ++at;
        if (oh > 23 || om > 59) throw EConvertError(kDateError);
        offset = oh * 60 + om;
    }
    if (at != text.size()) throw EConvertError(kDateError);
    if (sign == '-')
        offset = -offset;
    else if (sign == 'Z')
        offset = 0;
    // Local time minus its offset is UTC: 12:00 at +02'00' has offset 120 and becomes 10:00, which
    // is then converted to this machine's local time.
    return UtcToLocal(date - offset / 1440.0);
}

}  // namespace qel
