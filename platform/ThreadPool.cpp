#include "platform/ThreadPool.h"

namespace qel {

TThreadPool::TThreadPool(int workers) {
    fWorkers.reserve(size_t(workers > 0 ? workers : 0));
    for (int i = 0; i < workers; ++i) fWorkers.emplace_back([this] { Run(); });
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
    {
        std::lock_guard<std::mutex> hold(fLock);
        fJobs.push_back(std::move(job));
    }
    fWake.notify_one();
}

void TThreadPool::Run() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> hold(fLock);
            fWake.wait(hold, [this] { return fStopping || !fJobs.empty(); });
            if (fStopping) return;
            job = std::move(fJobs.front());
            fJobs.pop_front();
        }
        // A packaged task keeps its exception for the future.
        job();
    }
}

}  // namespace qel
