#include "platform/sys/SpinWait.h"

#include "platform/sys/ThreadPool.h"

namespace qel {

namespace {

// The caller, the replay worker, a deflate worker and the line-break worker
// of a save: with fewer processors some of them would wait for a spinner.
constexpr int kProcessorsToSpin = 4;

}  // namespace

bool SpinningPays() {
    static const bool pays = ProcessorCount() >= kProcessorsToSpin;
    return pays;
}

}  // namespace qel
