// SpinFor: waits a short while for a condition another thread makes true,
// without sleeping. A thread that sleeps and is woken takes longer than the
// small jobs handed between threads here.
#pragma once

#include <chrono>
#include <thread>

namespace qel {

inline void SpinPause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

// Checks ready() until it is true or `limit` has passed; its last answer.
template <class F>
bool SpinFor(std::chrono::microseconds limit, F ready) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (unsigned i = 0;; ++i) {
        if (ready()) return true;
        SpinPause();
        if ((i & 63) == 63 && std::chrono::steady_clock::now() >= end) return ready();
    }
}

}  // namespace qel
