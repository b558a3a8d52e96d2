/*
 * Passes one page at a time from a calling thread to one long-lived worker and back. Start
 * publishes the page through the atomic fPending, Run takes it and does the work, and fDone tells
 * Wait that it is over. Finish and Abandon then release the page on the caller's side, which alone
 * touches fPage. Each side sleeps on its own condition variable under the shared fLock.
 */
#include "pdf/gdi/PdfReplayAhead.h"

#include <chrono>
#include <utility>

#include "platform/sys/SpinWait.h"

namespace qel {

namespace {

// How long a thread spins for the other before it sleeps.
constexpr auto kSpin = std::chrono::microseconds(500);

}  // namespace

TPdfReplayAhead::TPdfReplayAhead(TPageStep work, TPageStep release)
    : fWork(std::move(work)), fRelease(std::move(release)) {}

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
    // Both resets come before the release store to fPending, so they cannot wipe out what the
    // worker reports for this page.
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
        if (!SpinFor(kSpin, take)) {
            std::unique_lock<std::mutex> hold(fLock);
            fWake.wait(hold, [&] { return take() || fStopping; });
            if (!page) return;
        }
        try {
            fWork(page);
        } catch (...) {
            fError = std::current_exception();
        }
        // The release store also publishes fError, a plain field, to the thread that sees fDone
        // true.
        fDone.store(true, std::memory_order_release);
        { std::lock_guard<std::mutex> hold(fLock); }
        fDoneWake.notify_one();
    }
}

void TPdfReplayAhead::Wait() {
    auto done = [this] { return fDone.load(std::memory_order_acquire); };
    if (SpinFor(kSpin, done)) return;
    std::unique_lock<std::mutex> hold(fLock);
    fDoneWake.wait(hold, done);
}

void TPdfReplayAhead::Finish() {
    if (!fPage) return;
    Wait();
    fRelease(std::exchange(fPage, nullptr));
    if (fError) std::rethrow_exception(std::exchange(fError, nullptr));
}

void TPdfReplayAhead::Abandon() {
    if (!fPage) return;
    Wait();
    fRelease(std::exchange(fPage, nullptr));
    // Dropping the error keeps the destructor, which comes through here, from raising it.
    fError = nullptr;
}

}  // namespace qel
