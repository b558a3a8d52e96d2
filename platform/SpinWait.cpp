#include "platform/SpinWait.h"

#include <sched.h>

namespace qel {

namespace {

// The caller, the replay worker, a deflate worker and the line-break worker
// of a save: with fewer processors some of them would wait for a spinner.
constexpr int kProcessorsToSpin = 4;

int ProcessorsOfProcess() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return int(std::thread::hardware_concurrency());
    return CPU_COUNT(&set);
}

}  // namespace

bool SpinningPays() {
    static const bool pays = ProcessorsOfProcess() >= kProcessorsToSpin;
    return pays;
}

}  // namespace qel
