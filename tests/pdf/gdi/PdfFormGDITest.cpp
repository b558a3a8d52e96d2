// Form external objects made from metafiles by the replay.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <regex>
#include <string>

#include "pdf/QelPdf.h"
#include "pdf/gdi/PdfDocumentGDI.h"
#include "pdf/gdi/PdfFormGDI.h"
#include "pdf/xobjects/PdfForm.h"
#include "platform/emf/EmfWriter.h"
#include "platform/emf/TMetafile.h"
#include "tests/support/TestSupport.h"

using namespace qel;
using namespace qel::emf;

namespace {

// Records small EMF drawings, turns them into PDF form objects with CreateMetafileForm, and checks
// both the form and the canvas that was borrowed to make it. The helpers build the input as raw
// EMF records, and the fixture's document receives it. Written serializes a form and splits it
// into dictionary and content, so that the text of each can be matched. The tests also check that
// the canvas gets back its page, content stream and factor, and that fonts reach the page's
// resources only when the form is drawn there.
LogFontW Font(int height, const char16_t* face) {
    LogFontW lf;
    lf.lfHeight = height;
    lf.lfWeight = 400;
    SetFaceName(lf, face);
    return lf;
}

// The advance array needs one entry per UTF-16 unit of the text; each is a fixed 9 units whatever
// the font, so positions don't depend on font metrics.
void Text(TEmfWriter& w, int x, int y, const std::u16string& s) {
    TEmfTextOut t;
    t.reference = {x, y};
    t.text = s;
    t.dx.assign(s.size(), 9);
    w.ExtTextOutW(t);
}

TMetafile Metafile(int w, int h, const std::function<void(TEmfWriter&)>& draw) {
    TEmfWriter writer(w, h);
    draw(writer);
    TMetafile mf;
    mf.SetBytes(writer.Finish());
    return mf;
}

struct TWritten {
    std::string Dict;
    std::string Content;
};

class PdfFormTest : public testing::Test {
protected:
    // Without compression the content operators stay readable, and the tests can search them as
    // plain text.
    PdfFormTest() { doc.SetCompressionMethod(TPdfCompressionMethod::cmNone); }
    TWritten Written(TPdfStream& s) {
        // Expects both stream markers in the output. The end is searched from the back, so the
        // word inside the content can't cut it short; the 8 skipped is the length of "\nstream\n".
        const std::string all = qeltest::Written(&doc, [&](TPdfWrite& w) { s.WriteBodyTo(w); });
        const size_t start = all.find("\nstream\n"), end = all.rfind("\nendstream");
        return {all.substr(0, start), all.substr(start + 8, end - start - 8)};
    }
    // Text in two fonts and a red rectangle on a 200 x 100 pixel metafile.
    static TMetafile Drawing() {
        return Metafile(200, 100, [](TEmfWriter& w) {
            w.SelectObject(w.CreateFontIndirect(Font(-16, u"Arial")));
            Text(w, 10, 20, u"Hello");
            w.SelectObject(w.CreateFontIndirect(Font(-16, u"Courier New")));
            Text(w, 10, 70, u"Mono");
            // A COLORREF keeps red in its lowest byte, so 0x0000FF is red.
            w.SelectObject(w.CreateBrushIndirect(BS_SOLID, 0x0000FF));
            w.Rectangle({10, 40, 50, 60});
        });
    }
    // Needs a current page on the canvas, so a test must call AddPage before it.
    TPdfDictionary* PageFonts() {
        return doc.Canvas()->Page()->PdfDictionaryByName("Resources")->PdfDictionaryByName("Font");
    }
    TPdfDocumentGDI doc;
};

TEST_F(PdfFormTest, DictionaryResourcesAndContent) {
    doc.AddPage();
    TPdfCanvas& c = *doc.Canvas();
    TPdfPage* page = c.Page();
    TPdfStream* contents = c.Contents();
    const float factor = c.Factor();
    std::unique_ptr<TPdfForm> form;
    const std::string onPage =
        qeltest::ContentAppended(doc, [&](TPdfCanvas&) { form = CreateMetafileForm(&doc, Drawing()); });
    EXPECT_EQ(onPage, "") << "nothing reaches the page";
    EXPECT_EQ(c.Page(), page);
    EXPECT_EQ(c.Contents(), contents);
    EXPECT_EQ(c.Factor(), factor);
    EXPECT_EQ(PageFonts()->ItemCount(), 0);
    EXPECT_TRUE(form->IsDirect()) << "registered only by the registry";

    const TWritten w = Written(*form);
    // The whole dictionary must match, so an extra key fails too; only the length and the font and
    // object numbers are left open.
    EXPECT_TRUE(std::regex_match(
        w.Dict,
        std::regex(
            "<</Length [0-9]+/Type/XObject/Subtype/Form/BBox\\[0 0 200 100\\]/Matrix \\[1 0 0 1 0 0\\]"
            "/Resources<</Font<</F([0-9]+) [0-9]+ 0 R/F([0-9]+) [0-9]+ 0 R>>/ProcSet\\[/PDF/Text/ImageC\\]>>>>")))
        << w.Dict;
    EXPECT_EQ(form->FontList()->ItemCount(), 2);
    // One unit per pixel, the metafile's top edge at the top of the box.
    EXPECT_TRUE(std::regex_search(w.Content, std::regex("10 66 Td\n/F[0-9]+ 16 Tf\n\\(Hello\\) Tj"))) << w.Content;
    // The right and bottom edges are exclusive: 50 - 10 - 1 = 39 wide and 60 - 40 - 1 = 19 high.
    // The lowest row, 59 from the top, becomes y = 100 - 59 = 41.
    EXPECT_NE(w.Content.find("10 41 39 19 re\n"), std::string::npos) << w.Content;
}

TEST_F(PdfFormTest, DrawingItCopiesItsFontsToThePage) {
    doc.AddPage();
    auto form = CreateMetafileForm(&doc, Drawing());
    TPdfDictionary* fonts = form->FontList();
    ASSERT_EQ(fonts->ItemCount(), 2);
    // A font the page uses already keeps its entry.
    const std::string first = fonts->List()[0]->Key();
    // Puts one of the form's two fonts on the page beforehand, so that drawing meets one known and
    // one new name.
    PageFonts()->AddItem(first, fonts->ValueByName(first));
    EXPECT_EQ(doc.AddXObject("Form1", form.get()), 0);
    // The document holds the form from here on, so the unique_ptr must let go of it.
    TPdfForm* f = form.release();
    EXPECT_GT(f->ObjectNumber(), 0);
    EXPECT_EQ(qeltest::ContentAppended(doc, [](TPdfCanvas& c) { c.DrawXObject(0, 0, 150, 75, "Form1"); }),
              "q\n150.000000 0.000000 0.000000 75.000000 0.000000 0.000000 cm\n/Form1 Do\nQ\n");
    // A second drawing must not add the fonts again: the count stays at 2.
    doc.Canvas()->DrawXObject(0, 0, 150, 75, "Form1");
    ASSERT_EQ(PageFonts()->ItemCount(), 2);
    for (const auto& e : fonts->List()) EXPECT_EQ(PageFonts()->ValueByName(e->Key()), fonts->ValueByName(e->Key()));
}

TEST_F(PdfFormTest, CanvasGivenBackAfterAFailingRecord) {
    // A RESTOREDC with nothing saved fails; the replay drops it and goes on.
    TMetafile bad = Metafile(50, 50, [](TEmfWriter& w) {
        w.SelectObject(w.CreateFontIndirect(Font(-16, u"Arial")));
        // -1 asks for the most recently saved state, and there is none.
        const int32_t back = -1;
        w.Record(EMR_RESTOREDC, std::string(reinterpret_cast<const char*>(&back), 4));
        Text(w, 1, 1, u"x");
    });
    doc.AddPage();
    TPdfCanvas& c = *doc.Canvas();
    TPdfPage* page = c.Page();
    TPdfStream* contents = c.Contents();
    std::unique_ptr<TPdfForm> form;
    EXPECT_NO_THROW(form = CreateMetafileForm(&doc, bad));
    EXPECT_EQ(c.Page(), page);
    EXPECT_EQ(c.Contents(), contents);
    EXPECT_EQ(PageFonts()->ItemCount(), 0);
    ASSERT_TRUE(form);
    EXPECT_EQ(form->FontList()->ItemCount(), 1) << "the text after the failure";
    // A lone "q" on the page shows that the canvas writes to the page's stream again.
    EXPECT_EQ(qeltest::ContentAppended(doc, [](TPdfCanvas& cv) { cv.GSave(); }), "q\n");
}

TEST_F(PdfFormTest, WithoutAPageTheCanvasStaysWithout) {
    std::unique_ptr<TPdfForm> form = CreateMetafileForm(&doc, Drawing());
    EXPECT_FALSE(doc.Canvas()->HasPage());
    EXPECT_EQ(doc.Canvas()->Contents(), nullptr);
    // 72 points over the default 96 pixels per inch.
    EXPECT_FLOAT_EQ(doc.Canvas()->Factor(), 0.75f);
    EXPECT_EQ(form->FontList()->ItemCount(), 2);
    EXPECT_THROW(CreateMetafileForm(nullptr, Drawing()), EPdfInvalidValue);
}

}  // namespace
