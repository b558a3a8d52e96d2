/*
 * Writes the objects of a save in the order they were added, while pool workers compress the
 * streams still waiting. Append captures an object and queues it, StartCompressions hands streams
 * to the pool within a window, and WriteFront writes the oldest item and frees its place in that
 * window. EndFlush decides how much may stay queued; WriteAll must run at the end, or the
 * remaining items are dropped.
 */
#include "pdf/document/PdfWriteQueue.h"

#include <algorithm>

#include "pdf/file/PdfStream.h"
#include "pdf/file/PdfWrite.h"
#include "pdf/file/PdfXref.h"
#include "platform/sys/Streams.h"
#include "platform/sys/ThreadPool.h"

namespace qel {

namespace {
constexpr int kMaxWorkers = 4;
}  // namespace

TPdfWriteQueue::TPdfWriteQueue(TPdfWrite& W, int threads) : fWriter(W) {
    if (threads <= 1) return;
    // The caller is one of the threads: it lays out pages meanwhile.
    // Deflate is a small part of a save: a few workers and a few waiting
    // pages keep up with it; more would only hold memory.
    const int workers = std::min(threads - 1, kMaxWorkers);
    // A stream comes every page: a worker waits for it spinning.
    fPool = std::make_unique<TThreadPool>(workers, true);
    // With 8 threads there are 4 workers, 4 waiting flushes and a window of 8 streams.
    fWaitingFlushes = workers;
    fWindow = 2 * workers;
}

TPdfWriteQueue::~TPdfWriteQueue() = default;

void TPdfWriteQueue::Add(TPdfXrefEntry* e) { Append(e, true); }

void TPdfWriteQueue::AddLast(TPdfXrefEntry* e) { Append(e, false); }

void TPdfWriteQueue::Append(TPdfXrefEntry* e, bool now) {
    if (!fPool) {
        e->SetByteOffset(fWriter.Position());
        e->Value()->WriteValueTo(fWriter);
        return;
    }
    TItem item{e, e->Value()->ObjectNumber(), false, false, {}};
    if (now) {
        if (auto* s = dynamic_cast<TPdfStream*>(e->Value())) {
            // A stream is frozen rather than copied out, so that it can still be compressed in the
            // background.
            s->Freeze(*fPool);
        } else {
            TMemoryStream bytes;
            TPdfWrite w(fWriter.Doc(), &bytes);
            e->Value()->WriteValueTo(w);
            w.Save();
            item.Bytes = std::move(bytes.Data());
            item.Written = true;
        }
    }
    fItems.push_back(std::move(item));
    fQueued.insert(e->Value()->ObjectNumber());
    ++fAdded;
    StartCompressions();
}

void TPdfWriteQueue::ReleaseWhenWritten(TPdfXrefEntry* e) {
    for (TItem& item : fItems)
        if (item.Entry == e) item.Release = true;
}

void TPdfWriteQueue::StartCompressions() {
    // fRunning counts streams started but not yet written, even those already compressed, so the
    // window also bounds the finished data held in memory.
    while (fStarted < fItems.size() && fRunning < fWindow) {
        auto* s = dynamic_cast<TPdfStream*>(fItems[fStarted].Entry->Value());
        if (s && !s->CompressionStarted()) s->StartCompression(*fPool);
        if (s && s->CompressionStarted()) ++fRunning;
        ++fStarted;
    }
}

void TPdfWriteQueue::WriteFront() {
    TItem item = std::move(fItems.front());
    fItems.pop_front();
    fQueued.erase(item.Number);
    // fStarted is an index into fItems, so it shifts down with the removed front.
    if (fStarted > 0) --fStarted;
    ++fWritten;
    auto* s = dynamic_cast<TPdfStream*>(item.Entry->Value());
    if (s && s->CompressionStarted()) --fRunning;
    // The offset is known only now, once everything before this object has been written.
    item.Entry->SetByteOffset(fWriter.Position());
    if (item.Written)
        fWriter.Add(item.Bytes.data(), int(item.Bytes.size()));
    else
        item.Entry->Value()->WriteValueTo(fWriter);
    if (item.Release) item.Entry->ReleaseValue();
    StartCompressions();
}

void TPdfWriteQueue::EndFlush() {
    if (!fPool) return;
    // The mark is the running total of added items. With one waiting flush and marks 3 and 7,
    // items are written until fWritten is 3, and the other four wait.
    fFlushEnds.push_back(fAdded);
    while (int(fFlushEnds.size()) > fWaitingFlushes) {
        while (fWritten < fFlushEnds.front()) WriteFront();
        fFlushEnds.pop_front();
    }
}

void TPdfWriteQueue::WriteAll() {
    while (!fItems.empty()) WriteFront();
    fFlushEnds.clear();
}

}  // namespace qel
