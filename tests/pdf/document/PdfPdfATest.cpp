/*
 * Checks the archival (PDF/A) output, from the built-in colour profile to whole files. The first
 * test reads the ICC profile's bytes directly: its header, its tag table and one tone curve. The
 * others build documents, either with the constructor's third argument or with SetPDFA, and search
 * the saved text for the output intent, the identifier and the XMP packet. The last test hands a
 * finished file to qpdf and pdfinfo.
 */
#include <gtest/gtest.h>

#include "pdf/QelPdf.h"
#include "pdf/document/IccProfile.h"
#include "tests/support/TestSupport.h"

using namespace qel;

namespace {

// Reads four bytes, most significant first, as ICC profiles store their numbers. The uint8_t casts
// keep bytes of 0x80 and above from being sign-extended where char is signed. The caller must make
// sure that at + 3 is inside the string.
uint32_t Big32(const std::string& s, size_t at) {
    return uint32_t(uint8_t(s[at])) << 24 | uint32_t(uint8_t(s[at + 1])) << 16 | uint32_t(uint8_t(s[at + 2])) << 8 |
           uint8_t(s[at + 3]);
}

TEST(IccProfile, DisplayRgbProfileOfTenTags) {
    const std::string& p = BuiltInRgbProfile();
    ASSERT_EQ(p.size(), 560u);
    // An ICC header begins with the size of the whole profile, so this field must change together
    // with the data.
    EXPECT_EQ(Big32(p, 0), 560u);
    EXPECT_EQ(Big32(p, 8), 0x02100000u);
    EXPECT_EQ(p.substr(12, 12), "mntrRGB XYZ ");
    EXPECT_EQ(p.substr(36, 4), "acsp");
    ASSERT_EQ(Big32(p, 128), 10u);
    const char* order[] = {"cprt", "desc", "wtpt", "bkpt", "rTRC", "gTRC", "bTRC", "rXYZ", "gXYZ", "bXYZ"};
    for (uint32_t i = 0; i < 10; ++i) {
        // The tag table follows the 128-byte header and its 4-byte count, with 12 bytes an entry:
        // signature, offset, size. Entry 0 starts at 132 and entry 9 at 240, so the table ends at
        // 252.
        size_t entry = 132 + 12 * i;
        EXPECT_EQ(p.substr(entry, 4), order[i]);
        uint32_t off = Big32(p, entry + 4), size = Big32(p, entry + 8);
        EXPECT_LE(off + size, p.size()) << order[i];
        // ICC requires tag data to start on a four-byte boundary.
        EXPECT_EQ(off % 4, 0u);
    }
    EXPECT_NE(p.find("Adobe RGB (1998)"), std::string::npos);
    // A curve with a count of 1 holds a single gamma value in 8.8 fixed point: 0x0233 / 256 is
    // about 2.199. The explicit length of 14 is needed because the literal has zero bytes, at
    // which the string would otherwise end.
    EXPECT_NE(p.find(std::string("curv\0\0\0\0\0\0\0\x01\x02\x33", 14)), std::string::npos);
}

TEST(PdfA, DocumentParts) {
    // The third constructor argument selects level 1B, as the identification values searched for
    // below show.
    TPdfDocument doc(false, 0, true);
    // Compression is on here so that the check for a metadata stream without a filter means
    // something.
    doc.SetCompressionMethod(TPdfCompressionMethod::cmFlateDecode);
    doc.Info()->SetTitle(u"标题 <&>");
    doc.Info()->SetAuthor(u"作者");
    doc.AddPage();
    std::string pdf = qeltest::SaveToString(doc);
    EXPECT_EQ(pdf.substr(0, 8), "%PDF-1.4");
    EXPECT_NE(pdf.find("/OutputIntents[<</Type/OutputIntent/S/GTS_PDFA1/OutputConditionIdentifier(sRGB)"
                       "/RegistryName(http://www.color.org)/DestOutputProfile "),
              std::string::npos);
    // Level B: no claim of a tagged file, no empty structure tree.
    EXPECT_EQ(pdf.find("/MarkInfo"), std::string::npos);
    EXPECT_EQ(pdf.find("/StructTreeRoot"), std::string::npos);
    EXPECT_NE(pdf.find("/ID[<"), std::string::npos);
    size_t meta = pdf.find("/Subtype/XML/Type/Metadata>>\nstream\n");
    ASSERT_NE(meta, std::string::npos);  // no Filter: never compressed
    // The search starts at the metadata stream, so the packet found is the one that follows that
    // dictionary. The three escaped bytes are the UTF-8 byte order mark that an XMP packet header
    // carries.
    size_t start = pdf.find("<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>", meta);
    ASSERT_NE(start, std::string::npos);
    std::string xmp = pdf.substr(start, pdf.find("<?xpacket end=\"w\"?>", start) - start);
    EXPECT_NE(xmp.find("<pdfaid:part>1</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance>"), std::string::npos);
    // The title has to come out as UTF-8 with its markup characters escaped, or the packet would
    // not be well-formed XML.
    EXPECT_NE(xmp.find("<rdf:li xml:lang=\"x-default\">标题 &lt;&amp;&gt;</rdf:li>"), std::string::npos) << xmp;
    // The subject was not set, yet its element is still expected, with an empty text.
    EXPECT_NE(xmp.find("<dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\"></rdf:li>"), std::string::npos);
    EXPECT_NE(xmp.find("<pdf:Producer>Tarvex PDF engine 1.18.7650</pdf:Producer>"), std::string::npos);
    EXPECT_NE(xmp.find("<xmp:CreateDate>"), std::string::npos);
    EXPECT_TRUE(doc.UseFontFallBack());
}

// Each level writes what its profile asks for: the identification values of
// that level, the parts of every level, none of them for a plain file.
TEST(PdfA, EachLevelWritesItsIdentification) {
    struct Case {
        TPdfALevel level;
        const char* identification;  // null: no archival parts
    };
    const Case cases[] = {
        {TPdfALevel::pdfaNone, nullptr},
        {TPdfALevel::pdfa1A, "<pdfaid:part>1</pdfaid:part><pdfaid:conformance>A</pdfaid:conformance>"},
        {TPdfALevel::pdfa1B, "<pdfaid:part>1</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance>"},
        {TPdfALevel::pdfa2A, "<pdfaid:part>2</pdfaid:part><pdfaid:conformance>A</pdfaid:conformance>"},
        {TPdfALevel::pdfa2B, "<pdfaid:part>2</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance>"},
        {TPdfALevel::pdfa3A, "<pdfaid:part>3</pdfaid:part><pdfaid:conformance>A</pdfaid:conformance>"},
        {TPdfALevel::pdfa3B, "<pdfaid:part>3</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.level));
        TPdfDocument doc;
        doc.SetPDFA(c.level);
        doc.AddPage();
        const std::string pdf = qeltest::SaveToString(doc);
        const bool archival = c.identification != nullptr;
        EXPECT_EQ(pdf.substr(0, 8), archival ? "%PDF-1.4" : "%PDF-1.3");
        // Comparing the search result with archival checks both directions: the part is present
        // for each PDF/A level and absent for the plain file.
        EXPECT_EQ(pdf.find("/OutputIntents[<</Type/OutputIntent/S/GTS_PDFA1") != std::string::npos, archival);
        EXPECT_EQ(pdf.find("/Type/Metadata") != std::string::npos, archival);
        EXPECT_EQ(pdf.find("/ID[<") != std::string::npos, archival);
        if (archival) {
            EXPECT_NE(pdf.find(c.identification), std::string::npos);
        } else {
            EXPECT_EQ(pdf.find("pdfaid:part"), std::string::npos);
        }
    }
}

TEST(PdfA, WholeFilePassesReaders) {
    qeltest::TTempDir dir;
    TPdfDocument doc(false, 0, true);
    doc.AddPage();
    doc.Canvas()->SetFont("Arial", 12, 0);
    doc.Canvas()->TextOut(72, 700, "PDF/A");
    std::string path = dir.File("a.pdf");
    ASSERT_TRUE(doc.SaveToFile(path));
    auto check = qeltest::RunCommand("qpdf --check " + qeltest::Quote(path));
    EXPECT_EQ(check.ExitCode, 0) << check.Output;
    // pdfinfo prints the metadata stream it found through the file's own structure, which a plain
    // text search of the bytes would not prove.
    auto meta = qeltest::RunCommand("pdfinfo -meta " + qeltest::Quote(path));
    EXPECT_NE(meta.Output.find("pdfaid:part"), std::string::npos) << meta.Output;
}

}  // namespace
