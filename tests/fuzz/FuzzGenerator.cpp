// The generation routine of the window and textpdf on an arbitrary title
// and body (UTF-8 or UTF-16, split at the first zero byte), written to a
// file of its own.
#include <unistd.h>

#include <cstdint>
#include <string>

#include "generator/TextPdfGenerator.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qel;
    if (size > 4096) return 0;
    static const std::string kFile = "/tmp/qel-fuzz-generator-" + std::to_string(::getpid()) + ".pdf";
    qelfuzz::TInput in(data, size);
    const uint8_t options = in.Byte();
    const std::string_view rest = in.Rest();
    const size_t split = std::min(rest.find('\0'), rest.size());
    TGenerateRequest request;
    request.Title = qelfuzz::DecodeText(rest.substr(0, split), options % 3);
    request.Body = qelfuzz::DecodeText(rest.substr(std::min(split + 1, rest.size())), options % 3);
    request.TitleFont.Size = 6 + (options >> 2) % 40;
    request.BodyFont.Style = options >> 4;
    request.EmbedFonts = (options & 0x02) != 0;
    request.AllowMissingGlyphs = (options & 0x01) != 0;
    request.FileName = kFile;
    const TGenerateResult result = GenerateTextPdf(request);
    // The routine reports every failure in the result; none is expected but
    // the refusal of characters no font has, when they are not allowed.
    if (!result.Saved && (request.AllowMissingGlyphs || result.MissingMessage.empty())) __builtin_trap();
    ::unlink(kFile.c_str());
    return 0;
}
