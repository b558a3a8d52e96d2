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
// breaks fall after "://" and before a single "/", "?", "#", "&", "=",
// "_", "-", "~" or "@" (not before a dot), never inside "scheme://" or a
// leading "www.", at the run's first or last character, or after a dot or
// another of those marks.
std::vector<TBreakOpportunity> WithLinkBreaks(std::u16string_view text, std::vector<TBreakOpportunity> opportunities);

}  // namespace qel
