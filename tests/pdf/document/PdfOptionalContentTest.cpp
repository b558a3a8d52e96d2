/*
 * Checks how optional content groups, the layers of a PDF, reach the document's objects and page
 * content. The fixture's document has the feature switched on before its first page is added, and
 * the tests create groups and compare the serialized OCProperties dictionary or the appended
 * content operators with exact text. One test also follows a group from the marked-content
 * operator to the page's Properties resource, then has qpdf check the saved file. The last test
 * uses a document with the feature left off, where the same calls must leave no trace.
 */
#include <gtest/gtest.h>

#include "pdf/QelPdf.h"
#include "pdf/document/PdfOptionalContent.h"
#include "tests/support/TestSupport.h"

using namespace qel;

namespace {

// Serializes the object's body alone, so the expected strings hold no object number header.
std::string Body(TPdfObject* o) {
    return qeltest::Written([&](TPdfWrite& w) { o->WriteBodyTo(w); });
}

std::string Ref(TPdfObject* o) { return std::to_string(o->ObjectNumber()) + " 0 R"; }

class OptionalContent : public testing::Test {
protected:
    OptionalContent() {
        doc.SetCompressionMethod(TPdfCompressionMethod::cmNone);
        doc.SetUseOptionalContent(true);
        doc.AddPage();
    }
    TPdfDictionary* Props() { return doc.Root()->Data()->PdfDictionaryByName("OCProperties"); }
    TPdfDocument doc;
};

TEST_F(OptionalContent, EmptyProperties) {
    EXPECT_EQ(doc.FileFormat(), TPdfFileFormat::pdf15);
    EXPECT_EQ(Body(Props()), "<</D<</BaseState/ON/OFF[]/Order[]/ListMode/AllPages/RBGroups[]>>/OCGs[]>>");
}

TEST_F(OptionalContent, GroupsTreeAndRadioSets) {
    auto* a = doc.CreateOptionalContentGroup(nullptr, u"A", true);
    auto* b = doc.CreateOptionalContentGroup(a, u"B", false);
    auto* c = doc.CreateOptionalContentGroup(a, u"C", true);
    // A group the document did not make: its child goes to the top level.
    TPdfOptionalContentGroup stranger(doc.Xref());
    auto* lost = doc.CreateOptionalContentGroup(&stranger, u"D", true);
    EXPECT_EQ(Body(a), "<</Type/OCG/Name(A)>>");
    // Null members are dropped, so this set becomes [b c]. The next call has nothing but a null
    // and must add no empty set to RBGroups.
    doc.CreateOptionalContentRadioGroup({b, nullptr, c});
    doc.CreateOptionalContentRadioGroup({nullptr});
    // B was created with false and so stands in OFF. Order nests the children in an array straight
    // after their parent, while the fourth group is expected in OCGs only.
    EXPECT_EQ(Body(Props()), "<</D<</BaseState/ON/OFF[" + Ref(b) + "]/Order[" + Ref(a) + "[" + Ref(b) + " " + Ref(c) +
                                 "]]/ListMode/AllPages/RBGroups[[" + Ref(b) + " " + Ref(c) + "]]>>/OCGs[" + Ref(a) +
                                 " " + Ref(b) + " " + Ref(c) + " " + Ref(lost) + "]>>");
}

TEST_F(OptionalContent, MarkedContent) {
    auto* g = doc.CreateOptionalContentGroup(nullptr, u"layer", true);
    std::string out = qeltest::ContentAppended(doc, [&](TPdfCanvas& c) {
        c.BeginMarkedContent(g);
        c.EndMarkedContent();
        c.BeginMarkedContent(g);
        // A null group still opens a sequence, written as BMC without a property name, so it needs
        // its own EMC to keep the nesting balanced.
        c.BeginMarkedContent(nullptr);
        c.EndMarkedContent();
        c.EndMarkedContent();
    });
    std::string name = "oc" + std::to_string(g->ObjectNumber());
    EXPECT_EQ(out, "/OC /" + name + " BDC\nEMC\n/OC /" + name + " BDC\n/OC BMC\nEMC\nEMC\n");
    auto* props = doc.Canvas()->Page()->PdfDictionaryByName("Resources")->PdfDictionaryByName("Properties");
    ASSERT_NE(props, nullptr);
    // Two uses of one group on a page share a single resource entry.
    EXPECT_EQ(props->ItemCount(), 1);
    EXPECT_EQ(props->ValueByName(name), g);
    qeltest::TTempDir dir;
    ASSERT_TRUE(doc.SaveToFile(dir.File("oc.pdf")));
    auto check = qeltest::RunCommand("qpdf --check " + qeltest::Quote(dir.File("oc.pdf")));
    EXPECT_EQ(check.ExitCode, 0) << check.Output;
}

TEST(OptionalContentOff, NothingIsCreatedOrWritten) {
    TPdfDocument doc;
    doc.SetCompressionMethod(TPdfCompressionMethod::cmNone);
    doc.AddPage();
    EXPECT_EQ(doc.CreateOptionalContentGroup(nullptr, u"x", true), nullptr);
    EXPECT_EQ(qeltest::ContentAppended(doc,
                                       [](TPdfCanvas& c) {
                                           // With the feature on, a null group writes "/OC BMC";
                                           // here the pair must write nothing.
                                           c.BeginMarkedContent(nullptr);
                                           c.EndMarkedContent();
                                       }),
              "");
    EXPECT_EQ(doc.Root()->Data()->ValueByName("OCProperties"), nullptr);
}

}  // namespace
