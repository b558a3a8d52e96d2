/*
 * Feeds byte pieces through one long-lived iconv handle, so the conversion state carries over from
 * one Decode call to the next and the caller need only resubmit the bytes not taken.
 */
#include "platform/text/CharsetDecoder.h"

#include <iconv.h>

#include <cerrno>

#include "platform/sys/SysUtils.h"

namespace qel {

namespace {

// Naming the byte order makes iconv write no byte order mark, and flush relies on the low byte
// coming first.
iconv_t Open(const std::string& charset) { return iconv_open("UTF-16LE", charset.c_str()); }

}  // namespace

TCharsetDecoder::TCharsetDecoder(const std::string& charset) : fHandle(Open(charset)) {
    if (fHandle == reinterpret_cast<void*>(iconv_t(-1))) throw Exception("unknown encoding " + charset);
}

TCharsetDecoder::~TCharsetDecoder() { iconv_close(iconv_t(fHandle)); }

bool TCharsetDecoder::Known(const std::string& charset) {
    iconv_t cd = Open(charset);
    if (cd == iconv_t(-1)) return false;
    iconv_close(cd);
    return true;
}

size_t TCharsetDecoder::Decode(std::string_view bytes, bool last, std::u16string& out) {
    char* src = const_cast<char*>(bytes.data());
    size_t left = bytes.size();
    char buf[8192];
    auto flush = [&](const char* end) {
        for (const char* p = buf; p + 1 < end; p += 2) out.push_back(char16_t(uint8_t(p[0]) | uint8_t(p[1]) << 8));
    };
    while (left > 0) {
        char* dst = buf;
        size_t room = sizeof buf;
        const size_t r = iconv(iconv_t(fHandle), &src, &left, &dst, &room);
        // errno is read before flush, whose push_back may allocate and change it.
        const int error = r == size_t(-1) ? errno : 0;
        flush(dst);
        // E2BIG only means buf is full; src and left have already advanced, so the loop goes on.
        if (error == 0 || error == E2BIG) continue;
        if (error == EINVAL && !last) break;
        // A malformed sequence (or a cut one at the very end): one byte is
        // skipped.
        ++fMalformed;
        out.push_back(u'\uFFFD');
        ++src;
        --left;
    }
    return bytes.size() - left;
}

}  // namespace qel
