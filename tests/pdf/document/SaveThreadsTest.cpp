// A save on several threads gives the bytes of a save on one: streams deflate
// on workers and are written in order. Dates are forced; subset tags (and,
// for encrypted files, keys and IDs) are set aside.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "pdf/QelPdf.h"
#include "pdf/file/PdfEncryption.h"
#include "pdf/gdi/PdfDocumentGDI.h"
#include "platform/canvas/Canvas.h"
#include "platform/image/Bitmap.h"
#include "platform/sys/DateTime.h"
#include "platform/sys/SpinWait.h"
#include "platform/sys/ThreadPool.h"
#include "tests/support/TestSupport.h"

namespace qel {
namespace {

TDateTime FixedDate() { return EncodeDate(2024, 5, 17) + EncodeTime(9, 30, 0, 0); }

const std::u16string kLine = u"多线程压缩的页面内容 Pages deflate on workers, ½ € ";

// How a file is written: at once, or page by page with a flush after each
// page, or page by page with AddPage flushing the page before (recorded
// pages after the first three then replay on a worker while the next one
// is recorded).
enum class TSave { kWhole, kDirect, kDirectByAddPage };

// Text pages drawn on the document's canvas; page flushes when direct.
void DrawTextPages(TPdfDocument& doc, TSave save) {
    for (int page = 0; page < 6; ++page) {
        doc.AddPage();
        TPdfCanvas* c = doc.Canvas();
        for (int line = 0; line < 30; ++line) {
            c->SetFont(line % 2 ? "宋体" : "Arial", 9 + line % 3, 0);
            std::u16string text = kLine + std::u16string(1, char16_t(u'A' + line % 26));
            c->TextOutW(40, float(800 - 24 * line), text.c_str());
        }
        c->MoveTo(40, 60);
        c->LineTo(500, 60);
        c->Stroke();
        if (save == TSave::kDirect) doc.SaveToStreamDirectPageFlush(true);
    }
}

TBitmap Gradient(int w, int h) {
    TBitmap b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b.SetPixel(x, y, TColorRef(uint32_t(x * 3) | uint32_t(y * 5) << 8 | 0x400000));
    return b;
}

// Recorded pages with text, shapes and pictures; page flushes when direct.
void DrawRecordedPages(TPdfDocument& base, TSave save) {
    auto& doc = static_cast<TPdfDocumentGDI&>(base);
    const TBitmap picture = Gradient(60, 40);
    for (int page = 0; page < 5; ++page) {
        doc.AddPage();
        TCanvas* c = doc.VCLCanvas();
        c->Brush().SetStyle(TBrushStyle::bsClear);
        c->Font().SetName(u"宋体");
        for (int line = 0; line < 25; ++line) {
            c->Font().SetSize(10 + line % 4);
            c->TextOut(50, 60 + 30 * line, kLine + std::u16string(1, char16_t(u'0' + page)));
        }
        c->Rectangle(40, 40, 500, 900);
        c->Draw(300, 100 + 10 * page, picture);
        if (save == TSave::kDirect) doc.SaveToStreamDirectPageFlush();
    }
}

// Recorded pages in several faces whose text the faces partly lack: the
// replay adds fall-back fonts on the pages where their characters first
// appear (page 0: Latin only; 4: Chinese; 6: symbols), so font objects are
// made between pages. Styles and a picture vary from page to page.
void DrawRecordedFallbackPages(TPdfDocument& base, TSave save) {
    auto& doc = static_cast<TPdfDocumentGDI&>(base);
    const TBitmap picture = Gradient(24, 16);
    const char16_t* const faces[] = {u"Arial", u"Times New Roman", u"Courier New", u"宋体"};
    const std::u16string lines[] = {
        u"Latin text only, in plain faces ",
        u"Mixed: 回放 on a worker, € and ½ ",
        u"中文段落 with Latin words 和标点，。",
        u"Symbols ☃ ♞ ☂ and arrows ⇄ ⇶ ",
    };
    for (int page = 0; page < 8; ++page) {
        doc.AddPage();
        TCanvas* c = doc.VCLCanvas();
        c->Brush().SetStyle(TBrushStyle::bsClear);
        for (int line = 0; line < 16; ++line) {
            TFont& f = c->Font();
            f.SetName(faces[(page + line) % 4]);
            f.SetSize(9 + line % 5);
            TFontStyles style;
            if ((line + page) % 2) style.Include(TFontStyle::fsBold);
            if ((line + page) % 4 >= 2) style.Include(TFontStyle::fsItalic);
            f.SetStyle(style);
            const int kind = std::min(page / 2, 3) >= line % 4 ? line % 4 : 0;
            c->TextOut(40, 50 + 40 * line, lines[kind] + std::u16string(1, char16_t(u'a' + page)));
        }
        if (page % 2) c->Draw(400, 80 + 20 * page, picture);
        if (save == TSave::kDirect) doc.SaveToStreamDirectPageFlush();
    }
}

// Recorded pages with calls of the document between them: bookmarks, links
// and outline entries, text drawn on the document's canvas over the
// recording, a picture placed by the document, a setting changed. Each
// call waits for a page replaying on a worker, and sees what it left.
void DrawRecordedPagesWithCalls(TPdfDocument& base, TSave save) {
    auto& doc = static_cast<TPdfDocumentGDI&>(base);
    const TBitmap picture = Gradient(30, 20);
    for (int page = 0; page < 8; ++page) {
        doc.AddPage();
        EXPECT_EQ(doc.RawPages().size(), size_t(page + 1));
        TCanvas* c = doc.VCLCanvas();
        c->Brush().SetStyle(TBrushStyle::bsClear);
        c->Font().SetName(page % 2 ? u"Arial" : u"宋体");
        for (int line = 0; line < 12; ++line)
            c->TextOut(50, 60 + 40 * line, kLine + std::u16string(1, char16_t(u'0' + page)));
        if (page >= 5) c->Draw(300, 700 - 10 * page, picture);
        const std::string mark = "mark" + std::to_string(page);
        doc.CreateBookMark(float(700 - 10 * page), mark);
        doc.CreateLink(TPdfRect{40, 40, 200, 60}, "mark0");
        doc.CreateOutline(u"Seite " + std::u16string(1, char16_t(u'1' + page)), 0, 600);
        TPdfCanvas* direct = doc.Canvas();
        direct->SetFont(page % 2 ? "宋体" : "Times New Roman", 14, 0);
        direct->TextOutW(300, 780, u"直接 drawn on the page");
        const TPdfBox at{300, 100, 60, 40};
        doc.CreateOrGetImage(&picture, &at, nullptr);
        if (page == 5) doc.SetEmbeddedTTF(false);
        if (save == TSave::kDirect) doc.SaveToStreamDirectPageFlush();
    }
}

enum class TKind { kText, kRecorded, kRecordedFallback, kRecordedWithCalls };
enum class TCrypt { kNone, kRC4, kAES };

struct TCase {
    const char* Name;
    TKind Kind;
    TSave Saving;
    bool Pdf15;  // object streams and a cross-reference stream; fonts not embedded
    TCrypt Crypt;
};

std::string Save(const TCase& c, int threads) {
    TPdfEncryption* enc = nullptr;
    if (c.Crypt == TCrypt::kRC4) enc = TPdfEncryption::New(TPdfEncryptionLevel::elRC4_128, u"", u"owner", 0).release();
    if (c.Crypt == TCrypt::kAES) enc = TPdfEncryption::New(TPdfEncryptionLevel::elAES_256, u"", u"owner", 0).release();
    std::unique_ptr<TPdfDocument> doc;
    const bool outlines = c.Kind == TKind::kRecordedWithCalls;
    if (c.Kind != TKind::kText)
        doc = std::make_unique<TPdfDocumentGDI>(outlines, 0, false, enc);
    else
        doc = std::make_unique<TPdfDocument>(false, 0, false, enc);
    // Subset tags packed in a compressed object stream cannot be set aside.
    doc->SetEmbeddedTTF(!c.Pdf15);
    doc->SetThreadCount(threads);
    EXPECT_EQ(doc->ThreadCount(), threads);
    if (c.Pdf15) doc->SetGeneratePDF15File(true);
    doc->Info()->SetCreationDate(FixedDate());
    TMemoryStream ms;
    const bool direct = c.Saving != TSave::kWhole;
    if (direct) doc->SaveToStreamDirectBegin(ms, FixedDate());
    switch (c.Kind) {
        case TKind::kText: DrawTextPages(*doc, c.Saving); break;
        case TKind::kRecorded: DrawRecordedPages(*doc, c.Saving); break;
        case TKind::kRecordedFallback: DrawRecordedFallbackPages(*doc, c.Saving); break;
        case TKind::kRecordedWithCalls: DrawRecordedPagesWithCalls(*doc, c.Saving); break;
    }
    if (direct)
        doc->SaveToStreamDirectEnd();
    else
        doc->SaveToStream(ms, FixedDate());
    return qeltest::WithoutSubsetTags(ms.Data());
}

// An encrypted file's keys and ID are random: compare what a reader
// decrypts, with the ID left out.
std::string Decrypted(const std::string& pdf, qeltest::TTempDir& dir, const std::string& name) {
    const std::string in = dir.File(name + ".pdf"), out = dir.File(name + "-clear.pdf");
    qeltest::WriteFile(in, pdf);
    auto run = qeltest::RunCommand("qpdf --decrypt --static-id " + qeltest::Quote(in) + " " + qeltest::Quote(out));
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    std::string clear = qeltest::WithoutSubsetTags(qeltest::ReadFile(out));
    if (size_t id = clear.rfind("/ID [<"); id != std::string::npos) clear.erase(id, clear.find(']', id) - id);
    return clear;
}

TEST(SaveThreads, SameBytesWithOneTwoAndEightThreads) {
    const TCase cases[] = {
        {"text, whole save", TKind::kText, TSave::kWhole, false, TCrypt::kNone},
        {"text, direct save", TKind::kText, TSave::kDirect, false, TCrypt::kNone},
        {"text, object streams", TKind::kText, TSave::kWhole, true, TCrypt::kNone},
        {"recorded with pictures, whole save", TKind::kRecorded, TSave::kWhole, false, TCrypt::kNone},
        {"recorded with pictures, direct save", TKind::kRecorded, TSave::kDirect, false, TCrypt::kNone},
        {"recorded, direct, object streams", TKind::kRecorded, TSave::kDirect, true, TCrypt::kNone},
        {"text, direct, RC4", TKind::kText, TSave::kDirect, false, TCrypt::kRC4},
        {"recorded, whole, AES", TKind::kRecorded, TSave::kWhole, false, TCrypt::kAES},
        {"text, direct, AES, object streams", TKind::kText, TSave::kDirect, true, TCrypt::kAES},
        {"recorded fall-back fonts, whole save", TKind::kRecordedFallback, TSave::kWhole, false, TCrypt::kNone},
        {"recorded fall-back fonts, direct save", TKind::kRecordedFallback, TSave::kDirect, false, TCrypt::kNone},
        {"recorded fall-back fonts, direct, object streams", TKind::kRecordedFallback, TSave::kDirect, true,
         TCrypt::kNone},
        {"recorded fall-back fonts, direct, AES", TKind::kRecordedFallback, TSave::kDirect, false, TCrypt::kAES},
        {"recorded with pictures, pages flushed by AddPage", TKind::kRecorded, TSave::kDirectByAddPage, false,
         TCrypt::kNone},
        {"recorded, flushed by AddPage, object streams", TKind::kRecorded, TSave::kDirectByAddPage, true,
         TCrypt::kNone},
        {"recorded fall-back fonts, flushed by AddPage", TKind::kRecordedFallback, TSave::kDirectByAddPage, false,
         TCrypt::kNone},
        {"recorded fall-back fonts, flushed by AddPage, AES", TKind::kRecordedFallback, TSave::kDirectByAddPage, false,
         TCrypt::kAES},
        {"recorded with calls between, whole save", TKind::kRecordedWithCalls, TSave::kWhole, false, TCrypt::kNone},
        {"recorded with calls between, direct save", TKind::kRecordedWithCalls, TSave::kDirect, false, TCrypt::kNone},
        {"recorded with calls between, flushed by AddPage", TKind::kRecordedWithCalls, TSave::kDirectByAddPage, false,
         TCrypt::kNone},
    };
    qeltest::TTempDir dir;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string one = Save(c, 1);
        ASSERT_GT(one.size(), 2000u);
        const bool encrypted = c.Crypt != TCrypt::kNone;
        const std::string reference = encrypted ? Decrypted(one, dir, "one") : one;
        for (int threads : {2, 8}) {
            SCOPED_TRACE(threads);
            const std::string many = Save(c, threads);
            if (!encrypted) {
                EXPECT_EQ(many.size(), one.size());
            }
            EXPECT_TRUE((encrypted ? Decrypted(many, dir, "many") : many) == reference);
        }
        const std::string path = dir.File("check.pdf");
        qeltest::WriteFile(path, Save(c, 8));
        auto check = qeltest::RunCommand("qpdf --check " + qeltest::Quote(path));
        EXPECT_EQ(check.ExitCode, 0) << check.Output;
        if (c.Kind == TKind::kRecordedFallback) {
            // The fixture does what it is for: fall-back fonts on later
            // pages, their text extractable.
            auto fonts = qeltest::RunCommand("pdffonts " + qeltest::Quote(path));
            EXPECT_GE(std::count(fonts.Output.begin(), fonts.Output.end(), '\n'), 2 + 8) << fonts.Output;
            auto text = qeltest::RunCommand("pdftotext " + qeltest::Quote(path) + " -");
            for (const char* expected : {"Symbols ☃ ♞ ☂ and arrows ⇄ ⇶ g", "中文段落 with Latin words 和标点，。e"})
                EXPECT_NE(text.Output.find(expected), std::string::npos) << expected;
        }
    }
}

// Fonts embedded in each form a save makes their programs in: subsets of
// TrueType (Arial) and CFF faces (宋体, 黑体), a whole face, and PDF/A with
// its CID sets. With several threads the programs are made on workers.
struct TFontCase {
    const char* Name;
    std::vector<const char*> Faces;
    bool WholeFonts;
    bool PdfA;
};

std::string SaveFonts(const TFontCase& c, int threads) {
    TPdfDocument doc(false, 0, c.PdfA, nullptr);
    doc.SetEmbeddedTTF(true);
    doc.SetEmbeddedWholeTTF(c.WholeFonts);
    doc.SetThreadCount(threads);
    doc.Info()->SetCreationDate(FixedDate());
    for (int page = 0; page < 2; ++page) {
        doc.AddPage();
        for (size_t f = 0; f < c.Faces.size(); ++f) {
            doc.Canvas()->SetFont(c.Faces[f], 11, f % 2 ? 1 : 0);
            doc.Canvas()->TextOutW(40, float(760 - 40 * f - 300 * page), kLine.c_str());
        }
    }
    TMemoryStream ms;
    doc.SaveToStream(ms, FixedDate());
    // PDF/A's file identifier is random.
    std::string pdf = qeltest::WithoutSubsetTags(ms.Data());
    if (size_t id = pdf.rfind("/ID["); id != std::string::npos) pdf.erase(id, pdf.find(']', id) - id);
    return pdf;
}

TEST(SaveThreads, FontProgramsMadeOnWorkersGiveTheSameBytes) {
    const TFontCase cases[] = {
        {"TrueType and CFF subsets", {"Arial", "宋体", "黑体", "Courier New"}, false, false},
        {"a whole TrueType face", {"Arial"}, true, false},
        {"PDF/A, TrueType and CFF", {"Arial", "宋体"}, false, true},
    };
    for (const TFontCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string one = SaveFonts(c, 1);
        ASSERT_NE(one.find("/FontFile"), std::string::npos);
        if (c.PdfA) {
            ASSERT_NE(one.find("/CIDSet"), std::string::npos);
        }
        for (int threads : {2, 8}) {
            SCOPED_TRACE(threads);
            EXPECT_TRUE(SaveFonts(c, threads) == one);
        }
    }
}

// Takes the header, then fails every write.
class TFailingStream : public TMemoryStream {
public:
    int64_t Write(const void* buffer, int64_t count) override {
        if (Size() > 0) throw EStreamError("the disk is full");
        return TMemoryStream::Write(buffer, count);
    }
};

int ThreadsOfThisProcess();
int ThreadsOnceSettledAt(int expected);

TEST(SaveThreads, FailedWriteWithFontProgramsOnWorkers) {
    const int before = ThreadsOfThisProcess();
    for (int threads : {1, 8}) {
        SCOPED_TRACE(threads);
        TPdfDocument doc;
        doc.SetEmbeddedTTF(true);
        doc.SetThreadCount(threads);
        TFailingStream out;
        doc.SaveToStreamDirectBegin(out);
        doc.AddPage();
        for (const char* face : {"宋体", "黑体", "Arial"}) {
            doc.Canvas()->SetFont(face, 12, 0);
            doc.Canvas()->TextOutW(40, 700, kLine.c_str());
        }
        EXPECT_THROW(doc.SaveToStreamDirectEnd(), EStreamError);
    }
    EXPECT_EQ(ThreadsOnceSettledAt(before), before);
}

// Objects the registry still holds in a direct save after so many pages.
int LiveObjects(int threads, int pages) {
    TPdfDocument doc;
    doc.SetThreadCount(threads);
    TMemoryStream ms;
    doc.SaveToStreamDirectBegin(ms);
    for (int i = 0; i < pages; ++i) {
        doc.AddPage();
        doc.Canvas()->SetFont("Arial", 12, 0);
        doc.Canvas()->TextOutW(40, 700, kLine.c_str());
        doc.SaveToStreamDirectPageFlush(true);
    }
    int live = 0;
    for (int i = 1; i < doc.Xref()->ItemCount(); ++i) live += doc.Xref()->Items(i)->Value() != nullptr;
    doc.SaveToStreamDirectEnd();
    return live;
}

TEST(SaveThreads, WaitingPagesLeaveMemoryOnceWritten) {
    for (int threads : {1, 2, 8}) {
        SCOPED_TRACE(threads);
        EXPECT_EQ(LiveObjects(threads, 10), LiveObjects(threads, 30));
    }
}

int ThreadsOfThisProcess() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
        closedir(d);
    }
    return n;
}

// The thread count once it is expected, or after a few seconds. A joined
// thread may stay listed for a moment while the kernel finishes its exit.
int ThreadsOnceSettledAt(int expected) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int n = ThreadsOfThisProcess();
    while (n != expected && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        n = ThreadsOfThisProcess();
    }
    return n;
}

TEST(SaveThreads, NoWorkerOutlivesTheSaveOrTheDocument) {
    const int before = ThreadsOfThisProcess();
    const TCase direct{"", TKind::kText, TSave::kDirect, false, TCrypt::kNone};
    Save(direct, 8);
    EXPECT_EQ(ThreadsOnceSettledAt(before), before);
    {
        // A direct save never ended: its workers go with the document.
        TPdfDocument doc;
        doc.SetThreadCount(8);
        TMemoryStream ms;
        doc.SaveToStreamDirectBegin(ms);
        DrawTextPages(doc, TSave::kDirect);
        EXPECT_GT(ThreadsOfThisProcess(), before);
    }
    EXPECT_EQ(ThreadsOnceSettledAt(before), before);
}

// A stream that takes so many bytes, then no more.
class TFullStream : public TMemoryStream {
public:
    explicit TFullStream(int64_t room) : fRoom(room) {}
    int64_t Write(const void* buffer, int64_t count) override {
        if (Position() + count > fRoom) return 0;
        return TMemoryStream::Write(buffer, count);
    }

private:
    int64_t fRoom;
};

// The text job on a stream that fills up: pages replayed and flushed on the
// worker fail there, and the failure reaches the caller at its next call,
// as it does when each page is flushed at once.
TEST(SaveThreads, AFailedWriteOfAPageOnTheWorkerReachesTheCaller) {
    const int before = ThreadsOfThisProcess();
    for (int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        // About half the pages fit.
        TFullStream stream(20000);
        int added = 0;
        bool raised = false;
        {
            TPdfDocumentGDI doc;
            doc.SetThreadCount(threads);
            doc.SaveToStreamDirectBegin(stream);
            try {
                for (; added < 60; ++added) {
                    doc.AddPage();
                    TCanvas* c = doc.VCLCanvas();
                    c->Font().SetName(u"宋体");
                    for (int line = 0; line < 30; ++line) c->TextOut(50, 60 + 30 * line, kLine);
                }
            } catch (const EStreamError& e) {
                raised = true;
                EXPECT_NE(std::string(e.what()).find("Cannot write"), std::string::npos) << e.what();
            }
            // The document is left unfinished: freeing it is all that is asked.
        }
        EXPECT_TRUE(raised);
        EXPECT_GT(added, 20);
        EXPECT_LE(stream.Size(), 20000);
    }
    EXPECT_EQ(ThreadsOnceSettledAt(before), before);
}

TEST(SaveThreads, ThreadCountSetting) {
    TPdfDocument doc;
    EXPECT_GE(doc.ThreadCount(), 1);
    doc.SetThreadCount(3);
    EXPECT_EQ(doc.ThreadCount(), 3);
    doc.SetThreadCount(0);
    EXPECT_GE(doc.ThreadCount(), 1);
    EXPECT_THROW(doc.SetThreadCount(-1), EPdfInvalidOperation);
}

// A condition that takes what it finds is asked until it is true, and its
// one true answer is the result, whether the process spins or not.
TEST(SpinWait, TheOneTrueAnswerIsTheResult) {
    using namespace std::chrono_literals;
    for (int trueAt : {1, 2, 50}) {
        SCOPED_TRACE(trueAt);
        int calls = 0;
        const bool got = SpinFor(20ms, [&] { return ++calls == trueAt; });
        EXPECT_EQ(got, SpinningPays() || trueAt == 1);
        if (got) {
            EXPECT_EQ(calls, trueAt);
        }
    }
    int calls = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(SpinFor(2ms, [&] { return ++calls < 0; }));
    if (SpinningPays()) {
        EXPECT_GE(std::chrono::steady_clock::now() - start, 2ms);
    }
}

TEST(ThreadPool, ResultsAndExceptionsReachTheCaller) {
    TThreadPool pool(3);
    EXPECT_EQ(pool.WorkerCount(), 3);
    std::vector<std::future<int>> results;
    for (int i = 0; i < 50; ++i)
        results.push_back(pool.Submit([i]() -> int {
            if (i % 7 == 3) throw std::runtime_error("job " + std::to_string(i));
            return i * i;
        }));
    for (int i = 0; i < 50; ++i) {
        if (i % 7 == 3) {
            try {
                results[size_t(i)].get();
                ADD_FAILURE() << "job " << i << " did not throw";
            } catch (const std::runtime_error& e) {
                EXPECT_EQ(std::string(e.what()), "job " + std::to_string(i));
            }
        } else {
            EXPECT_EQ(results[size_t(i)].get(), i * i);
        }
    }
}

TEST(ThreadPool, WorkersStartOnlyForJobsNoIdleWorkerTakes) {
    TThreadPool pool(3);
    EXPECT_EQ(pool.StartedWorkers(), 0);
    std::promise<void> gate;
    std::shared_future<void> open = gate.get_future().share();
    std::vector<std::future<void>> jobs;
    // Each job holds its worker until the gate opens: every new one finds
    // no idle worker, up to the pool's size.
    const int expected[] = {1, 2, 3, 3, 3};
    for (int started : expected) {
        jobs.push_back(pool.Submit([open] { open.wait(); }));
        EXPECT_EQ(pool.StartedWorkers(), started);
    }
    gate.set_value();
    for (auto& job : jobs) job.get();
    EXPECT_EQ(pool.StartedWorkers(), 3);
}

TEST(ThreadPool, DestroyedWithJobsWaiting) {
    std::future<void> last;
    {
        TThreadPool pool(1);
        std::promise<void> gate;
        std::shared_future<void> open = gate.get_future().share();
        pool.Submit([open] { open.wait(); });
        last = pool.Submit([] {});
        gate.set_value();
    }
    // Either run before the workers stopped or dropped, never left hanging.
    try {
        last.get();
    } catch (const std::future_error& e) {
        EXPECT_EQ(e.code(), std::future_errc::broken_promise);
    }
}

}  // namespace
}  // namespace qel
