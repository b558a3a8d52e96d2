// textpdf on a machine whose only font is a Latin one: Chinese text is
// refused with the characters and the package that has them, and no file;
// allowed, it is written with a warning.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

using qeltest::Quote;
using qeltest::RunCommand;

namespace {

const std::string kTool = QEL_BINARY_DIR "/tools/textpdf";
const char* const kLatinFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class TextPdfNoFont : public testing::Test {
protected:
    void SetUp() override {
        if (access(kLatinFont, R_OK) != 0) GTEST_SKIP() << "no " << kLatinFont;
        const std::string fonts = fonts_.File("fonts");
        ASSERT_EQ(RunCommand("mkdir " + Quote(fonts) + " && ln -s " + Quote(kLatinFont) + " " + Quote(fonts)).ExitCode,
                  0);
        qeltest::WriteFile(fonts_.File("fonts.conf"), "<?xml version=\"1.0\"?>\n<fontconfig>\n  <dir>" + fonts +
                                                          "</dir>\n  <cachedir>" + fonts_.File("cache") +
                                                          "</cachedir>\n</fontconfig>\n");
    }
    // textpdf with only the Latin font installed, writing into out_.
    qeltest::TCommandResult Run(const std::string& title, const std::string& body, const std::string& options) {
        qeltest::WriteFile(fonts_.File("body.txt"), body);
        return RunCommand("FONTCONFIG_FILE=" + Quote(fonts_.File("fonts.conf")) + " " + Quote(kTool) + " --title " +
                          Quote(title) + " --body " + Quote(fonts_.File("body.txt")) + " -o " +
                          Quote(out_.File("out.pdf")) + " " + options + " 2>&1");
    }
    qeltest::TTempDir fonts_, out_;
};

TEST_F(TextPdfNoFont, TheFontOnlyCheckIsReal) {
    // The configuration is what the tool sees: one family, and no Chinese.
    const std::string env = "FONTCONFIG_FILE=" + Quote(fonts_.File("fonts.conf")) + " ";
    EXPECT_EQ(RunCommand(env + "fc-list : family").Output, "DejaVu Sans\n");
    EXPECT_EQ(RunCommand(env + "fc-list :lang=zh").Output, "");
}

TEST_F(TextPdfNoFont, CharactersNoFontHasAreRefusedOrWarned) {
    struct {
        const char* Title;
        std::string Body;
        std::vector<const char*> Said;  // in the message, allowed or not
    } cases[] = {
        {"春江花月夜", "Latin only.\n", {"\"春\" (U+6625)", "5 characters", "fonts-noto-cjk"}},
        {"Title", "Latin, then 中文 in the body.\n", {"\"中\" (U+4E2D)", "\"文\" (U+6587)", "fonts-noto-cjk"}},
        // The title's and the body's together.
        {"标题", "正文", {"4 characters", "\"正\" (U+6B63)", "\"标\" (U+6807)"}},
        // A body long enough to be read in pieces, the character near its end.
        {"Title",
         std::string(200000, 'a') + "\n" + std::string(200000, 'b') + "\n\u0E01\n",
         {"\"\u0E01\" (U+0E01)", "fonts-noto-core"}},
    };
    for (const auto& c : cases) {
        auto refused = Run(c.Title, c.Body, "");
        EXPECT_EQ(refused.ExitCode, 1) << refused.Output;
        EXPECT_NE(refused.Output.find("not written"), std::string::npos) << refused.Output;
        EXPECT_NE(refused.Output.find("--allow-missing-glyphs"), std::string::npos) << refused.Output;
        EXPECT_TRUE(qeltest::FolderEntries(out_.Path()).empty()) << refused.Output;
        auto allowed = Run(c.Title, c.Body, "--allow-missing-glyphs");
        EXPECT_EQ(allowed.ExitCode, 0) << allowed.Output;
        EXPECT_NE(allowed.Output.find("textpdf: warning: "), std::string::npos) << allowed.Output;
        EXPECT_EQ(qeltest::FolderEntries(out_.Path()), std::vector<std::string>{"out.pdf"}) << allowed.Output;
        for (const char* part : c.Said) {
            EXPECT_NE(refused.Output.find(part), std::string::npos) << part << ": " << refused.Output;
            EXPECT_NE(allowed.Output.find(part), std::string::npos) << part << ": " << allowed.Output;
        }
        EXPECT_EQ(RunCommand("qpdf --check " + Quote(out_.File("out.pdf"))).ExitCode, 0);
        RunCommand("rm -f " + Quote(out_.File("out.pdf")));
    }
    // Text the Latin font has is written without a word on standard error.
    auto plain = Run("Title", "Plain Latin text, ελληνικά too.\n", "");
    EXPECT_EQ(plain.ExitCode, 0) << plain.Output;
    EXPECT_EQ(plain.Output, out_.File("out.pdf") + "\n");
    // The asked-for fonts are not installed: the one installed face draws
    // the text, embedded, and it copies back.
    EXPECT_NE(RunCommand("pdffonts " + Quote(out_.File("out.pdf"))).Output.find("DejaVuSans"), std::string::npos);
    auto text = RunCommand("pdftotext " + Quote(out_.File("out.pdf")) + " - 2>&1");
    EXPECT_NE(text.Output.find("Plain Latin text, ελληνικά too."), std::string::npos) << text.Output;
    EXPECT_EQ(text.Output.find("Error"), std::string::npos) << text.Output;
}

}  // namespace
