// textpdf's layout, page number and size options: what is accepted reaches
// the page, what is refused is named in one line and writes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "tests/support/TestSupport.h"

using qeltest::Quote;
using qeltest::RunCommand;

namespace {

// QEL_BINARY_DIR is a macro that expands to a string literal, so the compiler joins it to the
// path: the tests run the tool of this build, not one found on PATH.
const std::string kTool = QEL_BINARY_DIR "/tools/textpdf";

// The font sizes mutool reports.
std::set<double> DrawnSizes(const std::string& pdf) {
    // Only the XML on standard output is kept. If mutool fails, the set comes back empty and the
    // second loop of ExpectSizes reports each asked size as not drawn.
    auto r = RunCommand("mutool draw -F stext -o - " + Quote(pdf) + " 2>/dev/null");
    std::set<double> sizes;
    // [^>]* keeps the match inside one font tag, so a size attribute on another element is not
    // taken.
    std::regex size("<font [^>]*size=\"([0-9.]+)\"");
    // The iterator points into r.Output and size, so both have to outlive the loop. The set folds
    // the many spans of one size into one entry.
    for (auto it = std::sregex_iterator(r.Output.begin(), r.Output.end(), size); it != std::sregex_iterator(); ++it)
        sizes.insert(std::stod((*it)[1]));
    return sizes;
}

// Every size drawn is one of those asked, to 0.1 pt, and each is drawn.
void ExpectSizes(const std::set<double>& drawn, std::initializer_list<double> asked, const std::string& what) {
    // Both directions are needed: this loop passes on an empty set, and the next one would not see
    // an extra size.
    for (double d : drawn)
        EXPECT_TRUE(std::any_of(asked.begin(), asked.end(), [&](double a) { return std::abs(d - a) <= 0.1; }))
            << what << ": " << d << " pt drawn";
    for (double a : asked)
        EXPECT_TRUE(std::any_of(drawn.begin(), drawn.end(), [&](double d) { return std::abs(d - a) <= 0.1; }))
            << what << ": " << a << " pt not drawn";
}

// Google Test builds a new fixture for each test, so each starts with an empty folder and the same
// short body, which the constructor writes once dir exists.
class TextPdfOptions : public testing::Test {
protected:
    TextPdfOptions() { qeltest::WriteFile(dir.File("body.txt"), "正文 Body text，第二句。\n第二段。\n"); }
    // The options go in unquoted, so the shell splits them into words, and last, so a trailing
    // "--layout" or "--body-size" really has no value after it.
    qeltest::TCommandResult Run(const std::string& options) {
        return RunCommand(Quote(kTool) + " --title 标题 --body " + Quote(dir.File("body.txt")) + " -o " +
                          Quote(dir.File("out.pdf")) + " " + options);
    }
    qeltest::TTempDir dir;
};

TEST_F(TextPdfOptions, AcceptedOptionsReachThePage) {
    // The own size of the title or body wins over --font-size whatever their order:
    // "--title-size=20 --font-size 9" gives a title of 20 and a body of 9.
    struct {
        std::string Options;
        double TitleSize, BodySize;
        bool PageNumbers = false;  // drawn at three quarters of the body size
    } cases[] = {
        {"", 14, 14},
        {"--layout parts", 14, 14},
        {"--layout book", 14, 14, true},
        {"--layout=book --page-numbers --cjk-latin-space", 14, 14, true},
        {"--font-size 10.5", 10.5, 10.5},
        {"--font-size=7.5", 7.5, 7.5},
        {"--font-size 12 --body-size 10.5 --page-numbers", 12, 10.5, true},
        {"--title-size=20 --font-size 9", 20, 9},
        {"--font-size 1", 1, 1},
        {"--font-size 100", 100, 100},
    };
    for (auto& c : cases) {
        const std::string pdf = dir.File("out.pdf");
        auto r = Run(c.Options);
        ASSERT_EQ(r.ExitCode, 0) << c.Options << ": " << r.Output;
        auto check = RunCommand("qpdf --check " + Quote(pdf));
        EXPECT_EQ(check.ExitCode, 0) << c.Options << ": " << check.Output;
        // With the default 14 pt body the number is drawn at 14 * 0.75 = 10.5 pt; with a 10.5 pt
        // body at 7.875 pt.
        if (c.PageNumbers)
            ExpectSizes(DrawnSizes(pdf), {c.TitleSize, c.BodySize, c.BodySize * 0.75}, c.Options);
        else
            ExpectSizes(DrawnSizes(pdf), {c.TitleSize, c.BodySize}, c.Options);
        // Where pdftotext breaks lines depends on the font size, so spaces, line ends and form
        // feeds are dropped before comparing. None of these bytes occurs inside a multibyte UTF-8
        // character. The final "1" is the number of the single page.
        std::string text = RunCommand("pdftotext " + Quote(pdf) + " -").Output;
        text.erase(
            std::remove_if(text.begin(), text.end(), [](char ch) { return ch == ' ' || ch == '\n' || ch == '\f'; }),
            text.end());
        EXPECT_EQ(text, c.PageNumbers ? "标题正文Bodytext，第二句。第二段。1" : "标题正文Bodytext，第二句。第二段。")
            << c.Options;
        // Without this the next case could pass on the file of the one before.
        qeltest::RunCommand("rm -f " + Quote(pdf));
    }
}

TEST_F(TextPdfOptions, BadValuesAreRefusedInOneLine) {
    // Only plain decimal notation is taken: 1e2 is refused although 100 is in range. 0.5 and 500.1
    // lie just outside the limits, which are 1 and 500.
    struct {
        std::string Options;
        const char* Message;
    } cases[] = {
        {"--layout bok", "--layout: unknown layout \"bok\""},
        {"--layout Book", "--layout: unknown layout"},
        {"--layout=", "--layout: unknown layout"},
        {"--layout", "--layout needs a name"},
        {"--font-size 10,5", "--font-size must be a number of points from 1 to 500"},
        {"--font-size 14pt", "--font-size must be"},
        {"--font-size nan", "--font-size must be"},
        {"--font-size inf", "--font-size must be"},
        {"--font-size 1e2", "--font-size must be"},
        {"--font-size 0.5", "--font-size must be"},
        {"--font-size 0", "--font-size must be"},
        {"--font-size -3", "--font-size must be"},
        {"--font-size 500.1", "--font-size must be"},
        {"--font-size=", "--font-size must be"},
        {"--title-size 0", "--title-size must be"},
        {"--body-size x", "--body-size must be"},
        {"--body-size", "--body-size needs a number"},
        {"--no-embed=1", "--no-embed takes no value"},
        {"--page-numbers=yes", "--page-numbers takes no value"},
        {"--layouts book", "unknown option --layouts"},
    };
    for (auto& c : cases) {
        auto r = Run(c.Options);
        EXPECT_EQ(r.ExitCode, 2) << c.Options;  // a usage error
        EXPECT_NE(r.Output.find(c.Message), std::string::npos) << c.Options << ": " << r.Output;
        // One line end in the output means one message, with no usage text after it.
        EXPECT_EQ(std::count(r.Output.begin(), r.Output.end(), '\n'), 1) << r.Output;
        EXPECT_FALSE(qeltest::FileExists(dir.File("out.pdf"))) << c.Options;
    }
}

TEST_F(TextPdfOptions, HelpNamesTheOptions) {
    auto help = RunCommand(Quote(kTool) + " --help");
    EXPECT_EQ(help.ExitCode, 0);
    for (const char* option :
         {"--layout NAME", "book", "parts", "--page-numbers", "--cjk-latin-space", "--title-size", "--body-size"})
        EXPECT_NE(help.Output.find(option), std::string::npos) << option;
}

TEST_F(TextPdfOptions, PageNumbersFollowTheOptions) {
    std::string body;
    // 120 paragraphs make the text run over several pages, which ASSERT_GT below insists on: with
    // one page a number stuck at 1 would pass.
    for (int i = 0; i < 120; ++i) body += "春江潮水连海平，海上明月共潮生。滟滟随波千万里，何处春江无月明！\n";
    qeltest::WriteFile(dir.File("body.txt"), body);
    struct {
        std::string Options;
        bool Numbered;
    } cases[] = {{"", false}, {"--page-numbers", true}, {"--layout book", true}, {"--layout parts", false}};
    for (auto& c : cases) {
        ASSERT_EQ(Run(c.Options).ExitCode, 0) << c.Options;
        const std::string pdf = dir.File("out.pdf");
        auto info = RunCommand("pdfinfo " + Quote(pdf));
        std::smatch m;
        ASSERT_TRUE(std::regex_search(info.Output, m, std::regex("Pages:\\s+(\\d+)")));
        const int pages = std::stoi(m[1]);
        ASSERT_GT(pages, 1) << c.Options;
        // pdftotext crops in pixels at 72 per inch by default, so the box is in points: 785 + 57 =
        // 842, the height of A4.
        for (int p = 1; p <= pages; ++p) {
            // The bottom margin of the page alone (the last 2 cm).
            auto t = RunCommand("pdftotext -f " + std::to_string(p) + " -l " + std::to_string(p) +
                                " -x 0 -y 785 -W 595 -H 57 " + Quote(pdf) + " -");
            std::string text = t.Output;
            text.erase(std::remove_if(text.begin(), text.end(), [](char ch) { return ch == '\n' || ch == '\f'; }),
                       text.end());
            // An unnumbered page must leave this strip empty, so body text that runs into the
            // margin fails here as well.
            EXPECT_EQ(text, c.Numbered ? std::to_string(p) : "") << c.Options << ", page " << p;
        }
    }
}

}  // namespace
