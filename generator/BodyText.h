// The body text of the command line: read with a size limit and decoded.
// A body that starts with a byte order mark is UTF-16 (LE or BE) or UTF-8;
// any other body is UTF-8. A body is refused as not text when it holds a
// NUL character, or when more than 1 % of its characters are malformed
// (invalid UTF-8 sequences, unpaired surrogates, a UTF-16 body of an odd
// number of bytes); fewer malformed characters become U+FFFD.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qel {

class TBodyDecoder {
public:
    // keepText false only checks the body: Finish and TakeLines give nothing.
    explicit TBodyDecoder(bool keepText = true) : fKeepText(keepText) {}
    // Bytes in any number of pieces; raises Exception when the body cannot
    // be text.
    void Feed(std::string_view bytes);
    // The decoded text; raises Exception when the body is not text.
    std::u16string Finish();
    // The text decoded so far up to its last line feed, taken out of the
    // decoder (empty when there is none).
    std::u16string TakeLines();

private:
    enum class TEncoding { Unknown, Utf8, Utf16LE, Utf16BE };
    void Decode(bool last);
    void DecodeUtf8(bool last);
    void DecodeUtf16(bool last);
    void Put(uint32_t cp);
    void Refuse(const std::string& why) const;

    bool fKeepText;
    TEncoding fEncoding = TEncoding::Unknown;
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
    TBodyReader(const std::string& fileName, uint64_t maxBytes);
    ~TBodyReader();
    TBodyReader(const TBodyReader&) = delete;
    TBodyReader& operator=(const TBodyReader&) = delete;

    // The next piece; false at the end.
    bool Next(std::u16string& piece);

private:
    // Feeds the decoder one block; false at the end of the file.
    bool ReadBlock(TBodyDecoder& decoder);

    int fFd = -1;
    std::string fName;
    uint64_t fMaxBytes = 0, fTotal = 0;
    std::string fBuffer;
    TBodyDecoder fDecoder;
    bool fEnd = false;
};

}  // namespace qel
