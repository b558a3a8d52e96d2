/*
 * Tests the ways to move around in a document: destinations, links and bookmarks, annotations and
 * the outline tree. They all aim at the page the canvas is on when they are made, so the order of
 * AddPage and the create calls decides where a jump leads. Links find bookmarks by name and may
 * come before them. Most results are compared as the exact body of a dictionary or array, and the
 * last test has other programs read a whole file.
 */
#include <gtest/gtest.h>

#include "pdf/QelPdf.h"
#include "pdf/document/PdfDestination.h"
#include "pdf/document/PdfOutline.h"
#include "tests/support/TestSupport.h"

using namespace qel;

namespace {

// Gives an object's body as text without saving the document.
std::string Body(TPdfObject* o) {
    return qeltest::Written([&](TPdfWrite& w) { o->WriteBodyTo(w); });
}

// Each test gets a fresh document with outlines, which the constructor argument true asks for, and
// one page. The document owns the page, and leaving out compression keeps the saved file
// searchable.
class Navigation : public testing::Test {
protected:
    Navigation() : doc(true) {
        doc.SetCompressionMethod(TPdfCompressionMethod::cmNone);
        page = doc.AddPage();
    }
    std::string Ref(TPdfObject* o) { return std::to_string(o->ObjectNumber()) + " 0 R"; }
    TPdfDocument doc;
    TPdfPage* page;
};

TEST_F(Navigation, ObjectNumbersWithOutlines) {
    // The outline root comes right after the catalog and moves the information dictionary and page
    // tree up by one, to 3 and 4.
    EXPECT_EQ(doc.OutlineRoot()->Data()->ObjectNumber(), 2);
    EXPECT_EQ(doc.Info()->Data()->ObjectNumber(), 3);
    EXPECT_EQ(doc.Root()->Pages()->ObjectNumber(), 4);
    TPdfDocument plain;
    try {
        plain.OutlineRoot();
        ADD_FAILURE();
    } catch (const EPdfInvalidOperation& e) {
        EXPECT_STREQ(e.what(), "OutlineRoot: the document was made without outlines");
    }
    // Without outlines the root raises, but CreateOutline just returns null, so code that adds
    // entries can run on either kind of document.
    EXPECT_EQ(plain.CreateOutline(u"x", 1, 10), nullptr);
}

TEST_F(Navigation, DestinationArrays) {
    TPdfDestination* d = doc.CreateDestination();
    struct {
        TPdfDestinationType Type;
        std::string Tail;
    } cases[] = {
        {TPdfDestinationType::dtXYZ, "/XYZ -1 800 1]"},
        {TPdfDestinationType::dtFit, "/Fit]"},
        {TPdfDestinationType::dtFitH, "/FitH 800]"},
        {TPdfDestinationType::dtFitV, "/FitV -1]"},
        {TPdfDestinationType::dtFitR, "/FitR -1 20 null 800]"},
        {TPdfDestinationType::dtFitBH, "/FitBH 800]"},
    };
    // Negative values come out in two ways: left -5 is written as -1 and right -2 as null. In
    // /FitR the order is left, bottom, right, top, and the 1 at the end of /XYZ is the zoom, which
    // isn't set here.
    d->SetLeft(-5);
    d->SetTop(800);
    d->SetRight(-2);
    d->SetBottom(20);
    for (auto& c : cases) {
        d->SetDestinationType(c.Type);
        // get() borrows from the smart pointer that GetValue returns, which lasts until the end of
        // this statement, long enough for Body.
        EXPECT_EQ(Body(d->GetValue().get()), "[" + Ref(page) + c.Tail);
    }
    EXPECT_THROW(d->SetZoom(-1), EPdfInvalidValue);
    try {
        // 11 is past the upper limit of 10, and the negative zoom above is refused as well.
        d->SetZoom(11);
        ADD_FAILURE();
    } catch (const EPdfInvalidValue& e) {
        EXPECT_STREQ(e.what(), "SetZoom: the zoom is above 10");
    }
    EXPECT_EQ(d->PageWidth(), 595);
}

TEST_F(Navigation, LinksBeforeTheirBookmark) {
    // No bookmark has this name yet, so the links are left without /Dest and wait for it.
    TPdfDictionary* a = doc.CreateLink({10, 20, 30, 40}, "target");
    TPdfDictionary* b = doc.CreateLink({10, 20, 30, 40}, "target");
    TPdfDictionary* other = doc.CreateLink({0, 0, 1, 1}, "never");
    EXPECT_EQ(a->ValueByName("Dest"), nullptr);
    // One bookmark completes all links waiting for its name. Rounding goes to the even neighbour,
    // so 100.5 gives 100 where 101.5 would give 102.
    doc.CreateBookMark(100.5f, "target");  // halves to even: 100
    EXPECT_EQ(Body(a->ValueByName("Dest")), "[" + Ref(page) + "/XYZ 0 100 0]");
    EXPECT_EQ(Body(b->ValueByName("Dest")), "[" + Ref(page) + "/XYZ 0 100 0]");
    EXPECT_EQ(other->ValueByName("Dest"), nullptr);
    // With the bookmark in place a link gets its target at once.
    TPdfDictionary* after = doc.CreateLink({0, 0, 1, 1}, "target");
    EXPECT_NE(after->ValueByName("Dest"), nullptr);
    // A name can be used once and must not be empty.
    EXPECT_THROW(doc.CreateBookMark(1, "target"), EPdfInvalidValue);
    EXPECT_THROW(doc.CreateBookMark(1, ""), EPdfInvalidValue);
    doc.CreateBookMark(1, "Target");  // case matters
    // The link to "never" counts too: it stays on the page without a target.
    EXPECT_EQ(page->PdfArrayByName("Annots")->ItemCount(), 4);
}

TEST_F(Navigation, AnnotationBorders) {
    struct {
        TPdfAnnotationBorder Style;
        int Width;
        std::string BS;
    } cases[] = {{TPdfAnnotationBorder::abDashed, 1, "/BS<</S/D>>"},
                 {TPdfAnnotationBorder::abSolid, 2, "/BS<</W 2>>"},
                 {TPdfAnnotationBorder::abSolid, 1, ""},
                 {TPdfAnnotationBorder::abUnderline, 3, "/BS<</S/U/W 3>>"}};
    // What equals the default is left out: width 1 writes no /W and a solid line no /S, so a solid
    // border of width 1 has no /BS at all. /F 4 marks the annotation for printing.
    for (auto& c : cases) {
        TPdfDictionary* a = doc.CreateAnnotation(TPdfAnnotationSubType::asTextNotes, {1, 2.5f, 3, 4}, c.Style, c.Width);
        EXPECT_EQ(Body(a), "<</Type/Annot/Subtype/Text/F 4" + c.BS + "/Rect[1 2.5 3 4]>>");
    }
    TPdfDictionary* h = doc.CreateHyperLink({0, 0, 10, 10}, "https://example.org/");
    auto* action = h->PdfDictionaryByName("A");
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(Body(action), "<</S/URI/URI(https://example.org/)>>");
}

TEST_F(Navigation, OutlineTreeByLevels) {
    TPdfOutlineEntry* e1 = doc.CreateOutline(u"one", 1, 800);
    TPdfOutlineEntry* e2 = doc.CreateOutline(u"one.a", 2, 700.9f);
    TPdfOutlineEntry* e3 = doc.CreateOutline(u"one.b", 2, 600);
    TPdfOutlineEntry* e4 = doc.CreateOutline(u"two", 1, 500);
    // Level 3 follows a level 1 entry with no level 2 between them, so it hangs on the nearest
    // entry above, e4.
    TPdfOutlineEntry* e5 = doc.CreateOutline(u"two.x.y", 3, 400);
    TPdfOutlineRoot* root = doc.OutlineRoot();
    EXPECT_EQ(e1->Parent(), root);
    EXPECT_EQ(e2->Parent(), e1);
    EXPECT_EQ(e3->Parent(), e1);
    EXPECT_EQ(e4->Parent(), root);
    EXPECT_EQ(e5->Parent(), e4);
    // Outline positions are cut off, 700.9 to 700, unlike bookmark positions, which are rounded.
    EXPECT_EQ(e2->Dest()->Top(), 700);  // truncated
    // The root counts entries at all depths, two at the top and three below.
    EXPECT_EQ(root->Count(), 5);
    EXPECT_EQ(e1->Count(), 2);
    std::string pdf = qeltest::SaveToString(doc);
    // First and Last join the direct children alone, so Last is e4 although e5 was made after it.
    EXPECT_NE(pdf.find("<</Type/Outlines/Count 5/First " + Ref(e1->Data()) + "/Last " + Ref(e4->Data()) + ">>"),
              std::string::npos);
    // A closed entry writes a negative count.
    EXPECT_NE(
        pdf.find("<</Parent " + Ref(root->Data()) + "/Count -2/Title(one)/Dest[" + Ref(page) + "/XYZ 0 800 0]/First " +
                 Ref(e2->Data()) + "/Last " + Ref(e3->Data()) + "/Next " + Ref(e4->Data()) + ">>"),
        std::string::npos)
        << pdf;
    EXPECT_NE(pdf.find("/Outlines " + Ref(root->Data())), std::string::npos);
}

TEST_F(Navigation, WholeFileWithOutlinesLinksAndOpenAction) {
    doc.CreateOutline(u"第一章", 1, 800);
    doc.CreateBookMark(700, "here");
    doc.CreateLink({72, 700, 200, 680}, "here", TPdfAnnotationBorder::abDashed, 2);
    doc.CreateHyperLink({72, 600, 200, 580}, "https://example.org/");
    doc.AddPage();
    doc.CreateOutline(u"第二章", 1, 800);
    // Made after the second AddPage, so the document opens on page 2.
    TPdfDestination* open = doc.CreateDestination();
    open->SetDestinationType(TPdfDestinationType::dtFit);
    doc.Root()->SetOpenAction(open);
    qeltest::TTempDir dir;
    std::string path = dir.File("nav.pdf");
    ASSERT_TRUE(doc.SaveToFile(path));
    // qpdf checks the structure of the file. mutool then reads the outline, which shows that the
    // Chinese titles survive being encoded and decoded.
    auto check = qeltest::RunCommand("qpdf --check " + qeltest::Quote(path));
    EXPECT_EQ(check.ExitCode, 0) << check.Output;
    auto outline = qeltest::RunCommand("mutool show " + qeltest::Quote(path) + " outline");
    EXPECT_NE(outline.Output.find("第一章"), std::string::npos) << outline.Output;
    EXPECT_NE(outline.Output.find("第二章"), std::string::npos) << outline.Output;
    // The bracket shows that the destination is written as an array in the catalog itself and not
    // as a reference.
    EXPECT_NE(qeltest::ReadFile(path).find("/OpenAction["), std::string::npos);
}

}  // namespace
