/*
 * Checks the two dictionaries each document starts with, the information dictionary and the
 * catalog, through their typed properties and through the entries beneath. A test sets a property,
 * then looks at the order or the exact bytes of the dictionary, or plants a raw entry and reads it
 * back through the property. Setting an Info text moves its entry to the end, while a catalog name
 * is replaced where it stands. Values that can't be understood read as a default and don't raise,
 * but a missing page tree does.
 */
#include <gtest/gtest.h>

#include "pdf/QelPdf.h"
#include "tests/support/TestSupport.h"

using namespace qel;

namespace {

// Writes just the object's body, without its number and endobj, so the tests can compare spacing
// and entry order exactly.
std::string Body(TPdfObject* o) {
    return qeltest::Written([&](TPdfWrite& w) { o->WriteBodyTo(w); });
}

TEST(PdfInfo, EntriesInOrder) {
    TPdfDocument doc;
    TPdfDictionary* d = doc.Info()->Data();
    ASSERT_EQ(d->ItemCount(), 2);
    EXPECT_EQ(d->List()[0]->Key(), "Producer");
    EXPECT_EQ(d->List()[1]->Key(), "CreationDate");
    EXPECT_EQ(d->PdfTextValueByName("Producer"), kPdfProducer);
    doc.AddPage();
    // Saving adds ModDate, which is why it comes last and isn't among the two entries of a new
    // document.
    qeltest::SaveToString(doc);
    EXPECT_EQ(d->List().back()->Key(), "ModDate");
}

TEST(PdfInfo, TextPropertiesAndSettingTwice) {
    TPdfDocument doc;
    TPdfInfo* info = doc.Info();
    info->SetTitle(u"First");
    info->SetAuthor(u"\u4F5C\u8005");
    // Setting the title again drops the old entry and appends the new one, so Title now follows
    // Author and occurs once.
    info->SetTitle(u"Second");
    EXPECT_EQ(info->Title(), u"Second");
    EXPECT_EQ(info->Author(), u"\u4F5C\u8005");
    EXPECT_EQ(info->Subject(), u"");
    EXPECT_EQ(info->Data()->List().back()->Key(), "Title");
    int titles = 0;
    for (auto& e : info->Data()->List()) titles += e->Key() == "Title";
    EXPECT_EQ(titles, 1);
    info->SetKeywords(u"k");
    info->SetCreator(u"c");
    info->SetSubject(u"s");
    EXPECT_EQ(info->Keywords(), u"k");
    EXPECT_EQ(info->Creator(), u"c");
    EXPECT_EQ(info->Subject(), u"s");
}

TEST(PdfInfo, Dates) {
    // A fixed zone, eight hours ahead of UTC, makes the offset in the expected text predictable.
    qeltest::TTimeZone zone("Asia/Shanghai");
    TPdfDocument doc;
    TPdfInfo* info = doc.Info();
    // A TDateTime counts in days with the time as a fraction, so date and time are simply added.
    // The tolerance of 1e-9 days is under a tenth of a millisecond.
    TDateTime d = EncodeDate(2025, 12, 31) + EncodeTime(23, 59, 58, 0);
    info->SetModDate(d);
    EXPECT_EQ(info->Data()->PdfTextValueByName("ModDate"), "D:20251231235958+08'00'");
    EXPECT_NEAR(info->ModDate(), d, 1e-9);
    // Parts left out take their lowest value, and without a zone the date is local: 2025 alone
    // means midnight on January 1.
    info->Data()->AddItemText("CreationDate", "D:2025");
    EXPECT_NEAR(info->CreationDate(), EncodeDate(2025, 1, 1), 1e-9);
    // 15:59:58 UTC plus eight hours is 23:59:58 in the local zone, the same instant as d.
    info->Data()->AddItemText("CreationDate", "D:20251231155958Z");
    EXPECT_NEAR(info->CreationDate(), d, 1e-9);
    // Month 13 and day 32 don't exist. A date that can't be read gives 0, just as a missing entry
    // does below.
    info->Data()->AddItemText("CreationDate", "D:20251332000000Z");
    EXPECT_EQ(info->CreationDate(), 0);
    info->Data()->RemoveItem("CreationDate");
    EXPECT_EQ(info->CreationDate(), 0);
}

TEST(PdfCatalog, PageLayoutReplacesTheNameInPlace) {
    TPdfDocument doc;
    TPdfCatalog* root = doc.Root();
    EXPECT_EQ(root->PageLayout(), TPdfPageLayout::plSinglePage);
    root->SetPageLayout(TPdfPageLayout::plTwoColumnLeft);
    EXPECT_EQ(root->PageLayout(), TPdfPageLayout::plTwoColumnLeft);
    // PageLayout keeps its place between Type and Pages.
    EXPECT_EQ(Body(root->Data()), "<</Type/Catalog/PageLayout/TwoColumnLeft/Pages 3 0 R>>");
    // A name outside the known layouts reads as the default.
    root->Data()->AddItem("PageLayout", "Unknown");
    EXPECT_EQ(root->PageLayout(), TPdfPageLayout::plSinglePage);
}

TEST(PdfCatalog, PageModes) {
    TPdfDocument doc;
    TPdfCatalog* root = doc.Root();
    EXPECT_EQ(root->PageMode(), TPdfPageMode::pmUseNone);
    root->SetPageMode(TPdfPageMode::pmFullScreen);
    EXPECT_EQ(root->PageMode(), TPdfPageMode::pmFullScreen);
    root->SetPageMode(TPdfPageMode::pmUseThumbs);
    EXPECT_EQ(root->PageMode(), TPdfPageMode::pmUseThumbs);

    // This mode is kept in the ViewerPreferences dictionary and not in the catalog itself.
    root->SetNonFullScreenPageMode(TPdfPageMode::pmUseOutlines);
    EXPECT_EQ(root->NonFullScreenPageMode(), TPdfPageMode::pmUseOutlines);
    EXPECT_EQ(Body(root->Data()->PdfDictionaryByName("ViewerPreferences")), "<</NonFullScreenPageMode/UseOutlines>>");
    // Full screen makes no sense as the mode after leaving full screen. It removes the entry, the
    // dictionary stays behind empty, and the getter falls back to none.
    root->SetNonFullScreenPageMode(TPdfPageMode::pmFullScreen);
    EXPECT_EQ(Body(root->Data()->PdfDictionaryByName("ViewerPreferences")), "<<>>");
    EXPECT_EQ(root->NonFullScreenPageMode(), TPdfPageMode::pmUseNone);
}

TEST(PdfCatalog, ViewerPreferences) {
    TPdfDocument doc;
    TPdfCatalog* root = doc.Root();
    // An empty set on a new document must not create the dictionary.
    root->SetViewerPreference(0);
    EXPECT_EQ(root->Data()->ValueByName("ViewerPreferences"), nullptr);
    TPdfViewerPreferences v =
        PreferenceBit(TPdfViewerPreference::vpFitWindow) | PreferenceBit(TPdfViewerPreference::vpEnforcePrintScaling);
    // Print scaling takes two entries, the value None and its name in the Enforce array, and lifts
    // the file to 1.6.
    root->SetViewerPreference(v);
    EXPECT_EQ(Body(root->Data()->PdfDictionaryByName("ViewerPreferences")),
              "<</FitWindow true/PrintScaling/None/Enforce[/PrintScaling]>>");
    EXPECT_EQ(root->ViewerPreference(), v);
    EXPECT_EQ(doc.FileFormat(), TPdfFileFormat::pdf16);
    // The new set replaces the old one, so the entries of both earlier preferences disappear.
    root->SetViewerPreference(PreferenceBit(TPdfViewerPreference::vpHideToolbar));
    EXPECT_EQ(Body(root->Data()->PdfDictionaryByName("ViewerPreferences")), "<</HideToolbar true>>");
}

TEST(PdfCatalog, Pages) {
    TPdfDocument doc;
    TPdfCatalog* root = doc.Root();
    TPdfDictionary* pages = root->Pages();
    EXPECT_EQ(pages->TypeOf(), "Pages");
    // It has no /Type/Pages, and SetPages checks that before it takes a node.
    TPdfDictionary other(doc.Xref());
    root->SetPages(&other);  // not a page-tree node: ignored
    EXPECT_EQ(root->Pages(), pages);
    // Without the entry Pages() raises, so callers never get a null pointer from it.
    root->Data()->RemoveItem("Pages");
    try {
        root->Pages();
        ADD_FAILURE();
    } catch (const EPdfInvalidOperation& e) {
        EXPECT_STREQ(e.what(), "Pages: the catalog has no page tree");
    }
}

TEST(PdfCatalog, NestedPageTreeNode) {
    TPdfDocument doc;
    TPdfDictionary* top = doc.Root()->Pages();
    // The new node counts in its parent at once, while the catalog keeps pointing at the top node.
    TPdfDictionary* child = doc.CreatePages(top);
    EXPECT_EQ(top->PdfNumberByName("Count")->Value(), 1);
    EXPECT_EQ(child->ValueByName("Parent"), nullptr);
    EXPECT_EQ(doc.Root()->Pages(), top);
}

}  // namespace
