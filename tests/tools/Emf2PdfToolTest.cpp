// The emf2pdf command line end to end: the corpus made by other programs,
// checked with independent readers, and the tool's failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <regex>
#include <sstream>

#include "pdf/gdi/PdfMetafileDrawer.h"
#include "platform/emf/EmfReader.h"
#include "platform/emf/EmfWriter.h"
#include "tests/support/TestSupport.h"

using namespace qel;
using qeltest::Quote;
using qeltest::RunCommand;

namespace {

// Runs the built emf2pdf program as a shell command on metafiles and reads the resulting PDF back
// with qpdf and the poppler programs, so the output is judged by other software. Each test works
// in a temporary folder of its own and looks at the exit code and the captured output before it
// opens the PDF. Tests that need the outside readers skip when these are not installed, while the
// test of failures needs only the tool itself.
const std::string kTool = QEL_BINARY_DIR "/tools/emf2pdf";
const std::string kCorpus = QEL_SOURCE_DIR "/tests/pdf/gdi/corpus/";

const char* const kCorpusFiles[] = {
    "gnuplot-plot.emf",        "inkscape-clipped.emf",
    "inkscape-dashes.emf",     "inkscape-gradient.emf",
    "inkscape-shapes.emf",     "inkscape-text.emf",
    "libreoffice-clipped.emf", "libreoffice-diagram.emf",
    "libreoffice-text.emf",    "libreoffice-gradient-clipped.emf",
    "pstoedit-figure.emf",     "pstoedit-oo-figure.emf",
    "writer-features.emf",     "writer-demo-page.emf",
    "writer-world-text.emf",
};

// The font test needs pdffonts as well and asks for it itself, so the other tests can run without
// it.
bool HaveReaders() {
    return qeltest::HaveProgram("qpdf") && qeltest::HaveProgram("pdfinfo") && qeltest::HaveProgram("pdftoppm") &&
           qeltest::HaveProgram("pdftotext");
}

// Page sizes in points from pdfinfo, for pages first..last.
std::vector<std::pair<double, double>> PageSizes(const std::string& pdf, int last) {
    // The page range makes pdfinfo print one numbered size line per page, which is the form the
    // pattern matches. If pdfinfo fails, the list is empty, so callers assert its length before
    // indexing.
    auto r = RunCommand("pdfinfo -f 1 -l " + std::to_string(last) + " " + Quote(pdf));
    std::vector<std::pair<double, double>> sizes;
    std::regex re("Page +[0-9]+ size: +([0-9.]+) x ([0-9.]+) pts");
    // The iterator keeps pointers to the output and the pattern, so both must be named variables
    // that outlive the loop.
    for (auto it = std::sregex_iterator(r.Output.begin(), r.Output.end(), re); it != std::sregex_iterator(); ++it)
        sizes.emplace_back(std::stod((*it)[1]), std::stod((*it)[2]));
    return sizes;
}

TEST(Emf2PdfTool, EveryCorpusFileGivesAPageOfItsFrame) {
    if (!HaveReaders()) GTEST_SKIP() << "poppler-utils or qpdf is not installed";
    qeltest::TTempDir dir;
    for (const char* name : kCorpusFiles) {
        SCOPED_TRACE(name);
        // Every corpus file is converted to the same one.pdf. The ASSERT on the exit code ends the
        // test at the first failure, so the checks never go on to a PDF left by the file before.
        const std::string in = kCorpus + name, pdf = dir.File("one.pdf");
        auto run = RunCommand(Quote(kTool) + " " + Quote(in) + " -o " + Quote(pdf));
        ASSERT_EQ(run.ExitCode, 0) << run.Output;
        EXPECT_EQ(run.Output, "");
        auto check = RunCommand("qpdf --check " + Quote(pdf));
        EXPECT_EQ(check.ExitCode, 0) << check.Output;
        auto render = RunCommand("pdftoppm -r 30 -png " + Quote(pdf) + " " + Quote(dir.File("page")));
        EXPECT_EQ(render.ExitCode, 0) << render.Output;
        // pdftoppm can complain about a damaged page and still exit with 0, so its silence is
        // checked too.
        EXPECT_EQ(render.Output, "");
        // The expected size is computed from the metafile's own header, so a new corpus file needs
        // no size written down here.
        const TPdfBox frame = TPdfMetafileDrawer::FrameBox(TPdfMetafileDrawer::ReadHeaderOf(qeltest::ReadFile(in)));
        auto sizes = PageSizes(pdf, 1);
        ASSERT_EQ(sizes.size(), 1u);
        // A size rounded to two decimals is off by at most 0.005, which this tolerance just lets
        // through.
        EXPECT_NEAR(sizes[0].first, frame.Width, 0.006);
        EXPECT_NEAR(sizes[0].second, frame.Height, 0.006);
    }
}

TEST(Emf2PdfTool, OnePagePerInputWithItsTextAndSubsetFonts) {
    if (!HaveReaders() || !qeltest::HaveProgram("pdffonts")) GTEST_SKIP() << "poppler-utils is not installed";
    qeltest::TTempDir dir;
    const std::string pdf = dir.File("three.pdf");
    auto run = RunCommand(Quote(kTool) + " " + Quote(kCorpus + "gnuplot-plot.emf") + " " +
                          Quote(kCorpus + "libreoffice-text.emf") + " " + Quote(kCorpus + "inkscape-shapes.emf") +
                          " -o " + Quote(pdf));
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    auto sizes = PageSizes(pdf, 3);
    ASSERT_EQ(sizes.size(), 3u);
    // Pages follow the order of the inputs on the command line. Millimetres become points by 72 /
    // 25.4: 126.58 mm gives 358.81 pt.
    EXPECT_NEAR(sizes[0].first, 358.81, 0.01);  // 126.58 mm
    EXPECT_NEAR(sizes[1].second, 150.01, 0.01);
    EXPECT_NEAR(sizes[2].first, 342.99, 0.01);  // 121 mm
    auto text = [&](int page) {
        // The first and last page are the same, so text that landed on another page does not
        // count.
        return RunCommand("pdftotext -f " + std::to_string(page) + " -l " + std::to_string(page) + " " + Quote(pdf) +
                          " -")
            .Output;
    };
    EXPECT_NE(text(1).find("Damped waves"), std::string::npos) << text(1);
    EXPECT_NE(text(2).find("Plain text, Liberation Sans"), std::string::npos) << text(2);
    EXPECT_NE(text(2).find("中文文字"), std::string::npos) << text(2);
    // Every font embedded, as a subset.
    auto fonts = RunCommand("pdffonts " + Quote(pdf)).Output;
    std::istringstream lines(fonts);
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        // Skips the two heading lines of the pdffonts table. The length test also drops blank
        // lines.
        if (line.size() < 20 || line.rfind("name", 0) == 0 || line.rfind("----", 0) == 0) continue;
        ++count;
        // The first two columns, embedded and subset, must say yes. The third, the Unicode map,
        // may say either, and the object number and generation 0 end the line.
        EXPECT_TRUE(std::regex_search(line, std::regex(" yes yes (yes|no) +[0-9]+ +0 *$"))) << line;
        // A subset font's name starts with six capitals and a plus sign, as in ABCDEF+Name, so the
        // first seven characters are enough.
        EXPECT_TRUE(std::regex_match(line.substr(0, 7), std::regex("[A-Z]{6}\\+"))) << line;
    }
    // Without a lower bound the loop would pass on an empty table.
    EXPECT_GE(count, 2) << fonts;
}

TEST(Emf2PdfTool, GlyphsWhereTheAdvancesPutThem) {
    if (!HaveReaders()) GTEST_SKIP() << "poppler-utils is not installed";
    qeltest::TTempDir dir;
    // Letters 40 px apart, far wider than the font's advances: each glyph
    // must start where the advances put it (0.75 pt a pixel).
    TEmfWriter w(400, 100);
    emf::LogFontW lf;
    // A negative height asks for the size of the characters themselves, not of the line cell
    // around them.
    lf.lfHeight = -20;
    const std::u16string face = u"Liberation Sans";
    std::copy(face.begin(), face.end(), lf.lfFaceName);
    w.SelectObject(w.CreateFontIndirect(lf));
    w.SetBkMode(emf::TRANSPARENT);
    w.SetTextAlign(emf::TA_TOP | emf::TA_LEFT);
    TEmfTextOut t;
    t.reference = emf::PointL{20, 20};
    t.text = u"HIL";
    t.dx = {40, 60, 40};
    w.ExtTextOutW(t);
    const std::string emfFile = dir.File("spaced.emf"), pdf = dir.File("spaced.pdf");
    qeltest::WriteFile(emfFile, w.Finish());
    auto run = RunCommand(Quote(kTool) + " " + Quote(emfFile) + " -o " + Quote(pdf));
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    auto bbox = RunCommand("pdftotext -bbox " + Quote(pdf) + " -").Output;
    const std::pair<const char*, double> letters[] = {{"H", 20}, {"I", 60}, {"L", 120}};
    for (const auto& [letter, px] : letters) {
        std::smatch m;
        // The gaps are wide enough for pdftotext to report each letter as a word with its own box.
        // Letters set closer would be joined into one word and none would match.
        ASSERT_TRUE(
            std::regex_search(bbox, m, std::regex(std::string("<word xMin=\"([0-9.]+)\"[^>]*>") + letter + "</word>")))
            << bbox;
        EXPECT_NEAR(std::stod(m[1]), px * 0.75, 2.0) << letter;  // within a side bearing
    }
}

// Text under sheared, stretched, turned and flipped worlds still reads back.
TEST(Emf2PdfTool, WorldTransformedTextReadsBack) {
    if (!HaveReaders()) GTEST_SKIP() << "poppler-utils is not installed";
    qeltest::TTempDir dir;
    const std::string pdf = dir.File("world.pdf");
    auto run = RunCommand(Quote(kTool) + " " + Quote(kCorpus + "writer-world-text.emf") + " -o " + Quote(pdf));
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    std::string text = RunCommand("pdftotext " + Quote(pdf) + " -").Output;
    // A reader may split transformed text at odd places, so all white space goes and the phrases
    // below are written without any. The cast matters because isspace is undefined for negative
    // values, which UTF-8 bytes can be where char is signed.
    text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return std::isspace(uint8_t(c)); }), text.end());
    for (const char* line : {"Uprighttext", "Shearedtext", "Widetext", "Turned", "Upsidedown"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}

TEST(Emf2PdfTool, FailuresNameTheFileAndWriteNothing) {
    qeltest::TTempDir dir;
    const std::string notEmf = dir.File("notes.emf"), out = dir.File("out.pdf");
    qeltest::WriteFile(notEmf, "This is plain text, not a metafile.\n");
    qeltest::WriteFile(dir.File("empty.emf"), "");
    const std::string good = Quote(kCorpus + "inkscape-shapes.emf");
    struct Case {
        std::string args;
        std::string named;  // in the message
    } cases[] = {
        {Quote(dir.File("missing.emf")), "missing.emf"},
        {Quote(notEmf), "notes.emf"},
        {good + " " + Quote(dir.File("empty.emf")), "empty.emf"},  // the second input
        {Quote(dir.Path()), dir.Path()},                           // a folder
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        auto r = RunCommand(Quote(kTool) + " " + c.args + " -o " + Quote(out));
        // 1 means an input could not be converted, 2 below means the command line itself was
        // wrong.
        EXPECT_EQ(r.ExitCode, 1);
        EXPECT_NE(r.Output.find(c.named), std::string::npos) << r.Output;
        // One newline means one message of one line, also when a good input came before the bad
        // one.
        EXPECT_EQ(std::count(r.Output.begin(), r.Output.end(), '\n'), 1) << r.Output;
        // In the third case the first input is good, so this also shows that no PDF with only the
        // first page is left behind.
        EXPECT_FALSE(qeltest::FileExists(out));
    }
    // No output named, no input, an unknown option: usage errors.
    for (const std::string& args : {good, std::string("-o ") + Quote(out), good + " --frame -o " + Quote(out)}) {
        // The last case is complete but for the unknown option, so only that option can cause the
        // error.
        EXPECT_EQ(RunCommand(Quote(kTool) + " " + args).ExitCode, 2) << args;
        EXPECT_FALSE(qeltest::FileExists(out));
    }
}

}  // namespace
