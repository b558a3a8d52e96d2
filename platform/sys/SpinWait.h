// SpinFor: waits a short while for a condition another thread makes true,
// without sleeping. A thread that sleeps and is woken takes longer than the
// small jobs handed between threads here. On a process with few processors
// nothing spins: a spinning thread would take the time of the one it waits
// for.
#pragma once

#include <chrono>
#include <thread>

namespace qel {

// True when the process may run on enough processors for its waiting
// threads to spin (taken once).
bool SpinningPays();

inline void SpinPause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

// Checks ready() until it is true or `limit` has passed; its last answer.
// ready() may take what it finds: it is true at most once.
template <class F>
bool SpinFor(std::chrono::microseconds limit, F ready) {
    if (ready()) return true;
    if (!SpinningPays()) return false;
    const auto end = std::chrono::steady_clock::now() + limit;
    for (unsigned i = 0;; ++i) {
        if (ready()) return true;
        SpinPause();
        if ((i & 63) == 63 && std::chrono::steady_clock::now() >= end) return ready();
    }
}

}  // namespace qel
