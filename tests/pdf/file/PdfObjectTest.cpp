/*
 * Writes PDF objects and streams into memory and compares the bytes with the expected text.
 * WriteTo gives what a container would hold, which is a reference such as "1 0 R" for a registered
 * object and the value itself for a direct one; WriteValueTo gives the full form between obj and
 * endobj. Ownership follows the same split: the registry keeps what is added to it, while
 * containers own their direct items and merely refer to registered ones. Numbers follow the order
 * of AddObject calls, so moving such a call changes the expected references.
 */
#include <gtest/gtest.h>

#include <memory>

#include "pdf/QelPdf.h"
#include "platform/compress/Deflate.h"
#include "platform/text/CodePages.h"
#include "tests/support/TestSupport.h"

using namespace qel;
using qeltest::Written;

namespace {

// A registered object comes out as its reference here; tests that want its contents use
// WriteValueTo or WriteBodyTo.
std::string Body(TPdfObject& o) {
    return Written([&](TPdfWrite& w) { o.WriteTo(w); });
}

TEST(PdfObject, ScalarAndStringForms) {
    // A text string keeps one byte per character while each character fits; a single one that does
    // not turns the whole string into UTF-16 hex behind FEFF, as the é before the euro sign shows.
    // U+1F600 is written as the surrogate pair D83D DE00, and the invalid UTF-8 byte as FFFD. The
    // clear text is given its length 3 because it contains a zero byte.
    struct {
        std::unique_ptr<TPdfObject> Object;
        const char* Out;
    } cases[] = {
        {std::make_unique<TPdfNull>(), "null"},
        {std::make_unique<TPdfBoolean>(true), "true"},
        {std::make_unique<TPdfBoolean>(false), "false"},
        {std::make_unique<TPdfNumber>(-12), "-12"},
        {std::make_unique<TPdfReal>(1.5), "1.5"},
        {std::make_unique<TPdfReal>(2.0), "2"},
        {std::make_unique<TPdfText>("a(b)"), "(a\\(b\\))"},
        {std::make_unique<TPdfTextString>(u"ABC"), "(ABC)"},
        {std::make_unique<TPdfTextString>(u"\u00E9"), "(\xE9)"},
        {std::make_unique<TPdfTextString>(u"\u20AC"), "<FEFF20AC>"},
        {std::make_unique<TPdfTextString>(u"\u00E9\u20AC"), "<FEFF00E920AC>"},
        {std::make_unique<TPdfTextString>(u"\u4E2D\u6587"), "<FEFF4E2D6587>"},
        {std::make_unique<TPdfTextString>(u"\U0001F600"), "<FEFFD83DDE00>"},
        {std::make_unique<TPdfTextUTF8>("bad\xFFutf8"), "<FEFF006200610064FFFD0075007400660038>"},
        {std::make_unique<TPdfRawText>("<</Marked true>>"), "<</Marked true>>"},
        {std::make_unique<TPdfClearText>("x\0)", 3), "(x\\000\\))"},
        {std::make_unique<TPdfName>("Type"), "/Type"},
        {std::make_unique<TPdfName>("A B"), "/A#20B"},
    };
    for (auto& c : cases) EXPECT_EQ(Body(*c.Object), c.Out);
}

TEST(PdfObject, TextStringGivesBackItsUtf16) {
    std::u16string s = u"\u4E2D\u6587 abc \U0001F600 \u00E9";
    // Value() must return the units it was given whatever form is written, including both halves
    // of the surrogate pair.
    EXPECT_EQ(TPdfTextString(s).Value(), s);
}

TEST(PdfObject, ByteStringsFollowTheDocumentsCodePage) {
    TPdfText text(std::string("\xD6\xD0", 2));  // 中 in code page 936
    // The same text object is written for each document, so the code page has to be applied while
    // writing and not when the text is created.
    auto written = [&](TPdfDocument& doc) { return Written(&doc, [&](TPdfWrite& w) { text.WriteTo(w); }); };
    // byDefault is given no code page and is expected to keep the two bytes, so the test needs a
    // process default other than 936 at this point.
    TPdfDocument chinese(false, 936), western(false, 1252), byDefault;
    EXPECT_EQ(written(chinese), "<FEFF4E2D>");
    EXPECT_EQ(written(western), "(\xD6\xD0)");
    EXPECT_EQ(written(byDefault), "(\xD6\xD0)");
    // The process-wide default does not reach a document given its own.
    OverrideSystemAnsiCodePage(936);
    EXPECT_EQ(written(western), "(\xD6\xD0)");
    // Created after the override, so it takes 936 as its default.
    TPdfDocument overridden;
    EXPECT_EQ(written(overridden), "<FEFF4E2D>");
    // The override holds for the whole process; left at 936 it would reach documents created by
    // later tests.
    OverrideSystemAnsiCodePage(0);
    EXPECT_EQ(written(chinese), "<FEFF4E2D>");
}

TEST(PdfObject, ReferencesAndIndirectForm) {
    TPdfXref xref;
    // Passing the registry to the constructor does not register the dictionary; AddObject does,
    // and takes over ownership.
    auto* dict = new TPdfDictionary(&xref);
    xref.AddObject(dict);
    dict->AddItem("Type", "Page");
    EXPECT_EQ(dict->ObjectNumber(), 1);
    EXPECT_EQ(Body(*dict), "1 0 R");
    EXPECT_EQ(Written([&](TPdfWrite& w) { dict->WriteValueTo(w); }), "1 0 obj\n<</Type/Page>>\nendobj\n");
    TPdfNumber direct(3);
    // A direct object has no number to put in front of obj, so asking for its indirect form
    // throws.
    EXPECT_THROW(Written([&](TPdfWrite& w) { direct.WriteValueTo(w); }), EPdfInvalidOperation);
    // Stands for a number alone: it can be referred to, but has no value to write.
    TPdfVirtualObject virt(12);
    EXPECT_EQ(Body(virt), "12 0 R");
    EXPECT_THROW(Written([&](TPdfWrite& w) { virt.WriteValueTo(w); }), EPdfInvalidOperation);
}

TEST(PdfObject, RegistryNumbersInOrderAndRefusesNonDirect) {
    TPdfXref xref;
    auto* a = new TPdfNull;
    auto* b = new TPdfNull;
    xref.AddObject(a);
    xref.AddObject(b);
    EXPECT_EQ(a->ObjectNumber(), 1);
    EXPECT_EQ(b->ObjectNumber(), 2);
    // Two objects count as three items because entry 0 is included; that entry has no object, so
    // GetObject(0) is null.
    EXPECT_EQ(xref.ItemCount(), 3);
    EXPECT_EQ(xref.GetObject(0), nullptr);
    EXPECT_EQ(xref.GetObject(2), b);
    // Numbers outside the registry, above or below, give null and do not throw.
    EXPECT_EQ(xref.GetObject(3), nullptr);
    EXPECT_EQ(xref.GetObject(-1), nullptr);
    EXPECT_THROW(xref.AddObject(nullptr), EPdfInvalidOperation);
    // A second registration would give one object two numbers and two entries that own it.
    EXPECT_THROW(xref.AddObject(a), EPdfInvalidOperation);
    // Already carries a number, so it is not direct and must be refused. It lives on the stack,
    // and the registry must not come to own it.
    TPdfVirtualObject v(1);
    // Caught by hand because the message is compared too; reaching ADD_FAILURE means nothing was
    // thrown.
    try {
        xref.AddObject(&v);
        ADD_FAILURE();
    } catch (const EPdfInvalidOperation& e) {
        EXPECT_STREQ(e.what(), "AddObject: the object is null or already registered");
    }
}

// A space is expected only where two items would otherwise run together, as with numbers and
// references. Names open with a slash and strings with a parenthesis, which already separate them,
// so "[1(a)]" needs none.
TEST(PdfObject, ArraySeparators) {
    TPdfXref xref;
    auto* r1 = new TPdfNull;
    auto* r2 = new TPdfNull;
    xref.AddObject(r1);
    xref.AddObject(r2);
    TPdfArray refs(&xref);
    refs.AddItem(r1);
    refs.AddItem(r2);
    EXPECT_EQ(Body(refs), "[1 0 R 2 0 R]");
    EXPECT_EQ(Body(*TPdfArray::CreateNames(&xref, {"PDF", "Text", "ImageC"})), "[/PDF/Text/ImageC]");
    TPdfArray box(&xref, {0, 0, 595, 842});
    EXPECT_EQ(Body(box), "[0 0 595 842]");
    EXPECT_EQ(Body(*TPdfArray::CreateNumbers(&xref, {0, -1, 842})), "[0 -1 842]");
    TPdfArray texts(&xref);
    texts.AddItem(std::make_unique<TPdfText>("a"));
    texts.AddItem(std::make_unique<TPdfText>("b"));
    EXPECT_EQ(Body(texts), "[(a)(b)]");
    TPdfArray mixed(&xref);
    mixed.AddItem(std::make_unique<TPdfNumber>(1));
    mixed.AddItem(std::make_unique<TPdfText>("a"));
    EXPECT_EQ(Body(mixed), "[1(a)]");
    EXPECT_EQ(Body(*TPdfArray::CreateReals(&xref, {1.5, -0.25, 3})), "[1.5 -0.25 3]");
    // 65535 is the largest 16-bit value and must not turn negative. The count is passed along
    // because a pointer does not carry it.
    const uint16_t words[] = {1, 65535};
    EXPECT_EQ(Body(*std::make_unique<TPdfArray>(&xref, words, 2)), "[1 65535]");
}

// Identity counts, not value: adding an instance again returns the index it already has. The array
// owns its direct items, so storing one pointer twice would delete it twice.
TEST(PdfObject, ArrayAddsAnInstanceOnce) {
    TPdfArray a(nullptr);
    auto* n = new TPdfNumber(5);
    EXPECT_EQ(a.AddItem(n), 0);
    EXPECT_EQ(a.AddItem(new TPdfNumber(6)), 1);
    EXPECT_EQ(a.AddItem(n), 0);
    EXPECT_EQ(a.ItemCount(), 2);
    // Moves the 5 from index 0 to 1, so the next call names an instance that is already in the
    // array and must change nothing.
    a.InsertItem(0, new TPdfName("X"));
    a.InsertItem(1, n);  // already present
    EXPECT_EQ(Body(a), "[/X 5 6]");
    EXPECT_NE(a.FindName("X"), nullptr);
    EXPECT_TRUE(a.RemoveName("X"));
    // The result tells whether a name was found and removed, so the second call returns false.
    EXPECT_FALSE(a.RemoveName("X"));
    EXPECT_EQ(Body(a), "[5 6]");
}

// The unique_ptr overload owns what it is given; an object the registry owns
// is stored as a reference all the same.
TEST(PdfObject, ArrayOwnsWhatAUniquePtrHandsOver) {
    TPdfXref xref;
    auto* registered = new TPdfNull;
    xref.AddObject(registered);
    TPdfArray a(&xref);
    EXPECT_EQ(a.AddItem(std::make_unique<TPdfNumber>(5)), 0);
    // An empty pointer stores nothing and gives -1; the next item therefore still gets index 1.
    EXPECT_EQ(a.AddItem(std::unique_ptr<TPdfObject>()), -1);
    // The registry already owns this object, so the array must let go of the pointer without
    // deleting it.
    EXPECT_EQ(a.AddItem(std::unique_ptr<TPdfObject>(registered)), 1);
    EXPECT_EQ(a.AddItem(std::make_unique<TPdfText>("a")), 2);
    EXPECT_EQ(Body(a), "[5 1 0 R(a)]");
    // Items returns the object itself, even though the array writes it as a reference.
    EXPECT_EQ(a.Items(1), registered);
    EXPECT_EQ(xref.GetObject(1), registered);
}

TEST(PdfObject, DictionaryForms) {
    TPdfXref xref;
    auto* parent = new TPdfDictionary(&xref);
    xref.AddObject(parent);
    auto* contents = new TPdfNull;
    xref.AddObject(contents);
    // Not registered, so Body writes its contents and not a reference.
    TPdfDictionary page(&xref);
    page.AddItem("Type", "Page");
    page.AddItem("Parent", parent);
    // Not registered either, so it is written in place inside the page, and the page owns it.
    auto* res = new TPdfDictionary(&xref);
    res->AddItem("Font", std::make_unique<TPdfDictionary>(&xref));
    page.AddItem("Resources", res);
    page.AddItem("Contents", contents);
    EXPECT_EQ(Body(page), "<</Type/Page/Parent 1 0 R/Resources<</Font<<>>>>/Contents 2 0 R>>");
    EXPECT_EQ(Body(*std::make_unique<TPdfDictionary>(&xref)), "<<>>");
    // A lookup yields the registered object behind the reference, the same pointer that was added.
    EXPECT_EQ(page.ValueByName("Parent"), parent);
    EXPECT_EQ(page.PdfDictionaryByName("Resources"), res);
    EXPECT_EQ(page.TypeOf(), "Page");
}

TEST(PdfObject, DictionaryReplacingAKeyMovesItToTheEnd) {
    TPdfDictionary d(nullptr);
    d.AddItem("A", 1);
    d.AddItem("B", 2);
    // The old entry goes and the new one is appended, so B now comes first.
    d.AddItem("A", 3);
    EXPECT_EQ(Body(d), "<</B 2/A 3>>");
    d.RemoveItem("B");
    // Removing a key that is not there changes nothing.
    d.RemoveItem("missing");
    EXPECT_EQ(Body(d), "<</A 3>>");
    // The cast picks the overload for object pointers; a bare nullptr would not say which one is
    // meant.
    EXPECT_THROW(d.AddItem("C", static_cast<TPdfObject*>(nullptr)), EPdfInvalidValue);
}

TEST(PdfObject, DictionaryInternalElementsAreFoundButNotWritten) {
    TPdfDictionary d(nullptr);
    d.AddItem("Type", "Font");
    // The last argument marks the entry as internal: lookups find it, but the written dictionary
    // leaves it out.
    d.AddItem("Widths", TPdfArray::CreateNumbers(nullptr, {1, 2}), true);
    EXPECT_NE(d.PdfArrayByName("Widths"), nullptr);
    EXPECT_EQ(Body(d), "<</Type/Font>>");
}

TEST(PdfObject, DictionaryTypedLookups) {
    TPdfDictionary d(nullptr);
    d.AddItem("N", 4);
    d.AddItemText("T", "bytes");
    d.AddItemTextUTF8("U", "\xE4\xB8\xAD");
    d.AddItemTextString("S", u"\u6587");
    d.AddItem("B", std::make_unique<TPdfBoolean>(true));
    d.AddItem("R", std::make_unique<TPdfReal>(0.5));
    EXPECT_EQ(d.PdfNumberByName("N")->Value(), 4);
    EXPECT_EQ(d.PdfTextValueByName("T"), "bytes");
    EXPECT_EQ(d.PdfTextUTF8ValueByName("U"), "\xE4\xB8\xAD");
    EXPECT_EQ(d.PdfTextStringValueByName("S"), u"\u6587");
    EXPECT_TRUE(d.PdfBooleanByName("B")->Value());
    EXPECT_DOUBLE_EQ(d.PdfRealByName("R")->Value(), 0.5);
    // For a missing key the lookups that return an object give null, while those that return a
    // value give an empty string. A caller of the first kind has to test the result before using
    // it.
    EXPECT_EQ(d.PdfNumberByName("missing"), nullptr);
    EXPECT_EQ(d.PdfTextValueByName("missing"), "");
    EXPECT_EQ(d.TypeOf(), "");
}

TEST(PdfObject, FreeingAContainerLeavesRegisteredObjectsAlive) {
    TPdfXref xref;
    auto* shared = new TPdfNumber(42);
    xref.AddObject(shared);
    {
        // The scope ends the dictionary before the registry is asked, so a container that deleted
        // its registered items would leave a dangling pointer there.
        TPdfDictionary d(&xref);
        d.AddItem("X", shared);
        EXPECT_EQ(Body(d), "<</X 1 0 R>>");
    }
    EXPECT_EQ(xref.GetObject(1), shared);
    EXPECT_EQ(Body(*shared), "1 0 R");
}

TEST(PdfObject, AppendKidCountsKids) {
    TPdfXref xref;
    auto* pages = new TPdfDictionary(&xref);
    xref.AddObject(pages);
    pages->AddItem("Type", "Pages");
    pages->AddItem("Kids", std::make_unique<TPdfArray>(&xref));
    pages->AddItem("Count", 0);
    for (int i = 0; i < 3; ++i) {
        auto* kid = new TPdfDictionary(&xref);
        // Registered before it is appended, so Kids holds references. The pages dictionary took
        // number 1, which leaves 2, 3 and 4 for the kids.
        xref.AddObject(kid);
        AppendKid(pages, kid);
    }
    EXPECT_EQ(Body(*pages->PdfArrayByName("Kids")), "[2 0 R 3 0 R 4 0 R]");
    // AppendKid raises Count along with Kids: from 0 to 3 after three calls.
    EXPECT_EQ(pages->PdfNumberByName("Count")->Value(), 3);
}

TEST(PdfObject, SubsetTagPrefix) {
    TPdfName name("SimSun");
    std::string v = name.AppendPrefix("glyphs 1 2 3");
    // Six tag letters, a plus sign and the six letters of SimSun.
    ASSERT_EQ(v.size(), 13u);
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(v[i] >= 'A' && v[i] <= 'P') << v;
    EXPECT_EQ(v.substr(6), "+SimSun");
    // AppendPrefix changes the stored name as well as returning it.
    EXPECT_EQ(name.Value(), v);
    // The same subset gets the same tag; another program or name another.
    auto tag = [](const char* font, std::string_view content) {
        // Uses a fresh name for each call, because a name that already has its prefix would no
        // longer be the plain font name.
        return TPdfName(font).AppendPrefix(content).substr(0, 6);
    };
    EXPECT_EQ(tag("SimSun", "glyphs 1 2 3"), v.substr(0, 6));
    EXPECT_NE(tag("SimSun", "glyphs 1 2 4"), v.substr(0, 6));
    EXPECT_NE(tag("SimHei", "glyphs 1 2 3"), v.substr(0, 6));
}

// --- streams --------------------------------------------------------------

TEST(PdfStream, SmallIndirectStream) {
    TPdfDocument doc;
    // Turned off so that the stream data can be compared as plain text.
    doc.SetCompressionMethod(TPdfCompressionMethod::cmNone);
    auto* s = new TPdfStream(&doc);
    s->Writer().Add("hello");
    std::string out = Written(&doc, [&](TPdfWrite& w) { s->WriteValueTo(w); });
    // The number is read from the stream, as the document may have registered objects of its own
    // before it. Length counts the five data bytes and not the line break in front of endstream.
    EXPECT_EQ(out, std::to_string(s->ObjectNumber()) + " 0 obj\n<</Length 5>>\nstream\nhello\nendstream\nendobj\n");
}

TEST(PdfStream, CompressionThreshold) {
    // 99 and 100 lie on the two sides of the threshold. The short branch spells out Length 99, so
    // it fits only while 100 bytes are already compressed.
    for (int len : {99, 100, 1000}) {
        TPdfDocument doc;
        auto* s = new TPdfStream(&doc);
        std::string data(size_t(len), 'a');
        s->Writer().Add(data);
        // WriteBodyTo leaves out the obj and endobj lines.
        std::string v = Written(&doc, [&](TPdfWrite& w) { s->WriteBodyTo(w); });
        if (len < kMinCompressedLength) {
            EXPECT_EQ(v, "<</Length 99>>\nstream\n" + data + "\nendstream");
            continue;
        }
        std::string packed = DeflateCompress(data);
        EXPECT_EQ(v, "<</Length " + std::to_string(packed.size()) + "/Filter/FlateDecode>>\nstream\n" + packed +
                         "\nendstream");
        // The expected bytes come from the same compressor, so this round trip shows that they
        // really hold the data.
        EXPECT_EQ(DeflateDecompress(packed), data);
        // zlib header: deflate, 32 KiB window, level 7 (FLEVEL 3).
        EXPECT_EQ(uint8_t(packed[0]), 0x78);
        // The two header bytes read as one number must be divisible by 31: 0x78DA is 30938, or 31
        // times 998.
        EXPECT_EQ(uint8_t(packed[1]), 0xDA);
    }
}

TEST(PdfStream, OtherFiltersAreWrittenUnchanged) {
    TPdfDocument doc;
    auto* s = new TPdfStream(&doc);
    // The filter says that the data is already encoded. Its 300 bytes are over the threshold, yet
    // they must be written as they are, without another round of compression.
    s->SetFilter("DCTDecode");
    std::string data(300, '\xFF');
    s->Writer().Add(data);
    EXPECT_EQ(Written(&doc, [&](TPdfWrite& w) { s->WriteBodyTo(w); }),
              "<</Length 300/Filter/DCTDecode>>\nstream\n" + data + "\nendstream");
}

TEST(PdfStream, SecondaryAttributesFollowTheStreamsOwn) {
    TPdfDocument doc;
    doc.SetCompressionMethod(TPdfCompressionMethod::cmNone);
    // Has no document and stays out of a registry, so it can live on the stack.
    TPdfStream s(nullptr, true);
    s.Attributes()->AddItem("Type", "XObject");
    TPdfDictionary extra(nullptr);
    extra.AddItem("Size", 3);
    // The dictionary is a local of the test, so the stream may refer to it but must not own it.
    s.SetSecondaryAttributes(&extra);
    s.Writer().Add("ab");
    EXPECT_EQ(Written([&](TPdfWrite& w) { s.WriteBodyTo(w); }),
              "<</Length 2/Type/XObject/Size 3>>\nstream\nab\nendstream");
}

}  // namespace
