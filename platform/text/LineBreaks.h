// Where a line of UTF-16 text may be broken, by the Unicode line breaking
// rules in their strict form (closing punctuation never starts a line,
// opening punctuation never ends one, no break inside a word or a number),
// and where its user-perceived characters (grapheme clusters) end.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "platform/sys/SysUtils.h"

namespace qel {

// The break tables could not be loaded.
class ELineBreakError : public Exception {
public:
    using Exception::Exception;
};

struct TBreakOpportunity {
    size_t Position = 0;     // a line may start at this offset (0 < Position <= size)
    bool Mandatory = false;  // the line must end here (after a line separator)
    friend bool operator==(const TBreakOpportunity&, const TBreakOpportunity&) = default;
};

// Every opportunity in increasing order; the end of a non-empty text is
// always one. An opportunity never falls inside a surrogate pair.
std::vector<TBreakOpportunity> LineBreakOpportunities(std::u16string_view text);

// The ends of the grapheme clusters in increasing order (the last is
// text.size()): a base character with its combining marks, a surrogate
// pair, an emoji sequence stay together.
std::vector<size_t> GraphemeBoundaries(std::u16string_view text);

}  // namespace qel
