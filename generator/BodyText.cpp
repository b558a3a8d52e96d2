/*
 * Turns the bytes of a body into UTF-16 text, piece by piece, and refuses input that is not text.
 * TBodyReader reads blocks from a file or standard input and feeds them to a TBodyDecoder, which
 * holds back bytes it cannot decode yet, settles the encoding once and then keeps to it. Finish
 * must come last: it decodes the held bytes and judges the share of malformed characters. A
 * regular file goes through a separate checking decoder first and is then read again for its text,
 * so both passes share the file descriptor and the byte count.
 */
#include "generator/BodyText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/sys/SysUtils.h"
#include "platform/sys/Utf16.h"
#include "platform/text/CharsetDecoder.h"
#include "platform/text/CodePages.h"

namespace qel {

namespace {

// The longest UTF-8 sequence: a piece is decoded up to this many bytes
// before its end, so that no sequence is cut.
constexpr size_t kLongestSequence = 4;

// The legacy Chinese encodings detection weighs against each other.
const char* const kLegacyCharsets[] = {"GB18030", "BIG5"};

// Characters frequent in Chinese text, simplified and traditional forms,
// and its punctuation: text decoded in the wrong legacy encoding has few.
constexpr std::u16string_view kCommon =
    u"的一是不了在人有我他这這个個们們中来來上大为為和国國地到以说說时時要就出会會可也你对對生能而子那得于於着著下"
    u"自之年过過发發后後作里裡用道行所然家种種事成方多经經么麼去法学學如都同现現当當没沒动動面起看定天分还還进進"
    u"好小部其些主样樣理心她本前开開但因只从從想实實日月水山，。、：；！？「」《》“”";

// Malformed sequences and common characters of a sample decoded in charset.
std::pair<uint64_t, uint64_t> ScoreCharset(const char* charset, std::string_view sample, bool last) {
    // A fresh decoder for each candidate, so its malformed count covers this sample alone.
    TCharsetDecoder d(charset);
    std::u16string text;
    d.Decode(sample, last, text);
    const auto common = uint64_t(std::count_if(text.begin(), text.end(), [](char16_t c) {
        return c >= 0x80 && kCommon.find(c) != std::u16string_view::npos;
    }));
    return {d.Malformed(), common};
}

// Unless the sample is the end of the body, its last four bytes are left unjudged: a sequence cut
// off there would count as an error, and one error is enough to make Detect try the legacy
// encodings.
uint64_t MalformedUtf8(std::string_view s, bool last) {
    uint64_t bad = 0;
    const size_t stop = last ? s.size() : (s.size() > kLongestSequence ? s.size() - kLongestSequence : 0);
    for (size_t i = 0, len = 0; i < stop; i += len)
        if (DecodeUtf8Sequence(s, i, len) < 0) ++bad;
    return bad;
}

// Changes ASCII letters alone, whatever the locale.
std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

}  // namespace

TBodyDecoder::TBodyDecoder(bool keepText, const std::string& encoding) : fKeepText(keepText) {
    if (encoding.empty()) return;
    fForced = true;
    const std::string name = Lower(encoding);
    if (name == "utf-8" || name == "utf8") {
        fEncoding = TEncoding::Utf8;
        // Forced UTF-8 skips Detect, which would otherwise remove the mark; this flag makes Decode
        // look for it once.
        fUtf8Mark = true;
    } else if (name == "utf-16le" || name == "utf16le") {
        fEncoding = TEncoding::Utf16LE;
    } else if (name == "utf-16be" || name == "utf16be") {
        fEncoding = TEncoding::Utf16BE;
    } else if (name == "utf-16" || name == "utf16") {
        // The encoding stays Unknown here, so that Detect chooses the byte order from the first
        // bytes.
        fUtf16ByMark = true;
    } else {
        fCharset = encoding;
        fCharsetDecoder = std::make_unique<TCharsetDecoder>(encoding);
        fEncoding = TEncoding::Charset;
    }
}

TBodyDecoder::~TBodyDecoder() = default;

std::string TBodyDecoder::EncodingName() const {
    switch (fEncoding) {
        case TEncoding::Utf8: return "UTF-8";
        case TEncoding::Utf16LE: return "UTF-16LE";
        case TEncoding::Utf16BE: return "UTF-16BE";
        case TEncoding::Charset: return fCharset;
        default: return {};
    }
}

// Does not return. Messages start with "the body", which TBodyReader::Named replaces with the name
// of the input.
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

// Compares in whole numbers: 1 malformed character in 100 passes, 1 in 99 is refused. The test
// waits for the end because an early piece alone could exceed the share.
std::u16string TBodyDecoder::Finish() {
    Decode(true);
    if (fMalformed > 0 && fMalformed * 100 > fChars) {
        // A forced encoding is named as the cause; for UTF-8 that was not forced, the second
        // message lists the encodings tried and the option that names another.
        if (fForced) Refuse("more than 1 % of it is not " + EncodingName());
        Refuse(fEncoding == TEncoding::Utf8
                   ? "more than 1 % of it is not UTF-8, GB18030 or Big5 (--encoding names another encoding)"
                   : "more than 1 % of it is not " + EncodingName());
    }
    std::u16string text = std::move(fText);
    fText.clear();
    return text;
}

// With "ab\ncd" decoded, gives "ab\n" and keeps "cd" for a later call or Finish.
std::u16string TBodyDecoder::TakeLines() {
    const size_t lf = fText.rfind(u'\n');
    if (lf == std::u16string::npos) return {};
    std::u16string lines(fText, 0, lf + 1);
    fText.erase(0, lf + 1);
    return lines;
}

// Leaves fEncoding Unknown while there are too few bytes to decide; Decode then keeps them in
// fPending and tries again with the next piece. Marks are removed here so that they do not become
// text.
void TBodyDecoder::Detect(bool last) {
    // The longest mark has three bytes. At the end of the body a shorter start has to do.
    if (fPending.size() < 3 && !last) return;
    auto starts = [&](std::string_view mark) { return fPending.compare(0, mark.size(), mark) == 0; };
    if (fUtf16ByMark) {
        fEncoding = starts("\xFE\xFF") ? TEncoding::Utf16BE : TEncoding::Utf16LE;
        if (starts("\xFE\xFF") || starts("\xFF\xFE")) fPending.erase(0, 2);
        return;
    }
    if (starts("\xEF\xBB\xBF")) {
        fEncoding = TEncoding::Utf8;
        fPending.erase(0, 3);
        return;
    }
    if (starts("\xFF\xFE")) {
        fEncoding = TEncoding::Utf16LE;
        fPending.erase(0, 2);
        return;
    }
    if (starts("\xFE\xFF")) {
        fEncoding = TEncoding::Utf16BE;
        fPending.erase(0, 2);
        return;
    }
    // Without a mark the start of the body decides.
    if (fPending.size() < kSniffBytes && !last) return;
    const std::string_view sample = std::string_view(fPending).substr(0, kSniffBytes);
    // False also at the end of the body when more than kSniffBytes are pending, since the sample
    // may then cut a sequence.
    const bool whole = last && sample.size() == fPending.size();
    const uint64_t utf8Bad = MalformedUtf8(sample, whole);
    // UTF-8 is the choice unless a legacy encoding beats it below. If none does, decoding goes on
    // as UTF-8, and Finish decides whether the errors are too many.
    fEncoding = TEncoding::Utf8;
    if (utf8Bad == 0) return;
    uint64_t bestBad = utf8Bad, bestCommon = 0;
    for (const char* charset : kLegacyCharsets) {
        const auto [bad, common] = ScoreCharset(charset, sample, whole);
        // A candidate needs fewer errors than UTF-8 and at least one common character. More common
        // characters win, then fewer errors. With 40 UTF-8 errors, GB18030 at 0 errors and 12
        // common characters stays ahead of BIG5 at 3 and 2; on a full tie the first in the list
        // stays.
        if (bad < utf8Bad && common > 0 && (common > bestCommon || (common == bestCommon && bad < bestBad))) {
            fCharset = charset;
            bestBad = bad;
            bestCommon = common;
        }
    }
    if (fCharset.empty()) return;
    fCharsetDecoder = std::make_unique<TCharsetDecoder>(fCharset);
    fEncoding = TEncoding::Charset;
}

// Settles the encoding, then removes a forced UTF-8 mark, then decodes. Each decoder erases from
// fPending what it used, so the rest meets the next piece.
void TBodyDecoder::Decode(bool last) {
    if (fEncoding == TEncoding::Unknown || fUtf16ByMark) {
        if (fEncoding == TEncoding::Unknown) Detect(last);
        if (fEncoding == TEncoding::Unknown) return;
        fUtf16ByMark = false;
    }
    if (fUtf8Mark) {
        // A forced UTF-8 body may still start with its mark.
        if (fPending.size() < 3 && !last) return;
        if (fPending.compare(0, 3, "\xEF\xBB\xBF") == 0) fPending.erase(0, 3);
        fUtf8Mark = false;
    }
    if (fEncoding == TEncoding::Utf8)
        DecodeUtf8(last);
    else if (fEncoding == TEncoding::Charset)
        DecodeCharset(last);
    else
        DecodeUtf16(last);
}

void TBodyDecoder::DecodeCharset(bool last) {
    std::u16string text;
    const uint64_t before = fCharsetDecoder->Malformed();
    const size_t taken = fCharsetDecoder->Decode(fPending, last, text);
    fPending.erase(0, taken);
    // The decoder's count runs over the whole body; the difference is what this piece added.
    fMalformed += fCharsetDecoder->Malformed() - before;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == 0) Refuse("it holds a NUL character");
        // A pair is one character.
        if (!(IsLowSurrogate(text[i]) && i > 0 && IsHighSurrogate(text[i - 1]))) ++fChars;
    }
    if (fKeepText) fText += text;
}

void TBodyDecoder::DecodeUtf8(bool last) {
    const std::string_view s = fPending;
    const size_t stop = last ? s.size() : (s.size() > kLongestSequence ? s.size() - kLongestSequence : 0);
    // No sequence gives more code units than it has bytes: the text is
    // written in place, and cut to what was written.
    size_t w = fKeepText ? fText.size() : 0;
    // When no text is kept, fText is just scratch space: writing starts at 0 and the final resize
    // empties it again. The characters are still counted and checked.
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
            // For the bytes E4 B8 AD this gives 0x4000 + 0xE00 + 0x2D = U+4E2D. The test below
            // leaves bad continuation bytes, overlong forms (under 0x800) and surrogates to the
            // full decoder.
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
        // The loop moves on by the length reported, for a malformed sequence too, which therefore
        // must not be 0.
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
    // May be up to three bytes past stop, since a sequence that begins before it is taken whole;
    // the four bytes held back make sure it is complete.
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
                // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
                Put(0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00));
                i += 2;
                continue;
            }
            // The high surrogate alone is replaced; the unit after it is read again in the next
            // round, as it may be a valid character.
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

TBodyReader::TBodyReader(const std::string& fileName, uint64_t maxBytes, const std::string& encoding)
    : fName(fileName == "-" ? std::string("standard input") : "the body file " + fileName),
      fMaxBytes(maxBytes),
      fBuffer(size_t(1) << 16, '\0'),
      fDecoder(true, encoding) {
    if (fileName == "-") {
        // Standard input cannot be read twice, so it gets no checking pass: a refusal can come
        // from Next after pieces were already given. The same holds for other inputs that are not
        // regular files.
        fFd = 0;
        return;
    }
    fFd = open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fFd < 0) throw Exception("cannot read the body file " + fileName + ": " + std::strerror(errno));
    struct stat st {};
    if (fstat(fFd, &st) != 0 || !S_ISREG(st.st_mode)) return;
    try {
        fSize = uint64_t(st.st_size);
        if (fSize > maxBytes)
            throw Exception(fName + " is larger than the limit of " + std::to_string(maxBytes) + " bytes");
        // Decodes the whole file without keeping text, using the same encoding argument as
        // fDecoder.
        TBodyDecoder check(false, encoding);
        while (ReadBlock(check)) check.TakeLines();
        Named([&] { check.Finish(); });
        // Back to the start for the real pass; the count returns to 0 as well, or the second
        // reading would add to the first and could exceed the limit.
        if (lseek(fFd, 0, SEEK_SET) != 0) throw Exception("cannot read " + fName + ": " + std::strerror(errno));
        fTotal = 0;
    } catch (...) {
        // The destructor does not run when the constructor throws, so the descriptor is closed
        // here.
        close(fFd);
        throw;
    }
}

template <class F>
void TBodyReader::Named(F&& decode) const {
    // "the body is not text: ..." becomes "the body file a.txt is not text: ...". Messages with
    // another beginning pass through unchanged.
    try {
        decode();
    } catch (const Exception& e) {
        // The decoder speaks of "the body": the message names the file.
        const std::string_view message = e.what(), body = "the body";
        if (message.substr(0, body.size()) != body) throw;
        throw Exception(fName + std::string(message.substr(body.size())));
    }
}

TBodyReader::~TBodyReader() {
    // Descriptor 0 is standard input, which this object did not open.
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
        // Counted while reading as well: a pipe has no size to test beforehand, and a file may
        // grow after fstat. Exactly fMaxBytes bytes are still accepted.
        if (fTotal > fMaxBytes)
            throw Exception(fName + " is larger than the limit of " + std::to_string(fMaxBytes) + " bytes");
        Named([&] { decoder.Feed(std::string_view(fBuffer.data(), size_t(n))); });
        return true;
    }
}

// Reads on until a block completes a line, so a long line gathers in the decoder. The last piece
// comes from Finish and can hold many lines: a small body without a mark is not decoded before
// then. An empty rest gives false, and fEnd keeps later calls from reading again.
bool TBodyReader::Next(std::u16string& piece) {
    while (!fEnd) {
        if (!ReadBlock(fDecoder)) {
            fEnd = true;
            Named([&] { piece = fDecoder.Finish(); });
            return !piece.empty();
        }
        piece = fDecoder.TakeLines();
        if (!piece.empty()) return true;
    }
    return false;
}

}  // namespace qel
