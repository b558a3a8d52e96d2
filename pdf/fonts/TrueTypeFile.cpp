/*
 * Reads and builds TrueType files as big-endian bytes in memory. BuildSfnt copies tables into a
 * new file, with a filter for RebuildFontFile and without one for ExtractCollectionFace. SfntTable
 * finds one table without copying, and TrueTypeGlyphRanges combines three such tables to locate
 * outlines. Get16 and Get32 do not check bounds, so their callers compare offsets with the data
 * size first, using 64-bit sums that cannot wrap. GetTTCIndex stands apart and searches a fixed
 * list of names.
 */
#include "pdf/fonts/TrueTypeFile.h"

#include <algorithm>

namespace qel {
namespace {

uint32_t Get32(std::string_view d, size_t at) {
    // The cast to uint8_t matters where char is signed: a byte of 0x80 or more would otherwise
    // fill the upper bits with ones.
    auto b = [&](size_t i) { return uint32_t(uint8_t(d[at + i])); };
    return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}
uint16_t Get16(std::string_view d, size_t at) { return uint16_t(uint8_t(d[at]) << 8 | uint8_t(d[at + 1])); }
void Put32(std::string& d, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) d[at + size_t(i)] = char(v >> (24 - 8 * i));
}
void Put16(std::string& d, size_t at, uint16_t v) {
    d[at] = char(v >> 8);
    d[at + 1] = char(v);
}

// Takes exactly four characters and the terminator, so a short tag needs its space, as in "cvt ".
// "head" gives 0x68656164.
constexpr uint32_t Tag(const char (&s)[5]) {
    return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 | uint8_t(s[3]);
}

// Sum of the big-endian words of len bytes from at (the last word padded
// with zeros).
uint32_t Checksum(std::string_view d, size_t at, size_t len) {
    // The sum is meant to wrap modulo 2^32. For 5 bytes the loop adds one word, and the fifth byte
    // then counts as the top byte of a second.
    uint32_t sum = 0;
    size_t i = 0;
    for (; i + 4 <= len; i += 4) sum += Get32(d, at + i);
    if (i < len) {
        uint32_t last = 0;
        for (size_t k = 0; k < 4; ++k) last = last << 8 | (i + k < len ? uint8_t(d[at + i + k]) : 0u);
        sum += last;
    }
    return sum;
}

// Must list the same tags as EmbeddedFontTables.
bool IsKeptTable(uint32_t tag) {
    for (uint32_t t : {Tag("head"), Tag("cvt "), Tag("fpgm"), Tag("prep"), Tag("hhea"), Tag("maxp"), Tag("hmtx"),
                       Tag("cmap"), Tag("loca"), Tag("glyf")})
        if (t == tag) return true;
    return false;
}

struct TTableRecord {
    uint32_t Tag;
    uint32_t Offset;
    uint32_t Length;
};

// RebuildFontFile answers TooFew with a copy of the source but Damaged with an empty string, so
// the two must stay distinct.
enum class TBuild { Built, TooFew, Damaged };

// Builds a single font from the table directory at dir of data (table
// offsets count from the start of data, as in collections). Only the tables
// keep accepts are copied; fewer than minKept of them gives TooFew.
TBuild BuildSfnt(std::string_view data, size_t dir, bool (*keep)(uint32_t), size_t minKept, std::string& out) {
    // dir is compared first because the unsigned subtraction would wrap for a directory past the
    // end.
    if (dir > data.size() || data.size() - dir < 12) return TBuild::Damaged;
    const uint32_t version = Get32(data, dir);
    const size_t count = Get16(data, dir + 4);
    if (uint64_t(dir) + 12 + 16 * uint64_t(count) > data.size()) return TBuild::Damaged;
    std::vector<TTableRecord> kept;
    for (size_t i = 0; i < count; ++i) {
        size_t r = dir + 12 + 16 * i;
        TTableRecord t{Get32(data, r), Get32(data, r + 8), Get32(data, r + 12)};
        // The filter runs before the range check, so a dropped table with a bad offset does not
        // spoil the font.
        if (keep && !keep(t.Tag)) continue;
        if (uint64_t(t.Offset) + t.Length > data.size()) return TBuild::Damaged;
        kept.push_back(t);
    }
    if (kept.size() < minKept || kept.empty()) return TBuild::TooFew;

    const size_t n = kept.size();
    uint16_t power = 1, log2 = 0;
    // Finds the largest power of two not above n for the search fields of the header. Ten tables
    // give power 8 and log2 3, so the fields become 128, 3 and 160 - 128 = 32.
    while (power * 2u <= n) {
        power = uint16_t(power * 2);
        ++log2;
    }
    size_t size = 12 + 16 * n;
    // Lengths are rounded up to a multiple of 4, so 13 bytes take 16. The buffer starts as zeros,
    // which leaves the padding zero.
    for (const TTableRecord& t : kept) size += (size_t(t.Length) + 3) & ~size_t(3);
    out.assign(size, '\0');
    Put32(out, 0, version);
    Put16(out, 4, uint16_t(n));
    Put16(out, 6, uint16_t(16 * power));
    Put16(out, 8, log2);
    Put16(out, 10, uint16_t(16 * n - 16 * power));

    size_t at = 12 + 16 * n;
    size_t headAt = 0;
    bool haveHead = false;
    for (size_t i = 0; i < n; ++i) {
        const TTableRecord& t = kept[i];
        std::copy_n(data.data() + t.Offset, t.Length, out.data() + at);
        // The adjustment field is bytes 8 to 11 of head. It has to be cleared before the table
        // checksum below is taken, as the copied value belongs to the old file.
        if (t.Tag == Tag("head") && t.Length >= 12) {
            headAt = at;
            haveHead = true;
            Put32(out, at + 8, 0);  // checkSumAdjustment counts as zero
        }
        size_t r = 12 + 16 * i;
        Put32(out, r, t.Tag);
        Put32(out, r + 4, Checksum(out, at, t.Length));
        Put32(out, r + 8, uint32_t(at));
        Put32(out, r + 12, t.Length);
        at += (size_t(t.Length) + 3) & ~size_t(3);
    }
    // This comes last because it sums the whole file, directory included. With the field still
    // zero the sum is S; storing the constant minus S makes the finished file sum to the constant.
    if (haveHead) Put32(out, headAt + 8, 0xB1B0AFBAu - Checksum(out, 0, out.size()));
    return TBuild::Built;
}

constexpr uint32_t kCollectionTag = Tag("ttcf");

// One family's spellings, the second null when there is none, and its position within its
// collection.
struct TCollectionFace {
    const char* Names[2];
    int Index;
};

const TCollectionFace kCollectionFaces[] = {
    {{"batang", "바탕"}, 0},
    {{"batangche", "바탕체"}, 1},
    {{"gungsuh", "궁서"}, 2},
    {{"gungsuhche", "궁서체"}, 3},
    {{"cambria", nullptr}, 0},
    {{"cambria math", nullptr}, 1},
    {{"gulim", "굴림"}, 0},
    {{"gulimche", "굴림체"}, 1},
    {{"dotum", "돋움"}, 2},
    {{"dotumche", "돋움체"}, 3},
    {{"mingliu", "細明體"}, 0},
    {{"pmingliu", "新細明體"}, 1},
    {{"mingliu_hkscs", "細明體_hkscs"}, 2},
    {{"mingliu-extb", "細明體-extb"}, 0},
    {{"pmingliu-extb", "新細明體-extb"}, 1},
    {{"mingliu_hkscs-extb", "細明體-extb_hkscs"}, 2},
    {{"ms gothic", "ｍｓ ゴシック"}, 0},
    {{"ms pgothic", "ｍｓ Ｐゴシック"}, 1},
    {{"ms ui gothic", nullptr}, 2},
    {{"ms mincho", "ｍｓ 明朝"}, 0},
    {{"ms pmincho", "ｍｓ Ｐ明朝"}, 1},
    {{"simsun", "宋体"}, 0},
    {{"nsimsun", "新宋体"}, 1},
};

// Lower-cases the ASCII letters and the full-width Latin capitals
// (U+FF21..U+FF3A, UTF-8 EF BC A1..BA), which the Japanese names spell with.
std::string LowerLatin(std::string_view s) {
    std::string r(s);
    for (size_t i = 0; i < r.size(); ++i) {
        auto c = uint8_t(r[i]);
        if (c >= 'A' && c <= 'Z') {
            r[i] = char(c + 32);
        } else if (c == 0xEF && i + 2 < r.size() && uint8_t(r[i + 1]) == 0xBC && uint8_t(r[i + 2]) >= 0xA1 &&
                   uint8_t(r[i + 2]) <= 0xBA) {
            // The full-width P, EF BC B0, becomes EF BD 90: the lower-case letters sit under the
            // next middle byte, starting at 81. The index then skips the two bytes already
            // handled.
            r[i + 1] = char(0xBD);
            r[i + 2] = char(uint8_t(r[i + 2]) - 0xA1 + 0x81);
            i += 2;
        }
    }
    return r;
}

}  // namespace

const std::vector<std::string>& EmbeddedFontTables() {
    static const std::vector<std::string> tables = {"head", "cvt ", "fpgm", "prep", "hhea",
                                                    "maxp", "hmtx", "cmap", "loca", "glyf"};
    return tables;
}

std::string RebuildFontFile(std::string_view source) {
    // Data this short has no room for a table after the 12-byte header.
    if (source.size() < 13) return std::string(source);
    std::string out;
    switch (BuildSfnt(source, 0, IsKeptTable, 8, out)) {
        case TBuild::Built: return out;
        case TBuild::TooFew: return std::string(source);
        case TBuild::Damaged: break;
    }
    return {};
}

std::string ExtractCollectionFace(std::string_view collection, uint32_t faceIndex) {
    if (collection.size() < 12 || Get32(collection, 0) != kCollectionTag) return {};
    uint32_t faces = Get32(collection, 8);
    // The face offsets follow the 12-byte header, four bytes each, so face 2 needs bytes 20 to 23.
    if (faceIndex >= faces || 12 + 4 * uint64_t(faceIndex) + 4 > collection.size()) return {};
    size_t dir = Get32(collection, 12 + 4 * size_t(faceIndex));
    std::string out;
    // The whole collection is passed, not a slice from dir, because table offsets count from the
    // start of the file.
    return BuildSfnt(collection, dir, nullptr, 1, out) == TBuild::Built ? out : std::string();
}

// The result is a view into file and is valid only as long as those bytes are.
std::string_view SfntTable(std::string_view file, uint32_t faceIndex, std::string_view tag) {
    if (tag.size() != 4 || file.size() < 12) return {};
    size_t dir = 0;
    if (Get32(file, 0) == kCollectionTag) {
        if (faceIndex >= Get32(file, 8) || 16 + 4 * uint64_t(faceIndex) > file.size()) return {};
        dir = Get32(file, 12 + 4 * size_t(faceIndex));
    } else if (faceIndex != 0) {
        return {};
    }
    if (dir > file.size() || file.size() - dir < 12) return {};
    const size_t count = Get16(file, dir + 4);
    if (uint64_t(dir) + 12 + 16 * uint64_t(count) > file.size()) return {};
    const uint32_t wanted = Get32(tag, 0);
    for (size_t i = 0; i < count; ++i) {
        size_t r = dir + 12 + 16 * i;
        if (Get32(file, r) != wanted) continue;
        uint32_t offset = Get32(file, r + 8), length = Get32(file, r + 12);
        // The first entry with the tag decides; later ones are not tried when its range does not
        // fit.
        if (uint64_t(offset) + length > file.size()) return {};
        return file.substr(offset, length);
    }
    return {};
}

std::vector<std::pair<size_t, size_t>> TrueTypeGlyphRanges(std::string_view file, uint32_t faceIndex,
                                                           const std::vector<uint32_t>& glyphs) {
    std::string_view head = SfntTable(file, faceIndex, "head");
    std::string_view loca = SfntTable(file, faceIndex, "loca");
    std::string_view glyf = SfntTable(file, faceIndex, "glyf");
    if (head.size() < 54 || loca.empty() || glyf.empty()) return {};
    // Byte 50 of head selects the form of the loca entries: 1 means 32-bit byte offsets, otherwise
    // they are read as 16-bit halves, so 0x0100 stands for byte 512.
    const bool longOffsets = Get16(head, 50) == 1;
    const size_t entry = longOffsets ? 4 : 2;
    const size_t entries = loca.size() / entry;
    // The subtraction is valid because glyf is a view into file.
    const size_t base = size_t(glyf.data() - file.data());
    std::vector<std::pair<size_t, size_t>> ranges;
    ranges.reserve(glyphs.size());
    for (uint32_t g : glyphs) {
        // A glyph's length comes from the next entry, so both must exist: a loca of 4 entries
        // serves glyphs 0 to 2.
        if (size_t(g) + 1 >= entries) continue;
        const size_t at = size_t(g) * entry;
        size_t from = longOffsets ? Get32(loca, at) : size_t(Get16(loca, at)) * 2;
        size_t to = longOffsets ? Get32(loca, at + entry) : size_t(Get16(loca, at + entry)) * 2;
        // Equal offsets mark a glyph without an outline. Skipped glyphs leave no placeholder, so
        // the results do not line up with glyphs by index.
        if (to <= from || to > glyf.size()) continue;
        ranges.emplace_back(base + from, to - from);
    }
    return ranges;
}

bool GetTTCIndex(std::string_view name, int& index, int fontCount) {
    const std::string lower = LowerLatin(name);
    for (const TCollectionFace& face : kCollectionFaces) {
        for (const char* n : face.Names) {
            // The listed names are folded too, since some hold full-width capitals.
            if (n && lower == LowerLatin(n)) {
                index = face.Index;
                return face.Index < fontCount;
            }
        }
    }
    return false;
}

}  // namespace qel
