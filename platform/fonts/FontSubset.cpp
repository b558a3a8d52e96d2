/*
 * Cuts a font down with HarfBuzz's subsetter and returns the new font's bytes, or an empty string
 * when a step fails. Both entry points wrap their input in a blob and hand it to SubsetBlob, which
 * checks the table directory, opens the face, fills a subset input with characters, glyph ids,
 * flags and tables to drop, and then runs the subsetter. HarfBuzz objects are held by the smart
 * pointers below, so early returns release them. No state is kept between calls.
 */
#include "platform/fonts/FontSubset.h"

#include <hb-subset.h>
#include <hb.h>

#include <algorithm>
#include <memory>
#include <new>

namespace qel {
namespace {

// HarfBuzz objects are reference counted, so a deleter gives back one reference: the blob's data
// stays while a face made from it still holds the blob.
struct BlobDeleter {
    void operator()(hb_blob_t* b) const { hb_blob_destroy(b); }
};
struct FaceDeleter {
    void operator()(hb_face_t* f) const { hb_face_destroy(f); }
};
struct InputDeleter {
    void operator()(hb_subset_input_t* i) const { hb_subset_input_destroy(i); }
};
using BlobPtr = std::unique_ptr<hb_blob_t, BlobDeleter>;
using FacePtr = std::unique_ptr<hb_face_t, FaceDeleter>;
using InputPtr = std::unique_ptr<hb_subset_input_t, InputDeleter>;

// The top byte is widened before the shift, as p[0] << 24 in int would overflow from 0x80 up. Four
// bytes are read unchecked: callers test the size first.
uint32_t BigEndian32(const unsigned char* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
uint16_t BigEndian16(const unsigned char* p) { return uint16_t(p[0] << 8 | p[1]); }

constexpr uint32_t kTagTtcf = 0x74746366;  // 'ttcf'

// True when the face's table directory and every table it lists lie inside
// the data. The subsetter itself tolerates damaged tables by dropping them,
// which for a truncated file would give a font without outlines.
bool FaceDirectoryIsComplete(const unsigned char* data, size_t size, uint32_t faceIndex) {
    // Twelve bytes cover both a single font's header and a collection's header up to its face
    // count.
    if (size < 12) return false;
    uint64_t faceOffset = 0;
    if (BigEndian32(data) == kTagTtcf) {
        uint32_t faces = BigEndian32(data + 8);
        // Worked in 64 bits, so a huge face count cannot wrap round and pass: 2 faces need 12 + 8
        // = 20 bytes.
        if (faceIndex >= faces || 12 + 4 * uint64_t(faces) > size) return false;
        faceOffset = BigEndian32(data + 12 + 4 * uint64_t(faceIndex));
    } else if (faceIndex != 0) {
        return false;
    }
    if (faceOffset + 12 > size) return false;
    const unsigned char* face = data + faceOffset;
    uint32_t version = BigEndian32(face);
    if (version != 0x00010000 && version != 0x74727565 /* 'true' */ && version != 0x4F54544F /* 'OTTO' */) return false;
    unsigned tables = BigEndian16(face + 4);
    // Each table record takes 16 bytes after the 12-byte header, so 10 tables need 172 bytes from
    // faceOffset.
    if (tables == 0 || faceOffset + 12 + 16 * uint64_t(tables) > size) return false;
    for (unsigned i = 0; i < tables; ++i) {
        const unsigned char* record = face + 12 + 16 * i;
        // Table offsets count from the start of the file, even inside a collection, so faceOffset
        // is not added.
        uint64_t offset = BigEndian32(record + 8);
        uint64_t length = BigEndian32(record + 12);
        if (offset + length > size) return false;
    }
    return true;
}

// A name that is not four bytes long, such as "cvt" without its space, becomes HB_TAG_NONE and so
// keeps no table of that name.
hb_tag_t TagOf(const std::string& s) {
    if (s.size() != 4) return HB_TAG_NONE;
    return HB_TAG(uint8_t(s[0]), uint8_t(s[1]), uint8_t(s[2]), uint8_t(s[3]));
}

// True when every requested glyph is one the requested characters reach
// through the cmap (or the missing glyph, always kept) and no table that
// lists characters is written: the subset is then the same without the
// glyph ids, and the subsetter looks the characters up one by one rather
// than walking the whole cmap of a large font.
bool GlyphsAddNothing(hb_face_t* face, unsigned glyphCount, const TFontSubsetRequest& request) {
    // An empty KeepTables means that all tables may be written, the cmap among them, so the glyph
    // ids cannot be left out then.
    if (request.GlyphIds.empty() || request.KeepTables.empty()) return false;
    for (const std::string& t : request.KeepTables)
        if (t == "cmap" || t == "OS/2") return false;
    std::unique_ptr<hb_font_t, void (*)(hb_font_t*)> font(hb_font_create(face), hb_font_destroy);
    std::vector<uint32_t> reached;
    reached.reserve(request.Unicodes.size());
    for (char32_t c : request.Unicodes) {
        hb_codepoint_t g = 0;
        if (hb_font_get_nominal_glyph(font.get(), c, &g)) reached.push_back(g);
    }
    std::sort(reached.begin(), reached.end());
    // With characters reaching glyphs 5 and 9, the ids {0, 9} add nothing, while {7} gives false.
    // Ids from glyphCount up are passed over here because SubsetBlob does not add them either.
    for (uint32_t g : request.GlyphIds)
        if (g != 0 && g < glyphCount && !std::binary_search(reached.begin(), reached.end(), g)) return false;
    return true;
}

std::string SubsetBlob(hb_blob_t* blob, const TFontSubsetRequest& request) {
    unsigned size = 0;
    const char* data = hb_blob_get_data(blob, &size);
    // Checked before HarfBuzz opens the face, which also rejects a FaceIndex outside the file.
    if (!data || !FaceDirectoryIsComplete(reinterpret_cast<const unsigned char*>(data), size, request.FaceIndex))
        return {};

    FacePtr face(hb_face_create(blob, request.FaceIndex));
    unsigned glyphCount = hb_face_get_glyph_count(face.get());
    if (glyphCount == 0) return {};

    InputPtr input(hb_subset_input_create_or_fail());
    if (!input) return {};
    // This set and the glyph set below belong to input and must not be destroyed here.
    hb_set_t* unicodes = hb_subset_input_unicode_set(input.get());
    for (char32_t c : request.Unicodes) hb_set_add(unicodes, c);
    hb_set_t* glyphs = hb_subset_input_glyph_set(input.get());
    if (!GlyphsAddNothing(face.get(), glyphCount, request))
        for (uint32_t g : request.GlyphIds)
            if (g < glyphCount) hb_set_add(glyphs, g);
    unsigned flags = HB_SUBSET_FLAGS_NOTDEF_OUTLINE;
    if (request.RetainGlyphIds) flags |= HB_SUBSET_FLAGS_RETAIN_GIDS;
    if (request.Desubroutinize) flags |= HB_SUBSET_FLAGS_DESUBROUTINIZE;
    hb_subset_input_set_flags(input.get(), flags);

    // The subsetter takes tables to drop, so the keep list is turned round: each of the face's
    // tables that is not in it goes into drop.
    if (!request.KeepTables.empty()) {
        std::vector<hb_tag_t> keep;
        for (const std::string& t : request.KeepTables) keep.push_back(TagOf(t));
        hb_set_t* drop = hb_subset_input_set(input.get(), HB_SUBSET_SETS_DROP_TABLE_TAG);
        hb_tag_t tags[64];
        unsigned start = 0;
        for (;;) {
            // count goes in as the room in tags and comes back as the number written. A face with
            // 70 tables takes two rounds, 64 and then 6.
            unsigned count = 64;
            unsigned total = hb_face_get_table_tags(face.get(), start, &count, tags);
            for (unsigned i = 0; i < count; ++i)
                if (std::find(keep.begin(), keep.end(), tags[i]) == keep.end()) hb_set_add(drop, tags[i]);
            start += count;
            if (count == 0 || start >= total) break;
        }
    }
    // hb_set_add returns nothing; a set remembers a failed allocation, so one check after filling
    // catches characters or glyphs that were lost.
    if (!hb_set_allocation_successful(unicodes) || !hb_set_allocation_successful(glyphs)) return {};

    FacePtr subset(hb_subset_or_fail(face.get(), input.get()));
    if (!subset) return {};
    BlobPtr out(hb_face_reference_blob(subset.get()));
    unsigned outSize = 0;
    const char* outData = hb_blob_get_data(out.get(), &outSize);
    auto bytes = reinterpret_cast<const unsigned char*>(outData);
    // A result without tables, or still a collection, counts as a failure. The size test comes
    // first because the header is read after it.
    if (!outData || outSize < 12 || BigEndian32(bytes) == kTagTtcf || BigEndian16(bytes + 4) == 0) return {};
    return std::string(outData, outSize);
}

}  // namespace

std::string SubsetFont(std::string_view fontData, const TFontSubsetRequest& request) {
    // Blob lengths are 32-bit: without this test a size of 0x100000005 would be cut to 5 by the
    // cast below.
    if (fontData.empty() || fontData.size() > 0xFFFFFFFFu) return {};
    try {
        // The blob refers to the caller's bytes without copying them. It is gone before this
        // function returns, and the result is a separate string.
        BlobPtr blob(hb_blob_create_or_fail(fontData.data(), unsigned(fontData.size()), HB_MEMORY_MODE_READONLY,
                                            nullptr, nullptr));
        if (!blob) return {};
        return SubsetBlob(blob.get(), request);
    } catch (const std::bad_alloc&) {
        return {};
    }
}

std::string SubsetFontFile(const std::string& path, const TFontSubsetRequest& request) {
    try {
        BlobPtr blob(hb_blob_create_from_file_or_fail(path.c_str()));
        if (!blob) return {};
        return SubsetBlob(blob.get(), request);
    } catch (const std::bad_alloc&) {
        return {};
    }
}

}  // namespace qel
