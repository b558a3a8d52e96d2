// The path a font file takes: opened through the font library's cache (from
// memory here), its names, metrics, glyphs and tables read, then subset for
// the characters the input names.
#include <cstdint>

#include "platform/fonts/FontLibrary.h"
#include "platform/fonts/FontSubset.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qel;
    static const std::string kName = "memory:fuzz";
    qelfuzz::TInput in(data, size);
    const uint8_t options = in.Byte();
    std::vector<char32_t> chars;
    for (int i = options >> 4; i > 0; --i) chars.push_back(in.Word());
    const std::string_view font = in.Rest();
    TFontLibrary& lib = TFontLibrary::Instance();
    if (TFontFace* face = lib.FaceFromMemory(kName, font, options & 1)) {
        (void)face->PostScriptName();
        for (uint16_t id : {1, 2, 4, 6}) (void)face->Name(id);
        TFontSubsetRequest request;
        request.FaceIndex = face->IsCollection() ? face->Index() : 0;
        for (char32_t c : chars) {
            const uint32_t glyph = face->GlyphIndex(c);
            int32_t bearing = 0, width = 0;
            (void)face->Advance(glyph);
            (void)face->HorizontalExtent(glyph, bearing, width);
            request.Unicodes.push_back(c);
        }
        for (uint32_t tag : {0x636D6170u /* cmap */, 0x4F532F32u /* OS/2 */, 0x68656164u /* head */}) {
            const int64_t n = face->TableSize(tag);
            if (n > 0 && n < (1 << 20)) {
                std::string buffer(size_t(n), '\0');
                (void)face->ReadTable(tag, 0, buffer.data(), buffer.size());
            }
        }
        (void)SubsetFont(font, request);
    }
    lib.ForgetFaces(kName);
    return 0;
}
