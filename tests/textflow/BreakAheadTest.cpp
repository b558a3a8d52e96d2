// Break opportunities worked out ahead on workers are those of each line
// worked out on the spot, and the layout does not depend on the threads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf/document/PdfInfo.h"
#include "platform/sys/DateTime.h"
#include "platform/sys/ThreadPool.h"
#include "platform/text/LineBreaks.h"
#include "tests/support/TestSupport.h"
#include "tests/textflow/TextFlowTestSupport.h"
#include "textflow/BreakAhead.h"
#include "textflow/FlowEntries.h"
#include "textflow/PdfTextHelper.h"

namespace qel {
namespace {

// Lines of every kind and length, ended by LF, CR LF, lone CR and CR CR LF,
// with empty lines: many batches of the work ahead.
std::u16string MixedText() {
    const std::u16string pieces[] = {
        u"春江潮水连海平，海上明月共潮生。",
        u"Hello, world: a line of Latin words (and numbers 3.14).",
        u"「引号」与（括号）不在行首或行尾。",
        u"\U00020000\U00020001 surrogate pairs 😀 and marks e\u0301",
        u"",
        u"a",
        u"       ",
        u"مرحبا بالعالم",
        u"\u2028separator inside",
    };
    const std::u16string ends[] = {u"\n", u"\r\n", u"\r", u"\r\r\n"};
    std::u16string text;
    for (int i = 0; i < 900; ++i) {
        std::u16string line;
        for (int k = 0; k <= i % 7; ++k) line += pieces[size_t(i * 5 + k) % std::size(pieces)];
        text += line + ends[size_t(i) % std::size(ends)];
    }
    return text + u"末行没有换行";
}

std::vector<std::u16string_view> Lines(std::u16string_view text) {
    std::vector<std::u16string_view> lines;
    TFlowEntries entries(text);
    std::u16string_view e;
    while (entries.Next(e))
        if (!e.empty()) lines.push_back(e);
    return lines;
}

TEST(BreakAhead, SameOpportunitiesAsOnTheSpot) {
    const std::u16string text = MixedText();
    const std::vector<std::u16string_view> lines = Lines(text);
    ASSERT_GT(lines.size(), 800u);
    for (int workers : {0, 1, 3}) {
        SCOPED_TRACE(workers);
        std::unique_ptr<TThreadPool> pool = workers ? std::make_unique<TThreadPool>(workers) : nullptr;
        TBreakAhead ahead(text, pool.get());
        for (size_t i = 0; i < lines.size(); ++i)
            ASSERT_EQ(ahead.Take(lines[i]), LineBreakOpportunities(lines[i])) << "line " << i;
        // Past the end, and for text of its own, it works them out at once.
        EXPECT_EQ(ahead.Take(u"more text"), LineBreakOpportunities(u"more text"));
    }
}

// A line asked out of turn (another text, or the same characters elsewhere)
// gets its own opportunities, and the lines after it still come right.
TEST(BreakAhead, LinesOutOfTurn) {
    const std::u16string text = MixedText();
    const std::vector<std::u16string_view> lines = Lines(text);
    TThreadPool pool(2);
    TBreakAhead ahead(text, &pool);
    const std::u16string copy(lines[0]);
    EXPECT_EQ(ahead.Take(copy), LineBreakOpportunities(copy));
    for (size_t i = 0; i < 200; ++i) ASSERT_EQ(ahead.Take(lines[i]), LineBreakOpportunities(lines[i])) << i;
    EXPECT_EQ(ahead.Take(lines[500]), LineBreakOpportunities(lines[500]));
}

// Leaving early (an error in the layout) waits for the work under way.
TEST(BreakAhead, LeftEarly) {
    const std::u16string text = MixedText();
    TThreadPool pool(3);
    for (int taken = 0; taken < 3; ++taken) {
        TBreakAhead ahead(text, &pool);
        std::vector<std::u16string_view> lines = Lines(text);
        for (int i = 0; i < taken; ++i) ahead.Take(lines[size_t(i)]);
    }
}

// The recorded pages are the same whatever the document's threads, in the
// default layout and in the book layout (no empty entries, justified).
TEST(BreakAhead, LayoutDoesNotDependOnTheThreads) {
    const std::u16string text = MixedText();
    for (bool book : {false, true}) {
        std::vector<std::string> first;
        for (int threads : {1, 2, 4}) {
            SCOPED_TRACE(threads);
            TPdfDocumentGDI doc;
            doc.SetThreadCount(threads);
            TPdfPage* page = doc.AddPage();
            TPdfTextHelper helper(&doc, page);
            helper.SetMargins(2, 2, 2, 2);
            helper.SetFont(u"宋体", 14, 0, 0);
            helper.SetIndent(2);
            if (book) {
                helper.SetEmptyEntries(false);
                helper.SetAlignment(TPdfTextAlign::taJustify);
                helper.SetHangingPunctuation(true);
                helper.SetPunctuationCompression(true);
                helper.SetCjkLatinSpace(true);
                helper.SetLinePitch(1.6);
                helper.SetPageNumbers(true);
            }
            helper.WriteText(text);
            std::vector<std::string> pages;
            for (TPdfPage* p : doc.RawPages()) {
                auto* gdi = static_cast<TPdfPageGDI*>(p);
                gdi->CloseVCLCanvas();
                pages.push_back(gdi->VCLMetaFileBytes());
            }
            ASSERT_GT(pages.size(), 10u);
            if (first.empty())
                first = pages;
            else
                EXPECT_TRUE(pages == first);
        }
    }
}

// The text job written page by page: each page replays on a worker while
// the next is laid out, and the file is the one a single thread writes.
TEST(BreakAhead, DirectSaveGivesTheSameFileWhateverTheThreads) {
    const std::u16string text = MixedText();
    const TDateTime date = EncodeDate(2025, 1, 2) + EncodeTime(3, 4, 5, 0);
    std::string first;
    for (int threads : {1, 2, 4}) {
        SCOPED_TRACE(threads);
        TMemoryStream ms;
        {
            TPdfDocumentGDI doc;
            doc.SetThreadCount(threads);
            doc.SetUseUniscribe(true);
            doc.Info()->SetCreationDate(date);
            doc.SaveToStreamDirectBegin(ms, date);
            TPdfPage* page = doc.AddPage();
            TPdfTextHelper helper(&doc, page);
            helper.SetMargins(2, 2, 2, 2);
            helper.SetFont(u"宋体", 14, 0, 0);
            helper.WriteText(u"标题 Title\n");
            helper.SetFont(u"黑体", 11, 0, 0);
            helper.SetIndent(2);
            helper.WriteText(text);
            EXPECT_GT(doc.RawPages().size(), 10u);
            doc.SaveToStreamDirectEnd();
        }
        const std::string pdf = qeltest::WithoutSubsetTags(ms.Data());
        if (first.empty())
            first = pdf;
        else
            EXPECT_TRUE(pdf == first);
    }
}

}  // namespace
}  // namespace qel
