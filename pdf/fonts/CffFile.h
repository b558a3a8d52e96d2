// Compact Font Format programs, as the 'CFF ' table of an OpenType font
// holds them: what embedding needs to know (CID-keyed or not, the glyph to
// CID or string id charset) and the one change it makes (an identity
// charset, so that a CID-keyed font's CIDs equal its glyph ids).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qel {

struct TCffInfo {
    bool CidKeyed = false;          // the top dictionary has a ROS entry
    uint32_t GlyphCount = 0;        // entries of the CharStrings index
    // Per glyph: its CID (CID-keyed) or string id (name-keyed); [0] is 0.
    // Empty for a name-keyed font using a predefined charset.
    std::vector<uint16_t> Charset;
};

// Parses the header, the first top dictionary, the CharStrings count and
// the charset. False when the data is not a CFF program or any offset,
// index or charset lies outside it.
bool ParseCff(std::string_view cff, TCffInfo& info);

// Where the charstrings of some glyphs lie in the program, as (offset,
// length) pairs in the order of glyphs; glyphs past the last one, and those
// whose offsets are out of order or outside the data, are left out. Empty
// when the header, the top dictionary or the CharStrings index header
// cannot be read. Only the offsets of these glyphs are read.
std::vector<std::pair<size_t, size_t>> CffCharStringRanges(std::string_view cff,
                                                           const std::vector<uint32_t>& glyphs);

// True when every glyph's CID equals its glyph id (a CID-keyed font only).
bool CidsAreGlyphIds(const TCffInfo& info);

// A CID-keyed program whose charset is replaced by the identity (glyph g is
// CID g): the new charset is appended and the top dictionary's charset
// offset rewritten in place. Empty when the program cannot be parsed, is
// not CID-keyed, or stores the charset offset in fewer than five bytes.
std::string CffWithIdentityCharset(std::string_view cff);

}  // namespace qel
