// The font layer used from several threads at once.
#include <gtest/gtest.h>

#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/fonts/FontLibrary.h"
#include "platform/fonts/Fonts.h"
#include "platform/sys/AsciiCase.h"
#include "platform/text/CodePages.h"
#include "tests/support/SelectedFont.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TinyFont.h"

namespace qel {
namespace {

TEST(FontThreads, HandlesMadeOnManyThreadsAreDistinctAndKeepTheirFonts) {
    constexpr int kThreads = 8, kFonts = 150;
    std::vector<std::vector<HFONT>> made(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kFonts; ++i) {
                // Heights tell the fonts apart; families alternate so that
                // resolution and face opening run on every thread.
                TLogFont lf = TSelectedFont::MakeLogFont(i % 2 ? u"宋体" : u"Arial", -(t * 1000 + i + 1));
                made[size_t(t)].push_back(CreateFontIndirect(lf));
            }
        });
    for (std::thread& thread : threads) thread.join();

    std::set<HFONT> distinct;
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kFonts; ++i) {
            HFONT font = made[size_t(t)][size_t(i)];
            EXPECT_TRUE(distinct.insert(font).second) << "thread " << t << ", font " << i;
            TLogFont lf;
            ASSERT_TRUE(GetObject(font, lf));
            EXPECT_EQ(lf.lfHeight, -(t * 1000 + i + 1));
        }
    for (HFONT font : distinct) EXPECT_TRUE(DeleteObject(font));
}

// The installed families listed while other threads read the font files
// from the other end, ask for the families holding a word, and open and
// measure faces: every thread sees one list, and the same one.
TEST(FontThreads, FamiliesListedWhileOtherThreadsUseTheFonts) {
    auto names = [](const std::vector<TEnumLogFont>& entries) {
        std::vector<std::u16string> out;
        for (const TEnumLogFont& e : entries) out.push_back(e.elfLogFont.lfFaceName);
        return out;
    };
    TLogFont all;
    all.lfCharSet = DEFAULT_CHARSET;
    std::vector<std::future<std::vector<std::u16string>>> lists, holding;
    std::vector<std::future<int32_t>> widths;
    for (int t = 0; t < 3; ++t) {
        lists.push_back(std::async(std::launch::async, [&] {
            TDeviceContext dc;
            return names(EnumFontFamiliesEx(dc, all));
        }));
        holding.push_back(std::async(std::launch::async, [&] {
            TDeviceContext dc;
            return names(EnumFontFamiliesHolding(dc, all, "unicode"));
        }));
        widths.push_back(std::async(std::launch::async, [t] {
            TSelectedFont font(t % 2 ? u"宋体" : u"Arial", -1000);
            return font.Width(U'A');
        }));
    }
    std::thread backwards([] { TFontLibrary::Instance().ReadInstalledFilesBackwards(); });
    backwards.join();
    const std::vector<std::u16string> first = lists[0].get();
    ASSERT_FALSE(first.empty());
    for (size_t t = 1; t < lists.size(); ++t) EXPECT_EQ(lists[t].get(), first);
    std::vector<std::u16string> expected;
    for (const std::u16string& n : first)
        if (AsciiLower(Utf16ToUtf8(n)).find("unicode") != std::string::npos) expected.push_back(n);
    ASSERT_FALSE(expected.empty());
    for (auto& h : holding) EXPECT_EQ(h.get(), expected);
    for (auto& w : widths) EXPECT_GT(w.get(), 0);
}

// A thread that resolved a family before its font file was added, on
// another thread, finds the new font afterwards.
TEST(FontThreads, FontAddedOnOneThreadIsSeenByAThreadThatLookedBefore) {
    qeltest::TTempDir dir;
    std::promise<void> looked, added;
    std::future<void> addedDone = added.get_future();
    std::u16string before, after;
    int32_t width = 0;
    std::thread worker([&] {
        {
            TSelectedFont font(u"QelThreadLate", -1000);
            before = GetTextFace(font.DC());
        }
        looked.set_value();
        addedDone.wait();
        TSelectedFont font(u"QelThreadLate", -1000);
        after = GetTextFace(font.DC());
        width = font.Width(U'A');
    });
    looked.get_future().wait();
    qeltest::TTinyFont tiny;
    tiny.Advances = {500, 730};
    tiny.Cmaps.push_back({3, 1, 4, {{U'A', 1}}});
    bool installed = qeltest::InstallTinyFont(dir.Path(), "QelThreadLate", tiny);
    added.set_value();
    worker.join();

    ASSERT_TRUE(installed);
    EXPECT_NE(before, u"QelThreadLate");
    EXPECT_EQ(after, u"QelThreadLate");
    EXPECT_EQ(width, 730);
}

}  // namespace
}  // namespace qel
