// Characters the chosen fonts lack come from installed fonts that have them:
// a generated PDF copies back every character and embeds every face it used.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "platform/text/CodePages.h"
#include "tests/support/TestSupport.h"

using qeltest::Quote;
using qeltest::RunCommand;

namespace {

const std::string kTool = QEL_BINARY_DIR "/tools/textpdf";

std::u16string WithoutSpace(const std::u16string& s) {
    std::u16string out;
    for (char16_t c : s)
        if (c != u' ' && c != u'\n' && c != u'\f' && c != 0x202A && c != 0x202B && c != 0x202C) out += c;
    return out;
}

struct TGenerated {
    std::u16string Text;  // pdftotext -raw
    std::string Fonts;    // pdffonts
};

TGenerated Generate(const qeltest::TTempDir& dir, const std::u16string& body, const std::string& options = {}) {
    qeltest::WriteFile(dir.File("body.txt"), qel::Utf16ToUtf8(body));
    const std::string out = dir.File("out.pdf");
    auto r = RunCommand(Quote(kTool) + " --title 标题 --body " + Quote(dir.File("body.txt")) + " -o " + Quote(out) +
                        " " + options);
    EXPECT_EQ(r.ExitCode, 0) << r.Output;
    EXPECT_EQ(RunCommand("qpdf --check " + Quote(out)).ExitCode, 0);
    return {qel::Utf8ToUtf16(RunCommand("pdftotext -raw " + Quote(out) + " -").Output),
            RunCommand("pdffonts " + Quote(out)).Output};
}

// Every font line of pdffonts says embedded, subset, with a Unicode map.
void ExpectAllEmbedded(const std::string& fonts) {
    std::istringstream in(fonts);
    std::string line;
    int count = 0;
    while (std::getline(in, line)) {
        if (line.rfind("name", 0) == 0 || line.rfind("----", 0) == 0 || line.empty()) continue;
        ++count;
        EXPECT_NE(line.find("yes yes yes"), std::string::npos) << line;
    }
    EXPECT_GT(count, 0);
}

TEST(TextPdfFallback, MixedScriptsCopyBackCharacterForCharacter) {
    if (!qeltest::HaveProgram("pdftotext") || !qeltest::HaveProgram("pdffonts")) GTEST_SKIP();
    qeltest::TTempDir dir;
    // Hebrew, Arabic, emoji, currency signs, ligature characters, a
    // mathematical letter and marks in a Chinese body: the body font has
    // none of them.
    const std::u16string body =
        u"中文与עברית混排，阿拉伯文العربية在这里。\n"
        // Phrases of several right-to-left words read in order.
        u"问候שָׁלוֹם עוֹלָם和مرحبا بالعالم都在这里。\n"
        u"表情😀和❤，货币₹₽₿，连字ﬁﬂ，数学𝐀，组合é和ǖ，分解的e\u0301和u\u0308\u0304"
        u"。"
        u"\n"
        // No installed font has this private-use character: it is the
        // missing glyph, and copies as itself.
        u"无字\U0010FFFD。\n";
    TGenerated g = Generate(dir, body);
    EXPECT_EQ(WithoutSpace(g.Text), WithoutSpace(u"标题\n" + body));
    ExpectAllEmbedded(g.Fonts);
    // The fall-back faces are there beside the title's and the body's, each
    // its own subset.
    std::istringstream in(g.Fonts);
    std::string line;
    int faces = 0;
    while (std::getline(in, line))
        if (line.find("Identity-H") != std::string::npos) ++faces;
    EXPECT_GE(faces, 4) << g.Fonts;
}

TEST(TextPdfFallback, ExtensionBCharactersComeFromAFontThatHasThem) {
    if (!qeltest::HaveProgram("pdftotext")) GTEST_SKIP();
    qeltest::TTempDir dir;
    const std::u16string body = u"𠀀𠀁𠀂𪚥𠮷，以及中文。\n";
    TGenerated g = Generate(dir, body);
    EXPECT_EQ(WithoutSpace(g.Text), WithoutSpace(u"标题\n" + body));
    ExpectAllEmbedded(g.Fonts);
}

}  // namespace
