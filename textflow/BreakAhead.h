// TBreakAhead: the line break opportunities of the lines of a text flow,
// worked out ahead on worker threads while the caller lays out the lines
// before them. Without a pool each line's are worked out when asked for.
#pragma once

#include <cstddef>
#include <deque>
#include <future>
#include <string_view>
#include <vector>

#include "platform/text/LineBreaks.h"

namespace qel {

class TThreadPool;

class TBreakAhead {
public:
    // text and pool must outlive this; pool null: no work ahead.
    TBreakAhead(std::u16string_view text, TThreadPool* pool);
    ~TBreakAhead();
    TBreakAhead(const TBreakAhead&) = delete;
    TBreakAhead& operator=(const TBreakAhead&) = delete;

    // LineBreakOpportunities(line), for the lines of the text's entries
    // (TFlowEntries) asked for in order; any other line is worked out at once.
    std::vector<TBreakOpportunity> Take(std::u16string_view line);

private:
    using TBatch = std::vector<std::vector<TBreakOpportunity>>;
    void SubmitAhead();

    TThreadPool* fPool;
    std::vector<std::u16string_view> fLines;   // the non-empty entries
    std::vector<size_t> fBatchStart;           // first line of each batch, then fLines.size()
    size_t fNextLine = 0;                      // the line Take expects
    size_t fSubmitted = 0;                     // batches handed to the pool
    std::deque<std::future<TBatch>> fPending;  // from the batch of fNextLine on
    TBatch fCurrent;                           // the batch being taken from
    size_t fCurrentBatch = 0;                  // its index + 1; 0 before the first
};

}  // namespace qel
