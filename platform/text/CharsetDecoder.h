// A byte text of a named character set (any name iconv knows: GB18030,
// BIG5, ...) decoded to UTF-16 in pieces of any size: a character cut at the
// end of a piece waits for the next one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qel {

class TCharsetDecoder {
public:
    // Raises Exception when the character set is unknown.
    explicit TCharsetDecoder(const std::string& charset);
    ~TCharsetDecoder();
    TCharsetDecoder(const TCharsetDecoder&) = delete;
    TCharsetDecoder& operator=(const TCharsetDecoder&) = delete;

    // Appends what bytes decode to and gives the number of bytes taken; an
    // incomplete character at the end is left unless last. A malformed
    // sequence becomes U+FFFD and counts in Malformed.
    size_t Decode(std::string_view bytes, bool last, std::u16string& out);
    uint64_t Malformed() const { return fMalformed; }

    // True when iconv knows the character set.
    static bool Known(const std::string& charset);

private:
    void* fHandle;
    uint64_t fMalformed = 0;
};

}  // namespace qel
