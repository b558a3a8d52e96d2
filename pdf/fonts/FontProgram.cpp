#include "pdf/fonts/FontProgram.h"

#include <vector>

#include "pdf/file/PdfStream.h"
#include "pdf/fonts/CffFile.h"
#include "pdf/fonts/CffSubset.h"
#include "pdf/fonts/TrueTypeFile.h"
#include "platform/compress/Deflate.h"
#include "platform/sys/MappedFile.h"

namespace qel {
namespace {

// The bare CFF program of a face with CFF outlines, whose CIDs are the glyph
// ids content streams write; subset tells whether it keeps only the
// requested glyphs. Empty when the face's CFF table is unusable.
std::string MakeCffProgram(const TFontSource& src, const TFontSubsetRequest& request, bool wholeFont, bool& subset) {
    subset = false;
    std::string_view original = SfntTable(src.Data, src.Collection ? src.Face : 0, "CFF ");
    TCffInfo info;
    if (original.empty() || !ParseCff(original, info)) return {};
    // A name-keyed program takes CIDs as glyph ids; a CID-keyed one maps
    // them through its charset, which must then be the identity.
    const bool cidsAreGlyphs = !info.CidKeyed || CidsAreGlyphIds(info);
    if (!wholeFont) {
        // A kept CFF program of the same kind holds every requested glyph:
        // by its glyph id when glyph ids were kept, else as a CID.
        auto complete = [&](std::string_view cff, bool retained) {
            TCffInfo kept;
            if (cff.empty() || !ParseCff(cff, kept) || kept.CidKeyed != info.CidKeyed) return false;
            if (retained) return true;
            std::vector<bool> present(info.GlyphCount, false);
            for (uint16_t cid : kept.Charset)
                if (cid < present.size()) present[cid] = true;
            for (uint32_t g : request.GlyphIds)
                if (g < present.size() && !present[g]) return false;
            return true;
        };
        if (info.CidKeyed && cidsAreGlyphs) {
            std::string own = SubsetCidCff(original, src.Kept);
            if (complete(own, false)) {
                subset = true;
                return own;
            }
        }
        TFontSubsetRequest r = request;
        r.KeepTables = {"CFF "};
        // Glyphs of a CID-keyed font keep their CIDs when renumbered, so
        // its subset need not carry the empty glyphs in between.
        r.RetainGlyphIds = !(info.CidKeyed && cidsAreGlyphs);
        r.Desubroutinize = true;
        std::string reduced = SubsetFont(src.Data, r);
        std::string_view cff = SfntTable(reduced, 0, "CFF ");
        if (complete(cff, r.RetainGlyphIds)) {
            std::string out = cidsAreGlyphs ? std::string(cff) : CffWithIdentityCharset(cff);
            if (!out.empty()) {
                subset = true;
                return out;
            }
        }
    }
    return cidsAreGlyphs ? std::string(original) : CffWithIdentityCharset(original);
}

}  // namespace

TFontSource::TFontSource() = default;
TFontSource::~TFontSource() = default;

void IsolateGlyphOutlines(TFontSource& src, bool cff) {
    if (!src.Mapping || src.Kept.empty()) return;
    const uint32_t face = src.Collection ? src.Face : 0;
    std::vector<std::pair<size_t, size_t>> ranges;
    if (cff) {
        std::string_view table = SfntTable(src.Data, face, "CFF ");
        ranges = CffCharStringRanges(table, src.Kept);
        const size_t base = size_t(table.data() - src.Data.data());
        for (auto& range : ranges) range.first += base;
    } else {
        ranges = TrueTypeGlyphRanges(src.Data, face, src.Kept);
    }
    src.Mapping->IsolateRanges(std::move(ranges));
}

TFontProgram MakeFontProgram(const TFontSource& src, const TFontSubsetRequest& request, bool cff, bool wholeFont,
                             bool deflate) {
    TFontProgram p;
    if (cff) {
        p.Bytes = MakeCffProgram(src, request, wholeFont, p.Subset);
    } else {
        if (!wholeFont) {
            TFontSubsetRequest r = request;
            r.KeepTables = EmbeddedFontTables();
            std::string reduced = SubsetFont(src.Data, r);
            if (!reduced.empty()) {
                p.Bytes = RebuildFontFile(reduced);
                p.Subset = !p.Bytes.empty();
            }
        }
        if (!p.Subset) {
            // The whole face: a PDF cannot hold a collection.
            if (src.Collection)
                p.Bytes = ExtractCollectionFace(src.Data, src.Face);
            else
                p.Bytes = std::string(src.Data);
        }
    }
    if (deflate && p.Bytes.size() >= size_t(kMinCompressedLength)) p.Deflated = DeflateCompress(p.Bytes);
    return p;
}

}  // namespace qel
