// The lines of a generated PDF, as an independent reader extracts them,
// follow the Unicode line breaking rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>

#include "platform/text/CodePages.h"
#include "tests/support/TestSupport.h"

using qeltest::Quote;
using qeltest::RunCommand;

namespace {

// Generates a long mixed Chinese and Latin text, has textpdf set it at several font sizes and
// checks the lines pdftotext extracts. No character may be lost, no Latin word or number cut, and
// no line may start with a closing mark or end with an opening one.
const std::string kTool = QEL_BINARY_DIR "/tools/textpdf";

const std::u16string kClosing = u"，。、；：？！）》」』〉】…";
const std::u16string kOpening = u"（《「『〈【";

// The point and the percent sign count as part of a word, so 3.14 and 100% are each one unit.
bool IsWordUnit(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'.' || c == u'%';
}

// How often each Latin word or number occurs in text.
std::map<std::u16string, int> Words(const std::u16string& text) {
    std::map<std::u16string, int> words;
    std::u16string w;
    // The added space ends a word that stands last in the text, which would otherwise not be
    // counted.
    for (char16_t c : text + u' ') {
        if (IsWordUnit(c)) {
            w += c;
        } else if (!w.empty()) {
            ++words[w];
            w.clear();
        }
    }
    return words;
}

std::u16string WithoutSpace(const std::u16string& s) {
    std::u16string out;
    // pdftotext ends pages with a form feed, so that goes along with spaces and newlines.
    for (char16_t c : s)
        if (c != u' ' && c != u'\n' && c != u'\f') out += c;
    return out;
}

// Paragraphs of Chinese with dense punctuation, bracketed phrases, Latin
// words and numbers, some between spaces.
std::u16string MixedBody() {
    const std::u16string han =
        u"春江潮水连海平上明月共生滟随波千万里何处无流宛转绕芳甸照花林皆似霰空霜不觉飞汀白沙看见";
    const std::u16string punct[] = {u"，", u"。", u"、", u"；", u"：", u"？", u"！", u"……"};
    const std::u16string open = u"（《「『〈【", close = u"）》」』〉】";
    const std::u16string latin[] = {u"PDF", u"Unicode", u"engine", u"HarfBuzz", u"layout", u"ICU", u"OpenType"};
    const std::u16string numbers[] = {u"3.14", u"2026", u"100%", u"12.5", u"0.618"};
    // The fixed seed gives the same text on every run, so a failure can be repeated.
    uint32_t x = 5;
    auto next = [&](uint32_t n) {
        x = x * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short periods, so the lowest eight are
        // dropped before the remainder is taken.
        return (x >> 8) % n;
    };
    std::u16string body;
    for (int p = 0; p < 6; ++p) {
        std::u16string s;
        // The length is tested before each round, so a paragraph ends at 700 code units or
        // slightly over.
        while (s.size() < 700) {
            // At least one Chinese character comes before each piece, so two Latin words never run
            // together and the word counts stay clear.
            for (uint32_t k = 1 + next(7); k > 0; --k) s += han[next(uint32_t(han.size()))];
            switch (next(6)) {
                case 0:
                case 1: s += punct[next(8)]; break;
                case 2: {
                    uint32_t b = next(6);
                    // One index serves both strings, so the brackets match: 2 gives 「 and 」.
                    s += open[b];
                    for (int k = 0; k < 3; ++k) s += han[next(uint32_t(han.size()))];
                    s += close[b];
                    break;
                }
                case 3: s += latin[next(7)]; break;
                case 4: s += numbers[next(5)] + u"年"; break;
                default: s += u" " + latin[next(7)] + u" " + numbers[next(5)] + u" "; break;
            }
        }
        body += s + u"\n";
    }
    return body;
}

TEST(TextPdfLineBreaks, ReaderLinesStartAndEndWhereTheRulesAllow) {
    qeltest::TTempDir dir;
    const std::u16string body = MixedBody();
    qeltest::WriteFile(dir.File("body.txt"), qel::Utf16ToUtf8(body));
    int lines = 0;
    // Each size fits a different number of characters on a line, so the breaks fall at other
    // places in the same text.
    for (int size : {12, 14, 17}) {
        std::string out = dir.File("mixed" + std::to_string(size) + ".pdf");
        auto r = RunCommand(Quote(kTool) + " --title 混排测试 --body " + Quote(dir.File("body.txt")) + " --font-size " +
                            std::to_string(size) + " -o " + Quote(out));
        ASSERT_EQ(r.ExitCode, 0) << r.Output;
        auto text = RunCommand("pdftotext -raw " + Quote(out) + " -");
        ASSERT_EQ(text.ExitCode, 0) << text.Output;
        std::u16string all = qel::Utf8ToUtf16(text.Output);
        EXPECT_EQ(WithoutSpace(all), WithoutSpace(u"混排测试" + body)) << size;
        // A word broken over two lines would be counted as two pieces, engine as en and gine for
        // example, and the maps would differ.
        EXPECT_EQ(Words(all), Words(body)) << "a Latin word or number was cut at size " << size;
        std::istringstream in(text.Output);
        std::string line;
        while (std::getline(in, line)) {
            // With white space gone, the first and last units are the visible ends of the line.
            std::u16string s = WithoutSpace(qel::Utf8ToUtf16(line));
            if (s.empty()) continue;
            ++lines;
            EXPECT_EQ(kClosing.find(s.front()), std::u16string::npos) << "size " << size << ": " << line;
            EXPECT_EQ(kOpening.find(s.back()), std::u16string::npos) << "size " << size << ": " << line;
        }
    }
    // Guards against passing on output with hardly any line breaks to check.
    EXPECT_GT(lines, 200);  // the paragraphs were broken into many lines
}

}  // namespace
