// UTF-8 text calls, and byte text that comes out the same whatever the
// locale of the process.
#include <gtest/gtest.h>

#include <unistd.h>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "pdf/QelPdf.h"
#include "platform/text/CodePages.h"
#include "tests/support/TestSupport.h"

using namespace qel;
using qeltest::Quote;
using qeltest::RunCommand;

namespace {

constexpr TDateTime kFixedDate = 46000.25;
constexpr const char* kSampleVariable = "QEL_TEST_LOCALE_SAMPLE";

// Byte text, UTF-8 text and information entries, saved with fixed dates.
std::string SampleDocument() {
    TPdfDocument doc(true);
    doc.SetCompressionMethod(TPdfCompressionMethod::cmNone);
    doc.AddPage();
    doc.Info()->SetCreationDate(kFixedDate);
    doc.Info()->SetTitle(u8"Grüße 中文");
    TPdfCanvas* c = doc.Canvas();
    c->SetFont("SimSun", 12, 0);
    // 中 in code page 936, é in 1252: the locale must not choose between them.
    c->TextOut(72, 700, std::string_view("caf\xE9 \xD6\xD0"));
    c->TextOut(72, 680, std::u8string_view(u8"中文 Grüße"));
    c->MultilineTextRect({72, 660, 300, 600}, std::string_view("\xD6\xD0 \xCE\xC4 word"), true);
    doc.CreateOutline(u8"第一章", 1, 700);
    // Characters the Latin font lacks come from a fall-back face, which must
    // not be chosen by the locale's language either.
    c->SetFont("Arial", 12, 0);
    c->TextOut(72, 580, std::u8string_view(u8"Arial 直骨 한국어 日本語 नमस्ते ไทย"));
    c->SetFont("Noto Sans", 12, 0);
    c->TextOut(72, 560, std::u8string_view(u8"直骨 门"));
    TMemoryStream ms;
    doc.SaveToStream(ms, kFixedDate);
    return ms.Data();
}

std::string SelfPath() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, size_t(n)) : std::string();
}

TEST(Utf8Text, SameBytesUnderTwoLocales) {
    // Run again by this test with another environment: write and stop.
    if (const char* out = std::getenv(kSampleVariable)) {
        qeltest::WriteFile(out, SampleDocument());
        return;
    }
    const std::string self = SelfPath();
    ASSERT_FALSE(self.empty());
    qeltest::TTempDir dir;
    const char* locales[] = {"C", "zh_CN.UTF-8", "ja_JP.UTF-8"};
    std::vector<std::string> written;
    for (const char* loc : locales) {
        std::string out = dir.File(std::string(loc) + ".pdf");
        const std::string l = loc;
        auto r = RunCommand("env LANG=" + l + " LC_ALL=" + l + " LC_CTYPE=" + l + " " + kSampleVariable + "=" +
                            Quote(out) + " " + Quote(self) + " --gtest_filter=Utf8Text.SameBytesUnderTwoLocales");
        ASSERT_EQ(r.ExitCode, 0) << r.Output;
        written.push_back(qeltest::ReadFile(out));
        ASSERT_FALSE(written.back().empty()) << loc;
    }
    for (size_t i = 1; i < written.size(); ++i)
        EXPECT_TRUE(written[i] == written[0]) << locales[i] << " and C gave different files";
    EXPECT_TRUE(written[0] == SampleDocument()) << "the child differs from this process";
    // The byte text was read as code page 1252: é is a WinAnsi byte.
    EXPECT_NE(written[0].find("(caf\xE9 \xD6\xD0) Tj"), std::string::npos);
}

// What fn writes on a fresh page in SimSun: every call starts from the same
// font state.
std::string Drawn(const std::function<void(TPdfCanvas&)>& fn) {
    TPdfDocument doc;
    doc.SetCompressionMethod(TPdfCompressionMethod::cmNone);
    doc.AddPage();
    doc.Canvas()->SetFont("SimSun", 12, 0);
    return qeltest::ContentAppended(doc, fn);
}

// Each UTF-8 call writes what its UTF-16 form writes; malformed UTF-8 is
// U+FFFD and never ends the text early.
TEST(Utf8Text, Utf8CallsMatchTheirUtf16Forms) {
    const std::u8string chunk = u8"中文\U0001F600";
    struct {
        std::u8string Utf8;
        std::u16string Utf16;
    } cases[] = {
        {u8"plain", u"plain"},
        {u8"Grüße € 中文", u"Grüße € 中文"},
        {u8"emoji \U0001F600!", u"emoji \U0001F600!"},
        {std::u8string(u8"a") + char8_t(0xFF) + u8"b", u"a\uFFFDb"},
        {chunk.substr(0, 2), u"\uFFFD\uFFFD"},  // a character cut short at the end
        {chunk.substr(0, 8), u"中文\uFFFD\uFFFD"},
    };
    const TPdfRect box{10, 100, 300, 80};
    // Plain text lays out a box as the byte call does.
    for (auto align : {TPdfAlignment::paLeftJustify, TPdfAlignment::paCenter, TPdfAlignment::paRightJustify})
        EXPECT_EQ(Drawn([&](TPdfCanvas& cv) { cv.TextRect(box, u8"a box", align, true); }),
                  Drawn([&](TPdfCanvas& cv) { cv.TextRect(box, std::string_view("a box"), align, true); }));
    TPdfDocument doc;
    doc.AddPage();
    TPdfCanvas* c = doc.Canvas();
    c->SetFont("SimSun", 12, 0);
    for (const auto& k : cases) {
        SCOPED_TRACE(Utf16ToUtf8(k.Utf16));
        const std::u8string_view u8 = k.Utf8;
        const char16_t* u16 = k.Utf16.c_str();
        const std::string shown = Drawn([&](TPdfCanvas& cv) { cv.ShowText(u16); });
        EXPECT_FALSE(shown.empty());
        EXPECT_EQ(Drawn([&](TPdfCanvas& cv) { cv.ShowText(u8); }), shown);
        EXPECT_EQ(Drawn([&](TPdfCanvas& cv) { cv.ShowText(u8, true); }),
                  Drawn([&](TPdfCanvas& cv) { cv.ShowText(u16, true); }));
        EXPECT_EQ(Drawn([&](TPdfCanvas& cv) { cv.TextOut(10, 20, u8); }),
                  Drawn([&](TPdfCanvas& cv) { cv.TextOutW(10, 20, u16); }));
        // A text box shows the same operators inside its own.
        for (auto align : {TPdfAlignment::paLeftJustify, TPdfAlignment::paCenter, TPdfAlignment::paRightJustify}) {
            std::string drawn = Drawn([&](TPdfCanvas& cv) { cv.TextRect(box, u8, align, true); });
            EXPECT_NE(drawn.find(shown), std::string::npos) << drawn;
        }
        EXPECT_EQ(c->TextWidth(u8), c->UnicodeTextWidth(u16));
        EXPECT_GT(c->TextWidth(u8), 0);

        doc.Info()->SetTitle(u8);
        doc.Info()->SetAuthor(u8);
        doc.Info()->SetSubject(u8);
        doc.Info()->SetKeywords(u8);
        doc.Info()->SetCreator(u8);
        for (const std::u16string& v : {doc.Info()->Title(), doc.Info()->Author(), doc.Info()->Subject(),
                                        doc.Info()->Keywords(), doc.Info()->Creator()})
            EXPECT_EQ(v, k.Utf16);
    }
}

TEST(Utf8Text, MultilineBoxesBreakBetweenWordsAndAtLineEnds) {
    const TPdfRect box{10, 800, 110, 600};
    // Latin text breaks where the byte call breaks it.
    for (const char* text : {"one two three four five six seven", "one\r\ntwo three", "short", "a\r\n\r\nb"})
        for (bool wrap : {true, false}) {
            SCOPED_TRACE(text);
            const std::u8string u8(reinterpret_cast<const char8_t*>(text));
            EXPECT_EQ(Drawn([&](TPdfCanvas& c) { c.MultilineTextRect(box, std::u8string_view(u8), wrap); }),
                      Drawn([&](TPdfCanvas& c) { c.MultilineTextRect(box, std::string_view(text), wrap); }));
        }
    // Chinese has no spaces: it breaks between characters, each line within
    // the box, and no character is lost.
    std::u8string chinese;
    for (int i = 0; i < 4; ++i) chinese += u8"中文字体嵌入测试，";
    TPdfDocument doc;
    doc.AddPage();
    TPdfCanvas* c = doc.Canvas();
    c->SetFont("SimSun", 12, 0);
    c->SetLeading(14);
    std::string drawn =
        qeltest::ContentAppended(doc, [&](TPdfCanvas& cv) { cv.MultilineTextRect(box, chinese, true); });
    const size_t lines = qeltest::Count(drawn, "T*") + 1;
    EXPECT_EQ(lines, size_t(std::ceil(c->TextWidth(chinese) / 100)));
    // A box two lines high shows two lines.
    drawn = qeltest::ContentAppended(doc, [&](TPdfCanvas& cv) {
        cv.MultilineTextRect({10, 800, 110, 765}, chinese, true);
    });
    EXPECT_EQ(qeltest::Count(drawn, "Tj"), 2u) << drawn;
}

// UTF-8 text and information come back from other readers as the same
// characters, in fonts embedded as subsets without being asked for.
TEST(Utf8Text, ComesBackFromTheReaders) {
    for (const char* tool : {"pdftotext", "pdffonts", "pdfinfo", "mutool"})
        if (!qeltest::HaveProgram(tool)) GTEST_SKIP() << tool;
    qeltest::TTempDir dir;
    const std::string path = dir.File("utf8.pdf");
    {
        TPdfDocument doc(true);
        doc.AddPage();
        doc.Info()->SetTitle(u8"Grüße aus 北京");
        doc.Info()->SetAuthor(u8"Zoë Żółć");
        TPdfCanvas* c = doc.Canvas();
        c->SetFont("SimSun", 14, 0);
        c->TextOut(72, 760, u8"Grüße aus 北京");
        c->TextRect({72, 720, 500, 690}, u8"中文字体 € naïve", TPdfAlignment::paLeftJustify, false);
        c->BeginText();
        c->MoveTextPoint(72, 650);
        c->ShowText(u8"汉字嵌入 Ærø");
        c->EndText();
        doc.CreateOutline(u8"第一章 Überblick", 1, 800);
        ASSERT_TRUE(doc.SaveToFile(path)) << doc.LastError();
    }
    auto check = RunCommand("/work/shared/tools/validate-pdf.sh " + Quote(path));
    EXPECT_EQ(check.ExitCode, 0) << check.Output;

    const std::string text = RunCommand("pdftotext -raw " + Quote(path) + " -").Output;
    for (const char* s : {"Grüße aus 北京", "中文字体 € naïve", "汉字嵌入 Ærø"})
        EXPECT_NE(text.find(s), std::string::npos) << s << "\n" << text;
    const std::string info = RunCommand("pdfinfo " + Quote(path)).Output;
    EXPECT_NE(info.find("Grüße aus 北京"), std::string::npos) << info;
    EXPECT_NE(info.find("Zoë Żółć"), std::string::npos) << info;
    const std::string outline = RunCommand("mutool show " + Quote(path) + " outline").Output;
    EXPECT_NE(outline.find("第一章 Überblick"), std::string::npos) << outline;

    // The default embeds: every font line says "emb yes, sub yes".
    const std::string fonts = RunCommand("pdffonts " + Quote(path)).Output;
    int rows = 0;
    size_t start = fonts.find("\n---");
    ASSERT_NE(start, std::string::npos) << fonts;
    start = fonts.find('\n', start + 1);
    for (size_t end; start != std::string::npos && (end = fonts.find('\n', start + 1)) != std::string::npos;
         start = end) {
        std::string line = fonts.substr(start + 1, end - start - 1);
        if (line.empty()) continue;
        ++rows;
        EXPECT_NE(line.find(" yes yes yes "), std::string::npos) << line;
    }
    EXPECT_GE(rows, 2) << fonts;
}

}  // namespace
