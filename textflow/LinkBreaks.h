// Break opportunities inside web addresses and e-mail addresses, which the
// Unicode rules keep whole: a justified line before a long address would
// otherwise be spread over a hole of many ems.
#pragma once

#include <string_view>
#include <vector>

#include "platform/text/LineBreaks.h"

namespace qel {

// opportunities (in increasing order, of text) with breaks added inside
// each address: a run of printable ASCII without spaces that holds "://",
// starts with "www." or holds an "@" followed later by a ".". The added
// breaks fall after "://", before a single "/", "?", "#", "&", "=", "_",
// "-", "~" or "@", and after a dot between two letters or digits (a line
// never starts with a dot); never inside "scheme://" or a leading "www.",
// at the run's first or last character, or right after a dot or a mark.
std::vector<TBreakOpportunity> WithLinkBreaks(std::u16string_view text, std::vector<TBreakOpportunity> opportunities);

}  // namespace qel
