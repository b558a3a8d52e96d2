/*
 * Checks that saved documents can be found through their cross-reference data, both as the classic
 * text table and as the binary stream of PDF 1.5. Helper functions work as a reader does: they
 * start from the last startxref, go to the offset it gives and follow the entries to the objects.
 * The tests compare those entries with the object numbers the document gives out in order of
 * creation. Later tests build object streams by hand and use a pass-through encryption handler to
 * check when objects may be packed.
 */
#include <gtest/gtest.h>

#include <regex>

#include "pdf/QelPdf.h"
#include "pdf/file/PdfObjectStream.h"
#include "platform/compress/Deflate.h"
#include "tests/support/TestSupport.h"

using namespace qel;
using qeltest::SaveToString;
using qeltest::Written;

namespace {

// A fixed modification time, passed to SaveToStream so that the saved bytes can be compared with
// literal text.
const TDateTime kModDate = EncodeDate(2026, 1, 2) + EncodeTime(3, 4, 5, 0);

TEST(PdfXref, ClassicTableLines) {
    // A new table already holds entry 0, the head of the free list, so the first object added gets
    // number 1. Each entry is exactly 20 bytes: ten digits, a space, five digits, a space, the
    // letter, a space and a line feed.
    TPdfXref xref;
    xref.AddObject(new TPdfNull);
    xref.Items(1)->SetByteOffset(15);
    EXPECT_EQ(Written([&](TPdfWrite& w) { xref.WriteTo(w); }), "xref\n0 2\n0000000000 65535 f \n0000000015 00000 n \n");
}

// Checks that every "n" entry of the classic table points at "N 0 obj" and
// startxref at the table; returns the number of entries.
int CheckClassicFile(const std::string& pdf) {
    // The search runs from the end because the last startxref is the one in force. Adding 10 skips
    // the keyword with its line feed, and stoul stops at the end of the number.
    size_t sx = pdf.rfind("startxref\n");
    EXPECT_NE(sx, std::string::npos);
    size_t xrefAt = std::stoul(pdf.substr(sx + 10));
    EXPECT_EQ(pdf.compare(xrefAt, 7, "xref\n0 "), 0);
    // Searching from xrefAt + 5 passes the line feed after "xref" and finds the one after "0 N",
    // so p lands on the first entry. The count is read from xrefAt + 7, just behind "xref\n0 ".
    size_t p = pdf.find('\n', xrefAt + 5) + 1;
    int count = std::stoi(pdf.substr(xrefAt + 7));
    // Entries are reached by a fixed step of 20 bytes, so a single entry of another length would
    // throw off all those after it; the check of the last two characters reveals that at the first
    // bad line.
    for (int i = 0; i < count; ++i, p += 20) {
        std::string line = pdf.substr(p, 20);
        EXPECT_EQ(line.substr(18), " \n");
        if (i == 0) {
            EXPECT_EQ(line, "0000000000 65535 f \n");
            continue;
        }
        size_t off = std::stoul(line.substr(0, 10));
        std::string head = std::to_string(i) + " 0 obj\n";
        EXPECT_EQ(pdf.compare(off, head.size(), head), 0) << "object " << i;
    }
    EXPECT_EQ(pdf.substr(pdf.size() - 7), "\n%%EOF\n");
    return count;
}

TEST(PdfXref, WholeClassicFileOfOnePage) {
    TPdfDocument doc;
    doc.AddPage();
    qel::TMemoryStream ms;
    doc.SaveToStream(ms, kModDate);
    const std::string& pdf = ms.Data();
    EXPECT_EQ(pdf.substr(0, 9), "%PDF-1.3\n");
    // The header takes 9 bytes, so the first object follows it directly.
    EXPECT_EQ(pdf.compare(9, 8, "1 0 obj\n"), 0);
    // Six entries: the free entry 0 and the five objects catalog, info, page tree, page and
    // contents. The same number must appear as /Size in the trailer.
    EXPECT_EQ(CheckClassicFile(pdf), 6);
    EXPECT_NE(pdf.find("trailer\n<</Size 6/Root 1 0 R/Info 2 0 R>>\nstartxref\n"), std::string::npos);
    EXPECT_EQ(pdf.find("/ID"), std::string::npos);
    EXPECT_NE(pdf.find("1 0 obj\n<</Type/Catalog/PageLayout/SinglePage/Pages 3 0 R>>\nendobj\n"), std::string::npos);
    EXPECT_NE(pdf.find("3 0 obj\n<</Type/Pages/Kids[4 0 R]/Count 1>>\nendobj\n"), std::string::npos);
    EXPECT_NE(pdf.find("4 0 obj\n<</MediaBox[0 0 595 842]/Type/Page/Parent 3 0 R/Resources<</Font<<>>"
                       "/XObject<<>>/ProcSet[/PDF/Text/ImageC]>>/Contents 5 0 R>>\nendobj\n"),
              std::string::npos);
    EXPECT_NE(pdf.find("5 0 obj\n<</Length 0>>\nstream\n\nendstream\nendobj\n"), std::string::npos);
    EXPECT_NE(pdf.find("/ModDate(D:20260102030405Z)>>"), std::string::npos);
}

// The dictionary text and the decompressed entries of a cross-reference stream.
struct TXrefStream {
    std::string Dict;
    std::string Data;
};

TXrefStream FindXrefStream(const std::string& pdf) {
    size_t sx = pdf.rfind("startxref\n");
    size_t at = std::stoul(pdf.substr(sx + 10));
    size_t dictStart = pdf.find("<<", at);
    // The dictionary ends where "\nstream\n" begins, and the data starts 8 characters later, the
    // length of that marker. The data is then cut by /Length, since binary entries could contain
    // any marker text.
    size_t streamAt = pdf.find("\nstream\n", at);
    TXrefStream r;
    r.Dict = pdf.substr(dictStart, streamAt - dictStart);
    std::smatch m;
    std::regex lenRe("/Length (\\d+)");
    // The match refers to characters inside r.Dict, so that string must stay unchanged until m[1]
    // has been read.
    EXPECT_TRUE(std::regex_search(r.Dict, m, lenRe));
    r.Data = pdf.substr(streamAt + 8, std::stoul(m[1]));
    if (r.Dict.find("/Filter/FlateDecode") != std::string::npos) r.Data = DeflateDecompress(r.Data);
    return r;
}

TEST(PdfXref, CrossReferenceStreamWithObjectStream) {
    TPdfDocument doc;
    doc.SetGeneratePDF15File(true);
    doc.AddPage();
    qel::TMemoryStream ms;
    doc.SaveToStream(ms, kModDate);
    const std::string& pdf = ms.Data();
    // The second header line holds four bytes above 127, which tells transfer programs that the
    // file is binary.
    EXPECT_EQ(pdf.substr(0, 15), "%PDF-1.5\n%\xF1\xF2\xF3\xF4\n");
    TXrefStream xs = FindXrefStream(pdf);
    // 1 catalog, 2 info, 3 pages, 4 page, 5 contents, 6 this, 7 object stream.
    EXPECT_EQ(xs.Dict, "<</Length 32/Size 8/Root 1 0 R/Info 2 0 R/Type/XRef/W[1 2 1]>>");
    ASSERT_EQ(xs.Data.size(), 32u);
    // Entry 0 is type 0 (free) with next object 0. Its generation would be 65535 in the classic
    // table but is 255 here, because the third field is one byte wide.
    EXPECT_EQ(xs.Data.substr(0, 4), std::string("\x00\x00\x00\xFF", 4));
    // The expected index of each object inside the object stream, or -1 if the object stands in
    // the file by itself. Contents (5) and the two streams 6 and 7 are themselves streams, which
    // may not be packed.
    const int packedIndex[] = {-1, 0, 1, 2, 3, -1, -1, -1};
    for (int i = 1; i < 8; ++i) {
        auto type = uint8_t(xs.Data[size_t(4 * i)]);
        // The two-byte middle field has its high byte first. For type 2 it is the number of the
        // object stream, here 7, and the third field is the index within it; for type 1 it is the
        // byte offset of the object.
        int f2 = uint8_t(xs.Data[size_t(4 * i + 1)]) << 8 | uint8_t(xs.Data[size_t(4 * i + 2)]);
        int f3 = uint8_t(xs.Data[size_t(4 * i + 3)]);
        if (packedIndex[i] >= 0) {
            EXPECT_EQ(type, 2) << i;
            EXPECT_EQ(f2, 7) << i;
            EXPECT_EQ(f3, packedIndex[i]) << i;
        } else {
            EXPECT_EQ(type, 1) << i;
            std::string head = std::to_string(i) + " 0 obj\n";
            EXPECT_EQ(pdf.compare(size_t(f2), head.size(), head), 0) << i;
            EXPECT_EQ(f3, 0);
        }
    }
    size_t sx = pdf.rfind("startxref\n");
    EXPECT_EQ(pdf.compare(std::stoul(pdf.substr(sx + 10)), 8, "6 0 obj\n"), 0);
}

TEST(PdfXref, FieldWidthsGrowWithOffsetsAndPackedObjects) {
    TPdfDocument doc;
    doc.SetGeneratePDF15File(true);
    doc.SetCompressionMethod(TPdfCompressionMethod::cmNone);
    // 300 pages of 250 spaces make 75,000 bytes, more than the 65,535 that two bytes can address,
    // so offsets need three. The 300 pages plus catalog, info and page tree give indexes above
    // 255, so the last field needs two. An entry is then 1 + 3 + 2 = 6 bytes.
    for (int i = 0; i < 300; ++i) {
        doc.AddPage();
        doc.Canvas()->Contents()->Writer().Add(std::string(250, ' '));
    }
    std::string pdf = SaveToString(doc);
    TXrefStream xs = FindXrefStream(pdf);
    // Over 60 000 bytes of content, and 303 dictionaries packed.
    EXPECT_NE(xs.Dict.find("/W[1 3 2]"), std::string::npos) << xs.Dict;
    EXPECT_EQ(xs.Data.size(), size_t(doc.Xref()->ItemCount()) * 6);
}

// Objects 4 and 7 are packed with a gap between them, so the header must give real object numbers
// and not positions. "4 0 7 8 " says that object 4 starts at 0 and object 7 at 8, counted from
// /First, which is the header's own 8 characters. With two dictionaries of 8 characters each,
// /Length is 24.
TEST(PdfXref, ObjectStreamLayout) {
    TPdfDocument doc;
    doc.SetCompressionMethod(TPdfCompressionMethod::cmNone);
    TPdfXref& xref = *doc.Xref();
    while (xref.ItemCount() < 4) xref.AddObject(new TPdfNull);
    auto* a = new TPdfDictionary(&xref);
    xref.AddObject(a);  // 4
    a->AddItem("A", 1);
    xref.AddObject(new TPdfNull);
    xref.AddObject(new TPdfNull);
    auto* b = new TPdfDictionary(&xref);
    xref.AddObject(b);  // 7
    b->AddItem("B", 2);
    ASSERT_EQ(a->ObjectNumber(), 4);
    ASSERT_EQ(b->ObjectNumber(), 7);
    auto* os = new TPdfObjectStream(&doc);
    EXPECT_EQ(os->AddObject(a), 0);
    EXPECT_EQ(os->AddObject(b), 1);
    EXPECT_EQ(Written(&doc, [&](TPdfWrite& w) { os->WriteBodyTo(w); }),
              "<</Length 24/Type/ObjStm/N 2/First 8>>\nstream\n4 0 7 8 <</A 1>><</B 2>>\nendstream");
}

TEST(PdfXref, EmptyObjectStream) {
    TPdfDocument doc;
    auto* os = new TPdfObjectStream(&doc);
    EXPECT_EQ(Written(&doc, [&](TPdfWrite& w) { os->WriteBodyTo(w); }),
              "<</Length 0/Type/ObjStm/N 0/First 0>>\nstream\n\nendstream");
}

// A handler that leaves the bytes as they are, so that readers can still
// check the file's structure.
class TIdentityEncryption : public TPdfEncryption {
public:
    TIdentityEncryption() : TPdfEncryption(TPdfEncryptionLevel::elNone, 0, u"", u"owner") {}
    void EncryptBuffer(const uint8_t* src, uint8_t* dst, size_t len) override {
        // Encryption may be done in place, with source and destination the same, and then there is
        // nothing to copy.
        if (src != dst) std::copy(src, src + len, dst);
        ++Calls;
    }
    void AttachDocument(TPdfFileDocument*) override {}
    int Calls = 0;
};

TEST(PdfXref, EncryptedFilesGetNoObjectStream) {
    // The pointer is kept so that the call count can be read after saving, while the document
    // still exists.
    auto* enc = new TIdentityEncryption;
    TPdfDocument doc(false, 0, false, enc);
    doc.SetGeneratePDF15File(true);
    doc.AddPage();
    std::string pdf = SaveToString(doc);
    EXPECT_EQ(pdf.find("/ObjStm"), std::string::npos);
    TXrefStream xs = FindXrefStream(pdf);
    ASSERT_EQ(xs.Data.size() % 4, 0u);
    // From entry 1 on, each must be a plain offset (type 1), as there is no object stream to refer
    // to. The count of calls at the end shows that the handler really took part in the save.
    for (size_t i = 4; i < xs.Data.size(); i += 4) EXPECT_EQ(uint8_t(xs.Data[i]), 1) << i / 4;
    EXPECT_NE(xs.Dict.find("/ID[<"), std::string::npos);
    EXPECT_GT(enc->Calls, 0);
}

TEST(PdfXref, StreamEntryWithoutObjectStreamFailsTheConsistencyCheck) {
    TPdfDocument doc(false, 0, false, new TIdentityEncryption);
    doc.SetGeneratePDF15File(true);
    doc.AddPage();
    qel::TMemoryStream ms;
    doc.SaveToStreamDirectBegin(ms);
    // The order matters: the entry is changed after saving has begun and before it ends, so the
    // mismatch is found while the cross-reference data is completed. With encryption on, no object
    // stream exists that could hold the object.
    doc.Xref()->Items(1)->SetObjectStreamIndex(0);  // claims to be packed
    EXPECT_THROW(doc.SaveToStreamDirectEnd(), EAssertionFailed);
}

}  // namespace
