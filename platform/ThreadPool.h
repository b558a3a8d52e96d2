// TThreadPool: a few worker threads that run submitted jobs in turn.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace qel {

class TThreadPool {
public:
    explicit TThreadPool(int workers);
    // Jobs not started are dropped (their futures report a broken promise);
    // the running ones finish; every worker is joined.
    ~TThreadPool();
    TThreadPool(const TThreadPool&) = delete;
    TThreadPool& operator=(const TThreadPool&) = delete;

    int WorkerCount() const { return int(fWorkers.size()); }

    // Runs job on a worker; the future gives its result or its exception.
    template <class F>
    std::future<std::invoke_result_t<F>> Submit(F job) {
        auto task = std::make_shared<std::packaged_task<std::invoke_result_t<F>()>>(std::move(job));
        auto result = task->get_future();
        Enqueue([task] { (*task)(); });
        return result;
    }

private:
    void Enqueue(std::function<void()> job);
    void Run();

    std::mutex fLock;
    std::condition_variable fWake;
    std::deque<std::function<void()>> fJobs;
    bool fStopping = false;
    std::vector<std::thread> fWorkers;
};

}  // namespace qel
