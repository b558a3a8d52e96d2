// The settings that shape the document: changed in place while it is empty,
// refused (nothing changed) once it has content.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <regex>

#include "pdf/QelPdf.h"
#include "tests/support/TestSupport.h"

using namespace qel;
using qeltest::Count;

namespace {

using TDocStep = std::function<void(TPdfDocument&)>;

// Fixed times, so that two documents saved at different moments can be compared byte for byte.
constexpr TDateTime kCreated = 46000.25;
constexpr TDateTime kModified = 46001.5;

// The file with dates fixed, without its random identifier and font
// subset prefixes.
std::string Saved(TPdfDocument& doc) {
    // This changes the document passed in: its creation date is overwritten before the save.
    doc.Info()->SetCreationDate(kCreated);
    TMemoryStream ms;
    doc.SaveToStream(ms, kModified);
    // The result is for comparing and counting only. Emptying the identifier shortens the text, so
    // offsets in it no longer match the file.
    std::string pdf = std::regex_replace(ms.Data(), std::regex("/ID\\s*\\[[^\\]]*\\]"), "/ID[]");
    // A subset tag is six capitals and a plus sign, so /QWERTY+Name becomes /AAAAAA+Name.
    return std::regex_replace(pdf, std::regex("/[A-Z]{6}\\+"), "/AAAAAA+");
}

// Equal files, without printing them.
void ExpectSameFile(const std::string& a, const std::string& b) {
    if (a == b) return;
    size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
    // Shows up to 80 bytes around the first difference, starting 40 before it: for a difference at
    // byte 100 the excerpt starts at 60, for one at byte 10 it starts at 0. If one file is a
    // prefix of the other, the position is the length of the shorter.
    ADD_FAILURE() << "files differ at byte " << at << " of " << a.size() << " / " << b.size() << ": "
                  << a.substr(at > 40 ? at - 40 : 0, 80) << " <> " << b.substr(at > 40 ? at - 40 : 0, 80);
}

// Refusal messages have the form "SetPDFA: reason", and this returns the part before the first
// colon. A message without a colon comes back whole.
std::string OperationOf(const std::exception& e) {
    std::string what = e.what();
    return what.substr(0, what.find(':'));
}

// A setter changing its value away from what prepare left.
struct TSetterCase {
    // Must equal the setter's name exactly, since it is compared with the start of the exception
    // text.
    const char* Name;
    // May be null, which means the case starts from a newly constructed document.
    TDocStep Prepare;
    TDocStep Change;
};

// Rows come in both directions, switching on and switching off, because calling a setter with the
// current value is allowed and would prove nothing here.
const TSetterCase kSetters[] = {
    {"SetUseOptionalContent", nullptr, [](TPdfDocument& d) { d.SetUseOptionalContent(true); }},
    {"SetUseOptionalContent", [](TPdfDocument& d) { d.SetUseOptionalContent(true); },
     [](TPdfDocument& d) { d.SetUseOptionalContent(false); }},
    {"SetPDFA", nullptr, [](TPdfDocument& d) { d.SetPDFA(TPdfALevel::pdfa2B); }},
    {"SetPDFA", [](TPdfDocument& d) { d.SetPDFA1(true); }, [](TPdfDocument& d) { d.SetPDFA(TPdfALevel::pdfa3A); }},
    {"SetPDFA1", nullptr, [](TPdfDocument& d) { d.SetPDFA1(true); }},
    {"SetPDFA1", [](TPdfDocument& d) { d.SetPDFA1(true); }, [](TPdfDocument& d) { d.SetPDFA1(false); }},
};

// Content that makes the document no longer empty, and the cause named.
struct TContentCase {
    const char* Name;
    // Passed to the constructor. Without an outline tree CreateOutline returns null and would add
    // no entry.
    bool UseOutlines;
    TDocStep Add;
    const char* Cause;
    // How many times Add calls DrawPage, so how often "Kept page" is expected before the test
    // draws one more.
    size_t Pages;
};

// The text is the marker that tests count to see how many pages survived. It can be found in the
// saved bytes only when compression is off.
void DrawPage(TPdfDocument& d) {
    d.AddPage();
    d.Canvas()->SetFont("Helvetica", 12, 0);
    d.Canvas()->TextOut(72, 700, "Kept page");
}

// The causes have an order of precedence: the case with both pages and an outline entry must
// report the pages. The registered object fits none of the specific causes and gets the general
// wording.
const TContentCase kContents[] = {
    {"page", false, DrawPage, "the document already has pages", 1},
    {"two pages and an outline", true,
     [](TPdfDocument& d) {
         DrawPage(d);
         d.CreateOutline(u"First", 1, 100);
         DrawPage(d);
         // No destination with this name is defined here, so the document also carries an
         // unresolved link through the refused call.
         d.CreateLink(TPdfRect{10, 10, 50, 50}, "missing");
     },
     "the document already has pages", 2},
    {"image", false,
     [](TPdfDocument& d) {
         TBitmap b(4, 4);
         d.CreateOrGetImage(&b, nullptr, nullptr);
     },
     "the document already has images", 0},
    {"outline entry", true, [](TPdfDocument& d) { d.CreateOutline(u"Chapter", 1, -1); },
     "the document already has outline entries", 0},
    {"registered object", false, [](TPdfDocument& d) { d.Xref()->AddObject(new TPdfDictionary(d.Xref())); },
     "the document already has content", 0},
};

std::unique_ptr<TPdfDocument> Build(const TSetterCase& s, const TContentCase& c) {
    auto doc = std::make_unique<TPdfDocument>(c.UseOutlines);
    doc->SetCompressionMethod(TPdfCompressionMethod::cmNone);
    // Prepare has to run before Add, because it calls the same setters that are refused once there
    // is content.
    if (s.Prepare) s.Prepare(*doc);
    c.Add(*doc);
    return doc;
}

// Crosses each setter with each kind of content. Two documents are built alike, but only one
// attempts the change. Afterwards both get the same title and one more page, and their files must
// match, which reveals side effects that the getters do not show.
TEST(RebuildingSetters, RefusedOnceTheDocumentHasContent) {
    for (const TSetterCase& s : kSetters) {
        for (const TContentCase& c : kContents) {
            SCOPED_TRACE(std::string(s.Name) + " after " + c.Name);
            auto twin = Build(s, c);
            auto doc = Build(s, c);
            // The image, outline and registered object cases have no page, so the canvas is asked
            // first.
            TPdfPage* page = doc->Canvas()->HasPage() ? doc->Canvas()->Page() : nullptr;
            TPdfInfo* info = doc->Info();
            TPdfALevel level = doc->PDFA();
            bool layers = doc->UseOptionalContent();
            TPdfFileFormat format = doc->FileFormat();
            // Catches a refused call that has already registered new objects, even if no setting
            // changed.
            int objects = doc->Xref()->ItemCount();
            try {
                s.Change(*doc);
                // Reached only if the setter did not throw. The catch is written out, instead of
                // using EXPECT_THROW, so that the message can be examined.
                ADD_FAILURE() << "accepted";
            } catch (const EPdfInvalidOperation& e) {
                EXPECT_EQ(OperationOf(e), s.Name);
                EXPECT_NE(std::string(e.what()).find(c.Cause), std::string::npos) << e.what();
                EXPECT_NE(std::string(e.what()).find("set it before adding content"), std::string::npos);
            }
            EXPECT_EQ(doc->PDFA(), level);
            EXPECT_EQ(doc->UseOptionalContent(), layers);
            EXPECT_EQ(doc->FileFormat(), format);
            EXPECT_EQ(doc->Xref()->ItemCount(), objects);
            // Pointers taken before stay usable, and both go on alike.
            for (TPdfDocument* d : {doc.get(), twin.get()}) {
                if (d == doc.get() && page) {
                    EXPECT_EQ(page->PageWidth(), 595);
                }
                (d == doc.get() ? info : d->Info())->SetTitle(u"After");
                DrawPage(*d);
            }
            std::string pdf = Saved(*doc);
            ExpectSameFile(pdf, Saved(*twin));
            // The loop above drew one more page on each document: a case with 2 pages must now
            // show 3.
            EXPECT_EQ(Count(pdf, "Kept page"), c.Pages + 1);
        }
    }
}

// Here the document is still empty, so the open direct save is the only reason to refuse.
TEST(RebuildingSetters, RefusedWhileADirectSaveIsOpen) {
    for (const TSetterCase& s : kSetters) {
        SCOPED_TRACE(s.Name);
        TPdfDocument doc;
        if (s.Prepare) s.Prepare(doc);
        doc.SetCompressionMethod(TPdfCompressionMethod::cmNone);
        TMemoryStream ms;
        doc.SaveToStreamDirectBegin(ms);
        try {
            s.Change(doc);
            ADD_FAILURE() << "accepted";
        } catch (const EPdfInvalidOperation& e) {
            EXPECT_EQ(std::string(e.what()),
                      std::string(s.Name) + ": a direct save is open; set it before adding content");
        }
        // The refusal must leave the open save usable: a page drawn afterwards still reaches the
        // stream when the save ends.
        DrawPage(doc);
        doc.SaveToStreamDirectEnd();
        EXPECT_EQ(Count(ms.Data(), "Kept page"), 1u);
    }
}

// The document was created at level 1B, so SetPDFA1(true) and SetPDFA(pdfa1B) both name the value
// it already has. Neither may throw, even though there is a page.
TEST(RebuildingSetters, SettingTheCurrentValueIsAlwaysAllowed) {
    TPdfDocument doc(false, 0, true);
    doc.SetCompressionMethod(TPdfCompressionMethod::cmNone);
    doc.SetUseOptionalContent(true);
    DrawPage(doc);
    doc.SetUseOptionalContent(true);
    doc.SetPDFA1(true);
    doc.SetPDFA(TPdfALevel::pdfa1B);
    EXPECT_EQ(doc.RawPages().size(), 1u);
    EXPECT_EQ(Count(Saved(doc), "Kept page"), 1u);
}

// A value outside the levels is refused before anything changes (it was
// once taken, and the save read past the table of levels).
TEST(RebuildingSetters, UnknownPdfALevelIsRefused) {
    TPdfDocument doc;
    // One past pdfa3B, which is therefore taken as the highest level. A new enumerator added after
    // it would make this value valid and the test would have to move on.
    const auto unknown = static_cast<TPdfALevel>(int(TPdfALevel::pdfa3B) + 1);
    EXPECT_THROW(doc.SetPDFA(unknown), EPdfInvalidOperation);
    EXPECT_EQ(doc.PDFA(), TPdfALevel::pdfaNone);
    // A save must still work after the refusal, and write a plain file.
    DrawPage(doc);
    EXPECT_EQ(Count(Saved(doc), "/OutputIntents"), 0u);
}

// On an empty document a sequence of settings gives the file the reference
// settings give; the document is changed in place, not rebuilt.
TEST(RebuildingSetters, EmptyDocumentChangesInPlace) {
    struct {
        const char* Name;
        bool PDFA1AtCreation;
        TDocStep Steps;
        bool ReferencePDFA1AtCreation;
        // May be null, when construction alone gives the reference. Otherwise it asks for the file
        // form the steps leave behind: switching PDF/A off does not return to the default 1.3, so
        // that reference calls SetGeneratePDF15File(false), which stands for 1.4.
        TDocStep Reference;
    } cases[] = {
        {"layers on and off", false,
         [](TPdfDocument& d) {
             d.SetUseOptionalContent(true);
             // Switching layers off again keeps the 1.5 form that switching them on selected,
             // which is why the reference asks for 1.5.
             d.SetUseOptionalContent(false);
         },
         false, [](TPdfDocument& d) { d.SetGeneratePDF15File(true); }},
        {"PDF/A-1b on", false, [](TPdfDocument& d) { d.SetPDFA1(true); }, true, nullptr},
        {"PDF/A-2b then 1b", false,
         [](TPdfDocument& d) {
             // Nothing of level 2B may remain, since the reference was created directly at 1B.
             d.SetPDFA(TPdfALevel::pdfa2B);
             d.SetPDFA1(true);
         },
         true, nullptr},
        {"PDF/A off after creation", true, [](TPdfDocument& d) { d.SetPDFA1(false); }, false,
         [](TPdfDocument& d) { d.SetGeneratePDF15File(false); }},
        {"PDF/A on, off, on", false,
         [](TPdfDocument& d) {
             d.SetPDFA(TPdfALevel::pdfa1B);
             d.SetPDFA(TPdfALevel::pdfaNone);
             d.SetPDFA(TPdfALevel::pdfa1B);
         },
         true, nullptr},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TPdfDocument doc(false, 0, c.PDFA1AtCreation);
        TPdfDocument reference(false, 0, c.ReferencePDFA1AtCreation);
        c.Steps(doc);
        if (c.Reference) c.Reference(reference);
        // Compared before any drawing, so objects left over from an undone setting show up even if
        // they would not be easy to spot in the file.
        EXPECT_EQ(doc.Xref()->ItemCount(), reference.Xref()->ItemCount());
        DrawPage(doc);
        DrawPage(reference);
        ExpectSameFile(Saved(doc), Saved(reference));
    }
}

TEST(RebuildingSetters, EmptyDocumentKeepsWhatWasSetBefore) {
    TPdfDocument doc;
    doc.SetCompressionMethod(TPdfCompressionMethod::cmNone);
    TPdfInfo* info = doc.Info();
    TPdfCatalog* root = doc.Root();
    info->SetTitle(u"Title set first");
    root->SetPageLayout(TPdfPageLayout::plOneColumn);
    doc.SetPDFA1(true);
    doc.SetUseOptionalContent(true);
    // The same objects must still be in use, because callers may hold these pointers across the
    // setters.
    EXPECT_EQ(doc.Info(), info);
    EXPECT_EQ(doc.Root(), root);
    // The layers were switched on after PDF/A, and the form ends at 1.5 while the output intent is
    // kept.
    EXPECT_EQ(doc.FileFormat(), TPdfFileFormat::pdf15);
    EXPECT_NE(doc.CreateOptionalContentGroup(nullptr, u"Layer", true), nullptr);
    // Set through the pointer taken before the changes, and still expected in both places where
    // the title appears.
    info->SetAuthor(u"Author set last");
    DrawPage(doc);
    std::string pdf = Saved(doc);
    EXPECT_EQ(pdf.substr(0, 8), "%PDF-1.5");
    EXPECT_EQ(Count(pdf, "/OCProperties"), 1u);
    EXPECT_EQ(Count(pdf, "/OutputIntents"), 1u);
    EXPECT_EQ(Count(pdf, "Title set first"), 2u);  // information dictionary and packet
    EXPECT_EQ(Count(pdf, "Author set last"), 2u);
    EXPECT_EQ(Count(pdf, "/PageLayout/OneColumn"), 1u);
}

// Runs with and without a page to show that encryption is reported first: the message is the same
// in both cases and does not mention existing pages.
TEST(RebuildingSetters, PdfAOnAnEncryptedDocumentIsRefusedBeforeAnyChange) {
    qeltest::TTempDir dir;
    for (bool withPage : {false, true}) {
        SCOPED_TRACE(withPage ? "with a page" : "empty");
        TPdfDocument doc(false, 0, false, new TPdfEncryptionRC4MD5(TPdfEncryptionLevel::elRC4_128, 0, u"", u"owner"));
        doc.SetCompressionMethod(TPdfCompressionMethod::cmNone);
        if (withPage) DrawPage(doc);
        TPdfFileFormat format = doc.FileFormat();
        int objects = doc.Xref()->ItemCount();
        for (const char* op : {"SetPDFA1", "SetPDFA"}) {
            try {
                // Tells the two names apart by their eighth character. "SetPDFA" has seven, so
                // index 7 reads its terminating zero, which is within the literal.
                if (op[7] == '1')
                    doc.SetPDFA1(true);
                else
                    doc.SetPDFA(TPdfALevel::pdfa2B);
                ADD_FAILURE() << "accepted";
            } catch (const EPdfInvalidOperation& e) {
                EXPECT_EQ(std::string(e.what()), std::string(op) + ": PDF/A not allowed when encryption is enabled");
            }
        }
        EXPECT_EQ(doc.PDFA(), TPdfALevel::pdfaNone);
        EXPECT_EQ(doc.FileFormat(), format);
        EXPECT_EQ(doc.Xref()->ItemCount(), objects);
        EXPECT_EQ(doc.RawPages().size(), withPage ? 1u : 0u);
        DrawPage(doc);
        std::string path = dir.File(withPage ? "page.pdf" : "empty.pdf");
        ASSERT_TRUE(doc.SaveToFile(path));
        std::string pdf = qeltest::ReadFile(path);
        EXPECT_EQ(Count(pdf, "/Encrypt"), 1u);
        EXPECT_EQ(Count(pdf, "/OutputIntents"), 0u);
        // Without qpdf just the external checks are skipped; the checks on the bytes above have
        // already run.
        if (!qeltest::HaveProgram("qpdf")) continue;
        auto check = qeltest::RunCommand("qpdf --check " + qeltest::Quote(path));
        EXPECT_EQ(check.ExitCode, 0) << check.Output;
        // Encrypted streams hide the text, so qpdf decrypts and expands the file before grep
        // counts the matching lines. One page is always drawn after the refusals, which gives 2
        // with an earlier page and 1 without.
        auto text = qeltest::RunCommand("qpdf --decrypt " + qeltest::Quote(path) + " --qdf - | grep -c 'Kept page'");
        EXPECT_EQ(text.Output, withPage ? "2\n" : "1\n");
    }
}

// Covers a document drawn through VCLCanvas. Refused setters must not disturb what was already
// recorded, and drawing goes on through the canvas pointer taken beforehand.
TEST(RebuildingSetters, RecordedDocumentKeepsItsPages) {
    auto build = [](TPdfDocumentGDI& d) {
        d.SetCompressionMethod(TPdfCompressionMethod::cmNone);
        d.AddPage();
        d.VCLCanvas()->TextOut(50, 50, u"Recorded page");
    };
    TPdfDocumentGDI doc, twin;
    build(doc);
    build(twin);
    TCanvas* canvas = doc.VCLCanvas();
    EXPECT_THROW(doc.SetPDFA1(true), EPdfInvalidOperation);
    EXPECT_THROW(doc.SetUseOptionalContent(true), EPdfInvalidOperation);
    canvas->MoveTo(10, 10);
    canvas->LineTo(200, 200);
    twin.VCLCanvas()->MoveTo(10, 10);
    twin.VCLCanvas()->LineTo(200, 200);
    std::string pdf = Saved(doc);
    ExpectSameFile(pdf, Saved(twin));
    // The slash at the end keeps the page tree's /Type/Pages from being counted.
    EXPECT_EQ(Count(pdf, "/Type/Page/"), 1u);
}

TEST(UseOutlines, SwitchedOnAfterCreationGivesAnOutlineTree) {
    struct {
        const char* Name;
        TDocStep Before;
        // True creates the document as PDF/A and switches that off after the outlines are switched
        // on, to show that undoing one setting keeps the other.
        bool PDFA1;
    } cases[] = {
        {"empty document", nullptr, false},
        {"after a page", DrawPage, false},
        {"PDF/A, switched off after", nullptr, true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TPdfDocument doc(false, 0, c.PDFA1);
        doc.SetCompressionMethod(TPdfCompressionMethod::cmNone);
        if (c.Before) c.Before(doc);
        doc.SetUseOutlines(true);
        EXPECT_TRUE(doc.UseOutlines());
        if (c.PDFA1) {
            doc.SetPDFA1(false);
            TPdfDocument reference(true);
            // Equal counts mean the outline objects stayed and the PDF/A objects are gone.
            EXPECT_EQ(doc.Xref()->ItemCount(), reference.Xref()->ItemCount());
        }
        // The case that drew its page before the switch is skipped, so that each case ends with
        // one page for the outline entry to point to.
        if (!c.Before) DrawPage(doc);
        ASSERT_NE(doc.CreateOutline(u"Chapter one", 1, 700), nullptr);
        EXPECT_EQ(doc.OutlineRoot()->Count(), 1);
        std::string pdf = Saved(doc);
        // The trailing space matches the key followed by an object reference, not the name where
        // it is directly followed by another delimiter.
        EXPECT_EQ(Count(pdf, "/Outlines "), 1u);
        EXPECT_EQ(Count(pdf, "(Chapter one)"), 1u);
        EXPECT_EQ(Count(pdf, "/OutputIntents"), 0u);
    }
}

// Three situations: entries exist and switching off is refused, a direct save is open and
// switching on is refused, and an empty outline tree may be dropped.
TEST(UseOutlines, RefusedWhenEntriesWouldBeLostOrTheCatalogIsWritten) {
    TPdfDocument doc(true);
    doc.SetCompressionMethod(TPdfCompressionMethod::cmNone);
    DrawPage(doc);
    doc.CreateOutline(u"Kept entry", 1, 700);
    try {
        doc.SetUseOutlines(false);
        ADD_FAILURE() << "accepted";
    } catch (const EPdfInvalidOperation& e) {
        EXPECT_STREQ(e.what(),
                     "SetUseOutlines: the document already has outline entries; set it before adding content");
    }
    EXPECT_TRUE(doc.UseOutlines());
    EXPECT_EQ(Count(Saved(doc), "(Kept entry)"), 1u);

    TPdfDocument open;
    DrawPage(open);
    TMemoryStream ms;
    open.SaveToStreamDirectBegin(ms);
    EXPECT_THROW(open.SetUseOutlines(true), EPdfInvalidOperation);
    EXPECT_FALSE(open.UseOutlines());
    open.SaveToStreamDirectEnd();
    EXPECT_EQ(ms.Data().find("/Outlines"), std::string::npos);

    // Without entries nothing is lost.
    TPdfDocument plain(true);
    plain.SetUseOutlines(false);
    EXPECT_FALSE(plain.UseOutlines());
    // With outlines off, creating an entry returns null instead of throwing.
    EXPECT_EQ(plain.CreateOutline(u"None", 1, -1), nullptr);
}

// Both values are tried because neither is the current state: the document starts at 1.3, while
// false selects 1.4 and true selects 1.5.
TEST(GeneratePDF15File, RefusedWhileADirectSaveIsOpen) {
    for (bool v : {true, false}) {
        TPdfDocument doc;
        DrawPage(doc);
        TMemoryStream ms;
        doc.SaveToStreamDirectBegin(ms);
        EXPECT_THROW(doc.SetGeneratePDF15File(v), EPdfInvalidOperation);
        EXPECT_EQ(doc.FileFormat(), TPdfFileFormat::pdf13);
        doc.SaveToStreamDirectEnd();
        const std::string& pdf = ms.Data();
        // The header and the plain cross-reference table must agree with the form that was in
        // force when the save began.
        EXPECT_EQ(pdf.substr(0, 9), "%PDF-1.3\n");
        EXPECT_NE(pdf.find("\nxref\n0 "), std::string::npos);
        EXPECT_EQ(pdf.find("/XRef"), std::string::npos);
    }
    // Before the save, and after pages, it still chooses the form.
    TPdfDocument doc;
    DrawPage(doc);
    doc.SetGeneratePDF15File(true);
    EXPECT_NE(qeltest::SaveToString(doc).find("/XRef"), std::string::npos);
}

}  // namespace
