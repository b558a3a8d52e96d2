// UTF-16 text is taken by length: a U+0000 inside it draws nothing and
// the rest of the text is drawn, measured and extracted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf/QelPdf.h"
#include "platform/text/CodePages.h"
#include "tests/support/TestSupport.h"

using namespace qel;

namespace {

using namespace std::string_literals;

// One text with zeros and the text it has to match. An empty Without means that nothing is drawn.
struct TZeroCase {
    const char* Name;
    const char* Family;
    std::u16string Text;     // with zeros
    std::u16string Without;  // the same without them
};

// The s suffix keeps each literal's full length. Without it the string would be built from a
// pointer and end at the first zero, so ab\0cd would shrink to ab.
std::vector<TZeroCase> ZeroCases() {
    return {
        {"inside literal text", "Arial", u"ab\0cd"s, u"abcd"},
        {"leading and trailing", "Arial", u"\0\0lead and trail\0"s, u"lead and trail"},
        {"between glyph runs", "SimSun", u"中\0文"s, u"中文"},
        {"between literal and glyphs", "SimSun", u"ab\0中文\0cd"s, u"ab中文cd"},
        {"only zeros", "Arial", u"\0\0"s, u""},
    };
}

class TextZeroChar : public testing::Test {
protected:
    TextZeroChar() : doc(false, 1252) {
        doc.SetCompressionMethod(TPdfCompressionMethod::cmNone);
        doc.AddPage();
    }
    TPdfDocument doc;
};

TEST_F(TextZeroChar, ZeroDrawsNothingAndKeepsTheRest) {
    for (const TZeroCase& c : ZeroCases()) {
        SCOPED_TRACE(c.Name);
        // Each on a page of its own document, from the same state.
        auto show = [&](const std::u16string& text, float& width) {
            // A shared document would already hold the font at the second call, which would then
            // leave out its Tf and differ for that reason alone.
            TPdfDocument d(false, 1252);
            d.SetCompressionMethod(TPdfCompressionMethod::cmNone);
            d.AddPage();
            EXPECT_NE(d.Canvas()->SetFont(c.Family, 12, 0), nullptr);
            width = d.Canvas()->UnicodeTextWidth(text);
            return qeltest::ContentAppended(d, [&](TPdfCanvas& cv) { cv.ShowText(text); });
        };
        float widthWith = 0, widthWithout = 0;
        const std::string with = show(c.Text, widthWith);
        const std::string without = show(c.Without, widthWithout);
        EXPECT_EQ(with, without);
        // Matching outputs could still both carry a zero byte, so its absence is checked
        // separately.
        EXPECT_EQ(with.find('\0'), std::string::npos);
        EXPECT_FLOAT_EQ(widthWith, widthWithout);
    }
}

TEST_F(TextZeroChar, Utf8TextIsTakenByLengthToo) {
    doc.Canvas()->SetFont("Arial", 12, 0);
    // The length 5 counts the zero; a view made from the pointer alone would stop after ab.
    const std::u8string_view text(u8"ab\0cd", 5);
    const std::string shown = qeltest::ContentAppended(doc, [&](TPdfCanvas& c) { c.ShowText(text); });
    // The letters must stand in one string: the zero neither splits it nor leaves a gap.
    EXPECT_NE(shown.find("\n(abcd) Tj\n"), std::string::npos) << shown;
    EXPECT_FLOAT_EQ(doc.Canvas()->TextWidth(text), doc.Canvas()->UnicodeTextWidth(u"abcd"));
    const std::string out = qeltest::ContentAppended(doc, [&](TPdfCanvas& c) { c.TextOut(10, 10, text); });
    EXPECT_NE(out.find("(abcd) Tj"), std::string::npos) << out;
}

TEST_F(TextZeroChar, ZeroTerminatedTextEndsAtItsZero) {
    doc.Canvas()->SetFont("Arial", 12, 0);
    // A bare pointer carries no length, so here the first zero is the end, unlike in the string
    // and view calls.
    const char16_t* text = u"ab\0cd";
    const std::string shown = qeltest::ContentAppended(doc, [&](TPdfCanvas& c) { c.ShowText(text); });
    EXPECT_NE(shown.find("\n(ab) Tj\n"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("cd"), std::string::npos) << shown;
    EXPECT_FLOAT_EQ(doc.Canvas()->UnicodeTextWidth(text), doc.Canvas()->UnicodeTextWidth(u"ab"));
}

TEST_F(TextZeroChar, TextOutLinesComeBackWhole) {
    if (!qeltest::HaveProgram("pdftotext")) GTEST_SKIP() << "pdftotext is not installed";
    doc.SetCompressionMethod(TPdfCompressionMethod::cmFlateDecode);
    TPdfCanvas& c = *doc.Canvas();
    float y = 780;
    std::string expected;
    for (const TZeroCase& z : ZeroCases()) {
        // A text of zeros alone leaves no line for the reader to return, so it gets no expected
        // line either.
        if (z.Without.empty()) continue;
        c.SetFont(z.Family, 14, 0);
        c.TextOut(60, y, z.Text);
        // Steps of 40 at size 14 keep the texts on separate lines, from the top down in the order
        // in which expected is built.
        y -= 40;
        expected += Utf16ToUtf8(z.Without) + "\n";
    }
    // The wide-text name takes the same view.
    c.SetFont("Arial", 14, 0);
    c.TextOutW(60, y, u"wide\0 name"s);
    expected += "wide name\n";
    qeltest::TTempDir dir;
    const std::string path = dir.File("zero.pdf");
    qeltest::WriteFile(path, qeltest::SaveToString(doc));
    auto r = qeltest::RunCommand("pdftotext -enc UTF-8 -layout " + qeltest::Quote(path) + " -");
    ASSERT_EQ(r.ExitCode, 0) << r.Output;
    std::string lines;  // non-empty lines, leading blanks dropped
    // The -layout option pads lines with blanks and pages end in a form feed, so both are trimmed
    // and empty lines dropped before the comparison.
    size_t at = 0;
    while (at < r.Output.size()) {
        size_t end = r.Output.find('\n', at);
        // Output that does not end in a newline still yields its last line.
        if (end == std::string::npos) end = r.Output.size();
        std::string line = r.Output.substr(at, end - at);
        // For a line of blanks only, the search gives npos and erase clears the whole line.
        line.erase(0, line.find_first_not_of(" \f"));
        while (!line.empty() && line.back() == ' ') line.pop_back();
        if (!line.empty()) lines += line + "\n";
        at = end + 1;
    }
    EXPECT_EQ(lines, expected);
    // The text can come back right from a damaged file, so the structure is checked on its own.
    auto check = qeltest::RunCommand("qpdf --check " + qeltest::Quote(path));
    EXPECT_EQ(check.ExitCode, 0) << check.Output;
}

}  // namespace
