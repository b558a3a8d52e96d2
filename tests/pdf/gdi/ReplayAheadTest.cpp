// The hand-over of pages to the replay worker: every page worked on once, in
// order, off the calling thread; released on the caller; failures raised
// there; a worker that sleeps, or a caller that sleeps, still meets the other.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "pdf/gdi/PdfPageGDI.h"
#include "pdf/gdi/PdfReplayAhead.h"

namespace qel {
namespace {

struct TPages {
    std::vector<std::unique_ptr<TPdfPageGDI>> Pages;
    explicit TPages(int n) {
        for (int i = 0; i < n; ++i) Pages.push_back(std::make_unique<TPdfPageGDI>(nullptr));
    }
    TPdfPageGDI* operator[](size_t i) const { return Pages[i].get(); }
};

TEST(ReplayAhead, PagesReplayInOrderOffTheCallerAndAreReleasedOnIt) {
    using namespace std::chrono_literals;
    // Pauses on either side, longer than the threads spin, take the
    // sleeping paths too.
    struct TCase {
        const char* Name;
        std::chrono::microseconds ReplayTakes, CallerTakes;
    };
    const TCase cases[] = {{"quick", 0us, 0us}, {"caller waits", 3000us, 0us}, {"worker waits", 0us, 3000us}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const int n = c.ReplayTakes.count() || c.CallerTakes.count() ? 20 : 2000;
        TPages pages(n);
        const std::thread::id caller = std::this_thread::get_id();
        std::vector<TPdfPageGDI*> replayed, released;
        std::atomic<bool> offCaller{true};
        TPdfReplayAhead ahead(
            [&](TPdfPageGDI* p) {
                if (std::this_thread::get_id() == caller) offCaller = false;
                std::this_thread::sleep_for(c.ReplayTakes);
                replayed.push_back(p);
            },
            [&](TPdfPageGDI* p) {
                EXPECT_EQ(std::this_thread::get_id(), caller);
                released.push_back(p);
            });
        for (int i = 0; i < n; ++i) {
            ahead.Start(pages[size_t(i)]);
            std::this_thread::sleep_for(c.CallerTakes);
            ahead.Finish();
            // What the worker did is seen by the caller.
            ASSERT_EQ(replayed.size(), size_t(i + 1));
            ASSERT_EQ(released.size(), size_t(i + 1));
            EXPECT_EQ(released.back(), pages[size_t(i)]);
        }
        EXPECT_TRUE(offCaller);
        EXPECT_EQ(replayed, released);
        ahead.Finish();  // nothing handed over: nothing happens
        EXPECT_EQ(released.size(), size_t(n));
    }
}

TEST(ReplayAhead, AFailureReachesTheCallerAndTheNextPageGoesOn) {
    TPages pages(3);
    int completed = 0, released = 0;
    TPdfReplayAhead ahead(
        [&](TPdfPageGDI* p) {
            if (p == pages[1]) throw std::runtime_error("replay failed");
            ++completed;
        },
        [&](TPdfPageGDI*) { ++released; });
    ahead.Start(pages[0]);
    ahead.Finish();
    ahead.Start(pages[1]);
    try {
        ahead.Finish();
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "replay failed");
    }
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(released, 2);  // the failed page's recording is freed too
    ahead.Finish();          // raised once only
    ahead.Start(pages[2]);
    ahead.Finish();
    EXPECT_EQ(completed, 2);
}

TEST(ReplayAhead, AbandonedOrDestroyedWhileAPageReplays) {
    TPages pages(2);
    int released = 0;
    std::atomic<int> replayed{0};
    {
        TPdfReplayAhead ahead(
            [&](TPdfPageGDI*) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                ++replayed;
            },
            [&](TPdfPageGDI*) { ++released; });
        ahead.Start(pages[0]);
        ahead.Wait();
        ahead.Abandon();  // frees the page
        EXPECT_EQ(replayed, 1);
        EXPECT_EQ(released, 1);
        ahead.Start(pages[1]);
    }  // the destructor waits for the replay too
    EXPECT_EQ(replayed, 2);
    EXPECT_EQ(released, 2);
}

}  // namespace
}  // namespace qel
