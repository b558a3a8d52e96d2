// What the list of installed fonts needs of a face, read straight from the
// sfnt table directory and the OS/2 table with a few bounded reads: which
// outlines it has and its code pages. The font engine is not involved, so
// listing hundreds of faces stays cheap; the answers are the ones the font
// engine gives for a face it opens.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qel {

struct TSfntOutlines {
    bool Glyf = false;            // a non-empty 'glyf' table
    bool Cff = false;             // a non-empty 'CFF ' table and no 'glyf'
    uint32_t CodePageRange1 = 0;  // OS/2 code pages; 0 when it declares none
    bool Outlines() const { return Glyf || Cff; }
};

// Face index of a font file (a single sfnt or a collection). Nothing when
// the file is of another kind (WOFF, Type 1, a named instance in the upper
// bits of index...) or its header cannot be read: the caller asks the font
// engine then.
std::optional<TSfntOutlines> ReadSfntOutlines(const std::string& path, uint32_t index);

// The same for font bytes held in memory.
std::optional<TSfntOutlines> SfntOutlinesOf(std::string_view data, uint32_t index);

}  // namespace qel
