// The document's registry of external objects and drawing them on a page.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "pdf/QelPdf.h"
#include "pdf/xobjects/PdfImage.h"
#include "platform/image/Bitmap.h"
#include "tests/support/TestSupport.h"

using namespace qel;

namespace {

// Registers images under names in a document, draws them by name on its page, and checks the
// written text and the messages raised. An image starts out loose and owned by the test, and
// passes to the document once it is registered. Registration stores the name in the image's own
// dictionary and a reference in the document's list; drawing looks the name up there and adds it
// to the page's resources. The fixture opens a page with compression off, so Drawn can return
// plain operators.
class XObjectRegistry : public testing::Test {
protected:
    XObjectRegistry() {
        doc.SetCompressionMethod(TPdfCompressionMethod::cmNone);
        doc.AddPage();
    }
    // A new image outside the object registry.
    std::unique_ptr<TPdfImage> Loose(int w = 2, int h = 2) {
        return std::make_unique<TPdfImage>(&doc, TBitmap(w, h), true);
    }
    // An image registered under name; the document owns it.
    TPdfImage* Registered(const std::string& name, int w = 2, int h = 2) {
        auto image = Loose(w, h);
        doc.AddXObject(name, image.get());
        // Ownership is given up only after AddXObject has returned. If it raises, the unique_ptr
        // still frees the image.
        return image.release();
    }
    // Only what fn adds is returned, so the expected text need not repeat earlier drawing.
    std::string Drawn(const std::function<void(TPdfCanvas&)>& fn) { return qeltest::ContentAppended(doc, fn); }
    TPdfDictionary* PageXObjects() {
        return doc.Canvas()->Page()->PdfDictionaryByName("Resources")->PdfDictionaryByName("XObject");
    }
    std::string Text(TPdfObject* o) {
        return qeltest::Written(&doc, [&](TPdfWrite& w) { o->WriteTo(w); });
    }
    // The message of the EPdfInvalidValue fn raises, else "".
    static std::string Raised(const std::function<void()>& fn) {
        // Other exception types pass through and fail the test. A call that raises nothing gives
        // "", which matches none of the expected messages.
        try {
            fn();
        } catch (const EPdfInvalidValue& e) {
            return e.what();
        }
        return "";
    }
    TPdfDocument doc;
};

TEST_F(XObjectRegistry, RegisterNamesAndKeepsReferences) {
    auto image = Loose();
    const int objects = doc.Xref()->ItemCount();
    // The result is the position in the list, 0 for the first object. The image was direct until
    // now, so this call also adds it to the object registry.
    EXPECT_EQ(doc.RegisterXObject(image.get(), "Im1"), 0);
    TPdfImage* im1 = image.release();  // the registry owns it now
    EXPECT_EQ(doc.Xref()->ItemCount(), objects + 1);
    EXPECT_EQ(im1->Attributes()->PdfNameByName("Name")->Value(), "Im1");
    // The list holds a reference, resolved by the look-ups.
    EXPECT_EQ(doc.XObjectList()->List()[0]->ObjectType(), TPdfObjectType::otVirtualObject);
    EXPECT_EQ(doc.GetXObject("Im1"), im1);
    // A second registration changes nothing.
    EXPECT_EQ(doc.RegisterXObject(im1, "Other"), -1);
    EXPECT_EQ(doc.XObjectList()->ItemCount(), 1);
    EXPECT_EQ(doc.GetXObject("Other"), nullptr);
    // Names compare exactly.
    TPdfImage* lower = Registered("im1");
    EXPECT_EQ(doc.GetXObject("im1"), lower);
    // Positions follow the order of registration, and -1 means that the name is unknown.
    EXPECT_EQ(doc.GetXObjectIndex("im1"), 1);
    EXPECT_EQ(doc.GetXObjectIndex("Im1"), 0);
    EXPECT_EQ(doc.GetXObjectIndex("IM1"), -1);
    // The dictionary ends with the name.
    const std::string dict = qeltest::Written(&doc, [&](TPdfWrite& w) { im1->WriteBodyTo(w); });
    // The name comes last because it is added at registration, after the constructor has written
    // the image's own keys.
    EXPECT_NE(dict.find("/BitsPerComponent 8/Name/Im1>>"), std::string::npos) << dict;
}

TEST_F(XObjectRegistry, Failures) {
    Registered("Img");
    auto other = Loose();
    // Three ways of not being an external object: no Type at all, a Type without a Subtype, and a
    // wrong Type with a valid Subtype.
    auto noType = std::make_unique<TPdfXObject>(&doc, true);
    auto noSubtype = std::make_unique<TPdfXObject>(&doc, true);
    noSubtype->Attributes()->AddItem("Type", "XObject");
    auto notX = std::make_unique<TPdfXObject>(&doc, true);
    notX->Attributes()->AddItem("Type", "Page");
    notX->Attributes()->AddItem("Subtype", "Image");
    struct {
        // AddXObject checks the name before the object, so a taken name with a null object reports
        // the name. RegisterXObject has a message of its own for null, while AddXObject treats
        // null like any unsuitable object.
        std::function<void()> Call;
        const char* Message;
    } cases[] = {
        {[&] { doc.RegisterXObject(nullptr, "A"); }, "RegisterXObject: no object"},
        {[&] { doc.RegisterXObject(noType.get(), "A"); }, "RegisterXObject: the object is not an external object"},
        {[&] { doc.RegisterXObject(notX.get(), "A"); }, "RegisterXObject: the object is not an external object"},
        {[&] { doc.AddXObject("Img", other.get()); }, "AddXObject: the name Img is already taken"},
        {[&] { doc.AddXObject("Img", nullptr); }, "AddXObject: the name Img is already taken"},
        {[&] { doc.AddXObject("B", nullptr); }, "AddXObject: B is not an external object"},
        {[&] { doc.AddXObject("B", noType.get()); }, "AddXObject: B is not an external object"},
        {[&] { doc.AddXObject("B", noSubtype.get()); }, "AddXObject: B is not an external object"},
        {[&] { doc.AddXObject("B", notX.get()); }, "AddXObject: B is not an external object"},
    };
    // Counted after the loose objects are made, since these must not have changed it either.
    const int objects = doc.Xref()->ItemCount();
    for (const auto& c : cases) EXPECT_EQ(Raised(c.Call), c.Message);
    EXPECT_EQ(doc.XObjectList()->ItemCount(), 1);
    EXPECT_EQ(doc.Xref()->ItemCount(), objects) << "refused objects stay the caller's";
    // It has to be still direct for the next step, because an object already registered would give
    // -1 instead of an exception.
    EXPECT_TRUE(other->IsDirect());

    // A duplicate name found by RegisterXObject: the object has already
    // gone to the object registry, but not to the list.
    EXPECT_EQ(Raised([&] { doc.RegisterXObject(other.get(), "Img"); }),
              "RegisterXObject: the name Img is already taken");
    // The object registry now owns it, so the unique_ptr must let go or the object would be
    // deleted twice.
    other.release();
    EXPECT_EQ(doc.XObjectList()->ItemCount(), 1);
    EXPECT_EQ(doc.GetXObjectIndex("Img"), 0);
}

TEST_F(XObjectRegistry, ImageNameByDigest) {
    const THash128Rec h{1, 2, 3, 4};
    // It has the size used in the queries below and no digest. A search with a zero digest would
    // find it if zero were compared like other values.
    TPdfImage* zero = Registered("Zero", 4, 4);
    TPdfImage* a = Registered("A", 4, 4);
    a->SetHash(h);
    TPdfImage* b = Registered("B", 4, 4);
    // The same digest and size as A, so only the order of registration decides between them.
    b->SetHash(h);
    TPdfImage* wide = Registered("Wide", 5, 4);
    wide->SetHash({9, 9, 9, 9});
    EXPECT_TRUE(zero->Hash().IsZero());
    EXPECT_EQ(doc.GetXObjectImageName(h, 4, 4), "A") << "the first match";
    // Digest and size must both match: here only the height differs, and in the next query only
    // the last part of the digest.
    EXPECT_EQ(doc.GetXObjectImageName(h, 4, 5), "");
    EXPECT_EQ(doc.GetXObjectImageName({1, 2, 3, 5}, 4, 4), "");
    EXPECT_EQ(doc.GetXObjectImageName({}, 4, 4), "") << "zero digests never match";
    EXPECT_EQ(doc.GetXObjectImageName({9, 9, 9, 9}, 5, 4), "Wide");
}

TEST_F(XObjectRegistry, DrawBytesAndResources) {
    TPdfImage* im = Registered("Im1");
    // Width and height become the scale and x, y the offset of the matrix, because an image fills
    // a unit square. The q and Q pair keeps that matrix from affecting later drawing.
    EXPECT_EQ(Drawn([](TPdfCanvas& c) { c.DrawXObject(10, 20, 100, 50, "Im1"); }),
              "q\n100.000000 0.000000 0.000000 50.000000 10.000000 20.000000 cm\n/Im1 Do\nQ\n");
    doc.Canvas()->NewPath();
    // The clip rectangle comes before the matrix, so it is measured in page units and not scaled
    // by 30 x 40. The n ends the clip path without painting it, and clears the flag that NewPath
    // set.
    EXPECT_EQ(Drawn([](TPdfCanvas& c) { c.DrawXObjectEx(1.5, 2, 30, 40, 5, 6, 7.25, 8, "Im1"); }),
              "q\n5 6 7.25 8 re\nW\nn\n30.000000 0.000000 0.000000 40.000000 1.500000 2.000000 cm\n"
              "/Im1 Do\nQ\n");
    EXPECT_FALSE(doc.Canvas()->NewPathFlag());
    // Listed once however often drawn, as a reference.
    TPdfDictionary* xobjects = PageXObjects();
    EXPECT_EQ(xobjects->ItemCount(), 1);
    // The look-up follows the reference to the image itself, while the written form below keeps
    // the reference.
    EXPECT_EQ(xobjects->ValueByName("Im1"), im);
    EXPECT_EQ(Text(xobjects), "<</Im1 " + std::to_string(im->ObjectNumber()) + " 0 R>>");
}

TEST_F(XObjectRegistry, DrawFailuresAddNothing) {
    Registered("Im1");
    EXPECT_EQ(Raised([&] { Drawn([](TPdfCanvas& c) { c.DrawXObject(0, 0, 1, 1, "Nope"); }); }),
              "DrawXObject: no external object named Nope");
    // The Ex form raises with the same DrawXObject prefix, and its look-up is case-sensitive too.
    EXPECT_EQ(Raised([&] { doc.Canvas()->DrawXObjectEx(0, 0, 1, 1, 0, 0, 1, 1, "im1"); }),
              "DrawXObject: no external object named im1");
    EXPECT_EQ(PageXObjects()->ItemCount(), 0);
    // The name is known this time, so only the missing dictionary can make the call fail.
    doc.Canvas()->Page()->PdfDictionaryByName("Resources")->RemoveItem("XObject");
    EXPECT_EQ(Raised([&] { doc.Canvas()->DrawXObject(0, 0, 1, 1, "Im1"); }),
              "DrawXObject: the page has no external-object resources");
    // The failed calls must not leave anything behind that a later drawing would bring out.
    EXPECT_EQ(Drawn([](TPdfCanvas&) {}), "");
}

TEST_F(XObjectRegistry, ExecuteWritesOnlyWithAContentStream) {
    // This call does not look the name up: nothing is registered, yet it is written. The space
    // becomes #20, and the digit 1 follows it directly.
    EXPECT_EQ(Drawn([](TPdfCanvas& c) { c.ExecuteXObject("X 1"); }), "/X#201 Do\n");
    TPdfDocument empty;
    empty.Canvas()->ExecuteXObject("X");  // no page: nothing to write to
    EXPECT_EQ(empty.Canvas()->Contents(), nullptr);
}

}  // namespace
