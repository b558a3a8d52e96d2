// The CIDs an embedded font program holds, as the bit string of a font
// descriptor's CIDSet stream: one bit per CID from 0, most significant bit
// of each byte first.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qel {

// CIDs of a TrueType program whose CIDs are its glyph ids: glyph 0, the
// glyphs with an outline, and the kept glyphs (an empty one such as a space
// is kept all the same) below the program's glyph count. Empty when the
// program has no readable maxp.
std::vector<uint32_t> TrueTypeProgramCids(std::string_view program, const std::vector<uint32_t>& kept);

// CIDs of a bare CFF program as its CIDs are written: the charset of a
// CID-keyed program (glyph ids when it keeps them, see retainedIds), every
// glyph id of a name-keyed whole program, or glyph 0 and the kept glyphs of
// one whose ids were retained with the other glyphs emptied.
std::vector<uint32_t> CffProgramCids(std::string_view program, const std::vector<uint32_t>& kept, bool subset);

// The bit string of a set of CIDs; as long as the highest CID needs.
std::string CidSetBits(const std::vector<uint32_t>& cids);

}  // namespace qel
