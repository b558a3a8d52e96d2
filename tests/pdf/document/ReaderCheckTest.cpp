// Whole files checked by independent readers.
#include <gtest/gtest.h>

#include <regex>

#include "pdf/QelPdf.h"
#include "tests/support/TestSupport.h"

using namespace qel;
using qeltest::Quote;
using qeltest::RunCommand;

namespace {

// OneCall adds all the pages and then saves them together. DirectFlushEveryPage opens the save
// first and writes out each page before the next one is added.
enum class TSaveMode { OneCall, DirectFlushEveryPage };

struct TFileCase {
    const char* Name;
    int Pages;
    TPdfFileFormat Format;
    TSaveMode Mode;
};

// Has to return void, because ASSERT_TRUE leaves a function with a bare return. Such a failure
// ends only this helper, not the test that called it. For pdf13 neither setter is called, since
// that is the default form.
void WriteDocument(const TFileCase& c, const std::string& path) {
    TPdfDocument doc;
    if (c.Format == TPdfFileFormat::pdf14) doc.SetGeneratePDF15File(false);
    if (c.Format == TPdfFileFormat::pdf15) doc.SetGeneratePDF15File(true);
    doc.Info()->SetTitle(u"Reader check \u4E2D\u6587");
    if (c.Mode == TSaveMode::OneCall) {
        for (int i = 0; i < c.Pages; ++i) doc.AddPage();
        ASSERT_TRUE(doc.SaveToFile(path));
        return;
    }
    TFileStream file(path, TFileMode::fmCreate);
    doc.AddPage();
    // The first page exists before the save begins. Each pass flushes the current page and then
    // adds the next, so the last page is still pending after the loop and needs the flush below.
    // With 300 pages the loop runs 299 times.
    doc.SaveToStreamDirectBegin(file);
    for (int i = 1; i < c.Pages; ++i) {
        doc.SaveToStreamDirectPageFlush(true);
        doc.AddPage();
    }
    doc.SaveToStreamDirectPageFlush(true);
    doc.SaveToStreamDirectEnd();
    file.Close();
}

// GoogleTest finds this overload by argument type and prints the case name instead of the struct's
// raw bytes.
void PrintTo(const TFileCase& c, std::ostream* os) { *os << c.Name; }

class ReaderCheck : public testing::TestWithParam<TFileCase> {};

TEST_P(ReaderCheck, QpdfAndPdfinfoAccept) {
    const TFileCase& c = GetParam();
    qeltest::TTempDir dir;
    std::string path = dir.File(std::string(c.Name) + ".pdf");
    WriteDocument(c, path);

    auto check = RunCommand("qpdf --check " + Quote(path));
    EXPECT_EQ(check.ExitCode, 0) << check.Output;
    EXPECT_NE(check.Output.find("No syntax or stream encoding errors"), std::string::npos) << check.Output;

    auto info = RunCommand("pdfinfo " + Quote(path));
    ASSERT_EQ(info.ExitCode, 0) << info.Output;
    // Looks for a "name: value" line in pdfinfo's output. The value is itself a regular
    // expression, hence the escaped brackets and dots at the callers, and the name must start a
    // line.
    auto field = [&](const std::string& name, const std::string& value) {
        return std::regex_search(info.Output, std::regex("(^|\n)" + name + ":\\s+" + value));
    };
    // The newline ends the number: without it, an expected 1 would also match 1000.
    EXPECT_TRUE(field("Pages", std::to_string(c.Pages) + "\n")) << info.Output;
    EXPECT_TRUE(field("Page size", "595 x 842 pts \\(A4\\)")) << info.Output;
    EXPECT_TRUE(field("Title", "Reader check \u4E2D\u6587")) << info.Output;
    const char* version = c.Format == TPdfFileFormat::pdf13   ? "1\\.3"
                          : c.Format == TPdfFileFormat::pdf14 ? "1\\.4"
                                                              : "1\\.5";
    EXPECT_TRUE(field("PDF version", version)) << info.Output;

    // Every page, not just the first, has the A4 box.
    auto last =
        RunCommand("pdfinfo -f " + std::to_string(c.Pages) + " -l " + std::to_string(c.Pages) + " " + Quote(path));
    EXPECT_NE(last.Output.find("595 x 842 pts"), std::string::npos) << last.Output;
}

// The names serve as test names and as file names, so they must be unique and hold only letters
// and digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Files, ReaderCheck,
    testing::Values(TFileCase{"OneEmptyPage", 1, TPdfFileFormat::pdf13, TSaveMode::OneCall},
                    TFileCase{"ThousandPages", 1000, TPdfFileFormat::pdf13, TSaveMode::OneCall},
                    TFileCase{"DirectFlushEveryPage", 300, TPdfFileFormat::pdf13, TSaveMode::DirectFlushEveryPage},
                    TFileCase{"Pdf14", 3, TPdfFileFormat::pdf14, TSaveMode::OneCall},
                    TFileCase{"Pdf15ObjectStream", 3, TPdfFileFormat::pdf15, TSaveMode::OneCall},
                    TFileCase{"Pdf15ThousandPages", 1000, TPdfFileFormat::pdf15, TSaveMode::OneCall},
                    TFileCase{"Pdf15DirectFlush", 50, TPdfFileFormat::pdf15, TSaveMode::DirectFlushEveryPage}),
    [](const testing::TestParamInfo<TFileCase>& i) { return std::string(i.param.Name); });

// Looks at the structure that the version number alone does not prove. The parameterized tests are
// registered under the Files/ prefix, so this plain test does not collide with their suite.
TEST(ReaderCheck, Pdf15FileHasACrossReferenceStreamAndObjectStream) {
    qeltest::TTempDir dir;
    std::string path = dir.File("x.pdf");
    WriteDocument({"x", 2, TPdfFileFormat::pdf15, TSaveMode::OneCall}, path);
    auto xref = RunCommand("qpdf --show-xref " + Quote(path));
    ASSERT_EQ(xref.ExitCode, 0) << xref.Output;
    // qpdf lists object 1 as compressed when it lives inside an object stream rather than at a
    // file offset of its own.
    EXPECT_NE(xref.Output.find("1/0: compressed; stream = "), std::string::npos) << xref.Output;
    auto json = RunCommand("qpdf --show-object=trailer " + Quote(path));
    // The dictionary of a cross-reference stream doubles as the trailer, so its type shows up
    // there.
    EXPECT_NE(json.Output.find("/Type /XRef"), std::string::npos) << json.Output;
}

}  // namespace
