/*
 * Builds small TrueType files in memory, field by field in big-endian order, and can install them
 * for the process. The metric tables and the character maps are made as separate byte strings,
 * then joined behind a directory that gives their offsets and lengths. The glyph count comes from
 * the list of advances, and several tables must agree on it. Glyph numbers in the character maps
 * are written as given, without a check against that count.
 */
#include "tests/support/TinyFont.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include "platform/fonts/Fonts.h"

namespace qeltest {

// Only the low 16 bits are kept. Negative values are passed as uint16_t, so -200 is written as
// 0xFF38.
void Put16(std::string& b, uint32_t v) {
    b.push_back(char(v >> 8));
    b.push_back(char(v));
}
void Put32(std::string& b, uint32_t v) {
    Put16(b, v >> 16);
    Put16(b, v & 0xFFFF);
}

std::string BuildSfnt(const std::map<std::string, std::string>& tables) {
    std::string out;
    Put32(out, 0x00010000);
    Put16(out, uint32_t(tables.size()));
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, 0);
    // The data starts after the 12-byte header and one 16-byte record per table; with seven tables
    // the first one is at offset 124.
    uint32_t offset = uint32_t(12 + 16 * tables.size());
    std::string data;
    for (const auto& [tag, bytes] : tables) {  // std::map keeps the tags sorted
        // The tag is written without padding, so it must be exactly four characters or the records
        // after it shift.
        out.append(tag);
        Put32(out, 0);
        Put32(out, offset + uint32_t(data.size()));
        Put32(out, uint32_t(bytes.size()));
        data.append(bytes);
        // Pads each table to a multiple of four, so 54 bytes get two zeros and 36 get none. The
        // length in the record stays the unpadded one.
        data.append((4 - bytes.size() % 4) % 4, '\0');
    }
    return out + data;
}

namespace {

// One segment per character, then the closing 0xFFFF segment.
std::string Format4(std::vector<std::pair<char32_t, uint16_t>> map) {
    // Format 4 holds 16-bit characters only, and 0xFFFF is taken by the closing segment. The map
    // is a copy, so dropping and sorting entries leaves the caller's list as it was.
    map.erase(std::remove_if(map.begin(), map.end(), [](const auto& e) { return e.first >= 0xFFFF; }), map.end());
    std::sort(map.begin(), map.end());
    const uint32_t segs = uint32_t(map.size()) + 1;
    std::string t;
    Put16(t, 4);
    // 16 bytes of fixed fields and four arrays of two bytes per segment. Two characters make three
    // segments and a length of 40.
    Put16(t, 16 + segs * 8);  // length
    Put16(t, 0);              // language
    Put16(t, segs * 2);
    uint32_t pow = 1, log = 0;
    while (pow * 2 <= segs) pow *= 2, ++log;
    Put16(t, pow * 2);             // searchRange
    Put16(t, log);                 // entrySelector
    Put16(t, segs * 2 - pow * 2);  // rangeShift
    for (const auto& e : map) Put16(t, e.first);
    Put16(t, 0xFFFF);
    Put16(t, 0);  // reserved
    for (const auto& e : map) Put16(t, e.first);
    Put16(t, 0xFFFF);
    // The delta is added to the character modulo 65536. For character 65 and glyph 1 it is 65472,
    // and 65 + 65472 wraps to 1.
    for (const auto& e : map) Put16(t, uint16_t(e.second - e.first));
    // Sends 0xFFFF to glyph 0, as 0xFFFF + 1 wraps to 0.
    Put16(t, 1);
    for (uint32_t i = 0; i < segs; ++i) Put16(t, 0);  // idRangeOffset
    return t;
}

std::string Format12(const std::vector<std::pair<char32_t, uint16_t>>& map) {
    std::string t;
    Put16(t, 12);
    Put16(t, 0);
    Put32(t, uint32_t(16 + 12 * map.size()));
    Put32(t, 0);  // language
    Put32(t, uint32_t(map.size()));
    for (const auto& e : map) {
        // Start and end of the group are the same character, so the glyph written after them
        // applies to it alone.
        Put32(t, e.first);
        Put32(t, e.first);
        Put32(t, e.second);
    }
    return t;
}

std::string Cmap(const std::vector<TTinyCmap>& cmaps) {
    std::string head, body;
    Put16(head, 0);
    Put16(head, uint32_t(cmaps.size()));
    const uint32_t first = 4 + 8 * uint32_t(cmaps.size());
    for (const TTinyCmap& c : cmaps) {
        Put16(head, c.Platform);
        Put16(head, c.Encoding);
        // Offsets count from the start of the cmap table. They are taken before the subtable is
        // appended, so body.size() is still where it will begin.
        Put32(head, first + uint32_t(body.size()));
        body += c.Format == 12 ? Format12(c.Map) : Format4(c.Map);
    }
    return head + body;
}

}  // namespace

std::string BuildTinyFont(const TTinyFont& font) {
    const uint32_t glyphs = uint32_t(font.Advances.size());
    const uint16_t maxAdvance =
        font.Advances.empty() ? 0 : *std::max_element(font.Advances.begin(), font.Advances.end());
    std::map<std::string, std::string> t;
    // References into a std::map stay valid when more entries are added, so each table can be
    // filled through one.
    std::string& head = t["head"];
    Put32(head, 0x00010000);  // version
    Put32(head, 0x00010000);  // fontRevision
    Put32(head, 0);           // checkSumAdjustment
    Put32(head, 0x5F0F3CF5);  // magicNumber
    Put16(head, 0);           // flags
    Put16(head, font.UnitsPerEm);
    head.append(16, '\0');  // created, modified
    Put16(head, 0);         // xMin
    Put16(head, uint16_t(-200));
    Put16(head, maxAdvance);  // xMax
    Put16(head, 800);         // yMax
    Put16(head, 0);           // macStyle
    Put16(head, 8);           // lowestRecPPEM
    Put16(head, 2);           // fontDirectionHint
    Put16(head, 0);           // indexToLocFormat: short
    Put16(head, 0);           // glyphDataFormat
    std::string& hhea = t["hhea"];
    Put32(hhea, 0x00010000);
    Put16(hhea, 800);
    Put16(hhea, uint16_t(-200));
    Put16(hhea, 0);  // lineGap
    Put16(hhea, maxAdvance);
    // minLeftSideBearing .. metricDataFormat, with caretSlopeRise 1.
    for (int i = 0; i < 11; ++i) Put16(hhea, i == 3 ? 1 : 0);
    // Equal to the glyph count, so hmtx must hold a full advance and bearing pair for each glyph,
    // as the loop below writes.
    Put16(hhea, glyphs);  // numberOfHMetrics
    std::string& maxp = t["maxp"];
    Put32(maxp, 0x00010000);
    Put16(maxp, glyphs);
    for (int i = 0; i < 13; ++i) Put16(maxp, 0);
    std::string& hmtx = t["hmtx"];
    for (uint16_t a : font.Advances) {
        Put16(hmtx, a);
        Put16(hmtx, 0);
    }
    std::string& loca = t["loca"];
    // One entry more than there are glyphs, because a glyph ends where the next begins. With all
    // offsets 0 each outline is empty.
    for (uint32_t i = 0; i <= glyphs; ++i) Put16(loca, 0);
    // Empty glyphs; the font engine takes an empty glyf table for a missing
    // one, so it holds some padding.
    t["glyf"] = std::string(4, '\0');
    t["cmap"] = Cmap(font.Cmaps);

    return BuildSfnt(t);
}

bool InstallTinyFont(const std::string& dir, const std::string& family, const TTinyFont& font) {
    std::filesystem::path path = std::filesystem::path(dir) / (family + ".ttf");
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the font is added.
    std::ofstream(path, std::ios::binary) << BuildTinyFont(font);
    return qel::AddFontResource(path.string()) == 1;
}

}  // namespace qeltest
