// TPdfWriteQueue: the objects of a save in the order they are written. With
// a pool, the queued streams deflate on its workers and the objects of the
// last flushes wait, so that the caller goes on while they compress. What a
// flush queues is taken as it is then (later changes never reach the file),
// so the bytes are the same as when each object is written at once.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <unordered_set>

namespace qel {

class TPdfWrite;
class TPdfXrefEntry;
class TThreadPool;

class TPdfWriteQueue {
public:
    // Without a pool (threads 1) every object is written when added.
    TPdfWriteQueue(TPdfWrite& W, int threads);
    // Drops what is still queued (a save that failed).
    ~TPdfWriteQueue();

    // Appends the entry's object as it is now (a page flush).
    void Add(TPdfXrefEntry* e);
    // Appends the entry's object as it will be when written (the end of
    // the save, where nothing changes between).
    void AddLast(TPdfXrefEntry* e);
    // True when the object numbered n is queued and not written yet.
    bool Holds(int n) const { return fQueued.count(n) != 0; }
    // Frees the entry's object once it is written.
    void ReleaseWhenWritten(TPdfXrefEntry* e);
    // Ends a page flush: writes the oldest flushes' objects beyond the
    // number of flushes that may wait.
    void EndFlush();
    void WriteAll();
    // The workers of the save; null with one thread.
    TThreadPool* Pool() const { return fPool.get(); }

private:
    struct TItem {
        TPdfXrefEntry* Entry;
        int Number;
        bool Release;
        bool Written;  // Bytes holds the object: not a stream
        std::string Bytes;
    };
    void Append(TPdfXrefEntry* e, bool now);
    void WriteFront();
    void StartCompressions();

    TPdfWrite& fWriter;
    std::unique_ptr<TThreadPool> fPool;
    std::deque<TItem> fItems;
    std::unordered_set<int> fQueued;
    // Added counts at the end of the flushes whose objects wait.
    std::deque<long> fFlushEnds;
    long fAdded = 0, fWritten = 0;
    // Items from the front whose compression was considered.
    size_t fStarted = 0;
    int fRunning = 0;
    int fWaitingFlushes = 0;
    int fWindow = 0;
};

}  // namespace qel
