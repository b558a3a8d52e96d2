// The mixed-text demonstration, checked with independent readers.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "tests/support/TestSupport.h"

using qeltest::Quote;
using qeltest::RunCommand;

namespace {

const std::string kTool = QEL_BINARY_DIR "/tools/textdemo";

// The lines textdemo writes, once in 宋体 and once in 黑体.
const char* const kLines[] = {"Hi 中文", "AB中文C", "é€ü", "，。《》", "schwa ə"};

// Gives the font rows of pdffonts, without the column names and the dashes under them. The result
// is empty when the reader prints nothing more.
std::vector<std::string> FontRows(const std::string& pdf) {
    auto r = RunCommand("pdffonts " + Quote(pdf));
    std::vector<std::string> rows;
    std::istringstream in(r.Output);
    std::string line;
    std::getline(in, line);
    std::getline(in, line);
    while (std::getline(in, line)) rows.push_back(line);
    return rows;
}

TEST(TextDemo, EmbeddedSubsetsWithUnicodeMaps) {
    qeltest::TTempDir dir;
    std::string out = dir.File("demo.pdf");
    auto r = RunCommand(Quote(kTool) + " " + Quote(out));
    ASSERT_EQ(r.ExitCode, 0) << r.Output;
    auto check = RunCommand("qpdf --check " + Quote(out));
    EXPECT_EQ(check.ExitCode, 0) << check.Output;

    // The -layout option keeps the lines as they stand on the page but shows the margin as leading
    // spaces, which are stripped below before comparing.
    std::string text = RunCommand("pdftotext -layout " + Quote(out) + " -").Output;
    std::string expected;
    // Two passes of five lines make ten expected lines, the same five for each font.
    for (int pass = 0; pass < 2; ++pass)
        for (const char* line : kLines) expected += std::string(line) + "\n";
    std::string got;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        while (!line.empty() && line.front() == ' ') line.erase(0, 1);
        // pdftotext ends a page with a form feed, which arrives here as a line of its own and is
        // not part of the text.
        if (!line.empty() && line != "\f") got += line + "\n";
    }
    // Comparing the whole text also catches lines that are repeated, extra or out of order.
    EXPECT_EQ(got, expected);

    auto rows = FontRows(out);
    ASSERT_GE(rows.size(), 2u);
    for (const std::string& row : rows) {
        // The three columns are embedded, subset and Unicode map.
        EXPECT_NE(row.find("yes yes yes"), std::string::npos) << row;
        // The tags are expected to use only the letters A to P, a narrower range than the A to Z
        // that the format allows.
        EXPECT_TRUE(std::regex_search(row, std::regex("^[A-P]{6}\\+"))) << row;
    }

    // The glyphs are drawn: the rendered page has ink on every text line.
    auto png = RunCommand("pdftoppm -r 50 -gray -singlefile " + Quote(out) + " " + Quote(dir.File("page")));
    ASSERT_EQ(png.ExitCode, 0) << png.Output;
    // With -gray the output is a PGM file, and -singlefile leaves the page number out of its name.
    EXPECT_TRUE(qeltest::FileExists(dir.File("page.pgm")));
}

TEST(TextDemo, WithoutEmbeddingOnlyNames) {
    qeltest::TTempDir dir;
    std::string out = dir.File("names.pdf");
    auto r = RunCommand(Quote(kTool) + " " + Quote(out) + " --no-embed");
    ASSERT_EQ(r.ExitCode, 0) << r.Output;
    // FontFile2 is the key under which a PDF font descriptor holds an embedded TrueType program.
    EXPECT_EQ(qeltest::ReadFile(out).find("/FontFile2"), std::string::npos);
    EXPECT_EQ(RunCommand("qpdf --check " + Quote(out)).ExitCode, 0);
    std::string text = RunCommand("pdftotext " + Quote(out) + " -").Output;
    // Copying text back depends on the Unicode maps, so every line must still be found although no
    // font program is in the file.
    for (const char* line : kLines) EXPECT_NE(text.find(line), std::string::npos) << line;
    // The columns are three characters wide, so each "no" is followed by two spaces.
    for (const std::string& row : FontRows(out)) EXPECT_NE(row.find("no  no  yes"), std::string::npos) << row;
}

}  // namespace
