// Saving a GDI document: recorded pages replayed in one save or page by
// page, and the memory a long streamed document needs.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <set>

#include "pdf/QelPdf.h"
#include "pdf/gdi/PdfDocumentGDI.h"
#include "platform/canvas/Canvas.h"
#include "platform/image/Bitmap.h"
#include "tests/support/TestSupport.h"

namespace qel {
namespace {

using qeltest::Quote;
using qeltest::RunCommand;

std::string Save(TPdfDocumentGDI& doc) {
    TMemoryStream ms;
    doc.SaveToStream(ms);
    return ms.Data();
}

// The text of object n ("n 0 obj" up to "endobj").
std::string ObjectText(const std::string& pdf, int n) {
    std::string head = "\n" + std::to_string(n) + " 0 obj";
    size_t at = pdf.find(head);
    if (at == std::string::npos) return {};
    size_t end = pdf.find("endobj", at);
    return pdf.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
}

// pdftotext of one page.
std::string PageText(const qeltest::TTempDir& dir, const std::string& pdf, int page) {
    std::string path = dir.File("doc.pdf");
    qeltest::WriteFile(path, pdf);
    auto r = RunCommand("pdftotext -enc UTF-8 -f " + std::to_string(page) + " -l " + std::to_string(page) + " " +
                        Quote(path) + " -");
    return r.ExitCode == 0 ? r.Output : "pdftotext failed: " + r.Output;
}

bool QpdfAccepts(const qeltest::TTempDir& dir, const std::string& pdf, std::string& output) {
    std::string path = dir.File("check.pdf");
    qeltest::WriteFile(path, pdf);
    auto r = RunCommand("qpdf --check " + Quote(path));
    output = r.Output;
    return r.ExitCode == 0;
}

void DrawLine(TCanvas* c, const std::u16string& text) {
    c->Brush().SetStyle(TBrushStyle::bsClear);
    c->Font().SetName(u"Arial");
    c->Font().SetSize(12);
    c->TextOut(76, 94, text);
}

TEST(DocumentGDISave, WithoutPagesSavesAnEmptyPageTree) {
    TPdfDocumentGDI doc;
    std::string pdf;
    ASSERT_NO_THROW(pdf = Save(doc));
    EXPECT_NE(ObjectText(pdf, 3).find("/Count 0"), std::string::npos) << ObjectText(pdf, 3);
    EXPECT_EQ(pdf.substr(pdf.size() - 6), "%%EOF\n");
    qeltest::TTempDir dir;
    std::string out;
    EXPECT_TRUE(QpdfAccepts(dir, pdf, out)) << out;
}

TEST(DocumentGDISave, NeverDrawnPageKeepsAnEmptyContentStream) {
    TPdfDocumentGDI doc;
    doc.AddPage();
    int contents = doc.Canvas()->Contents()->ObjectNumber();
    std::string pdf = Save(doc);
    std::string stream = ObjectText(pdf, contents);
    EXPECT_NE(stream.find("/Length 0"), std::string::npos) << stream;
    EXPECT_NE(ObjectText(pdf, 3).find("/Count 1"), std::string::npos);
    qeltest::TTempDir dir;
    std::string out;
    EXPECT_TRUE(QpdfAccepts(dir, pdf, out)) << out;
}

TEST(DocumentGDISave, RecordedTextKeepsWhatFollowsAZero) {
    // The recording canvas takes text by length, and so does the replay.
    if (!qeltest::HaveProgram("pdftotext")) GTEST_SKIP() << "pdftotext is not installed";
    TPdfDocumentGDI doc;
    doc.AddPage();
    DrawLine(doc.VCLCanvas(), std::u16string(u"before\0after \0中文", 16));
    qeltest::TTempDir dir;
    const std::string pdf = Save(doc);
    const std::string text = PageText(dir, pdf, 1);
    EXPECT_NE(text.find("beforeafter 中文"), std::string::npos) << text;
    std::string out;
    EXPECT_TRUE(QpdfAccepts(dir, pdf, out)) << out;
}

TEST(DocumentGDISave, BothRecordedPagesCarryTheirDrawings) {
    if (!qeltest::HaveProgram("pdftotext")) GTEST_SKIP() << "pdftotext is not installed";
    for (int ppi : {96, 600}) {
        SCOPED_TRACE(ppi);
        TPdfDocumentGDI doc;
        doc.SetScreenLogPixels(ppi);
        doc.SetCompressionMethod(TPdfCompressionMethod::cmNone);
        TPdfPageGDI* first = doc.AddPage();
        int contents1 = doc.Canvas()->Contents()->ObjectNumber();
        DrawLine(doc.VCLCanvas(), u"Alpha first page");
        // Kept compressed while the second page is drawn.
        TPdfPageGDI* second = doc.AddPage();
        int contents2 = doc.Canvas()->Contents()->ObjectNumber();
        EXPECT_FALSE(first->VCLMetaFileCompressed().empty());
        DrawLine(doc.VCLCanvas(), u"Omega second page");
        doc.VCLCanvas()->Font().SetName(u"宋体");
        doc.VCLCanvas()->TextOut(76, 200, u"中文第二页");
        std::string pdf = Save(doc);

        EXPECT_EQ(ObjectText(pdf, contents1).find("/Length 0"), std::string::npos);
        EXPECT_EQ(ObjectText(pdf, contents2).find("/Length 0"), std::string::npos);
        // Both pages are stored again after the save.
        EXPECT_EQ(first->VCLCurrentMetaFile(), nullptr);
        EXPECT_EQ(second->VCLCurrentMetaFile(), nullptr);
        EXPECT_FALSE(second->VCLMetaFileCompressed().empty());

        qeltest::TTempDir dir;
        std::string page1 = PageText(dir, pdf, 1), page2 = PageText(dir, pdf, 2);
        EXPECT_NE(page1.find("Alpha first page"), std::string::npos) << page1;
        EXPECT_EQ(page1.find("Omega"), std::string::npos) << page1;
        EXPECT_NE(page2.find("Omega second page"), std::string::npos) << page2;
        EXPECT_NE(page2.find("中文第二页"), std::string::npos) << page2;
        std::string out;
        EXPECT_TRUE(QpdfAccepts(dir, pdf, out)) << out;
    }
}

TEST(DocumentGDISave, DirectSaveWritesEachContentStreamAtItsFlush) {
    TPdfDocumentGDI doc;
    doc.SetThreadCount(1);  // on one thread each object is out at its flush
    TMemoryStream ms;
    doc.SaveToStreamDirectBegin(ms);
    std::vector<int> pageObjects, contentObjects;
    for (int i = 1; i <= 3; ++i) {
        TPdfPageGDI* page = doc.AddPage();
        pageObjects.push_back(page->ObjectNumber());
        contentObjects.push_back(doc.Canvas()->Contents()->ObjectNumber());
        if (i != 2) DrawLine(doc.VCLCanvas(), u"Streamed page " + std::u16string(1, char16_t('0' + i)));
        int64_t before = doc.SaveToStreamWriter()->Position();
        doc.SaveToStreamDirectPageFlush(true);  // the argument is not used
        TPdfXref* xref = doc.Xref();
        if (i != 2) {
            // streamed: the content stream is in the output, the page waits for the end
            EXPECT_GT(xref->Items(contentObjects.back())->ByteOffset(), 0) << i;
            EXPECT_GT(doc.SaveToStreamWriter()->Position(), before);
            EXPECT_EQ(page->VCLCurrentCanvas(), nullptr);
            EXPECT_EQ(page->VCLCurrentMetaFile(), nullptr);
            EXPECT_TRUE(page->VCLMetaFileCompressed().empty());
        } else {
            // never drawn: its empty content stream comes at the end
            EXPECT_LE(xref->Items(contentObjects.back())->ByteOffset(), 0) << i;
        }
        EXPECT_LE(xref->Items(pageObjects.back())->ByteOffset(), 0) << i;
    }
    doc.SaveToStreamDirectEnd();
    const std::string& pdf = ms.Data();
    for (int i = 0; i < 3; ++i) {
        size_t page = pdf.find("\n" + std::to_string(pageObjects[size_t(i)]) + " 0 obj");
        ASSERT_NE(page, std::string::npos);
        if (i != 1) {
            size_t content = pdf.find("\n" + std::to_string(contentObjects[size_t(i)]) + " 0 obj");
            EXPECT_LT(content, page) << "content stream of page " << i + 1 << " comes first";
        }
    }
    qeltest::TTempDir dir;
    std::string out;
    EXPECT_TRUE(QpdfAccepts(dir, pdf, out)) << out;
    if (qeltest::HaveProgram("pdftotext")) {
        EXPECT_NE(PageText(dir, pdf, 1).find("Streamed page 1"), std::string::npos);
        EXPECT_EQ(PageText(dir, pdf, 2).find("Streamed"), std::string::npos);
        EXPECT_NE(PageText(dir, pdf, 3).find("Streamed page 3"), std::string::npos);
    }
}

// ---- a document is written once

// How a document is saved the first and the second time.
enum class TSaveWay { File, Stream, Direct };

// Saves doc the given way into path (a file, or a stream then written to
// path); true when the save reports success.
bool SaveWay(TPdfDocument& doc, TSaveWay way, const std::string& path, std::string& error) {
    try {
        if (way == TSaveWay::File) return doc.SaveToFile(path);
        TMemoryStream ms;
        if (way == TSaveWay::Stream) {
            doc.SaveToStream(ms);
        } else {
            doc.SaveToStreamDirectBegin(ms);
            doc.SaveToStreamDirectPageFlush();
            doc.SaveToStreamDirectEnd();
        }
        qeltest::WriteFile(path, ms.Data());
        return true;
    } catch (const EPdfInvalidOperation& e) {
        error = e.what();
        return false;
    }
}

TEST(DocumentGDISave, ASecondSaveIsRefusedAndLeavesFilesAsTheyWere) {
    struct TCase {
        const char* Name;
        bool Recorded;
        TSaveWay First, Second;
    } cases[] = {
        {"file then file", false, TSaveWay::File, TSaveWay::File},
        {"recorded: file then file", true, TSaveWay::File, TSaveWay::File},
        {"stream then stream", false, TSaveWay::Stream, TSaveWay::Stream},
        {"recorded: stream then stream", true, TSaveWay::Stream, TSaveWay::Stream},
        {"direct then file", false, TSaveWay::Direct, TSaveWay::File},
        {"recorded: direct then file", true, TSaveWay::Direct, TSaveWay::File},
        {"recorded: file then direct", true, TSaveWay::File, TSaveWay::Direct},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        qeltest::TTempDir dir;
        const std::string a = dir.File("a.pdf"), b = dir.File("b.pdf");
        qeltest::WriteFile(b, "old");
        TPdfDocumentGDI gdi;
        TPdfDocument plain;
        TPdfDocument& doc = c.Recorded ? static_cast<TPdfDocument&>(gdi) : plain;
        doc.AddPage();
        if (c.Recorded) DrawLine(gdi.VCLCanvas(), u"Written once");
        std::string error;
        ASSERT_TRUE(SaveWay(doc, c.First, a, error)) << error;
        EXPECT_TRUE(doc.Saved());
        error.clear();
        EXPECT_FALSE(SaveWay(doc, c.Second, b, error));
        if (c.Second != TSaveWay::File) {
            EXPECT_NE(error.find("saved already"), std::string::npos) << error;
        }
        EXPECT_EQ(qeltest::ReadFile(b), "old");
        std::string out;
        EXPECT_TRUE(QpdfAccepts(dir, qeltest::ReadFile(a), out)) << out;
        if (c.Recorded && qeltest::HaveProgram("pdftotext")) {
            EXPECT_NE(PageText(dir, qeltest::ReadFile(a), 1).find("Written once"), std::string::npos);
        }
    }
}

// ---- the end step of a direct save finishes every page

TEST(DocumentGDISave, DirectSaveEndWritesPagesThatWereNotFlushed) {
    if (!qeltest::HaveProgram("pdftotext")) GTEST_SKIP() << "pdftotext is not installed";
    // Steps: 'b' begins the save, 'p' adds a page and draws its number on
    // it, 'f' flushes; the end step comes last.
    struct TCase {
        const char* Steps;
        int Pages;
    } cases[] = {
        {"pb", 1},     // drawn after AddPage, saved without a flush
        {"bp", 1},     // the page begins inside the save
        {"bpp", 2},    // no flush at all: the next page finishes the first
        {"bpfp", 2},   // only the last page is not flushed
        {"ppb", 2},    // both recorded before the save began
        {"pbpfp", 3},  // a page from before the save, then streamed ones
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Steps);
        TPdfDocumentGDI doc;
        TMemoryStream ms;
        int page = 0;
        for (const char* s = c.Steps; *s; ++s) {
            if (*s == 'b') doc.SaveToStreamDirectBegin(ms);
            if (*s == 'f') doc.SaveToStreamDirectPageFlush();
            if (*s == 'p') {
                doc.AddPage();
                DrawLine(doc.VCLCanvas(), u"Recorded page " + std::u16string(1, char16_t('1' + page++)));
                doc.VCLCanvas()->Font().SetName(u"SimSun");
                doc.VCLCanvas()->TextOut(76, 200, u"中文页");
            }
        }
        doc.SaveToStreamDirectEnd();
        ASSERT_EQ(page, c.Pages);
        const std::string& pdf = ms.Data();
        EXPECT_NE(pdf.find("/Count " + std::to_string(c.Pages)), std::string::npos);
        qeltest::TTempDir dir;
        for (int i = 1; i <= c.Pages; ++i) {
            std::string text = PageText(dir, pdf, i);
            EXPECT_NE(text.find("Recorded page " + std::to_string(i)), std::string::npos) << i << ": " << text;
            EXPECT_NE(text.find("中文页"), std::string::npos) << i << ": " << text;
        }
        std::string out;
        EXPECT_TRUE(QpdfAccepts(dir, pdf, out)) << out;
    }
}

// ---- a flushed page leaves memory

TEST(DocumentGDISave, FlushedPagesLeaveTheObjectTable) {
    // In each file form: a classic table, a cross-reference stream with an
    // object stream, an encrypted file.
    for (int form = 0; form < 3; ++form) {
        SCOPED_TRACE(form);
        TPdfDocumentGDI doc(
            false, 0, false,
            form == 2 ? new TPdfEncryptionRC4MD5(TPdfEncryptionLevel::elRC4_128, 0, u"", u"owner") : nullptr);
        doc.SetThreadCount(1);  // on one thread each object is out at its flush
        if (form == 1) doc.SetGeneratePDF15File(true);
        doc.SetCompressionMethod(TPdfCompressionMethod::cmNone);
        TMemoryStream ms;
        doc.SaveToStreamDirectBegin(ms);
        std::vector<int> pageObjects, contentObjects;
        for (int i = 1; i <= 4; ++i) {
            doc.AddPage();
            pageObjects.push_back(doc.Canvas()->Page()->ObjectNumber());
            contentObjects.push_back(doc.Canvas()->Contents()->ObjectNumber());
            DrawLine(doc.VCLCanvas(), u"Freed page " + std::u16string(1, char16_t('0' + i)));
            // A destination points at page 2: that page stays.
            if (i == 2) doc.CreateBookMark(100, "second");
            if (i == 4) doc.CreateLink(TPdfRect{10, 10, 100, 30}, "second");
            doc.SaveToStreamDirectPageFlush();
        }
        TPdfXref* xref = doc.Xref();
        for (size_t k = 0; k < 4; ++k) {
            SCOPED_TRACE(k + 1);
            const TPdfXrefEntry* page = xref->Items(pageObjects[k]);
            const TPdfXrefEntry* contents = xref->Items(contentObjects[k]);
            EXPECT_GT(contents->ByteOffset(), 0);
            if (k == 3) {
                // The canvas's page waits for the end.
                EXPECT_LE(page->ByteOffset(), 0);
                EXPECT_NE(page->Value(), nullptr);
                EXPECT_EQ(doc.RawPages()[k], page->Value());
            } else if (k == 1) {
                EXPECT_GT(page->ByteOffset(), 0);
                EXPECT_NE(page->Value(), nullptr);
                EXPECT_NE(doc.RawPages()[k], nullptr);
            } else {
                EXPECT_GT(page->ByteOffset(), 0);
                EXPECT_EQ(page->Value(), nullptr);
                EXPECT_EQ(contents->Value(), nullptr);
                EXPECT_EQ(doc.RawPages()[k], nullptr);
            }
        }
        EXPECT_EQ(doc.RawPages().size(), 4u);
        doc.SaveToStreamDirectEnd();
        const std::string& pdf = ms.Data();
        if (form == 0) {
            EXPECT_NE(pdf.find(std::to_string(pageObjects[1]) + " 0 R/XYZ"), std::string::npos);
        }
        qeltest::TTempDir dir;
        std::string out;
        EXPECT_TRUE(QpdfAccepts(dir, pdf, out)) << out;
        if (qeltest::HaveProgram("pdftotext")) {
            for (int i = 1; i <= 4; ++i)
                EXPECT_NE(PageText(dir, pdf, i).find("Freed page " + std::to_string(i)), std::string::npos) << i;
        }
    }
}

// ---- memory of a long streamed document

// Counts what is written and keeps nothing.
class TCountingStream : public TStream {
public:
    int64_t Read(void*, int64_t) override { return 0; }
    int64_t Write(const void*, int64_t count) override {
        fPos += count;
        fSize = std::max(fSize, fPos);
        return count;
    }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override {
        switch (origin) {
            case TSeekOrigin::soBeginning: fPos = offset; break;
            case TSeekOrigin::soCurrent: fPos += offset; break;
            case TSeekOrigin::soEnd: fPos = fSize + offset; break;
        }
        return fPos;
    }
    int64_t Size() override { return fSize; }
    void SetSize(int64_t n) override { fSize = n; }

private:
    int64_t fPos = 0, fSize = 0;
};

long StatusKb(const char* key) {
    std::ifstream f("/proc/self/status");
    std::string line;
    size_t n = std::strlen(key);
    while (std::getline(f, line))
        if (line.compare(0, n, key) == 0) return std::stol(line.substr(n + 1));
    return -1;
}

struct TPeak {
    long startKb = -1, peakKb = -1, bytes = -1;
};

// What every page of a streamed document holds.
enum class TPageKind { Text, Picture, Empty };

// A 300 x 300 picture of noise, different on every page (about 270 kB
// that compression cannot shrink).
TBitmap NoisePicture(uint32_t seed) {
    TBitmap bmp(300, 300);
    for (int y = 0; y < bmp.Height(); ++y) {
        uint8_t* row = bmp.ScanLine(y);
        for (int k = 0; k < bmp.RowBytes(); ++k) {
            seed = seed * 1664525u + 1013904223u;
            row[k] = uint8_t(seed >> 24);
        }
    }
    return bmp;
}

// Streams a document of the given number of pages in a child process and
// returns its resident memory before the document and at its peak: a GDI
// document with a line of text or a picture drawn on every page, or a plain
// document of empty pages, whose page objects are kept the same way.
TPeak StreamInChild(int pages, TPageKind kind) {
    const bool drawn = kind != TPageKind::Empty;
    int fds[2];
    if (pipe(fds) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        TPeak p;
        {
            // Warm the font layer up first, then start the peak afresh.
            TPdfDocumentGDI warm;
            warm.AddPage();
            DrawLine(warm.VCLCanvas(), u"warm");
        }
        if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
            std::fputs("5", f);
            std::fclose(f);
        }
        p.startKb = StatusKb("VmRSS:");
        {
            TPdfDocumentGDI gdi;
            TPdfDocument plain;
            TPdfDocument& doc = drawn ? gdi : plain;
            TCountingStream out;
            doc.SaveToStreamDirectBegin(out);
            for (int i = 1; i <= pages; ++i) {
                doc.AddPage();
                if (kind == TPageKind::Text) {
                    std::u16string line = u"Line of text on page ";
                    for (char c : std::to_string(i)) line.push_back(char16_t(c));
                    DrawLine(gdi.VCLCanvas(), line);
                } else if (kind == TPageKind::Picture) {
                    gdi.VCLCanvas()->Draw(10, 10, NoisePicture(uint32_t(i)));
                }
                doc.SaveToStreamDirectPageFlush();
            }
            doc.SaveToStreamDirectEnd();
            p.bytes = long(out.Size());
            p.peakKb = StatusKb("VmHWM:");
        }
        ssize_t ignored = write(fds[1], &p, sizeof p);
        (void)ignored;
        _exit(0);
    }
    close(fds[1]);
    TPeak p;
    ssize_t got = read(fds[0], &p, sizeof p);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (got != ssize_t(sizeof p) || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    return p;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kQuarantinedFrees = true;  // freed memory stays resident for a while
#else
constexpr bool kQuarantinedFrees = false;
#endif

TEST(DocumentGDISave, DirectSavePeakMemoryStaysFlat) {
    TPeak small = StreamInChild(200, TPageKind::Text), large = StreamInChild(2000, TPageKind::Text);
    TPeak plainSmall = StreamInChild(200, TPageKind::Empty), plainLarge = StreamInChild(2000, TPageKind::Empty);
    ASSERT_GT(small.peakKb, 0);
    ASSERT_GT(large.peakKb, 0);
    ASSERT_GT(plainSmall.peakKb, 0);
    ASSERT_GT(plainLarge.peakKb, 0);
    std::cout << "[ memory   ] 200 pages: peak " << small.peakKb << " kB (start " << small.startKb << " kB, output "
              << small.bytes << " bytes); 2000 pages: peak " << large.peakKb << " kB (start " << large.startKb
              << " kB, output " << large.bytes << " bytes)\n"
              << "[ memory   ] empty pages of a plain document: 200: peak " << plainSmall.peakKb << " kB (start "
              << plainSmall.startKb << " kB); 2000: peak " << plainLarge.peakKb << " kB (start " << plainLarge.startKb
              << " kB)\n";
    RecordProperty("peak_kb_200", std::to_string(small.peakKb));
    RecordProperty("peak_kb_2000", std::to_string(large.peakKb));
    EXPECT_GT(large.bytes, 5 * small.bytes);
    if (kQuarantinedFrees) GTEST_SKIP() << "resident memory says nothing under the address sanitizer";
    // A flushed page keeps only its offsets and its entry in the page tree
    // (about a hundred bytes): per added page the GDI document grows by at
    // most a little more than a document of empty pages, and 1800 more
    // pages cost well under a megabyte.
    long gdiGrowth = (large.peakKb - large.startKb) - (small.peakKb - small.startKb);
    long plainGrowth = (plainLarge.peakKb - plainLarge.startKb) - (plainSmall.peakKb - plainSmall.startKb);
    EXPECT_LT(gdiGrowth, plainGrowth + 1800)
        << "1800 more pages: GDI document " << gdiGrowth << " kB, plain document " << plainGrowth << " kB";
    EXPECT_LT(gdiGrowth, 1024) << "1800 more pages: " << gdiGrowth << " kB";
}

TEST(DocumentGDISave, WrittenPicturesLeaveMemory) {
    // 160 more pages of 270 kB pictures: once a page is flushed its picture's
    // bytes are written and their memory is given back.
    TPeak small = StreamInChild(40, TPageKind::Picture), large = StreamInChild(200, TPageKind::Picture);
    ASSERT_GT(small.peakKb, 0);
    ASSERT_GT(large.peakKb, 0);
    EXPECT_GT(large.bytes, 4 * small.bytes);
    if (kQuarantinedFrees) GTEST_SKIP() << "resident memory says nothing under the address sanitizer";
    const long growth = (large.peakKb - large.startKb) - (small.peakKb - small.startKb);
    EXPECT_LT(growth, 8 * 1024) << "160 more picture pages: " << growth << " kB";
}

// Characters no face has, recorded on pages, are listed once the pages
// are replayed, whichever way the replay places text.
TEST(DocumentGDISave, ReplayListsMissingCharacters) {
    using TP = TPdfCanvasRenderMetaFileTextPositioning;
    for (TP positioning : {TP::tpSetTextJustification, TP::tpExactTextCharacterPositining})
        for (bool shaped : {false, true}) {
            TPdfDocumentGDI doc;
            doc.SetUseMetaFileTextPositioning(positioning);
            doc.SetUseUniscribe(shaped);
            doc.AddPage();
            doc.VCLCanvas()->Font().SetName(u"SimSun");
            doc.VCLCanvas()->TextOut(10, 10, u"中\U0010FFFD文");
            doc.AddPage();
            doc.VCLCanvas()->TextOut(10, 10, u"ok e\u0301 \U000FFFFD");
            Save(doc);
            EXPECT_EQ(doc.MissingCharacters(), (std::set<char32_t>{0xFFFFD, 0x10FFFD}))
                << int(positioning) << " shaped " << shaped;
        }
}

}  // namespace
}  // namespace qel
