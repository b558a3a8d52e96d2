#include "pdf/gdi/PdfReplayAhead.h"

#include <chrono>
#include <utility>

namespace qel {

namespace {

// How long a thread spins for the other before it sleeps.
constexpr auto kSpin = std::chrono::microseconds(500);

inline void Relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

// Spins until ready() or kSpin has passed; true when ready.
template <class F>
bool SpinFor(F ready) {
    const auto end = std::chrono::steady_clock::now() + kSpin;
    for (int i = 0;; ++i) {
        if (ready()) return true;
        Relax();
        if ((i & 63) == 63 && std::chrono::steady_clock::now() >= end) return ready();
    }
}

}  // namespace

TPdfReplayAhead::TPdfReplayAhead(TPageStep replay, TPageStep complete, TPageStep release)
    : fReplay(std::move(replay)), fComplete(std::move(complete)), fRelease(std::move(release)) {}

TPdfReplayAhead::~TPdfReplayAhead() {
    Abandon();
    if (!fWorker.joinable()) return;
    {
        std::lock_guard<std::mutex> hold(fLock);
        fStopping = true;
    }
    fWake.notify_one();
    fWorker.join();
}

void TPdfReplayAhead::Start(TPdfPageGDI* page) {
    if (!fWorker.joinable()) fWorker = std::thread([this] { Run(); });
    fPage = page;
    fError = nullptr;
    fDone.store(false, std::memory_order_relaxed);
    fPending.store(page, std::memory_order_release);
    // Taking the lock orders the hand-over before a worker that checked for
    // a page and is about to sleep.
    { std::lock_guard<std::mutex> hold(fLock); }
    fWake.notify_one();
}

void TPdfReplayAhead::Run() {
    for (;;) {
        TPdfPageGDI* page = nullptr;
        auto take = [&] { return (page = fPending.exchange(nullptr, std::memory_order_acquire)) != nullptr; };
        if (!SpinFor(take)) {
            std::unique_lock<std::mutex> hold(fLock);
            fWake.wait(hold, [&] { return take() || fStopping; });
            if (!page) return;
        }
        try {
            fReplay(page);
        } catch (...) {
            fError = std::current_exception();
        }
        fDone.store(true, std::memory_order_release);
        { std::lock_guard<std::mutex> hold(fLock); }
        fDoneWake.notify_one();
    }
}

void TPdfReplayAhead::Wait() {
    auto done = [this] { return fDone.load(std::memory_order_acquire); };
    if (SpinFor(done)) return;
    std::unique_lock<std::mutex> hold(fLock);
    fDoneWake.wait(hold, done);
}

void TPdfReplayAhead::Finish() {
    if (!fPage) return;
    Wait();
    TPdfPageGDI* page = std::exchange(fPage, nullptr);
    fRelease(page);
    if (fError) std::rethrow_exception(std::exchange(fError, nullptr));
    fComplete(page);
}

void TPdfReplayAhead::Abandon() {
    if (!fPage) return;
    Wait();
    fRelease(std::exchange(fPage, nullptr));
    fError = nullptr;
}

}  // namespace qel
