/*
 * Drives TPdfDocument through its life: defaults and settings, adding pages, saving in one go or
 * piece by piece, and starting over. Most tests read the result back twice, through the getters
 * and in the bytes written, where object numbers and the file header are matched exactly. Those
 * numbers depend on creation order: the catalog, information dictionary and page tree come first,
 * then a page and its content for each AddPage. A page must exist before a save, and a direct save
 * runs from Begin over page flushes to End. The last group saves to disk and checks that a failed
 * save returns false, leaves a reason in LastError and doesn't touch what was there.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <cmath>

#include "pdf/QelPdf.h"
#include "tests/support/TestSupport.h"

using namespace qel;
using qeltest::SaveToString;

namespace {

TEST(PdfDocument, NewDocumentDefaults) {
    TPdfDocument doc;
    EXPECT_EQ(doc.DefaultPaperSize(), TPDFPaperSize::psA4);
    EXPECT_EQ(doc.DefaultPageWidth(), 595u);
    EXPECT_EQ(doc.DefaultPageHeight(), 842u);
    EXPECT_EQ(doc.ScreenLogPixels(), 96);
    EXPECT_EQ(doc.CompressionMethod(), TPdfCompressionMethod::cmFlateDecode);
    EXPECT_EQ(doc.FileFormat(), TPdfFileFormat::pdf13);
    EXPECT_TRUE(doc.UseFontFallBack());
    EXPECT_TRUE(doc.EmbeddedTTF());
    EXPECT_FALSE(doc.EmbeddedWholeTTF());
    EXPECT_EQ(doc.CodePage(), 1252u);
    EXPECT_EQ(doc.CharSet(), 0);
    // 0.75 is 72 points over the 96 pixels per inch checked above.
    EXPECT_NEAR(doc.Canvas()->Factor(), 0.75f, 1e-7);
    // 1 catalog, 2 information dictionary, 3 page-tree node.
    EXPECT_EQ(doc.Xref()->ItemCount(), 4);
    // Entry 0 of the cross-reference table counts as an item, so the three objects gave 4 and the
    // page takes number 4, its content 5.
    TPdfPage* page = doc.AddPage();
    EXPECT_EQ(page->ObjectNumber(), 4);
    EXPECT_EQ(doc.Canvas()->Contents()->ObjectNumber(), 5);
    EXPECT_EQ(page->PageWidth(), 595);
    EXPECT_EQ(page->PageHeight(), 842);
    EXPECT_EQ(doc.Canvas()->Page(), page);
    EXPECT_EQ(doc.RawPages().size(), 1u);
}

// The second constructor argument picks the code page, and the character set is derived from it.
TEST(PdfDocument, CodePageGivesCharSet) {
    struct {
        int CodePage, CharSet;
    } cases[] = {{936, 134},  {932, 128},  {949, 129}, {950, 0},    {1252, 0},
                 {1251, 204}, {1250, 238}, {874, 222}, {1256, 178}, {1258, 163}};
    for (auto c : cases) {
        TPdfDocument doc(false, c.CodePage);
        EXPECT_EQ(doc.CodePage(), uint32_t(c.CodePage));
        EXPECT_EQ(doc.CharSet(), c.CharSet) << c.CodePage;
    }
    TPdfDocument chinese(false, 936);
    // With code page 936 the request is dropped without an error, so callers must read the getter
    // to know whether it took effect. With 1252 it holds.
    chinese.SetStandardFontsReplace(true);
    EXPECT_FALSE(chinese.StandardFontsReplace());
    TPdfDocument western(false, 1252);
    western.SetStandardFontsReplace(true);
    EXPECT_TRUE(western.StandardFontsReplace());
}

TEST(PdfDocument, PaperSizesAndOrientation) {
    TPdfDocument doc;
    // Landscape swaps width and height but keeps the paper size A4. Asking for it a second time
    // must not swap them back.
    doc.SetDefaultPageLandscape(true);
    EXPECT_EQ(doc.DefaultPageWidth(), 842u);
    EXPECT_EQ(doc.DefaultPageHeight(), 595u);
    EXPECT_EQ(doc.DefaultPaperSize(), TPDFPaperSize::psA4);
    doc.SetDefaultPageLandscape(true);  // unchanged
    EXPECT_EQ(doc.DefaultPageWidth(), 842u);
    // A width of one's own turns the paper size into user defined.
    doc.SetDefaultPageWidth(600);
    EXPECT_EQ(doc.DefaultPaperSize(), TPDFPaperSize::psUserDefined);
    // A named size sets both measures in portrait, here 612 by 792, although landscape was asked
    // for earlier.
    doc.SetDefaultPaperSize(TPDFPaperSize::psLetter);
    EXPECT_EQ(doc.DefaultPageWidth(), 612u);
    EXPECT_EQ(doc.DefaultPageHeight(), 792u);
    // Choosing user defined changes no measure; the Letter width stays.
    doc.SetDefaultPaperSize(TPDFPaperSize::psUserDefined);
    EXPECT_EQ(doc.DefaultPageWidth(), 612u);
    doc.SetDefaultPaperSize(TPDFPaperSize::psA0);
    TPdfPage* page = doc.AddPage();
    EXPECT_EQ(page->PageWidth(), 2382);
    EXPECT_EQ(page->PageHeight(), 3369);
    // On a page the switch swaps the measures of that page, 2382 by 3369 becoming 3369 by 2382.
    page->SetPageLandscape(true);
    EXPECT_EQ(page->PageWidth(), 3369);
    EXPECT_EQ(page->PageHeight(), 2382);
    page->SetPageWidth(100);
    EXPECT_EQ(page->PageWidth(), 100);
}

TEST(PdfDocument, FileFormatSwitches) {
    {
        TPdfDocument doc;
        // Passing false still has an effect: it lifts the default 1.3 to 1.4.
        doc.SetGeneratePDF15File(false);
        EXPECT_EQ(doc.FileFormat(), TPdfFileFormat::pdf14);
        doc.AddPage();
        std::string pdf = SaveToString(doc);
        // 15 bytes are the version line with 9, then a percent sign, four bytes above 127 and a
        // newline. The high bytes tell transfer tools that the file is binary.
        EXPECT_EQ(pdf.substr(0, 15), "%PDF-1.4\n%\xE4\xE5\xE6\xF0\n");
        // Six entries: the free entry 0 and objects 1 to 5, the last two being the page and its
        // content.
        EXPECT_NE(pdf.find("\nxref\n0 6\n"), std::string::npos);
    }
    {
        TPdfDocument doc;
        doc.SetGeneratePDF15File(true);
        EXPECT_TRUE(doc.GeneratePDF15File());
        doc.AddPage();
        std::string pdf = SaveToString(doc);
        EXPECT_EQ(pdf.substr(0, 15), "%PDF-1.5\n%\xF1\xF2\xF3\xF4\n");
        // From 1.5 on this switch puts the cross-reference data into a stream object, so the plain
        // table has to be gone.
        EXPECT_EQ(pdf.find("\nxref\n"), std::string::npos);
        EXPECT_NE(pdf.find("/Type/XRef"), std::string::npos);
    }
    {
        TPdfDocument doc;
        // Enforced print scaling needs version 1.6 and raises the format by itself. Turning the
        // 1.5 switch off and on again must not lower it.
        doc.Root()->SetViewerPreference(PreferenceBit(TPdfViewerPreference::vpEnforcePrintScaling));
        EXPECT_EQ(doc.FileFormat(), TPdfFileFormat::pdf16);
        doc.SetGeneratePDF15File(false);
        doc.SetGeneratePDF15File(true);
        EXPECT_EQ(doc.FileFormat(), TPdfFileFormat::pdf16);
        doc.AddPage();
        EXPECT_EQ(SaveToString(doc).substr(0, 15), "%PDF-1.6\n%\xF5\xF6\xF7\xF8\n");
    }
}

TEST(PdfDocument, FileIdentifierOnlyWithPdfA) {
    TPdfDocument plain;
    plain.AddPage();
    EXPECT_EQ(SaveToString(plain).find("/ID"), std::string::npos);

    std::string ids[2];
    for (auto& id : ids) {
        // The third argument asks for PDF/A, here with two empty documents alike in content.
        TPdfDocument doc(false, 0, true);
        EXPECT_EQ(doc.PDFA(), TPdfALevel::pdfa1B);
        EXPECT_TRUE(doc.PDFA1());
        doc.AddPage();
        std::string pdf = SaveToString(doc);
        size_t at = pdf.find("/ID[<");
        ASSERT_NE(at, std::string::npos);
        // Skipping the 4 characters of "/ID[" leaves the first identifier: 32 hex digits between
        // angle brackets, so 34 characters.
        std::string first = pdf.substr(at + 4, 34);
        // 36 characters are a space, the same identifier again and the closing bracket. Both
        // halves are equal in a file that has just been made.
        EXPECT_EQ(pdf.substr(at + 4 + 34, 36), " " + first + "]");
        // Indexes 1 to 32 are the digits without the brackets. They must be lower case, and the
        // cast keeps the argument of isxdigit from being negative.
        for (size_t i = 1; i < 33; ++i)
            EXPECT_TRUE(std::isxdigit(uint8_t(first[i])) && !std::isupper(uint8_t(first[i]))) << first;
        id = first;
    }
    // Equal content must still give different identifiers.
    EXPECT_NE(ids[0], ids[1]);
}

TEST(PdfDocument, PageTextStateRanges) {
    TPdfDocument doc;
    TPdfPage* page = doc.AddPage();
    // Horizontal scaling is clamped to 10 to 300 without an error, and NaN ends at the lower
    // limit. The other setters below raise instead.
    page->SetHorizontalScaling(5);
    EXPECT_EQ(page->HorizontalScaling(), 10);
    page->SetHorizontalScaling(500);
    EXPECT_EQ(page->HorizontalScaling(), 300);
    page->SetHorizontalScaling(NAN);
    EXPECT_EQ(page->HorizontalScaling(), 10);
    page->SetCharSpace(-30);
    EXPECT_EQ(page->CharSpace(), -30);
    struct {
        // A pointer to the setter lets one table cover them all, with the exact message as part of
        // the contract.
        void (TPdfPage::*Set)(float);
        float Bad;
        const char* Message;
    } bad[] = {
        {&TPdfPage::SetCharSpace, -30.5f, "SetCharSpace: the spacing must lie between -30 and 300"},
        {&TPdfPage::SetCharSpace, 300.5f, "SetCharSpace: the spacing must lie between -30 and 300"},
        {&TPdfPage::SetFontSize, -1, "SetFontSize: the size must lie between 0 and 2000"},
        {&TPdfPage::SetFontSize, 2000.5f, "SetFontSize: the size must lie between 0 and 2000"},
        {&TPdfPage::SetLeading, 301, "SetLeading: the leading must lie between 0 and 300"},
        {&TPdfPage::SetWordSpace, -0.1f, "SetWordSpace: the spacing must not be negative"},
        {&TPdfPage::SetFontSize, NAN, "SetFontSize: the size must lie between 0 and 2000"},
    };
    // The NaN row guards the way the range test is written. Comparisons with NaN are false, so a
    // test for "below 0 or above 2000" would let it through.
    for (auto& b : bad) {
        try {
            (page->*b.Set)(b.Bad);
            ADD_FAILURE() << b.Message;
        } catch (const EPdfInvalidValue& e) {
            EXPECT_STREQ(e.what(), b.Message);
        }
    }
    // The upper limits themselves are allowed, and word spacing takes even a million.
    page->SetFontSize(2000);
    page->SetLeading(300);
    page->SetWordSpace(1e6f);
    EXPECT_EQ(page->FontSize(), 2000);
}

TEST(PdfDocument, OperationsInTheWrongState) {
    TPdfDocument doc;
    TMemoryStream ms;
    try {
        // The missing page is noticed during the save and raised to the caller; SaveToFile reports
        // the same error as false.
        doc.SaveToStream(ms);
        ADD_FAILURE();
    } catch (const EPdfInvalidOperation& e) {
        EXPECT_STREQ(e.what(), "Page: the canvas has no page; call AddPage first");
    }
    // End and page flush need a direct save that has begun.
    EXPECT_THROW(doc.SaveToStreamDirectEnd(), EPdfInvalidOperation);
    EXPECT_THROW(doc.SaveToStreamDirectPageFlush(), EPdfInvalidOperation);
    doc.AddPage();
    doc.SaveToStreamDirectBegin(ms);
    try {
        // A second Begin must be refused without disturbing the first, which is finished below.
        doc.SaveToStreamDirectBegin(ms);
        ADD_FAILURE();
    } catch (const EPdfInvalidOperation& e) {
        EXPECT_STREQ(e.what(), "SaveToStreamDirectBegin: a direct save is already in progress");
    }
    // The first save is still open and completes.
    doc.SaveToStreamDirectEnd();
    EXPECT_EQ(ms.Data().substr(ms.Data().size() - 6), "%%EOF\n");
    // End closes the direct save, so a second End is out of order again.
    EXPECT_THROW(doc.SaveToStreamDirectEnd(), EPdfInvalidOperation);
}

TEST(PdfDocument, PageFlushWritesFinishedObjectsOnce) {
    TPdfDocument doc;
    doc.SetThreadCount(1);  // on one thread each object is out at its flush
    TMemoryStream ms;
    TPdfPage* first = doc.AddPage();
    doc.SaveToStreamDirectBegin(ms);
    doc.SaveToStreamDirectPageFlush(true);
    // Flushed objects may be in the stream already or still in the writer's buffer. ToPDFString is
    // taken to start with the bytes already in ms, so cutting that length off leaves the rest, and
    // both parts together are searched.
    std::string afterFlush = ms.Data() + doc.SaveToStreamWriter()->ToPDFString().substr(ms.Data().size());
    EXPECT_NE(afterFlush.find("4 0 obj\n<</MediaBox"), std::string::npos);
    EXPECT_NE(afterFlush.find("5 0 obj\n"), std::string::npos);
    EXPECT_EQ(afterFlush.find("1 0 obj"), std::string::npos);  // the catalog waits for the end
    // Read now because AddPage below frees the page, after which first must not be used.
    const int firstNumber = first->ObjectNumber();
    int firstOffset = doc.Xref()->Items(firstNumber)->ByteOffset();
    EXPECT_GT(firstOffset, 0);
    doc.AddPage();                           // the flushed first page is freed here
    doc.SaveToStreamDirectPageFlush(false);  // the second page stays for the end
    doc.SaveToStreamDirectEnd();
    const std::string& pdf = ms.Data();
    size_t n = 0;
    // The newline in front keeps 14 0 obj or 24 0 obj from being counted as object 4.
    for (size_t p = pdf.find("\n4 0 obj\n"); p != std::string::npos; p = pdf.find("\n4 0 obj\n", p + 1)) ++n;
    EXPECT_EQ(n, 1u);
    // The table must keep the offset from the flush. A changed value would mean that the object
    // was written again at the end.
    EXPECT_EQ(doc.Xref()->Items(firstNumber)->ByteOffset(), firstOffset);
    // Order: page 1 and its content, then content of page 2, then the rest.
    EXPECT_LT(pdf.find("\n5 0 obj\n"), pdf.find("\n7 0 obj\n"));
    EXPECT_LT(pdf.find("\n7 0 obj\n"), pdf.find("\n1 0 obj\n"));
    // Object 7 is the content of page 2 and 6 the page itself. The page was held back by the flush
    // with false, so it follows the catalog.
    EXPECT_LT(pdf.find("\n1 0 obj\n"), pdf.find("\n6 0 obj\n"));
}

TEST(PdfDocument, DrawingAfterAFlushNeverReachesTheFile) {
    // With more threads the flushed page waits for a later write.
    for (int threads : {1, 2, 8}) {
        SCOPED_TRACE(threads);
        TPdfDocument doc;
        doc.SetThreadCount(threads);
        // Without compression the drawing operators can be searched for as text.
        doc.SetCompressionMethod(TPdfCompressionMethod::cmNone);
        TMemoryStream ms;
        doc.AddPage();
        doc.Canvas()->Contents()->Writer().Add("0 0 m\n");
        doc.SaveToStreamDirectBegin(ms);
        doc.SaveToStreamDirectPageFlush(true);
        // The content and the page still accept additions after the flush, but the file must show
        // them as they were at the flush, whichever thread writes them.
        doc.Canvas()->Contents()->Writer().Add("late\n");
        doc.Canvas()->Page()->AddItem("Late", 1);
        doc.SaveToStreamDirectEnd();
        EXPECT_NE(ms.Data().find("stream\n0 0 m\n\nendstream"), std::string::npos);
        EXPECT_EQ(ms.Data().find("late"), std::string::npos);
        EXPECT_EQ(ms.Data().find("/Late"), std::string::npos);
    }
}

TEST(PdfDocument, NewDocDiscardsPreviousObjects) {
    TPdfDocument doc;
    doc.AddPage();
    doc.AddPage();
    // Both pages go, and the table is back to entry 0 and the three starting objects.
    doc.NewDoc();
    EXPECT_EQ(doc.Xref()->ItemCount(), 4);
    // Optional content raises the version to 1.5 but adds no object by itself.
    doc.SetUseOptionalContent(true);
    EXPECT_EQ(doc.FileFormat(), TPdfFileFormat::pdf15);
    EXPECT_EQ(doc.Xref()->ItemCount(), 4);
    EXPECT_TRUE(doc.RawPages().empty());
    EXPECT_FALSE(doc.Canvas()->HasPage());
    doc.SetCompressionMethod(TPdfCompressionMethod::cmNone);
    doc.AddPage();
    // A count of 3 here would mean that the discarded pages had stayed in the page tree.
    EXPECT_NE(SaveToString(doc).find("/Count 1"), std::string::npos);
}

// --- SaveToFile -----------------------------------------------------------

TEST(PdfDocumentSaveToFile, WritesACompleteFile) {
    qeltest::TTempDir dir;
    TPdfDocument doc;
    doc.AddPage();
    std::string path = dir.File("out.pdf");
    EXPECT_TRUE(doc.SaveToFile(path));
    std::string pdf = qeltest::ReadFile(path);
    EXPECT_EQ(pdf.substr(0, 9), "%PDF-1.3\n");
    EXPECT_EQ(pdf.substr(pdf.size() - 6), "%%EOF\n");
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_NE(st.st_mode & S_IRUSR, 0u);
    // Nothing else is left in the folder.
    EXPECT_EQ(qeltest::RunCommand("ls -A " + qeltest::Quote(dir.Path())).Output, "out.pdf\n");
}

TEST(PdfDocumentSaveToFile, MissingFolderFailsWithoutAFile) {
    qeltest::TTempDir dir;
    TPdfDocument doc;
    doc.AddPage();
    std::string path = dir.File("no/such/folder/out.pdf");
    // A file that can't be opened gives false and no exception. The reason names the path and ends
    // in the system's error text.
    EXPECT_FALSE(doc.SaveToFile(path));
    EXPECT_FALSE(qeltest::FileExists(path));
    EXPECT_EQ(doc.LastError(), "SaveToFile: cannot open \"" + path + "\" for writing: No such file or directory");
    // A good save clears the reason.
    EXPECT_TRUE(doc.SaveToFile(dir.File("out.pdf")));
    EXPECT_EQ(doc.LastError(), "");
}

TEST(PdfDocumentSaveToFile, FailedSaveLeavesAnExistingFileAsItWas) {
    qeltest::TTempDir dir;
    std::string path = dir.File("keep.pdf");
    const std::string original = "original bytes\n";
    qeltest::WriteFile(path, original);
    TPdfDocument noPage;  // saving raises inside SaveToFile
    // The exception raised inside is turned into false, and its message goes into LastError after
    // the path.
    EXPECT_FALSE(noPage.SaveToFile(path));
    EXPECT_EQ(noPage.LastError(),
              "SaveToFile: cannot write \"" + path + "\": Page: the canvas has no page; call AddPage first");
    EXPECT_EQ(qeltest::ReadFile(path), original);
    EXPECT_EQ(qeltest::RunCommand("ls -A " + qeltest::Quote(dir.Path())).Output, "keep.pdf\n");
}

TEST(PdfDocumentSaveToFile, UnwritableFolderKeepsTheExistingFile) {
    // Permission bits don't stop root, so the save would succeed.
    if (geteuid() == 0) GTEST_SKIP() << "root may write into read-only folders";
    qeltest::TTempDir dir;
    std::string path = dir.File("keep.pdf");
    qeltest::WriteFile(path, "old");
    // Mode 0500 lets the owner read and enter the folder but not create or rename anything in it.
    // The old file could still be opened there, so a refused save shows that the new content
    // doesn't go straight into it.
    chmod(dir.Path().c_str(), 0500);
    TPdfDocument doc;
    doc.AddPage();
    EXPECT_FALSE(doc.SaveToFile(path));
    // The right to write is given back before the test ends, since files can't be removed from a
    // read-only folder.
    chmod(dir.Path().c_str(), 0700);
    EXPECT_EQ(qeltest::ReadFile(path), "old");
}

TEST(PdfDocumentSaveToFile, ReplacesAnExistingFileKeepingItsMode) {
    qeltest::TTempDir dir;
    std::string path = dir.File("replace.pdf");
    qeltest::WriteFile(path, "old");
    // A file moved over the old one would bring its own mode, so the save has to carry 0640
    // across. The mask 0777 below drops the bits for the file type.
    chmod(path.c_str(), 0640);
    TPdfDocument doc;
    doc.AddPage();
    EXPECT_TRUE(doc.SaveToFile(path));
    EXPECT_EQ(qeltest::ReadFile(path).substr(0, 8), "%PDF-1.3");
    struct stat st {};
    stat(path.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(PdfDocumentSaveToFile, TargetThatIsAFolderFails) {
    qeltest::TTempDir dir;
    TPdfDocument doc;
    doc.AddPage();
    // Here the content is written first and only the final move fails, so the message differs from
    // that of a file that can't be opened. The folder must stay empty.
    EXPECT_FALSE(doc.SaveToFile(dir.Path()));
    EXPECT_EQ(qeltest::RunCommand("ls -A " + qeltest::Quote(dir.Path())).Output, "");
    EXPECT_EQ(doc.LastError(), "SaveToFile: cannot write \"" + dir.Path() +
                                   "\": cannot move the written file into place: Is a directory");
}

}  // namespace
