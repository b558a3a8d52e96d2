// Characters the chosen fonts lack come from installed fonts that have them:
// a generated PDF copies back every character and embeds every face it used.
#include <gtest/gtest.h>

#include <regex>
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
    // Some bodies hold a character no font has, which copies back as itself.
    auto r = RunCommand(Quote(kTool) + " --title 标题 --allow-missing-glyphs --body " + Quote(dir.File("body.txt")) +
                        " -o " + Quote(out) + " " + options);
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
        u"表情😀和❤，货币₹₽₿，连字ﬁﬂ，数学𝐀，组合é和ǖ，分解的e\u0301和u\u0308"
        u"\u0304"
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

// One drawn character as mutool reads it: its font and its box.
struct TDrawnChar {
    char32_t Char;
    std::string Font;
    double X0, X1, Size;
};

std::vector<TDrawnChar> DrawnChars(const std::string& pdf) {
    const std::string xml = RunCommand("mutool draw -F stext -o - " + Quote(pdf)).Output;
    std::vector<TDrawnChar> chars;
    const std::regex tags(R"re(<font [^>]*>|<char [^>]*>)re");
    const std::regex font(R"re(<font name="([^"]*)" size="([^"]*)">)re");
    const std::regex ch(R"re(<char quad="([-0-9.]+) [-0-9.]+ ([-0-9.]+)[^"]*"[^>]*c="([^"]*)")re");
    std::string name;
    double size = 0;
    for (std::sregex_iterator it(xml.begin(), xml.end(), tags), end; it != end; ++it) {
        const std::string tag = it->str();
        std::smatch m;
        if (std::regex_search(tag, m, font)) {
            name = m[1];
            size = std::stod(m[2]);
        } else if (std::regex_search(tag, m, ch)) {
            // Characters beyond ASCII come as "&#xHEX;".
            const std::string c = m[3];
            char32_t v = c.rfind("&#x", 0) == 0 ? char32_t(std::stoul(c.substr(3), nullptr, 16))
                                                : char32_t(c.empty() ? 0 : uint8_t(c[0]));
            chars.push_back({v, name, std::stod(m[1]), std::stod(m[2]), size});
        }
    }
    return chars;
}

const TDrawnChar* Find(const std::vector<TDrawnChar>& chars, char32_t c, size_t from = 0) {
    for (size_t i = from; i < chars.size(); ++i)
        if (chars[i].Char == c) return &chars[i];
    return nullptr;
}

TEST(TextPdfFallback, FacesHarmoniseAndMarksJoin) {
    if (!qeltest::HaveProgram("pdftotext") || !qeltest::HaveProgram("mutool")) GTEST_SKIP();
    qeltest::TTempDir dir;
    const std::u16string body = u"他说——好……\nŁódź和L’été\n表情😀😃👍🎉\n缺\U0010FFFD字\n";
    const TGenerated g = Generate(dir, body);
    // Copying gives the characters back, the joined dash and ellipses too,
    // also in a reader that takes the Unicode map and no ActualText.
    EXPECT_EQ(WithoutSpace(g.Text), WithoutSpace(u"标题\n" + body));
    // (The missing character has no glyph of its own to map: it reads as
    // U+FFFD there.)
    std::string mutoolText =
        RunCommand("mutool draw -F text -o - " + Quote(dir.File("out.pdf")) + " 2>/dev/null").Output;
    if (mutoolText.rfind("warning:", 0) == 0) mutoolText.erase(0, mutoolText.find('\n') + 1);
    std::u16string readable = u"标题\n" + body;
    readable.replace(readable.find(u"\U0010FFFD"), 2, u"\uFFFD");
    EXPECT_EQ(WithoutSpace(qel::Utf8ToUtf16(mutoolText)), WithoutSpace(readable));
    const std::vector<TDrawnChar> drawn = DrawnChars(dir.File("out.pdf"));
    ASSERT_FALSE(drawn.empty());

    // The dash pair is one glyph two em wide from the end of 说 to 好; the
    // reader gives its second character no width of its own.
    const TDrawnChar* shuo = Find(drawn, U'说');
    const TDrawnChar* hao = Find(drawn, U'好');
    ASSERT_TRUE(shuo && hao);
    ASSERT_EQ(hao - shuo, 3);
    const TDrawnChar& dash = shuo[1];
    EXPECT_NEAR(dash.X1 - dash.X0, 2 * dash.Size, 0.1) << "the two dashes are not one glyph";
    EXPECT_NEAR(shuo[2].X1 - shuo[2].X0, 0, 0.01);
    EXPECT_NEAR(dash.X0, shuo->X1, 0.1);
    EXPECT_NEAR(hao->X0, dash.X1, 0.1);
    // Each ellipsis is one em.
    for (const TDrawnChar* e = hao + 1; e < hao + 3; ++e) EXPECT_NEAR(e->X1 - e->X0, e->Size, 0.1);

    // Łódź is one face; L’été another, with a proportional apostrophe.
    const TDrawnChar* l = Find(drawn, U'Ł');
    ASSERT_TRUE(l);
    for (int i = 1; i < 4; ++i) EXPECT_EQ(l[i].Font, l->Font) << int(l[i].Char);
    const TDrawnChar* apostrophe = Find(drawn, U'’');
    ASSERT_TRUE(apostrophe);
    EXPECT_EQ(apostrophe[-1].Font, apostrophe->Font);
    EXPECT_LT(apostrophe->X1 - apostrophe->X0, apostrophe->Size / 2);

    // The emoji come from one face.
    const TDrawnChar* first = Find(drawn, U'😀');
    ASSERT_TRUE(first);
    for (int i = 1; i < 4; ++i) EXPECT_EQ(first[i].Font, first->Font) << int(first[i].Char);

    // The missing glyph's box ends where the next character begins.
    const TDrawnChar* que = Find(drawn, U'缺');
    ASSERT_TRUE(que);
    const TDrawnChar& box = que[1];
    EXPECT_GT(box.X1 - box.X0, box.Size / 2);
    EXPECT_NEAR(que[2].X0, box.X1, 0.1);
}

}  // namespace
