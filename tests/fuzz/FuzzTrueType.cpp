// TrueType and OpenType bytes parsed from memory: subsetting to characters
// and glyph ids, the rebuild for embedding, faces of collections, the table
// directory as the font listing reads it, where glyph outlines lie, and the
// subset of a bare CID-keyed CFF program.
#include <cstdint>

#include "pdf/fonts/CffFile.h"
#include "pdf/fonts/CffSubset.h"
#include "pdf/fonts/TrueTypeFile.h"
#include "platform/fonts/FontSubset.h"
#include "platform/fonts/SfntDirectory.h"
#include "platform/sys/SysUtils.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qel;
    qelfuzz::TInput in(data, size);
    const uint8_t options = in.Byte();
    TFontSubsetRequest request;
    request.FaceIndex = options & 1;
    request.RetainGlyphIds = (options & 2) != 0;
    for (int i = options >> 4; i > 0; --i) request.Unicodes.push_back(in.Word());
    for (int i = (options >> 2) & 3; i > 0; --i) request.GlyphIds.push_back(in.Word());
    if (options & 0x04) request.KeepTables = {"glyf", "loca", "head", "hhea", "hmtx", "maxp", "cmap", "CFF "};
    const std::string_view font = in.Rest();
    try {
        (void)SubsetFont(font, request);
        (void)RebuildFontFile(font);
        (void)SfntTable(font, request.FaceIndex, "cmap");
        if (font.substr(0, 4) == "ttcf") (void)ExtractCollectionFace(font, request.FaceIndex);
        (void)SfntOutlinesOf(font, request.FaceIndex);
        (void)TrueTypeGlyphRanges(font, request.FaceIndex, request.GlyphIds);
        std::string_view cff = SfntTable(font, request.FaceIndex, "CFF ");
        // A bare program too, as the embedding holds it.
        (void)CffCharStringRanges(cff.empty() ? font : cff, request.GlyphIds);
        (void)SubsetCidCff(cff.empty() ? font : cff, request.GlyphIds);
    } catch (const Exception&) {}
    return 0;
}
