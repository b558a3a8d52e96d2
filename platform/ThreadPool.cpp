/*
 * Runs queued jobs on threads that are started only when the queue outgrows the idle workers.
 * Enqueue and Run share the queue, the idle count and the stop flag under fLock; a job itself runs
 * with the lock released. The destructor sets the flag, wakes all workers and joins them.
 */
#include "platform/ThreadPool.h"

namespace qel {

TThreadPool::TThreadPool(int workers) : fMaxWorkers(workers > 0 ? workers : 0) {
    fWorkers.reserve(size_t(fMaxWorkers));
}

int TThreadPool::StartedWorkers() {
    std::lock_guard<std::mutex> hold(fLock);
    return int(fWorkers.size());
}

TThreadPool::~TThreadPool() {
    // Declared outside the lock's block, so the dropped jobs are destroyed after the joins, with
    // fLock free.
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
    {
        std::lock_guard<std::mutex> hold(fLock);
        fJobs.push_back(std::move(job));
        // More jobs waiting than idle workers to take them: one more worker.
        if (fJobs.size() > fIdle && fWorkers.size() < size_t(fMaxWorkers))
            fWorkers.emplace_back([this] { Run(); });
    }
    fWake.notify_one();
}

void TThreadPool::Run() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> hold(fLock);
            ++fIdle;
            fWake.wait(hold, [this] { return fStopping || !fJobs.empty(); });
            --fIdle;
            if (fStopping) return;
            job = std::move(fJobs.front());
            fJobs.pop_front();
        }
        // A packaged task keeps its exception for the future.
        job();
    }
}

}  // namespace qel
