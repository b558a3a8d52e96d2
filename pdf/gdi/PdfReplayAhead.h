// TPdfReplayAhead: replays and flushes a finished page on a worker thread
// while the caller records the next page. The document's calls wait for it
// (TPdfDocument::Settle), so the file is the one a replay at once gives.
//
// Pages come every fraction of a millisecond: the two threads hand them
// over by spinning a little before they sleep, since a sleeping thread
// takes longer to wake than a page takes to replay.
#pragma once

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

#include "pdf/document/PdfDocument.h"

namespace qel {

class TPdfPageGDI;

class TPdfReplayAhead final : public TPdfDocument::TWorkerJob {
public:
    using TPageStep = std::function<void(TPdfPageGDI*)>;
    // work runs on the worker; release runs on the thread that finishes the
    // job, whatever happened.
    TPdfReplayAhead(TPageStep work, TPageStep release);
    // Waits for a running replay and joins the worker.
    ~TPdfReplayAhead() override;
    TPdfReplayAhead(const TPdfReplayAhead&) = delete;
    TPdfReplayAhead& operator=(const TPdfReplayAhead&) = delete;

    // Hands page to the worker (started on first use); the previous page
    // must be finished or abandoned.
    void Start(TPdfPageGDI* page);
    // Waits until the handed page is replayed.
    void Wait() override;
    // Wait, then release the page and raise what the work raised.
    void Finish() override;
    void Abandon() override;

private:
    void Run();

    TPageStep fWork, fRelease;
    std::thread fWorker;
    std::mutex fLock;
    std::condition_variable fWake;                // the worker: a page or the end
    std::condition_variable fDoneWake;            // the caller: the page is replayed
    std::atomic<TPdfPageGDI*> fPending{nullptr};  // handed, not yet taken
    std::atomic<bool> fDone{true};
    bool fStopping = false;
    TPdfPageGDI* fPage = nullptr;  // handed and not yet finished
    std::exception_ptr fError;     // what the replay raised
};

}  // namespace qel
