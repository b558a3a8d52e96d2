// PDF/A files checked whole by tests/support/pdfacheck.py (through qpdf's
// JSON) and qpdf --check; the checker itself on files broken on purpose.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <regex>
#include <string>

#include "pdf/QelPdf.h"
#include "tests/support/TestSupport.h"

using namespace qel;

namespace {

// The path is joined at compile time by literal concatenation, so QEL_SOURCE_DIR has to expand to
// a string literal.
const char* const kChecker = QEL_SOURCE_DIR "/tests/support/pdfacheck.py";

// Both paths go through Quote because the command is one string. The tests below read exit code 0
// as a clean file and 1 as a file with faults, whose lines are in Output.
qeltest::TCommandResult Check(const std::string& path) {
    return qeltest::RunCommand("python3 " + qeltest::Quote(kChecker) + " " + qeltest::Quote(path));
}

// The font is set on each call, so a fixture can switch family between lines without leftover
// state. The view is copied into a u16string because a string_view need not end in a null, which
// c_str() guarantees.
void ShowText(TPdfDocument& doc, const char* family, std::u16string_view text, float y) {
    doc.Canvas()->SetFont(family, 14, TPdfFontStyles(0));
    doc.Canvas()->TextOutW(60, y, std::u16string(text).c_str());
}

// The documents every PDF/A check runs on.
const std::map<std::string, std::function<void(TPdfDocument&)>>& Fixtures() {
    // Built once, on the first call, and shared after that. The keys double as file names and as
    // test names, so keep them to plain letters and digits, and give a new entry a place in the
    // Values list below, or the validity test won't run it.
    static const std::map<std::string, std::function<void(TPdfDocument&)>> fixtures = {
        {"Latin", [](TPdfDocument& doc) { ShowText(doc, "Arial", u"PDF/A Latin text", 700); }},
        // A TrueType collection face: CIDFontType2 with the WinAnsi font on
        // the same descriptor.
        {"ChineseTrueType",
         [](TPdfDocument& doc) {
             ShowText(doc, "WenQuanYi Zen Hei", u"中文文本 PDF/A，汉字与标点。", 700);
             ShowText(doc, "WenQuanYi Zen Hei", u"第二行：繁體與简体", 670);
         }},
        // CFF outlines: CIDFontType0 descendants.
        {"ChineseCff",
         [](TPdfDocument& doc) {
             ShowText(doc, "宋体", u"宋体的中文 and Latin", 700);
             ShowText(doc, "黑体", u"黑体标题", 650);
         }},
        {"DrawingAndInfo",
         [](TPdfDocument& doc) {
             doc.Info()->SetTitle(u"标题 <&> title");
             doc.Info()->SetAuthor(u"作者");
             doc.Info()->SetSubject(u"主题");
             doc.Info()->SetKeywords(u"关键词, keywords");
             doc.Info()->SetCreator(u"创建程序");
             TPdfCanvas* c = doc.Canvas();
             c->SetRGBStrokeColor(0x0000FF);
             c->Rectangle(50, 50, 200, 100);
             c->Stroke();
             c->MoveTo(50, 300);
             c->LineTo(400, 500);
             c->Stroke();
             ShowText(doc, "Times New Roman", u"Drawing", 600);
             doc.AddPage();
             ShowText(doc, "宋体", u"第二页", 700);
         }},
    };
    return fixtures;
}

// Makes one fixture as a PDF/A-1b document, which the third constructor argument asks for, and
// returns the path of the saved file. The file lives in the caller's dir, so dir must outlive each
// use of the path.
std::string SaveFixture(const qeltest::TTempDir& dir, const std::string& name, bool compress) {
    TPdfDocument doc(false, 0, true);
    if (compress) doc.SetCompressionMethod(TPdfCompressionMethod::cmFlateDecode);
    doc.AddPage();
    // The page has to exist before the fixture draws, since a canvas without a page raises. at()
    // throws for an unknown name, so a misspelt parameter fails instead of saving a blank page.
    Fixtures().at(name)(doc);
    std::string path = dir.File(name + ".pdf");
    // EXPECT and not ASSERT: the ASSERT macros return without a value and don't compile in a
    // function that returns a string.
    EXPECT_TRUE(doc.SaveToFile(path));
    return path;
}

class PdfAValidity : public testing::TestWithParam<std::string> {};

TEST_P(PdfAValidity, PassesTheCheckerAndQpdf) {
    if (!qeltest::HaveProgram("python3") || !qeltest::HaveProgram("qpdf")) GTEST_SKIP();
    qeltest::TTempDir dir;
    for (bool compress : {false, true}) {
        // Info and XMP dates must name the same instant off UTC too.
        qeltest::TTimeZone zone(compress ? "Asia/Shanghai" : "UTC");
        // The zone set above must still be in force here, because the dates are written during
        // creation and saving.
        std::string path = SaveFixture(dir, GetParam(), compress);
        auto check = Check(path);
        EXPECT_EQ(check.ExitCode, 0) << GetParam() << " compressed " << compress << "\n" << check.Output;
        auto qpdf = qeltest::RunCommand("qpdf --check " + qeltest::Quote(path));
        EXPECT_EQ(qpdf.ExitCode, 0) << qpdf.Output;
    }
}

// The last argument names each instance after its fixture, as in PassesTheCheckerAndQpdf/Latin, in
// place of a bare index.
INSTANTIATE_TEST_SUITE_P(Fixtures, PdfAValidity,
                         testing::Values("Latin", "ChineseTrueType", "ChineseCff", "DrawingAndInfo"),
                         [](const testing::TestParamInfo<std::string>& p) { return p.param; });

// The file with objects replaced or added by an incremental update.
std::string Updated(const std::string& pdf, const std::map<int, std::string>& objects) {
    // The last trailer and startxref are the ones in force. The text between them is kept, so that
    // /Root, /Info and /ID carry over. This needs a classic cross-reference table: a file with a
    // cross-reference stream has no trailer keyword to find.
    size_t trailerAt = pdf.rfind("trailer");
    size_t startAt = pdf.rfind("startxref");
    std::string trailer = pdf.substr(trailerAt + 7, startAt - trailerAt - 7);
    std::smatch size;
    std::regex_search(trailer, size, std::regex(R"(/Size (\d+))"));
    // /Size is one above the highest object number. With /Size 20, adding object 20 gives 21,
    // while replacing object 7 leaves 20.
    int newSize = std::stoi(size[1].str());
    for (const auto& [n, body] : objects) newSize = std::max(newSize, n + 1);
    // Cuts the digits after the old startxref (9 characters long). They are the offset of the old
    // table, and /Prev hands it on so that readers still find the objects not replaced here.
    std::string prev = pdf.substr(startAt + 9);
    prev = prev.substr(prev.find_first_of("0123456789"));
    prev = prev.substr(0, prev.find_first_not_of("0123456789"));
    trailer = std::regex_replace(trailer, std::regex(R"(/Size \d+)"), "/Size " + std::to_string(newSize));
    trailer.insert(trailer.find("<<") + 2, "/Prev " + prev + " ");

    // The old bytes stay in front unchanged, so the offsets in the old table remain true.
    std::string out = pdf + "\n";
    std::string xref = "xref\n0 1\n0000000000 65535 f \n";
    for (const auto& [n, body] : objects) {
        // Taken before the object is appended, so it points at the first digit of its number.
        std::string offset = std::to_string(out.size());
        // Each object gets a subsection of its own, so the numbers need not follow one another. An
        // entry must be exactly 20 bytes: offset 1234 becomes 0000001234, then " 00000 n" and a
        // two-byte line end.
        xref += std::to_string(n) + " 1\n" + std::string(10 - offset.size(), '0') + offset + " 00000 n \n";
        out += std::to_string(n) + " 0 obj\n" + body + "\nendobj\n";
    }
    // The table starts right after the last object, and the new startxref must name that spot.
    size_t xrefAt = out.size();
    return out + xref + "trailer" + trailer + "startxref\n" + std::to_string(xrefAt) + "\n%%EOF\n";
}

// The object holding what, and its body.
std::pair<int, std::string> ObjectWith(const std::string& pdf, const std::string& what) {
    // The text must occur in the file uncompressed, and its first occurrence decides. From there
    // the search runs back to the nearest " 0 obj" and to the start of that line: for "\n12 0
    // obj\n<<" the number is 12. The body starts after the 6 characters of " 0 obj" and ends
    // before the next endobj.
    size_t at = pdf.find(what);
    size_t begin = pdf.rfind(" 0 obj", at);
    size_t numberAt = pdf.rfind('\n', begin) + 1;
    size_t bodyAt = begin + 6;
    return {std::stoi(pdf.substr(numberAt, begin - numberAt)), pdf.substr(bodyAt, pdf.find("endobj", at) - bodyAt)};
}

// Changes the first occurrence. A missing text is reported as a failure, since otherwise a case
// would go on with an intact file and blame the checker.
std::string Replaced(std::string s, const std::string& from, const std::string& to) {
    size_t at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) s.replace(at, from.size(), to);
    return s;
}

// Starts from one file that passes, breaks it in one way per case, and expects the checker to name
// that fault. Small edits are made in place, and new or changed objects go in through Updated.
TEST(PdfAChecker, FindsTheFaultsOfBrokenFiles) {
    if (!qeltest::HaveProgram("python3") || !qeltest::HaveProgram("qpdf")) GTEST_SKIP();
    qeltest::TTempDir dir;
    const std::string good = qeltest::ReadFile(SaveFixture(dir, "ChineseTrueType", false));
    // /Size is also the first free object number, so an object added under it replaces nothing.
    const int next = [&] {
        std::smatch m;
        std::regex_search(good, m, std::regex(R"(/Size (\d+))"));
        return std::stoi(m[1].str());
    }();
    auto [descriptor, descriptorBody] = ObjectWith(good, "/CIDSet");
    std::smatch info;
    std::regex_search(good, info, std::regex(R"(/Info (\d+) 0 R)"));
    const std::string infoBody = ObjectWith(good, "/Producer").second;
    const std::string newCidSet = std::to_string(next) + " 0 R";
    // The same descriptor, but pointing at the object that the CIDSet case adds.
    std::string oneCid = std::regex_replace(descriptorBody, std::regex(R"(/CIDSet \d+ 0 R)"), "/CIDSet " + newCidSet);

    struct Case {
        const char* Name;
        std::string Pdf;
        const char* Fault;  // the start of the line the checker must print
    };
    // Most objects added under next are referenced by nothing, so the checker has to look at all
    // objects and not just those reachable from the catalog. In the annotation flags, 2 is hidden
    // and 4 is print: /F 6 is printed yet hidden, and a missing /F counts as 0, so not printed.
    const Case cases[] = {
        // Same-length edits keep every offset.
        {"no CIDSet", Replaced(good, "/CIDSet", "/CIDSex"), "CIDSet: CID font"},
        {"version", Replaced(good, "%PDF-1.4", "%PDF-1.6"), "version:"},
        {"no output intent", Replaced(good, "/OutputIntents", "/OutputIntentX"), "output intent: no /GTS_PDFA1"},
        {"not embedded", Replaced(good, "/FontFile2", "/FontFileX"), "fonts: font"},
        {"pdfaid part", Replaced(good, "<pdfaid:part>1<", "<pdfaid:part>2<"), "metadata: pdfaid:part"},
        {"no trailer ID", Replaced(good, "/ID[", "/IX["), "trailer:"},
        // A CIDSet that lists CID 0 only.
        {"CIDSet short", Updated(good, {{descriptor, oneCid}, {next, "<</Length 1>>\nstream\n\x80\nendstream"}}),
         "CIDSet:"},
        {"dates differ",
         Updated(good, {{std::stoi(info[1].str()), std::regex_replace(infoBody, std::regex(R"(/ModDate\([^)]*\))"),
                                                                      "/ModDate(D:20000101000000Z)")}}),
         "dates:"},
        {"title differs",
         Updated(good, {{std::stoi(info[1].str()), Replaced(infoBody, "/Producer", "/Title(Other)/Producer")}}),
         "metadata: Info /Title"},
        {"transparency", Updated(good, {{next, "<</Type/ExtGState/ca 0.5>>"}}), "transparency:"},
        {"blend mode", Updated(good, {{next, "<</Type/ExtGState/BM/Multiply>>"}}), "transparency:"},
        {"soft mask", Updated(good, {{next, "<</Type/XObject/Subtype/Image/SMask 1 0 R>>"}}), "transparency:"},
        {"JavaScript", Updated(good, {{next, "<</S/JavaScript/JS(app.alert(1))>>"}}), "actions:"},
        {"launch", Updated(good, {{next, "<</S/Launch/F(a.exe)>>"}}), "actions:"},
        {"LZW", Updated(good, {{next, "<</Length 1/Filter/LZWDecode>>\nstream\n\x80\nendstream"}}), "filters:"},
        {"standard font", Updated(good, {{next, "<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>"}}),
         "fonts: font /Helvetica"},
        {"hidden annotation", Updated(good, {{next, "<</Type/Annot/Subtype/Text/Rect[0 0 9 9]/F 6>>"}}),
         "annotations:"},
        {"annotation not printed", Updated(good, {{next, "<</Type/Annot/Subtype/Text/Rect[0 0 9 9]>>"}}),
         "annotations:"},
        {"embedded file", Updated(good, {{next, "<</Type/Filespec/F(a.txt)/EF<</F 1 0 R>>>>"}}), "embedded files:"},
    };
    std::string goodPath = dir.File("good.pdf");
    qeltest::WriteFile(goodPath, good);
    auto ok = Check(goodPath);
    // If the unbroken file were refused, the failures below would prove nothing about the single
    // faults.
    ASSERT_EQ(ok.ExitCode, 0) << ok.Output;
    for (const Case& c : cases) {
        std::string path = dir.File("broken.pdf");
        qeltest::WriteFile(path, c.Pdf);
        auto r = Check(path);
        EXPECT_EQ(r.ExitCode, 1) << c.Name << "\n" << r.Output;
        // The exit code isn't enough, as Python also ends with 1 on an uncaught exception. The
        // newline put in front lets the fault match on the first line as well, while text in the
        // middle of a line doesn't count.
        EXPECT_NE(("\n" + r.Output).find(std::string("\n") + c.Fault), std::string::npos) << c.Name << "\n" << r.Output;
    }
    // Encrypted with qpdf: the checker reads it and refuses it.
    std::string encrypted = dir.File("encrypted.pdf");
    // 128 bits without AES means RC4, which qpdf refuses to write unless weak crypto is allowed.
    auto enc = qeltest::RunCommand("qpdf --allow-weak-crypto --encrypt '' owner 128 --use-aes=n -- " +
                                   qeltest::Quote(goodPath) + " " + qeltest::Quote(encrypted));
    // Without the encrypted file the check below would fail for the wrong reason.
    ASSERT_EQ(enc.ExitCode, 0) << enc.Output;
    auto r = Check(encrypted);
    EXPECT_EQ(r.ExitCode, 1) << r.Output;
    EXPECT_NE(r.Output.find("encryption:"), std::string::npos) << r.Output;
}

}  // namespace
