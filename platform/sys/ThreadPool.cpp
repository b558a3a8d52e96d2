#include "platform/sys/ThreadPool.h"

#include <sched.h>

#include <algorithm>
#include <chrono>

#include "platform/sys/SpinWait.h"

namespace qel {

namespace {

constexpr auto kSpin = std::chrono::microseconds(300);

}  // namespace

int ProcessorCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return std::max(1, int(std::thread::hardware_concurrency()));
}

TThreadPool::TThreadPool(int workers, bool spinning) : fMaxWorkers(workers > 0 ? workers : 0), fSpins(spinning) {
    fWorkers.reserve(size_t(fMaxWorkers));
}

int TThreadPool::StartedWorkers() {
    std::lock_guard<std::mutex> hold(fLock);
    return int(fWorkers.size());
}

TThreadPool::~TThreadPool() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard<std::mutex> hold(fLock);
        fStopping = true;
        dropped.swap(fJobs);
    }
    fWake.notify_all();
    for (std::thread& t : fWorkers) t.join();
}

void TThreadPool::Enqueue(std::function<void()> job) {
    bool wake = false;
    {
        std::lock_guard<std::mutex> hold(fLock);
        fJobs.push_back(std::move(job));
        fWaiting.store(fJobs.size(), std::memory_order_release);
        // More jobs waiting than idle workers to take them: one more worker.
        if (fJobs.size() > fIdle && fWorkers.size() < size_t(fMaxWorkers)) fWorkers.emplace_back([this] { Run(); });
        // The spinning worker takes one job without being woken.
        wake = !fSpinning || fJobs.size() > 1;
    }
    if (wake) fWake.notify_one();
}

void TThreadPool::Run() {
    std::unique_lock<std::mutex> hold(fLock);
    for (;;) {
        ++fIdle;
        if (fSpins && fJobs.empty() && !fStopping && !fSpinning) {
            fSpinning = true;
            hold.unlock();
            SpinFor(kSpin, [this] { return fWaiting.load(std::memory_order_acquire) != 0; });
            hold.lock();
            fSpinning = false;
        }
        // A job queued while the worker spun is there now: no wake is lost.
        fWake.wait(hold, [this] { return fStopping || !fJobs.empty(); });
        --fIdle;
        if (fStopping) return;
        std::function<void()> job = std::move(fJobs.front());
        fJobs.pop_front();
        fWaiting.store(fJobs.size(), std::memory_order_release);
        hold.unlock();
        // A packaged task keeps its exception for the future.
        job();
        job = nullptr;
        hold.lock();
    }
}

}  // namespace qel
