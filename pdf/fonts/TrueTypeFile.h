// Font programs for embedding: a standalone TrueType file made of the tables
// of a single font or of one face of a collection, and the face index of the
// collection fonts known by name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qel {

// The tables an embedded font program keeps: head, cvt, fpgm, prep, hhea,
// maxp, hmtx, cmap, loca, glyf.
const std::vector<std::string>& EmbeddedFontTables();

// The single font source reduced to the tables of EmbeddedFontTables(), in
// directory order, each padded to 4 bytes, with a new directory, recomputed
// table checksums and checkSumAdjustment. An unchanged copy when fewer than
// 8 of those tables are present (or source is shorter than 13 bytes); empty
// when the directory or a kept table lies outside the data.
std::string RebuildFontFile(std::string_view source);

// Face faceIndex of a collection ("ttcf") as a standalone font holding all
// its tables; empty when the data is no collection, the index is out of
// range, or a table lies outside the data.
std::string ExtractCollectionFace(std::string_view collection, uint32_t faceIndex);

// The bytes of one table (a four-byte tag such as "CFF ") of a single font,
// or of face faceIndex of a collection; empty when the face or table is
// absent or lies outside the data.
std::string_view SfntTable(std::string_view file, uint32_t faceIndex, std::string_view tag);

// Where the outlines of some glyphs lie in the file (the glyf entries that
// loca gives them), as (offset, length) pairs from the start of the file;
// empty glyphs and glyphs past the end of loca are left out, and the result
// is empty when the face has no usable head, loca or glyf table.
std::vector<std::pair<size_t, size_t>> TrueTypeGlyphRanges(std::string_view file, uint32_t faceIndex,
                                                           const std::vector<uint32_t>& glyphs);

// Looks a Windows collection family name (UTF-8, Latin letters compared
// without case) up in the table of known collection faces: true with index
// set when it is listed and its index is below fontCount; false otherwise
// (index then holds the listed index, or is unchanged for an unknown name).
bool GetTTCIndex(std::string_view name, int& index, int fontCount);

}  // namespace qel
