// Independent documents built and saved on separate threads at once give
// the same bytes as the same documents built one after another (dates
// forced, subset tags set aside).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "pdf/QelPdf.h"
#include "pdf/gdi/PdfDocumentGDI.h"
#include "platform/canvas/Canvas.h"
#include "platform/sys/DateTime.h"
#include "platform/text/CodePages.h"
#include "tests/support/TestSupport.h"

namespace qel {
namespace {

// One kind of document a worker makes: the families its pages use and the
// text they show. Kinds differ so that threads open different faces at once.
struct TDocumentKind {
    const char* Family;
    const char16_t* RecordedFamily;
    std::u16string Text;
    bool Recorded;  // drawn on a recorded page rather than the plain canvas
    bool Shaped = false;
};

const std::vector<TDocumentKind>& Kinds() {
    static const std::vector<TDocumentKind> kinds = {
        {"宋体", u"宋体", u"多线程中文文档", false},
        {"黑体", u"黑体", u"独立的文档各自保存", false},
        {"宋体", u"宋体", u"录制的页面用文字输出", true},
        {"黑体", u"微软雅黑", u"服务器在多个线程上生成 PDF", true},
        {"Arial", u"Arial", u"Latin text, 中文 and ½ ÷ € signs", true},
        {"宋体", u"宋体", u"中文与مرحبا混排", false, true},
        {"宋体", u"宋体", u"录制的שלום页面", true, true},
    };
    return kinds;
}

TDateTime FixedDate() { return EncodeDate(2024, 5, 17) + EncodeTime(9, 30, 0, 0); }

std::unique_ptr<TPdfDocument> PlainDocument(const TDocumentKind& kind) {
    auto doc = std::make_unique<TPdfDocument>();
    doc->SetEmbeddedTTF(true);
    doc->SetUseUniscribe(kind.Shaped);
    doc->Info()->SetCreationDate(FixedDate());
    for (int page = 0; page < 2; ++page) {
        doc->AddPage();
        TPdfCanvas* c = doc->Canvas();
        c->SetFont(kind.Family, 14, 0);
        c->TextOutW(72, 720, kind.Text.c_str());
        c->SetFont(kind.Family, 10, 1);
        std::u16string line = kind.Text + u" " + std::u16string(1, char16_t(u'0' + page));
        c->TextOutW(72, 690, line.c_str());
        c->MoveTo(72, 680);
        c->LineTo(300, 680);
        c->Stroke();
    }
    return doc;
}

std::unique_ptr<TPdfDocument> RecordedDocument(const TDocumentKind& kind) {
    auto doc = std::make_unique<TPdfDocumentGDI>();
    doc->SetEmbeddedTTF(true);
    doc->SetUseUniscribe(kind.Shaped);
    doc->Info()->SetCreationDate(FixedDate());
    for (int page = 0; page < 2; ++page) {
        doc->AddPage();
        TCanvas* c = doc->VCLCanvas();
        c->Brush().SetStyle(TBrushStyle::bsClear);
        c->Font().SetName(kind.RecordedFamily);
        c->Font().SetSize(16);
        c->TextOut(60, 80, kind.Text);
        c->Font().SetSize(11);
        c->TextOut(60, 120, kind.Text + u" " + std::u16string(1, char16_t(u'0' + page)));
        c->Rectangle(50, 70, 400, 150);
    }
    return doc;
}

std::unique_ptr<TPdfDocument> Build(const TDocumentKind& kind) {
    return kind.Recorded ? RecordedDocument(kind) : PlainDocument(kind);
}

std::string Save(TPdfDocument& doc) {
    TMemoryStream ms;
    doc.SaveToStream(ms, FixedDate());
    return qeltest::WithoutSubsetTags(ms.Data());
}

std::string Make(const TDocumentKind& kind) { return Save(*Build(kind)); }

// The text with the embedding marks pdftotext puts around right-to-left
// runs (U+202A to U+202E) left out.
std::string WithoutEmbeddingMarks(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 2, "\xE2\x80") == 0 && i + 2 < text.size() && uint8_t(text[i + 2]) >= 0xAA &&
            uint8_t(text[i + 2]) <= 0xAE) {
            i += 2;
            continue;
        }
        out += text[i];
    }
    return out;
}

// The threads start on fonts nobody has asked for yet: enumeration, matching
// and opening faces all run at once. The references are made afterwards.
TEST(Threads, SeparateDocumentsOnEightThreadsMatchTheSingleThreadedBytes) {
    const auto& kinds = Kinds();
    constexpr int kThreads = 8, kDocuments = 20;
    std::vector<std::vector<std::string>> made(kThreads);
    std::vector<std::string> failures(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            try {
                for (int d = 0; d < kDocuments; ++d)
                    made[size_t(t)].push_back(Make(kinds[size_t(t + d) % kinds.size()]));
            } catch (const std::exception& e) {
                failures[size_t(t)] = e.what();
            }
        });
    for (std::thread& thread : threads) thread.join();

    std::vector<std::string> reference;
    for (const TDocumentKind& kind : kinds) reference.push_back(Make(kind));
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(failures[size_t(t)], "") << "thread " << t;
        ASSERT_EQ(made[size_t(t)].size(), size_t(kDocuments)) << "thread " << t;
        for (int d = 0; d < kDocuments; ++d) {
            size_t k = size_t(t + d) % kinds.size();
            EXPECT_TRUE(made[size_t(t)][size_t(d)] == reference[k]) << "thread " << t << ", document " << d;
        }
    }

    // The references are sound files whose text reads back.
    qeltest::TTempDir dir;
    for (size_t k = 0; k < kinds.size(); ++k) {
        SCOPED_TRACE(k);
        std::string path = dir.File("ref" + std::to_string(k) + ".pdf");
        qeltest::WriteFile(path, reference[k]);
        auto check = qeltest::RunCommand("qpdf --check " + qeltest::Quote(path));
        EXPECT_EQ(check.ExitCode, 0) << check.Output;
        auto text = qeltest::RunCommand("pdftotext -enc UTF-8 " + qeltest::Quote(path) + " -");
        EXPECT_NE(WithoutEmbeddingMarks(text.Output).find(Utf16ToUtf8(kinds[k].Text)), std::string::npos)
            << text.Output;
    }
}

// A document may change threads between calls, even when the thread that
// opened its fonts has ended.
TEST(Threads, DocumentBuiltOnAnEndedThreadSavesOnAnother) {
    for (const TDocumentKind& kind : Kinds()) {
        SCOPED_TRACE(Utf16ToUtf8(kind.Text));
        std::unique_ptr<TPdfDocument> doc;
        std::thread([&] { doc = Build(kind); }).join();
        std::string pdf;
        ASSERT_NO_THROW(pdf = Save(*doc));
        EXPECT_TRUE(pdf == Make(kind));
    }
}

}  // namespace
}  // namespace qel
