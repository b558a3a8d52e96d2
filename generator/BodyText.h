// The body text of the command line: read with a size limit and decoded.
// A body that starts with a byte order mark is UTF-16 (LE or BE) or UTF-8;
// any other body is UTF-8 unless its start (kSniffBytes) is not and reads
// better as GB18030 or Big5 (fewer malformed characters, more of the common
// Chinese characters and punctuation). An encoding may be forced. A body is refused as not text when it holds a
// NUL character, or when more than 1 % of its characters are malformed
// (invalid UTF-8 sequences, unpaired surrogates, a UTF-16 body of an odd
// number of bytes); fewer malformed characters become U+FFFD.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace qel {

class TCharsetDecoder;

class TBodyDecoder {
public:
    static constexpr size_t kSniffBytes = 65536;
    // keepText false only checks the body: Finish and TakeLines give nothing.
    // encoding empty detects it; else utf-8, utf-16le, utf-16be, utf-16 (by
    // its byte order mark, little-endian without one) or any name iconv
    // knows. Raises Exception for an unknown one.
    explicit TBodyDecoder(bool keepText = true, const std::string& encoding = {});
    ~TBodyDecoder();
    // The encoding chosen ("UTF-8", "UTF-16LE", "GB18030", ...), empty
    // before it is known.
    std::string EncodingName() const;
    // Bytes in any number of pieces; raises Exception when the body cannot
    // be text.
    void Feed(std::string_view bytes);
    // The decoded text; raises Exception when the body is not text.
    std::u16string Finish();
    // The text decoded so far up to its last line feed, taken out of the
    // decoder (empty when there is none).
    std::u16string TakeLines();

private:
    enum class TEncoding { Unknown, Utf8, Utf16LE, Utf16BE, Charset };
    void Decode(bool last);
    void Detect(bool last);
    void DecodeCharset(bool last);
    void DecodeUtf8(bool last);
    void DecodeUtf16(bool last);
    void Put(uint32_t cp);
    void Refuse(const std::string& why) const;

    bool fKeepText;
    bool fForced = false, fUtf16ByMark = false, fUtf8Mark = false;
    TEncoding fEncoding = TEncoding::Unknown;
    std::string fCharset;
    std::unique_ptr<TCharsetDecoder> fCharsetDecoder;
    std::string fPending;  // bytes not decoded yet
    std::u16string fText;
    uint64_t fChars = 0, fMalformed = 0;
};

// Reads a body file (- for standard input) of at most maxBytes bytes piece
// by piece, each piece of text ending at a line feed except the last. The
// constructor opens the file and, for a regular file, reads it once through
// so that a body that is not text or too large is refused before any piece
// is given. Raises Exception with a one-line message.
class TBodyReader {
public:
    // encoding as TBodyDecoder takes it.
    TBodyReader(const std::string& fileName, uint64_t maxBytes, const std::string& encoding = {});
    ~TBodyReader();
    TBodyReader(const TBodyReader&) = delete;
    TBodyReader& operator=(const TBodyReader&) = delete;

    // The next piece; false at the end.
    bool Next(std::u16string& piece);
    // The bytes read so far, and the file's size (0 when it is not a
    // regular file).
    uint64_t BytesRead() const { return fTotal; }
    uint64_t Size() const { return fSize; }

private:
    // Feeds the decoder one block; false at the end of the file.
    bool ReadBlock(TBodyDecoder& decoder);
    // Runs a decoding step; a refusal of the decoder names the file.
    template <class F>
    void Named(F&& decode) const;

    int fFd = -1;
    std::string fName;
    uint64_t fMaxBytes = 0, fTotal = 0, fSize = 0;
    std::string fBuffer;
    TBodyDecoder fDecoder;
    bool fEnd = false;
};

}  // namespace qel
