// The file layer against a document of its own: objects, streams, writers
// and security handlers ask only what TPdfFileDocument offers.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "pdf/file/PdfDictionary.h"
#include "pdf/file/PdfEncryption.h"
#include "pdf/file/PdfFileDocument.h"
#include "pdf/file/PdfStream.h"
#include "pdf/file/PdfTrailer.h"
#include "pdf/file/PdfWrite.h"
#include "pdf/file/PdfXref.h"
#include "platform/sys/Streams.h"

using namespace qel;

namespace {

// A document with a registry, a trailer and, when asked, a catalog; it
// records what the file layer tells it.
class TFileDocument : public TPdfFileDocument {
public:
    // The trailer and the catalog are built with a raw pointer to the registry, so the registry
    // has to exist first. With catalog set to false, CatalogDictionary() returns null, which lets
    // a test attach a handler to a document that has no catalog.
    explicit TFileDocument(TPdfCompressionMethod method = TPdfCompressionMethod::cmNone, bool catalog = true)
        : fMethod(method) {
        fXref = std::make_unique<TPdfXref>();
        fTrailer = std::make_unique<TPdfTrailer>(fXref.get());
        if (catalog) fCatalog = std::make_unique<TPdfDictionary>(fXref.get());
    }

    TPdfXref* Xref() const override { return fXref.get(); }
    TPdfTrailer* Trailer() const override { return fTrailer.get(); }
    TPdfDictionary* CatalogDictionary() const override { return fCatalog.get(); }
    TPdfEncryption* Encryption() const override { return fEncryption.get(); }
    TPdfCompressionMethod CompressionMethod() const override { return fMethod; }
    uint32_t CodePage() const override { return 1252; }
    // The format only rises: asking for pdf13 after pdf14 leaves pdf14. This rests on the
    // enumerators being declared in ascending order.
    void SetFileFormat(TPdfFileFormat v) override {
        if (v > fFormat) fFormat = v;
    }
    const std::array<uint8_t, 16>& FileID() const override { return fFileID; }
    // Keeps the last pair it was told, which is what the two getters below return. Tests also call
    // it directly to choose the object that encryption works for.
    void SetCurrentObject(int number, int generation) override {
        fNumber = number;
        fGeneration = generation;
    }
    int CurrentObjectNumber() const override { return fNumber; }
    int CurrentGenerationNumber() const override { return fGeneration; }

    // The handler is stored before it is attached, so Encryption() already returns it if
    // AttachDocument asks the document for it. The pointer must not be null, as it is used right
    // after the move.
    void Encrypt(std::unique_ptr<TPdfEncryption> e) {
        fEncryption = std::move(e);
        fEncryption->AttachDocument(this);
    }
    TPdfFileFormat Format() const { return fFormat; }

private:
    TPdfCompressionMethod fMethod;
    // Declared ahead of the trailer and the catalog, so it is destroyed after them; both were
    // given its raw pointer.
    std::unique_ptr<TPdfXref> fXref;
    std::unique_ptr<TPdfTrailer> fTrailer;
    std::unique_ptr<TPdfDictionary> fCatalog;
    std::unique_ptr<TPdfEncryption> fEncryption;
    // Starts below pdf14, so a test can see that attaching a handler raised it.
    TPdfFileFormat fFormat = TPdfFileFormat::pdf13;
    // A constant identifier, so it adds no difference between runs.
    std::array<uint8_t, 16> fFileID{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    int fNumber = 0;
    int fGeneration = 0;
};

}  // namespace

TEST(FileDocument, StreamsRegisterAndDeflateAsTheDocumentSays) {
    // Outside marks a stream that stays out of the registry. The filter is expected to follow the
    // document's method in either case, as the last two rows show.
    struct TCase {
        TPdfCompressionMethod Method;
        bool Outside;
        bool Registered;
        const char* Filter;
    } cases[] = {
        {TPdfCompressionMethod::cmNone, false, true, ""},
        {TPdfCompressionMethod::cmFlateDecode, false, true, "FlateDecode"},
        {TPdfCompressionMethod::cmFlateDecode, true, false, "FlateDecode"},
    };
    for (const TCase& c : cases) {
        TFileDocument doc(c.Method);
        // Compared as a difference, because a registry already counts its entry 0 before an object
        // is added.
        const int before = doc.Xref()->ItemCount();
        auto* stream = new TPdfStream(&doc, c.Outside);
        // A registered stream belongs to the registry of doc, so the test takes ownership of an
        // outside one only. Owning both kinds here would delete a registered stream twice.
        std::unique_ptr<TPdfStream> owned(c.Outside ? stream : nullptr);
        EXPECT_EQ(doc.Xref()->ItemCount() - before, c.Registered ? 1 : 0) << int(c.Method);
        EXPECT_EQ(stream->ObjectNumber() > 0, c.Registered);
        EXPECT_EQ(stream->Filter(), c.Filter) << int(c.Method);
        EXPECT_EQ(stream->Writer().Doc(), &doc);
    }
}

TEST(FileDocument, WritingAnIndirectObjectMakesItTheCurrentOne) {
    TFileDocument doc;
    auto* first = new TPdfDictionary(doc.Xref());
    doc.Xref()->AddObject(first);
    auto* second = new TPdfDictionary(doc.Xref());
    doc.Xref()->AddObject(second);
    TMemoryStream out;
    TPdfWrite w(&doc, &out);
    // The object registered later is written first, so the expected number has to come from the
    // object and not from the order of writing.
    second->WriteValueTo(w);
    EXPECT_EQ(doc.CurrentObjectNumber(), second->ObjectNumber());
    first->WriteValueTo(w);
    EXPECT_EQ(doc.CurrentObjectNumber(), first->ObjectNumber());
    EXPECT_EQ(doc.CurrentGenerationNumber(), 0);
    // A reference names an object without writing it.
    second->WriteTo(w);
    EXPECT_EQ(doc.CurrentObjectNumber(), first->ObjectNumber());
}

TEST(FileDocument, HandlersAttachThroughTheInterface) {
    using EL = TPdfEncryptionLevel;
    // The two AES_256 rows differ only in the catalog: with one, Extensions and Version must
    // appear in it; without one, attaching must still work.
    struct TCase {
        EL Level;
        bool Catalog;
        bool Extensions;  // the catalog gets the extension level
    } cases[] = {
        {EL::elRC4_40, true, false},
        {EL::elRC4_128, true, false},
        {EL::elAES_256, true, true},
        {EL::elAES_256, false, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(int(c.Level));
        TFileDocument doc(TPdfCompressionMethod::cmNone, c.Catalog);
        doc.Encrypt(TPdfEncryption::New(c.Level, u"user", u"owner", kPdfAllPermissions));
        EXPECT_EQ(doc.Encryption()->Doc(), &doc);
        EXPECT_NE(doc.Trailer()->Attributes()->ValueByName("Encrypt"), nullptr);
        EXPECT_GE(doc.Format(), TPdfFileFormat::pdf14);
        EXPECT_FALSE(doc.Encryption()->InternalKey().empty());
        // CatalogDictionary() is null in the last case, so these lookups need the guard.
        if (c.Catalog) {
            EXPECT_EQ(doc.CatalogDictionary()->ValueByName("Extensions") != nullptr, c.Extensions);
            EXPECT_EQ(doc.CatalogDictionary()->ValueByName("Version") != nullptr, c.Extensions);
        }
        // Strings of the writer are encrypted with the document's handler.
        TMemoryStream out;
        TPdfWrite w(&doc, &out);
        EXPECT_EQ(w.Encryption(), doc.Encryption());
        w.SetEncryptStrings(false);
        EXPECT_EQ(w.Encryption(), nullptr);
    }
}

// RC4 keys in PDF are derived from the object and generation numbers, so the same text must
// encrypt differently for object 1 and object 2.
TEST(FileDocument, RC4KeysFollowTheCurrentObject) {
    TFileDocument doc;
    doc.Encrypt(TPdfEncryption::New(TPdfEncryptionLevel::elRC4_128, u"", u"owner", kPdfAllPermissions));
    const std::string text = "the same bytes";
    doc.SetCurrentObject(1, 0);
    const std::string one = doc.Encryption()->Encrypt(text);
    doc.SetCurrentObject(2, 0);
    const std::string two = doc.Encryption()->Encrypt(text);
    // Going back to object 1 must repeat the first result. It would not if the cipher carried its
    // key stream on from one call to the next.
    doc.SetCurrentObject(1, 0);
    EXPECT_NE(one, two);
    EXPECT_EQ(doc.Encryption()->Encrypt(text), one);
}
