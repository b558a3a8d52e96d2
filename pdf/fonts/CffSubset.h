// The subset of a CID-keyed CFF program whose CIDs are its glyph ids: the
// kept glyphs, renumbered in order and keeping their CIDs, with their
// subroutines inlined, and the font dictionaries they use.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qel {

// The subset of the glyphs (and glyph 0, always kept; ids past the last
// glyph are ignored). Empty when the program is not CID-keyed, any
// structure lies outside the data, or a charstring uses what inlining
// cannot keep as it is (arithmetic, a computed subroutine number, nesting
// deeper than ten calls): the caller then subsets it otherwise.
std::string SubsetCidCff(std::string_view cff, const std::vector<uint32_t>& glyphs);

}  // namespace qel
