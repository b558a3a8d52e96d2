// A page drawn on the recording canvas, saved, and read back by independent
// readers; the recorded metafile read by an independent metafile reader.
#include <gtest/gtest.h>

#include <regex>

#include "pdf/gdi/PdfDocumentGDI.h"
#include "pdf/gdi/PdfPageGDI.h"
#include "platform/canvas/Canvas.h"
#include "tests/support/TestSupport.h"

using namespace qel;
using qeltest::Quote;
using qeltest::RunCommand;

namespace {

// Draws text on the canvas of a page, saves the document and looks for the text in what pdftotext,
// pdfinfo and qpdf make of the file. A page has to be added before its canvas is drawn on, and the
// first test closes the canvas before it takes the metafile bytes. The other tests cover several
// pages, a page left blank and a document with no page.
TEST(RecordedPage, TextOutLandsWhereItWasDrawn) {
    qeltest::TTempDir dir;
    std::string pdf = dir.File("page.pdf");
    std::string emf = dir.File("page.emf");
    {
        // The document lives only in this block, so the readers below see just what was written to
        // disk.
        TPdfDocumentGDI doc;
        doc.SetEmbeddedTTF(true);
        auto* page = doc.AddPage();
        TCanvas* c = doc.VCLCanvas();
        // A clear brush leaves the text without a filled background.
        c->Brush().SetStyle(TBrushStyle::bsClear);
        c->Font().SetName(u"宋体");
        c->Font().SetSize(14);
        c->TextOut(76, 94, u"宋体文字 Song text");
        page->CloseVCLCanvas();
        qeltest::WriteFile(emf, page->VCLMetaFileBytes());
        ASSERT_TRUE(doc.SaveToFile(pdf));
    }
    auto check = RunCommand("qpdf --check " + Quote(pdf));
    EXPECT_EQ(check.ExitCode, 0) << check.Output;
    EXPECT_NE(RunCommand("pdftotext " + Quote(pdf) + " -").Output.find("宋体文字 Song text"), std::string::npos);

    auto bbox = RunCommand("pdftotext -bbox " + Quote(pdf) + " -").Output;
    std::smatch m;
    // pdftotext splits words at the space, so the four Chinese characters have a box of their own,
    // whose left and top are captured.
    ASSERT_TRUE(
        std::regex_search(bbox, m, std::regex("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\"[^>]*>宋体文字</word>")))
        << bbox;
    // Canvas pixels are 96 to the inch and points 72. Both the canvas and the box count y from the
    // top, so nothing is flipped. The top gets more slack because it depends on the font's ascent.
    EXPECT_NEAR(std::stod(m[1]), 76 * 72 / 96.0, 1.0);  // 57 pt
    EXPECT_NEAR(std::stod(m[2]), 94 * 72 / 96.0, 3.0);  // 70.5 pt

    // The PDF has been checked by now, so a missing converter skips only the metafile part.
    if (!qeltest::HaveProgram("emf2svg-conv")) GTEST_SKIP() << "emf2svg-conv is not installed";
    std::string svg = dir.File("page.svg");
    auto conv = RunCommand("emf2svg-conv -i " + Quote(emf) + " -o " + Quote(svg));
    EXPECT_EQ(conv.ExitCode, 0) << conv.Output;
    EXPECT_NE(qeltest::ReadFile(svg).find("Song text"), std::string::npos);
}

TEST(RecordedPage, PagesKeepTheirOwnDrawings) {
    qeltest::TTempDir dir;
    std::string pdf = dir.File("two.pdf");
    TPdfDocumentGDI doc;
    doc.AddPage();
    doc.VCLCanvas()->Font().SetName(u"黑体");
    doc.VCLCanvas()->TextOut(100, 100, u"第一页");
    doc.AddPage();  // the first page is kept compressed from here
    // The canvas is fetched and its font set again after AddPage, so the drawing goes to the page
    // just added.
    doc.VCLCanvas()->Font().SetName(u"黑体");
    doc.VCLCanvas()->TextOut(100, 100, u"第二页");
    doc.AddPage();  // never drawn on
    ASSERT_TRUE(doc.SaveToFile(pdf));
    // Each search is limited to one page, so swapped drawings would fail.
    EXPECT_EQ(RunCommand("pdftotext -f 1 -l 1 " + Quote(pdf) + " -").Output.find("第一页") != std::string::npos, true);
    EXPECT_EQ(RunCommand("pdftotext -f 2 -l 2 " + Quote(pdf) + " -").Output.find("第二页") != std::string::npos, true);
    auto info = RunCommand("pdfinfo " + Quote(pdf)).Output;
    // The third page has no drawing but must still be counted.
    EXPECT_TRUE(std::regex_search(info, std::regex("Pages:\\s+3\\n"))) << info;
    EXPECT_EQ(RunCommand("qpdf --check " + Quote(pdf)).ExitCode, 0);
}

TEST(RecordedPage, DocumentWithoutPagesSaves) {
    qeltest::TTempDir dir;
    TPdfDocumentGDI doc;
    // Asking for the canvas size without a page gives zero instead of failing.
    EXPECT_EQ(doc.VCLCanvasSize().cx, 0);
    ASSERT_TRUE(doc.SaveToFile(dir.File("none.pdf")));
    auto check = RunCommand("qpdf --check " + Quote(dir.File("none.pdf")));
    EXPECT_EQ(check.ExitCode, 0) << check.Output;
}

}  // namespace
