// The encoding CMap of a composite font shown with one-byte codes: each code
// selects a CID of the descendant font.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace qel {

class TPdfWrite;

// A CMap program named name, CIDSystemInfo Adobe-Identity-0, with the code
// space <00> to <FF> and one cidchar entry per (code, CID) pair, in blocks
// of at most 100 entries. Nothing follows the final "end".
void WriteByteToCidCMap(TPdfWrite& W, std::string_view name, const std::vector<std::pair<uint8_t, uint16_t>>& codes);

}  // namespace qel
