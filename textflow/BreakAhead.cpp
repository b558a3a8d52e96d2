#include "textflow/BreakAhead.h"

#include <algorithm>

#include "platform/sys/ThreadPool.h"
#include "textflow/FlowEntries.h"

namespace qel {
namespace {

// A batch ends after this many code units or lines: large enough that a
// job outweighs its hand-over, small enough that the first comes soon.
constexpr size_t kBatchUnits = 4096;
constexpr size_t kBatchLines = 64;

}  // namespace

TBreakAhead::TBreakAhead(std::u16string_view text, TThreadPool* pool) : fPool(pool) {
    if (!fPool) return;
    TFlowEntries entries(text);
    std::u16string_view entry;
    size_t units = 0;
    while (entries.Next(entry)) {
        if (entry.empty()) continue;
        if (fLines.empty() || units >= kBatchUnits || fLines.size() - fBatchStart.back() >= kBatchLines) {
            fBatchStart.push_back(fLines.size());
            units = 0;
        }
        fLines.push_back(entry);
        units += entry.size();
    }
    fBatchStart.push_back(fLines.size());
    SubmitAhead();
}

// Jobs not started are dropped by the pool's owner only; wait for ours,
// which read the caller's text.
TBreakAhead::~TBreakAhead() {
    for (std::future<TBatch>& f : fPending)
        if (f.valid()) f.wait();
}

void TBreakAhead::SubmitAhead() {
    // A few batches in flight per worker keep the workers busy.
    const size_t window = size_t(std::max(fPool->WorkerCount(), 1)) * 2;
    const size_t batches = fBatchStart.size() - 1;
    while (fSubmitted < batches && fPending.size() < window) {
        const size_t from = fBatchStart[fSubmitted], to = fBatchStart[fSubmitted + 1];
        const std::u16string_view* lines = fLines.data();
        fPending.push_back(fPool->Submit([lines, from, to] {
            TBatch out;
            out.reserve(to - from);
            for (size_t i = from; i < to; ++i) out.push_back(LineBreakOpportunities(lines[i]));
            return out;
        }));
        ++fSubmitted;
    }
}

std::vector<TBreakOpportunity> TBreakAhead::Take(std::u16string_view line) {
    if (!fPool || fNextLine >= fLines.size() || line.data() != fLines[fNextLine].data() ||
        line.size() != fLines[fNextLine].size())
        return LineBreakOpportunities(line);
    // The batch of this line: the next pending one once the current is used up.
    if (fCurrentBatch == 0 || fNextLine >= fBatchStart[fCurrentBatch]) {
        fCurrent = fPending.front().get();
        fPending.pop_front();
        ++fCurrentBatch;
        SubmitAhead();
    }
    const size_t at = fNextLine - fBatchStart[fCurrentBatch - 1];
    ++fNextLine;
    return std::move(fCurrent[at]);
}

}  // namespace qel
