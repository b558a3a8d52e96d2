#include "generator/BodyText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/sys/SysUtils.h"
#include "platform/sys/Utf16.h"
#include "platform/text/CodePages.h"

namespace qel {

namespace {

// The longest UTF-8 sequence: a piece is decoded up to this many bytes
// before its end, so that no sequence is cut.
constexpr size_t kLongestSequence = 4;

}  // namespace

void TBodyDecoder::Refuse(const std::string& why) const { throw Exception("the body is not text: " + why); }

void TBodyDecoder::Put(uint32_t cp) {
    if (cp == 0) Refuse("it holds a NUL character");
    ++fChars;
    if (fKeepText) AppendCodePoint(fText, cp);
}

void TBodyDecoder::Feed(std::string_view bytes) {
    fPending.append(bytes);
    Decode(false);
}

std::u16string TBodyDecoder::Finish() {
    Decode(true);
    if (fMalformed > 0 && fMalformed * 100 > fChars)
        Refuse(fEncoding == TEncoding::Utf8 ? "more than 1 % of it is not UTF-8" : "more than 1 % of it is not UTF-16");
    std::u16string text = std::move(fText);
    fText.clear();
    return text;
}

std::u16string TBodyDecoder::TakeLines() {
    const size_t lf = fText.rfind(u'\n');
    if (lf == std::u16string::npos) return {};
    std::u16string lines(fText, 0, lf + 1);
    fText.erase(0, lf + 1);
    return lines;
}

void TBodyDecoder::Decode(bool last) {
    if (fEncoding == TEncoding::Unknown) {
        if (fPending.size() < 3 && !last) return;
        auto starts = [&](std::string_view mark) { return fPending.compare(0, mark.size(), mark) == 0; };
        if (starts("\xEF\xBB\xBF")) {
            fEncoding = TEncoding::Utf8;
            fPending.erase(0, 3);
        } else if (starts("\xFF\xFE")) {
            fEncoding = TEncoding::Utf16LE;
            fPending.erase(0, 2);
        } else if (starts("\xFE\xFF")) {
            fEncoding = TEncoding::Utf16BE;
            fPending.erase(0, 2);
        } else {
            fEncoding = TEncoding::Utf8;
        }
    }
    if (fEncoding == TEncoding::Utf8)
        DecodeUtf8(last);
    else
        DecodeUtf16(last);
}

void TBodyDecoder::DecodeUtf8(bool last) {
    const std::string_view s = fPending;
    const size_t stop = last ? s.size() : (s.size() > kLongestSequence ? s.size() - kLongestSequence : 0);
    // No sequence gives more code units than it has bytes: the text is
    // written in place, and cut to what was written.
    size_t w = fKeepText ? fText.size() : 0;
    fText.resize(w + s.size());
    char16_t* out = fText.data();
    size_t i = 0;
    while (i < stop) {
        // ASCII but NUL, and well-formed three-byte sequences (the CJK
        // characters), go straight in; the rest through the full decoder.
        const auto b = uint8_t(s[i]);
        if (b >= 0x01 && b <= 0x7F) {
            out[w++] = char16_t(b);
            ++fChars;
            ++i;
            continue;
        }
        if ((b & 0xF0) == 0xE0 && i + 2 < s.size()) {
            const auto b1 = uint8_t(s[i + 1]), b2 = uint8_t(s[i + 2]);
            const uint32_t cp = (uint32_t(b & 0x0F) << 12) | (uint32_t(b1 & 0x3F) << 6) | (b2 & 0x3F);
            if ((b1 & 0xC0) == 0x80 && (b2 & 0xC0) == 0x80 && cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF)) {
                out[w++] = char16_t(cp);
                ++fChars;
                i += 3;
                continue;
            }
        }
        size_t len = 0;
        int32_t cp = DecodeUtf8Sequence(s, i, len);
        i += len;
        if (cp < 0) {
            ++fMalformed;
            cp = 0xFFFD;
        }
        if (cp == 0) Refuse("it holds a NUL character");
        ++fChars;
        if (cp >= 0x10000) {
            out[w++] = HighSurrogateOf(char32_t(cp));
            out[w++] = LowSurrogateOf(char32_t(cp));
        } else {
            out[w++] = char16_t(cp);
        }
    }
    fText.resize(fKeepText ? w : 0);
    fPending.erase(0, i);
}

void TBodyDecoder::DecodeUtf16(bool last) {
    const std::string_view s = fPending;
    const bool le = fEncoding == TEncoding::Utf16LE;
    auto unit = [&](size_t i) -> uint32_t {
        const auto a = uint8_t(s[i]), b = uint8_t(s[i + 1]);
        return le ? uint32_t(a | (b << 8)) : uint32_t((a << 8) | b);
    };
    // A high surrogate at the end of a piece waits for the next one.
    const size_t units = s.size() / 2;
    size_t i = 0;
    while (i < units) {
        uint32_t u = unit(2 * i);
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 1 >= units) {
                if (!last) break;
                ++fMalformed;
                Put(0xFFFD);
                ++i;
                continue;
            }
            uint32_t v = unit(2 * i + 2);
            if (v >= 0xDC00 && v <= 0xDFFF) {
                Put(0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00));
                i += 2;
                continue;
            }
            ++fMalformed;
            Put(0xFFFD);
            ++i;
            continue;
        }
        if (u >= 0xDC00 && u <= 0xDFFF) {
            ++fMalformed;
            u = 0xFFFD;
        }
        Put(u);
        ++i;
    }
    fPending.erase(0, 2 * i);
    if (last && !fPending.empty()) {
        // An odd last byte.
        ++fMalformed;
        Put(0xFFFD);
        fPending.clear();
    }
}

TBodyReader::TBodyReader(const std::string& fileName, uint64_t maxBytes)
    : fName(fileName == "-" ? std::string("standard input") : "the body file " + fileName),
      fMaxBytes(maxBytes),
      fBuffer(size_t(1) << 16, '\0') {
    if (fileName == "-") {
        fFd = 0;
        return;
    }
    fFd = open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fFd < 0) throw Exception("cannot read the body file " + fileName + ": " + std::strerror(errno));
    struct stat st {};
    if (fstat(fFd, &st) != 0 || !S_ISREG(st.st_mode)) return;
    try {
        if (uint64_t(st.st_size) > maxBytes)
            throw Exception(fName + " is larger than the limit of " + std::to_string(maxBytes) + " bytes");
        TBodyDecoder check(false);
        while (ReadBlock(check)) check.TakeLines();
        check.Finish();
        if (lseek(fFd, 0, SEEK_SET) != 0) throw Exception("cannot read " + fName + ": " + std::strerror(errno));
        fTotal = 0;
    } catch (...) {
        close(fFd);
        throw;
    }
}

TBodyReader::~TBodyReader() {
    if (fFd > 0) close(fFd);
}

bool TBodyReader::ReadBlock(TBodyDecoder& decoder) {
    for (;;) {
        ssize_t n = read(fFd, fBuffer.data(), fBuffer.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            throw Exception("cannot read " + fName + ": " + std::strerror(errno));
        }
        if (n == 0) return false;
        fTotal += uint64_t(n);
        if (fTotal > fMaxBytes)
            throw Exception(fName + " is larger than the limit of " + std::to_string(fMaxBytes) + " bytes");
        decoder.Feed(std::string_view(fBuffer.data(), size_t(n)));
        return true;
    }
}

bool TBodyReader::Next(std::u16string& piece) {
    while (!fEnd) {
        if (!ReadBlock(fDecoder)) {
            fEnd = true;
            piece = fDecoder.Finish();
            return !piece.empty();
        }
        piece = fDecoder.TakeLines();
        if (!piece.empty()) return true;
    }
    return false;
}

}  // namespace qel
