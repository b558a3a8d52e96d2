// TThreadPool: a few worker threads that run submitted jobs in turn. A
// worker is started only when a job finds no idle one, so a pool that gets
// little work costs few threads. In a spinning pool one idle worker at a
// time spins a little for the next job before it sleeps: jobs that come one
// after another are taken without waking a thread.
#pragma once

#include <atomic>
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

// The processors this process may run on (its affinity), at least 1.
int ProcessorCount();

class TThreadPool {
public:
    explicit TThreadPool(int workers, bool spinning = false);
    // Jobs not started are dropped (their futures report a broken promise);
    // the running ones finish; every worker is joined.
    ~TThreadPool();
    TThreadPool(const TThreadPool&) = delete;
    TThreadPool& operator=(const TThreadPool&) = delete;

    // The most workers the pool starts.
    int WorkerCount() const { return fMaxWorkers; }
    // The workers started so far.
    int StartedWorkers();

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
    int fMaxWorkers = 0;
    size_t fIdle = 0;                 // workers waiting for a job
    bool fSpins = false;              // idle workers may spin
    bool fSpinning = false;           // a worker spins for the next job
    std::atomic<size_t> fWaiting{0};  // fJobs.size(), for the spinning worker
    std::vector<std::thread> fWorkers;
};

}  // namespace qel
