// The GDI document: recording canvases of its pages and the page states.
#include <gtest/gtest.h>

#include "pdf/QelPdf.h"
#include "pdf/gdi/PdfDocumentGDI.h"
#include "platform/canvas/Canvas.h"
#include "platform/emf/EmfReader.h"
#include "platform/emf/TMetafile.h"

namespace qel {
namespace {

std::vector<std::u16string> TextsOf(const std::string& emf) {
    std::vector<std::u16string> texts;
    EnumEmfRecords(emf, [&](const TEmfRecord& r) {
        if (r.Type() == EMR_EXTTEXTOUTW) texts.push_back(ReadTextOut(r).Text());
    });
    return texts;
}

TEST(DocumentGDI, CreatedWithTheRenderDefaults) {
    TPdfDocumentGDI doc;
    EXPECT_EQ(doc.UseMetaFileTextPositioning(), TPdfCanvasRenderMetaFileTextPositioning::tpSetTextJustification);
    EXPECT_EQ(doc.UseMetaFileTextClipping(), TPdfCanvasRenderMetaFileTextClipping::tcClipReference);
    EXPECT_FLOAT_EQ(doc.KerningHScaleBottom(), 99.0f);
    EXPECT_FLOAT_EQ(doc.KerningHScaleTop(), 101.0f);
    EXPECT_EQ(doc.ScreenLogPixels(), 96);
    TPdfPageGDI* page = doc.AddPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(doc.Canvas()->Page(), page);
    // The content stream waits for a page flush of this class or the end.
    EXPECT_TRUE(doc.Canvas()->Contents()->SaveAtTheEnd());
    EXPECT_TRUE(page->SaveAtTheEnd());
}

TEST(DocumentGDI, CanvasSizeFollowsTheResolution) {
    struct {
        int ppi;
        TPDFPaperSize paper;
        int cx, cy;
    } cases[] = {
        {96, TPDFPaperSize::psA4, 793, 1123},
        {600, TPDFPaperSize::psA4, 4958, 7017},
        {96, TPDFPaperSize::psLetter, 816, 1056},
        {300, TPDFPaperSize::psA5, 1746, 2479},
    };
    for (auto c : cases) {
        TPdfDocumentGDI doc;
        doc.SetScreenLogPixels(c.ppi);
        doc.SetDefaultPaperSize(c.paper);
        TPdfPageGDI* page = doc.AddPage();
        EXPECT_EQ(page->VCLCurrentCanvas(), nullptr);
        TSize size = doc.VCLCanvasSize();
        EXPECT_EQ(size.cx, c.cx) << c.ppi;
        EXPECT_EQ(size.cy, c.cy) << c.ppi;
        // Reading the size opens the canvas, at the document's resolution.
        ASSERT_NE(page->VCLCurrentCanvas(), nullptr);
        EXPECT_EQ(page->VCLCurrentCanvas(), doc.VCLCanvas());
        EXPECT_EQ(doc.VCLCanvas()->PixelsPerInch(), c.ppi);
        EXPECT_EQ(doc.VCLCanvas()->Font().Height(), -MulDiv(8, c.ppi, 72));
        ASSERT_NE(page->VCLCurrentMetaFile(), nullptr);
        EXPECT_EQ(page->VCLCurrentMetaFile()->Width(), c.cx);
        EXPECT_EQ(page->VCLCurrentMetaFile()->Height(), c.cy);
    }
}

TEST(DocumentGDI, WithoutPages) {
    TPdfDocumentGDI doc;
    TSize size = doc.VCLCanvasSize();
    EXPECT_EQ(size.cx, 0);
    EXPECT_EQ(size.cy, 0);
    try {
        doc.VCLCanvas();
        FAIL() << "VCLCanvas without a page";
    } catch (const EPdfInvalidOperation& e) {
        EXPECT_STREQ(e.what(), "VCLCanvas: the document has no page; call AddPage first");
    }
}

TEST(DocumentGDI, PageStatesFromNewToStored) {
    TPdfDocumentGDI doc;
    TPdfPageGDI* first = doc.AddPage();
    // new
    EXPECT_EQ(first->VCLCurrentCanvas(), nullptr);
    EXPECT_EQ(first->VCLCurrentMetaFile(), nullptr);
    EXPECT_TRUE(first->VCLMetaFileCompressed().empty());
    // recording
    doc.VCLCanvas()->TextOut(10, 10, u"first page");
    EXPECT_NE(first->VCLCurrentCanvas(), nullptr);
    EXPECT_NE(first->VCLCurrentMetaFile(), nullptr);
    EXPECT_TRUE(first->VCLMetaFileCompressed().empty());
    EXPECT_TRUE(first->VCLCurrentMetaFile()->Empty());  // handed over only when closed
    // stored, once the next page is added
    TPdfPageGDI* second = doc.AddPage();
    EXPECT_EQ(first->VCLCurrentCanvas(), nullptr);
    EXPECT_EQ(first->VCLCurrentMetaFile(), nullptr);
    ASSERT_FALSE(first->VCLMetaFileCompressed().empty());
    EXPECT_EQ(TextsOf(first->VCLMetaFileBytes()), (std::vector<std::u16string>{u"first page"}));
    EXPECT_EQ(second->VCLCurrentCanvas(), nullptr);
    EXPECT_TRUE(second->VCLMetaFileCompressed().empty());
    // The new page gets a canvas of its own.
    TCanvas* c2 = doc.VCLCanvas();
    EXPECT_EQ(c2, second->VCLCurrentCanvas());
    c2->TextOut(10, 10, u"second page");

    // Loading a stored page gives back its drawing at the page's size.
    first->LoadVCLMetaFile();
    ASSERT_NE(first->VCLCurrentMetaFile(), nullptr);
    EXPECT_EQ(first->VCLCurrentMetaFile()->Width(), 793);
    EXPECT_EQ(TextsOf(first->VCLCurrentMetaFile()->Bytes()), (std::vector<std::u16string>{u"first page"}));
    EXPECT_FALSE(first->VCLMetaFileCompressed().empty());  // the compressed copy stays
    EXPECT_THROW(first->LoadVCLMetaFile(), EAssertionFailed);
    first->FreeVCLMetaFile();
    first->CloseVCLCanvas();  // no open canvas: nothing happens
    EXPECT_FALSE(first->VCLMetaFileCompressed().empty());
}

TEST(DocumentGDI, CompressedPageIsSmallerThanItsMetafile) {
    TPdfDocumentGDI doc;
    TPdfPageGDI* page = doc.AddPage();
    TCanvas* c = doc.VCLCanvas();
    c->Font().SetName(u"宋体");
    for (int i = 0; i < 60; ++i) c->TextOut(76, 76 + 16 * i, u"重复的一行文字 repeated line of text");
    doc.AddPage();
    std::string emf = page->VCLMetaFileBytes();
    EXPECT_EQ(TextsOf(emf).size(), 60u);
    EXPECT_LT(page->VCLMetaFileCompressed().size(), emf.size() / 3);
    // Cut to its length, not left at the bound it was compressed into.
    EXPECT_LE(page->VCLMetaFileCompressed().capacity(), page->VCLMetaFileCompressed().size() + 16);
}

}  // namespace
}  // namespace qel
