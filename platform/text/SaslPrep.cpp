/*
 * Runs a password through ICU's SASLprep profile and returns it as UTF-8, turning ICU's error
 * codes into EConvertError.
 */
#include "platform/text/SaslPrep.h"

#include <unicode/usprep.h>
#include <cstring>
#include <vector>

#include "platform/sys/SysUtils.h"
#include "platform/text/CodePages.h"

namespace qel {

namespace {

const UStringPrepProfile* Profile() {
    // Opened once, on first use, and shared by later calls; if the lambda throws, the static stays
    // unset and the next call tries again.
    static const UStringPrepProfile* profile = [] {
        UErrorCode status = U_ZERO_ERROR;
        UStringPrepProfile* p = usprep_openByType(USPREP_RFC4013_SASLPREP, &status);
        if (U_FAILURE(status)) throw EConvertError("SASLprep profile not available");
        return p;
    }();
    return profile;
}

}  // namespace

std::string SaslPrep(std::u16string_view password) {
    if (password.empty()) return {};
    // The profile's mappings and NFKC grow text by a small factor at most.
    std::vector<UChar> out(password.size() * 4 + 16);
    for (;;) {
        UErrorCode status = U_ZERO_ERROR;
        int32_t n =
            usprep_prepare(const_cast<UStringPrepProfile*>(Profile()), password.data(), int32_t(password.size()),
                           out.data(), int32_t(out.size()), USPREP_ALLOW_UNASSIGNED, nullptr, &status);
        // On overflow n is the length needed, so the next pass has room for it. The first guess
        // for 8 units is 48.
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            out.assign(size_t(n) + 1, 0);
            continue;
        }
        if (status == U_STRINGPREP_PROHIBITED_ERROR || status == U_INVALID_CHAR_FOUND)
            throw EConvertError("the password holds a character SASLprep prohibits");
        if (status == U_STRINGPREP_CHECK_BIDI_ERROR)
            throw EConvertError("the password mixes right-to-left and left-to-right text");
        if (U_FAILURE(status)) throw EConvertError(std::string("SASLprep failed: ") + u_errorName(status));
        std::string utf8 = Utf16ToUtf8(std::u16string_view(out.data(), size_t(n)));
        // Must follow the conversion, which reads this buffer. A plain memset of memory about to
        // be freed could be optimised away.
        explicit_bzero(out.data(), out.size() * sizeof(UChar));
        return utf8;
    }
}

}  // namespace qel
