// Where the flow breaks lines, in both modes, checked on the lines the
// helper records.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "platform/text/CodePages.h"
#include "platform/text/Shaping.h"
#include "tests/support/TestSupport.h"
#include "tests/textflow/TextFlowTestSupport.h"
#include "textflow/PdfTextHelper.h"

using namespace qel;
using namespace qel::flowtest;

namespace {

using TTexts = std::vector<std::u16string>;
constexpr TPdfLineBreaking kSimple = TPdfLineBreaking::lbSimple;
constexpr TPdfLineBreaking kUnicode = TPdfLineBreaking::lbUnicode;

// Each mark here is a single UTF-16 unit, so looking up the first unit of a line is enough to find
// a forbidden start. The ellipsis is listed because "……" must not be pushed to the next line
// either.
const std::u16string kClosing = u"，。、；：？！）》」』〉】…";
const std::u16string kOpening = u"（《「『〈【";
// Chinese characters 19 wide in 宋体 14.
const std::u16string kHan = u"春江潮水连海平上明月共生滟随波千万里何处无流宛转绕芳甸照花林皆似霰空霜不觉飞汀白沙看见";

// The two halves of a surrogate pair have separate ranges: a line ending in a high half or
// starting with a low half has cut a character in two.
bool IsHigh(char16_t c) { return c >= 0xD800 && c < 0xDC00; }
bool IsLow(char16_t c) { return c >= 0xDC00 && c < 0xE000; }
// Part of a Latin word or a number.
bool IsWordUnit(char16_t c) {
    // The dot and the percent sign count as part of the word, so a break inside "3.14" or before
    // the sign of "100%" is a word cut.
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'.' || c == u'%';
}

struct TLayout {
    std::vector<TDrawn> Lines;  // on every page, in order
    // More than the number of lines: paragraph ends and empty entries are counted too, so one
    // short paragraph gives 3.
    int Count = 0;              // what WriteText returned
    int Width = 0;              // room of a line
    TTexts Texts() const {
        TTexts t;
        for (const TDrawn& d : Lines) t.push_back(d.Text);
        return t;
    }
};

// Lays text out in a new document (宋体 14: Latin 10, 中 19 wide) with
// 2 cm margins but on the right.
TLayout Lay(const std::u16string& text, TPdfLineBreaking mode, double rightCM,
            const std::function<void(TPdfTextHelper&)>& setup = {}) {
    // The canvas font must be set before the helper is made, because the helper keeps the font it
    // finds then for the pages it adds later.
    TPdfDocumentGDI doc;
    doc.AddPage();
    doc.VCLCanvas()->Font().SetName(u"宋体");
    doc.VCLCanvas()->Font().SetSize(14);
    TPdfTextHelper h(&doc, doc.RawPages()[0]);
    h.SetMargins(2, rightCM, 2, 2);
    h.SetLineBreaking(mode);
    // Runs after the margins and the mode are set and before any text is written, so a test can
    // add an indent or an alignment to this layout.
    if (setup) setup(h);
    TLayout out;
    // 793 is the page width in pixels. A right margin of 17.25 cm is 652 pixels, which leaves 793
    // - 76 - 652 = 65.
    out.Width = 793 - h.CMToLogical(2) - h.CMToLogical(rightCM);
    out.Count = h.WriteText(text);
    // Reading the lines closes the recording of each page, so this has to follow WriteText.
    for (TPdfPage* p : doc.RawPages())
        for (TDrawn& d : DrawnLines(static_cast<TPdfPageGDI*>(p))) out.Lines.push_back(std::move(d));
    return out;
}

// How often a layout of one paragraph breaks each rule. The lines must be
// the text in order with only spaces left out between them.
struct TRuleBreaks {
    // A pair cut between two lines adds 2 to PairSplits, once for the high half at the end and
    // once for the low half at the start. The tests compare it with 0, so the double count does no
    // harm.
    int ClosingStarts = 0, OpeningEnds = 0, WordCuts = 0, PairSplits = 0, MarkStarts = 0;
    int Total() const { return ClosingStarts + OpeningEnds + WordCuts + PairSplits + MarkStarts; }
};

// Walks through the text with pos while it goes over the lines, so each line start can be judged
// by the character that really precedes it in the text, not by the end of the previous drawn line.
TRuleBreaks CheckLines(const std::u16string& text, const TTexts& lines) {
    TRuleBreaks r;
    size_t pos = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::u16string& s = lines[i];
        // A line with nothing drawn has no first or last unit to look at, and the spaces it stood
        // for are skipped before the next line.
        if (s.empty()) continue;
        while (pos < text.size() && text.compare(pos, s.size(), s) != 0 && text[pos] == u' ') ++pos;
        // The skipping above stops at the first match, so a line that itself begins with spaces
        // keeps them. If there is still no match, the position is lost and later counts would mean
        // nothing, hence the early return.
        if (text.compare(pos, s.size(), s) != 0) {
            ADD_FAILURE() << "line " << i << " is not the text that follows: " << Utf16ToUtf8(s);
            return r;
        }
        // The first line starts where the paragraph starts, which is no choice of the line
        // breaker.
        if (i > 0) {
            if (kClosing.find(s[0]) != std::u16string::npos) ++r.ClosingStarts;
            // With "今天20" and "26年" the units on both sides of the break are digits, so it counts.
            // After a skipped space text[pos - 1] is the space, and a normal break between words
            // does not count.
            if (pos > 0 && IsWordUnit(text[pos - 1]) && IsWordUnit(text[pos])) ++r.WordCuts;
            if (IsLow(s[0])) ++r.PairSplits;
            if (s[0] >= 0x0300 && s[0] < 0x0370) ++r.MarkStarts;
        }
        // The last line ends with the text, not at a break, so its end is not judged.
        if (i + 1 < lines.size()) {
            if (kOpening.find(s.back()) != std::u16string::npos) ++r.OpeningEnds;
            if (IsHigh(s.back())) ++r.PairSplits;
        }
        pos += s.size();
    }
    while (pos < text.size() && text[pos] == u' ') ++pos;
    // Catches a layout that drops its last lines, which the loop over the lines cannot notice.
    EXPECT_EQ(pos, text.size()) << "text left out at the end";
    return r;
}

// Deterministic text of Chinese runs, punctuation, bracketed phrases,
// ellipses, Latin words and numbers, the way they mix in real documents.
std::u16string MixedParagraph(uint32_t seed, size_t length, bool withLatin) {
    // Each round adds one to seven Chinese characters and then one other item, so two items never
    // touch and a Latin word is not lengthened by the next one. The text may run a little past the
    // wanted length, because the size is tested between rounds.
    const std::u16string& han = kHan;
    const TTexts punct = {u"，", u"。", u"、", u"；", u"：", u"？", u"！", u"……", u"。」", u"？！"};
    const TTexts open = {u"（", u"《", u"「", u"『", u"〈", u"【"}, close = {u"）", u"》", u"」", u"』", u"〉", u"】"};
    const TTexts latin = {u"PDF", u"Unicode", u"engine", u"HarfBuzz", u"layout", u"ICU", u"OpenType"};
    const TTexts numbers = {u"3.14", u"2026", u"100%", u"12.5", u"404", u"0.618"};
    uint32_t x = seed;
    auto next = [&](uint32_t n) {
        // A linear congruential step that relies on unsigned wrap-around. The lowest bits of such
        // a sequence repeat after a few steps, so they are shifted out before the remainder is
        // taken.
        x = x * 1664525u + 1013904223u;
        return (x >> 8) % n;
    };
    std::u16string s;
    while (s.size() < length) {
        for (uint32_t k = 1 + next(7); k > 0; --k) s += han[next(uint32_t(han.size()))];
        // Without Latin the draw stops at case 2. Punctuation has two of the cases, so it comes up
        // twice as often as a bracketed phrase.
        switch (next(withLatin ? 6 : 3)) {
            case 0:
            case 1: s += punct[next(uint32_t(punct.size()))]; break;
            case 2: {
                // One index serves both lists, so the closing bracket matches the opening one; the
                // two lists must keep the same order and length.
                uint32_t b = next(uint32_t(open.size()));
                s += open[b];
                for (uint32_t k = 1 + next(4); k > 0; --k) s += han[next(uint32_t(han.size()))];
                s += close[b];
                break;
            }
            case 3: s += latin[next(uint32_t(latin.size()))]; break;
            case 4: s += numbers[next(uint32_t(numbers.size()))] + (next(2) ? u"年" : u""); break;
            case 5: {  // Latin words between spaces
                s += u" ";
                for (uint32_t k = 1 + next(4); k > 0; --k)
                    s += latin[next(uint32_t(latin.size()))] + (next(3) ? u" " : u" " + numbers[next(6)] + u" ");
                break;
            }
        }
    }
    return s;
}

// Line breaks are taken out so that the poem is one long paragraph: CheckLines accepts no
// characters but spaces missing between lines.
std::u16string Poem() {
    std::u16string text = Utf8ToUtf16(qeltest::ReadFile(QEL_SOURCE_DIR "/examples/body.txt")), poem;
    for (char16_t c : text)
        if (c != u'\n' && c != u'\r') poem += c;
    return poem + poem + poem;
}

// In simple mode "a bcdefghij" fits up to "a bcde" (60) and goes back to the space, giving "a". In
// "abcdef gh" the space is the seventh character and does not fit, so the word is cut there and
// the space opens the next line. Unicode mode drops that space, and in "中文字，好" it moves 字 down so
// that the comma does not start a line.
TEST(LineBreaking, RulesOfEachMode) {
    // W = 65: six Latin characters of 10 fit, or three of 19.
    struct {
        TPdfLineBreaking Mode;
        std::u16string Text;
        TTexts Lines;
    } cases[] = {
        {kSimple, u"abc def", {u"abc", u"def"}},
        {kSimple, u"abcdefghij", {u"abcdef", u"ghij"}},
        {kSimple, u"a bcdefghij", {u"a", u"bcdefg", u"hij"}},
        {kSimple, u" abcdefgh", {u" abcde", u"fgh"}},
        {kSimple, u"abc  defg", {u"abc ", u"defg"}},
        {kSimple, u"abcdef gh", {u"abcdef", u" gh"}},
        {kSimple, u"中文3.14", {u"中文3.", u"14"}},
        {kSimple, u"今天2026年", {u"今天20", u"26年"}},
        {kSimple, u"中文字，好", {u"中文字", u"，好"}},
        {kSimple, u"中文（字）", {u"中文（", u"字）"}},
        {kUnicode, u"abc def", {u"abc", u"def"}},
        {kUnicode, u"abcdefghij", {u"abcdef", u"ghij"}},
        {kUnicode, u"a bcdefghij", {u"a", u"bcdefg", u"hij"}},
        {kUnicode, u" abcdefgh", {u" abcde", u"fgh"}},
        {kUnicode, u"abc  defg", {u"abc", u"defg"}},
        {kUnicode, u"abcdef gh", {u"abcdef", u"gh"}},
        {kUnicode, u"abcdef     gh  ", {u"abcdef", u"gh"}},
        {kUnicode, u"中文3.14", {u"中文", u"3.14"}},
        {kUnicode, u"今天2026年", {u"今天", u"2026年"}},
        {kUnicode, u"中文字，好", {u"中文", u"字，好"}},
        {kUnicode, u"中文字……", {u"中文", u"字……"}},
        {kUnicode, u"中文（字）", {u"中文", u"（字）"}},
        {kUnicode, u"我爱PDF和Unicode", {u"我爱", u"PDF和", u"Unicod", u"e"}},
        {kUnicode, u"ab\u2028cd", {u"ab", u"cd"}},
        {kUnicode, u"\u2028ab", {u"ab"}},
    };
    for (auto& c : cases) {
        TLayout l = Lay(c.Text, c.Mode, 17.25);
        ASSERT_EQ(l.Width, 65);
        EXPECT_EQ(l.Texts(), c.Lines) << (c.Mode == kSimple ? "simple: " : "unicode: ") << Utf16ToUtf8(c.Text);
        // With left alignment and no indent each line starts at the 2 cm margin, continuation
        // lines included.
        for (const TDrawn& d : l.Lines) EXPECT_EQ(d.X, 76) << Utf16ToUtf8(c.Text);
    }
}

// Text fits when its width is equal to the room: six Latin characters fill 60 and three Chinese
// ones fill 57. A strict comparison would move the last character of these lines down.
TEST(LineBreaking, ALineMayEndExactlyAtTheMargin) {
    struct {
        double RightCM;
        int Width;
        std::u16string Text;
        TTexts Lines;
    } cases[] = {
        {17.383, 60, u"abcdefabcdefab", {u"abcdef", u"abcdef", u"ab"}},
        {17.383, 60, u"abcde fabcd", {u"abcde", u"fabcd"}},
        {17.4625, 57, u"中文字中文字", {u"中文字", u"中文字"}},
        {17.4625, 57, u"中文字", {u"中文字"}},
    };
    for (auto& c : cases)
        for (TPdfLineBreaking mode : {kSimple, kUnicode}) {
            TLayout l = Lay(c.Text, mode, c.RightCM);
            ASSERT_EQ(l.Width, c.Width);
            EXPECT_EQ(l.Texts(), c.Lines) << Utf16ToUtf8(c.Text);
        }
}

TEST(LineBreaking, SameParagraphStructureInBothModes) {
    // Lines, paragraph ends and empty entries are counted alike; a line of
    // spaces only is a line even when nothing of it is drawn.
    struct {
        std::u16string Text;
        // For "abc def\r\n\r\nx" the sum is two lines, a paragraph end and an empty entry (4), two
        // empty entries for the blank line (2), then one line, its end and its empty entry (3),
        // which makes 9.
        int Count;
    } cases[] = {{u"   ", 3}, {u"abc def\r\n\r\nx", 9}, {u"abcdefghij", 4}, {u"中文字，好", 4}};
    for (auto& c : cases)
        for (TPdfLineBreaking mode : {kSimple, kUnicode})
            EXPECT_EQ(Lay(c.Text, mode, 17.25).Count, c.Count) << Utf16ToUtf8(c.Text);
    EXPECT_TRUE(Lay(u"   ", kUnicode, 17.25).Lines.empty());
}

TEST(LineBreaking, AlignmentUsesTheDrawnWidth) {
    // Trailing spaces are not drawn, so they do not move a centred or
    // right-aligned line either.
    for (auto align : {TPdfTextAlign::taCenter, TPdfTextAlign::taRight}) {
        // "ab", three spaces and "c" take 60 of the 65 and "d" no longer fits, so the break falls
        // after the spaces.
        TLayout l = Lay(u"ab   cdefgh", kUnicode, 17.25, [&](TPdfTextHelper& h) { h.SetAlignment(align); });
        ASSERT_EQ(l.Texts(), (TTexts{u"ab", u"cdefgh"}));
        // The drawn "ab" is 20 wide, so centring moves it by 45 / 2 = 22 to 98. Counting the three
        // spaces would move it by 15 / 2 = 7.
        EXPECT_EQ(l.Lines[0].X, align == TPdfTextAlign::taCenter ? 76 + (65 - 20) / 2 : 76 + 65 - 20);
        EXPECT_EQ(l.Lines[1].X, align == TPdfTextAlign::taCenter ? 76 + (65 - 60) / 2 : 76 + 65 - 60);
    }
}

// The simple rule as first written: every candidate measured again with
// TextWidth. One entry, no page break in the way of the comparison.
std::vector<TDrawn> MeasuredSimpleLines(const std::u16string& L, int w, int indent, TPdfTextAlign align) {
    // A document of its own, used just for measuring; nothing is drawn on it.
    TPdfDocumentGDI doc;
    doc.AddPage();
    TCanvas& c = *doc.VCLCanvas();
    c.Font().SetName(u"宋体");
    c.Font().SetSize(14);
    std::vector<TDrawn> out;
    auto emit = [&](const std::u16string& s, int m) {
        int tw = c.TextWidth(s), x = 76 + m;
        // An indented first line is centred in the room right of its indent, w - m, not in the
        // whole width.
        if (align == TPdfTextAlign::taCenter) x += (w - m - tw) / 2;
        if (align == TPdfTextAlign::taRight) x += w - m - tw;
        out.push_back({x, 0, s, {}});
    };
    const int n = int(L.size());
    // Positions are 1-based, so every access to the string subtracts 1. p is the first character
    // of the line, and after the scan j is the first one that does not fit.
    int p = 1;
    bool first = true;
    while (p <= n) {
        int m = first && p == 1 ? indent : 0;
        int j = p;
        while (j <= n && m + c.TextWidth(L.substr(size_t(p - 1), size_t(j - p + 1))) <= w) ++j;
        if (j > n) {
            emit(L.substr(size_t(p - 1)), m);
            break;
        }
        // Not even one character fits. It is emitted all the same, since p would otherwise never
        // move and the loop would not end.
        if (j == p) {
            emit(L.substr(size_t(p - 1), 1), m);
            p += 1;
        } else {
            // k == p stands for "no usable space". A space at p itself falls under it too, because
            // breaking there would give an empty line; that is why " abcdefgh" becomes " abcde"
            // and "fgh".
            int k = p;
            for (int q = j - 1; q >= p; --q)
                if (L[size_t(q - 1)] == u' ') {
                    k = q;
                    break;
                }
            if (k > p) {
                emit(L.substr(size_t(p - 1), size_t(k - p)), m);
                // Only the space at the break is dropped. "abc  defg" breaks at its second space,
                // so the first stays at the end of "abc ".
                p = k + 1;
            } else {
                emit(L.substr(size_t(p - 1), size_t(j - p)), m);
                p = j;
            }
        }
        first = false;
    }
    return out;
}

TEST(LineBreaking, SimpleModeMatchesMeasuringEveryCandidate) {
    const TTexts texts = {
        u"The quick brown fox jumps over the lazy dog.  Two  spaces, then a "
        u"Pneumonoultramicroscopicsilicovolcanoconiosis word.",
        u"春江潮水连海平，海上明月共潮生。滟滟随波千万里，何处春江无月明！江流宛转绕芳甸，月照花林皆似霰。",
        u"PDF引擎 version 2 支持 Unicode 换行。 中文English混排，数字3.14与2026年。" + std::u16string(u" x y z "),
        MixedParagraph(7, 300, true),
    };
    for (const std::u16string& t : texts)
        for (double right : {2.0, 9.0, 14.5, 17.25, 17.383, 17.4625, 18.9})
            for (auto align : {TPdfTextAlign::taLeft, TPdfTextAlign::taCenter, TPdfTextAlign::taRight})
                for (int indent : {0, 2}) {
                    TLayout l = Lay(t, kSimple, right, [&](TPdfTextHelper& h) {
                        h.SetAlignment(align);
                        h.SetIndent(indent);
                    });
                    // The indent is counted in characters, 19 pixels each at this font size.
                    std::vector<TDrawn> want = MeasuredSimpleLines(t, l.Width, indent * 19, align);
                    // Must be an ASSERT: the loop below indexes both lists with the same i.
                    ASSERT_EQ(l.Lines.size(), want.size()) << Utf16ToUtf8(t) << " width " << l.Width;
                    for (size_t i = 0; i < want.size(); ++i) {
                        EXPECT_EQ(l.Lines[i].Text, want[i].Text) << "width " << l.Width << " line " << i;
                        EXPECT_EQ(l.Lines[i].X, want[i].X) << "width " << l.Width << " line " << i;
                    }
                }
}

TEST(LineBreaking, AdvanceSumsAreTheWidthOfEverySlice) {
    // The flow adds up the advances of the whole entry instead of measuring
    // each line: any slice that keeps its surrogate pairs and its letters
    // with their marks whole (a line never splits them) must give what
    // TextWidth gives.
    const std::u16string text = u"Aé中，\U00020000x\u0301 W\U0001F600ffi%3.1年\U0001D400 ";
    for (int ppi : {96, 600}) {
        TPdfDocumentGDI doc;
        doc.SetScreenLogPixels(ppi);
        doc.AddPage();
        TCanvas& c = *doc.VCLCanvas();
        for (const char16_t* font : {u"宋体", u"黑体", u"楷体", u"Arial", u"Times New Roman", u"Courier New"})
            for (int size : {7, 14, 37}) {
                c.Font().SetName(font);
                c.Font().SetSize(size);
                // Taken once for the whole text, while TextWidth below sees each slice alone.
                // Kerning or a ligature such as one for "ffi" would make the two differ if the
                // advances let it in.
                std::vector<int32_t> adv = c.TextAdvances(text);
                ASSERT_EQ(adv.size(), text.size());
                for (size_t i = 0; i < text.size(); ++i) {
                    // A slice may not begin inside a character, nor, by the test on j below, end
                    // inside one. For x with its accent, the slice holding x alone is left out.
                    if (IsLow(text[i]) || IsCombiningMark(text[i])) continue;
                    for (size_t j = i + 1; j <= text.size(); ++j) {
                        if (j < text.size() && (IsLow(text[j]) || IsCombiningMark(text[j]))) continue;
                        int64_t sum = std::accumulate(adv.begin() + long(i), adv.begin() + long(j), int64_t(0));
                        EXPECT_EQ(sum, c.TextWidth(std::u16string_view(text).substr(i, j - i)))
                            << Utf16ToUtf8(font) << " " << size << " [" << i << ", " << j << ")";
                    }
                }
            }
    }
}

TEST(LineBreaking, LongChineseParagraphsKeepPunctuationAndWords) {
    struct {
        const char* Name;
        std::u16string Text;
    } paragraphs[] = {
        {"poem", Poem()},
        {"Chinese", MixedParagraph(1, 4000, false)},
        {"mixed", MixedParagraph(2, 4000, true)},
        {"mixed, other draw", MixedParagraph(3, 4000, true)},
    };
    // Added up over all texts and widths, since a single layout in simple mode may happen to break
    // no rule.
    TRuleBreaks simple;
    for (auto& p : paragraphs)
        for (double right = 2; right < 15; right += 0.37) {
            // The narrowest room is 152, or 114 on the indented first line. The longest Latin
            // words of MixedParagraph have eight letters, 80 wide, so none has to be cut and zero
            // is a fair demand.
            TLayout u = Lay(p.Text, kUnicode, right, [](TPdfTextHelper& h) { h.SetIndent(2); });
            TRuleBreaks r = CheckLines(p.Text, u.Texts());
            EXPECT_EQ(r.ClosingStarts, 0) << p.Name << " width " << u.Width;
            EXPECT_EQ(r.OpeningEnds, 0) << p.Name << " width " << u.Width;
            EXPECT_EQ(r.WordCuts, 0) << p.Name << " width " << u.Width;
            EXPECT_EQ(r.PairSplits, 0) << p.Name << " width " << u.Width;
            TLayout s = Lay(p.Text, kSimple, right, [](TPdfTextHelper& h) { h.SetIndent(2); });
            TRuleBreaks sr = CheckLines(p.Text, s.Texts());
            simple.ClosingStarts += sr.ClosingStarts;
            simple.WordCuts += sr.WordCuts;
            simple.OpeningEnds += sr.OpeningEnds;
        }
    // The texts are ones the simple rule gets wrong.
    EXPECT_GT(simple.ClosingStarts, 0);
    EXPECT_GT(simple.WordCuts, 0);
    EXPECT_GT(simple.OpeningEnds, 0);
}

TEST(LineBreaking, LinesAreFullUpToTheLastOpportunity) {
    // Pure Chinese breaks anywhere: every line but the last holds as many
    // characters as fit, so nothing is left half empty.
    std::u16string text;
    // kHan has 43 characters and 7 shares no factor with 43, so the steps visit all of them before
    // repeating.
    for (int i = 0; i < 500; ++i) text += kHan[size_t(i * 7) % kHan.size()];
    for (double right : {2.0, 7.3, 12.1}) {
        TLayout l = Lay(text, kUnicode, right);
        // With one line the loop below would check nothing.
        ASSERT_GT(l.Lines.size(), 1u);
        for (size_t i = 0; i + 1 < l.Lines.size(); ++i)
            EXPECT_EQ(int(l.Lines[i].Text.size()), l.Width / 19) << "line " << i << " width " << l.Width;
    }
}

TEST(LineBreaking, SurrogatePairsAndClustersStayWhole) {
    std::u16string pairs, marks;
    for (int i = 0; i < 30; ++i) {
        std::u16string ideograph = u"\U00020000";
        // Replaces the low half of the pair, which gives thirty different ideographs outside the
        // basic plane.
        ideograph[1] = char16_t(0xDC00 + i);  // U+20000 + i
        pairs += ideograph + ideograph + u"\U0001D400b\U0001F600" + (i % 3 ? u"中，" : u" a ");
        marks += u"e\u0301a\u0323\u0302";
    }
    for (TPdfLineBreaking mode : {kSimple, kUnicode})
        for (double right = 14.5; right < 19.2; right += 0.13) {
            // The room shrinks from 169 to below zero at the largest margins, so layouts without
            // space for any character are covered as well.
            TLayout l = Lay(pairs, mode, right);
            EXPECT_EQ(CheckLines(pairs, l.Texts()).PairSplits, 0) << "width " << l.Width;
            if (l.Width < 10) {  // narrower than any character: one character a line
                for (const TDrawn& d : l.Lines)
                    EXPECT_TRUE(d.Text.size() == 1 || (d.Text.size() == 2 && IsHigh(d.Text[0]))) << l.Width;
            }
            // Clusters are checked in Unicode mode alone.
            if (mode == kUnicode) {
                TLayout m = Lay(marks, mode, right);
                EXPECT_EQ(CheckLines(marks, m.Texts()).MarkStarts, 0) << "width " << m.Width;
            }
        }
}

TEST(LineBreaking, PageFontMeasuresTheRestOfTheEntry) {
    // The canvas font is changed behind the helper's back: the first page
    // is measured with it, the pages after a break with the helper's font.
    std::u16string text;
    for (int i = 0; i < 3000; ++i) text += kHan[size_t(i * 7) % kHan.size()];
    for (TPdfLineBreaking mode : {kSimple, kUnicode}) {
        TPdfDocumentGDI doc;
        doc.AddPage();
        doc.VCLCanvas()->Font().SetName(u"宋体");
        doc.VCLCanvas()->Font().SetSize(14);
        TPdfTextHelper h(&doc, doc.RawPages()[0]);
        h.SetMargins(2, 2, 2, 2);
        h.SetLineBreaking(mode);
        // Must come after the helper is made, or the helper would take over the larger font and
        // both pages would measure the same.
        doc.VCLCanvas()->Font().SetSize(28);  // 37 pixels a character
        h.WriteText(text);
        ASSERT_GE(doc.RawPages().size(), 2u);
        auto first = DrawnLines(static_cast<TPdfPageGDI*>(doc.RawPages()[0]));
        auto second = DrawnLines(static_cast<TPdfPageGDI*>(doc.RawPages()[1]));
        ASSERT_GE(second.size(), 2u);
        // 17 characters of 37 pixels fit in 641, against 33 of 19 on the next page. The text is a
        // single entry, so the part left after the page break has to be measured again in the
        // other font.
        EXPECT_EQ(first[0].Text.size(), size_t(641 / 37));
        EXPECT_EQ(second[0].Text.size(), size_t(641 / 19));
    }
}

}  // namespace
