/*
 * Checks the exact bytes that ShowText appends to a page's content stream: Tf, the show operators,
 * hex glyph strings and ActualText spans. Most tests select a font on an uncompressed page, then
 * run a callback through Written, which hands back what the callback added. One stream lives
 * through a whole test, so the font left by one call decides whether the next writes a Tf, and the
 * order of cases matters. A TrueType font works with a sibling from UnicodeFont: the first writes
 * WinAnsi characters as literal strings, the second writes glyph numbers in hex. Expected glyph
 * numbers are looked up in the selected font, so they follow the installed font files.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <functional>
#include <set>

#include "pdf/QelPdf.h"
#include "pdf/fonts/PdfFontTrueType.h"
#include "platform/fonts/Fonts.h"
#include "platform/text/CodePages.h"
#include "platform/text/Shaping.h"
#include "tests/support/TestSupport.h"

using namespace qel;

namespace {

// Gives four uppercase digits, high nibble first, as in 0x4E2D to "4E2D" and 0 to "0000". Bits
// above the low 16 are dropped.
std::string Hex4(uint32_t g) {
    static const char* d = "0123456789ABCDEF";
    return {d[(g >> 12) & 15], d[(g >> 8) & 15], d[(g >> 4) & 15], d[g & 15]};
}

// The page starts with no font selected, so a test has to call Select or SetFont before it shows
// text; TextWithoutFontIsAnError relies on that state.
class TextShow : public testing::Test {
protected:
    TextShow() : doc(false, 1252) {
        doc.SetCompressionMethod(TPdfCompressionMethod::cmNone);
        doc.AddPage();
    }
    std::string Written(const std::function<void(TPdfCanvas&)>& fn) { return qeltest::ContentAppended(doc, fn); }
    // The cast gives null when SetFont returns a font of another class, so a test that needs the
    // TrueType interface can assert on the result.
    TPdfFontTrueType* Select(const char* family, float size = 12) {
        return dynamic_cast<TPdfFontTrueType*>(doc.Canvas()->SetFont(family, size, 0));
    }
    // Zero means the font has no glyph for the character.
    uint32_t Glyph(TPdfFontTrueType* f, char32_t c) { return GetGlyphIndex(*doc.GetDCWithFont(f), c); }
    TPdfDocument doc;
};

TEST_F(TextShow, EightBitTextIsEscaped) {
    doc.SetStandardFontsReplace(true);
    doc.Canvas()->SetFont("Helvetica", 10, 0);
    EXPECT_EQ(Written([](TPdfCanvas& c) { c.ShowText(std::string_view("a(b)c\\")); }),
              "/F0 10 Tf\n(a\\(b\\)c\\\\) Tj\n");
    // The second argument asks for the ' operator, which moves to the next line before showing. No
    // Tf appears because F0 at 10 is still the stream's font.
    EXPECT_EQ(Written([](TPdfCanvas& c) { c.ShowText(std::string_view("x"), true); }), "(x) '\n");
    // Empty text adds nothing at all, not even an empty string with its operator.
    EXPECT_EQ(Written([](TPdfCanvas& c) { c.ShowText(std::string_view("")); }), "");
}

TEST_F(TextShow, MixedTextSwitchesBetweenTheTwoFonts) {
    TPdfFontTrueType* f = Select("SimSun");
    ASSERT_EQ(f->ShortCut(), "F0");
    uint32_t zhong = Glyph(f, U'中'), wen = Glyph(f, U'文');
    std::string out = Written([](TPdfCanvas& c) { c.ShowText(u"Hi 中文"); });
    EXPECT_EQ(out, "/F0 12 Tf\n(Hi ) Tj\n/F1 12 Tf\n<" + Hex4(zhong) + Hex4(wen) + "> Tj\n");
    EXPECT_TRUE(f->WinAnsiUsed('H') && f->WinAnsiUsed('i') && f->WinAnsiUsed(' '));
    // Only characters drawn through the glyph sibling are listed here, as code points; H, i and
    // the space are recorded as WinAnsi use instead.
    EXPECT_EQ(f->UsedWideChar(), (std::vector<char32_t>{0x4E2D, 0x6587}));
    // AB中文C: back to the WinAnsi font for C.
    out = Written([](TPdfCanvas& c) { c.ShowText(u"AB中文C"); });
    // The call before ended in F1, so this one has to open with a Tf for F0 although the selection
    // never changed.
    EXPECT_EQ(out, "/F0 12 Tf\n(AB) Tj\n/F1 12 Tf\n<" + Hex4(zhong) + Hex4(wen) + "> Tj\n/F0 12 Tf\n(C) Tj\n");
}

// Tf is written when text is shown, only when the stream's font differs:
// a selection that the next one overrides writes nothing, and a font that
// Q brings back is selected again.
TEST_F(TextShow, FontOperatorOnlyWhereTheStreamsFontChanges) {
    TPdfFontTrueType* f = Select("SimSun");
    // Puts F0 at 12 into the stream before the table runs. The text is plain Latin, so the sibling
    // takes no name yet and Arial becomes F1.
    Written([](TPdfCanvas& c) { c.ShowText(u"A"); });
    TPdfFontTrueType* arial = Select("Arial");
    ASSERT_EQ(arial->ShortCut(), "F1");
    const std::string zhong = Hex4(Glyph(f, U'中'));
    // The cases share one stream and must keep their order: each expected string assumes the font
    // its predecessor left behind.
    struct {
        const char* Name;
        std::function<void(TPdfCanvas&)> Fn;
        std::string Bytes;
    } cases[] = {
        {"selections without text",
         [&](TPdfCanvas& c) {
             c.SetFont("SimSun", 12, 0);
             c.SetFont("Arial", 12, 0);
         },
         ""},
        {"overridden selection",
         [&](TPdfCanvas& c) {
             // The stream still holds SimSun at 12 from the letter A, so returning to it after
             // Arial needs no Tf.
             c.SetFont("Arial", 10, 0);
             c.SetFont("SimSun", 12, 0);
             c.ShowText(u"B");
         },
         "(B) Tj\n"},
        {"size change",
         [&](TPdfCanvas& c) {
             // The size is part of the comparison: the same F0 at 14 is written again, and the
             // next case then needs a Tf to get back to 12.
             c.SetFont("SimSun", 14, 0);
             c.ShowText(u"C");
         },
         "/F0 14 Tf\n(C) Tj\n"},
        {"font kept by q",
         [&](TPdfCanvas& c) {
             c.SetFont("SimSun", 12, 0);
             c.ShowText(u"D");
             c.GSave();
             // q copies the graphics state, font included, so text inside it starts with the font
             // already set.
             c.ShowText(u"E");
             c.GRestore();
             c.ShowText(u"F");
         },
         "/F0 12 Tf\n(D) Tj\nq\n(E) Tj\nQ\n(F) Tj\n"},
        {"font restored by Q",
         [&](TPdfCanvas& c) {
             // Arial is set only inside q, and Q takes the stream back to SimSun. The second
             // selection therefore needs its own Tf, though the last one written was the same.
             c.GSave();
             c.SetFont("Arial", 12, 0);
             c.ShowText(u"G");
             c.GRestore();
             c.SetFont("Arial", 12, 0);
             c.ShowText(u"H");
         },
         "q\n/F1 12 Tf\n(G) Tj\nQ\n/F1 12 Tf\n(H) Tj\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(Written(c.Fn), c.Bytes) << c.Name;
    // The sibling's glyphs, then back: each font once.
    std::string out = Written([](TPdfCanvas& c) {
        c.SetFont("SimSun", 12, 0);
        c.ShowText(u"中中I");
    });
    // The sibling's name is read from the font, since Arial already took F1 in this test.
    ASSERT_NE(f->UnicodeFont(), nullptr);
    EXPECT_EQ(out, "/" + f->UnicodeFont()->ShortCut() + " 12 Tf\n<" + zhong + zhong + "> Tj\n/F0 12 Tf\n(I) Tj\n");
}

TEST_F(TextShow, NextLineOnlyOnTheFirstOperator) {
    TPdfFontTrueType* f = Select("SimSun");
    uint32_t zhong = Glyph(f, U'中');
    // Only the first piece carries '. Were it on all three, each would move down and the text
    // would spread over three lines.
    EXPECT_EQ(Written([](TPdfCanvas& c) { c.ShowText(u"A中B", true); }),
              "/F0 12 Tf\n(A) '\n/F1 12 Tf\n<" + Hex4(zhong) + "> Tj\n/F0 12 Tf\n(B) Tj\n");
    // A text that begins with glyphs puts the ' on the hex string instead.
    EXPECT_EQ(Written([](TPdfCanvas& c) { c.ShowText(u"中", true); }), "/F1 12 Tf\n<" + Hex4(zhong) + "> '\n");
}

TEST_F(TextShow, NoBreakSpaceEndsTheGlyphString) {
    TPdfFontTrueType* f = Select("SimSun");
    uint32_t zhong = Glyph(f, U'中'), wen = Glyph(f, U'文');
    // U+00A0 goes out through the WinAnsi font, so the two characters around it land in separate
    // hex strings with a font change on each side.
    EXPECT_EQ(Written([](TPdfCanvas& c) { c.ShowText(u"中\u00A0文"); }),
              "/F1 12 Tf\n<" + Hex4(zhong) + "> Tj\n/F0 12 Tf\n( ) Tj\n/F1 12 Tf\n<" + Hex4(wen) + "> Tj\n");
    EXPECT_TRUE(f->WinAnsiUsed(' '));
}

TEST_F(TextShow, FallBackFontForMissingCharacters) {
    TPdfFontTrueType* arial = Select("Arial");
    // The test means something only while Arial lacks this character.
    ASSERT_EQ(Glyph(arial, U'中'), 0u);
    // The choice is made for each character: the first comes from the fall-back font, while
    // U+0100, outside WinAnsi but present in Arial, comes from Arial's own sibling.
    std::string out = Written([](TPdfCanvas& c) { c.ShowText(u"中\u0100"); });
    TPdfFontTrueType* fb =
        dynamic_cast<TPdfFontTrueType*>(doc.Canvas()->SetFont("", 12, 0, -1, doc.FontFallBackIndex(), false));
    ASSERT_NE(fb, nullptr);
    ASSERT_NE(fb->UnicodeFont(), nullptr);
    ASSERT_NE(arial->UnicodeFont(), nullptr);
    EXPECT_EQ(out, "/" + fb->UnicodeFont()->ShortCut() + " 12 Tf\n<" + Hex4(Glyph(fb, U'中')) + "> Tj\n/" +
                       arial->UnicodeFont()->ShortCut() + " 12 Tf\n<" + Hex4(Glyph(arial, U'\u0100')) + "> Tj\n");
    // The character is recorded with the fall-back font, and as missing in the main one.
    EXPECT_GE(fb->IndexOfWideChar(u'中'), 0);
}

TEST_F(TextShow, MissingEverywhereIsTheMissingGlyph) {
    doc.SetUseFontFallBack(false);
    Select("Arial");
    std::string out = Written([](TPdfCanvas& c) { c.ShowText(u"中"); });
    // Glyph 0 is written out as four digits, so the character still takes its place in the string.
    EXPECT_NE(out.find("<0000> Tj\n"), std::string::npos) << out;
}

TEST_F(TextShow, SurrogatePairIsOneGlyph) {
    doc.SetUseFontFallBack(false);
    TPdfFontTrueType* f = Select("HanaMinB");
    ASSERT_NE(f, nullptr);
    // Both must be real glyphs, or the expected strings below could not be told from the missing
    // glyph.
    const std::string a = Hex4(Glyph(f, 0x20000)), b = Hex4(Glyph(f, 0x2A6A5));
    ASSERT_NE(a, "0000");
    ASSERT_NE(b, "0000");
    // Together these units form U+20000: 0x10000 + (0x40 << 10) + 0. So high + high + low is one
    // unpaired unit followed by a full pair.
    const std::u16string high(1, char16_t(0xD840)), low(1, char16_t(0xDC00));
    struct {
        std::u16string Text;
        std::string Bytes;
    } cases[] = {
        {u"\U00020000", "/F1 12 Tf\n<" + a + "> Tj\n"},
        {u"\U00020000\U0002A6A5", "<" + a + b + "> Tj\n"},
        {u"x\U00020000y", "/F0 12 Tf\n(x) Tj\n/F1 12 Tf\n<" + a + "> Tj\n/F0 12 Tf\n(y) Tj\n"},
        // Unpaired surrogates stay the missing glyph, one each, and the
        // text's end is never read past.
        {high, "/F1 12 Tf\n<0000> Tj\n"},
        {low + u"\U00020000" + high, "<0000" + a + "0000> Tj\n"},
        {high + high + low, "<0000" + a + "> Tj\n"},
        {u"\U00020000" + low + low, "<" + a + "00000000> Tj\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Written([&](TPdfCanvas& cv) { cv.ShowText(c.Text); }), c.Bytes) << Utf16ToUtf8(c.Text);
    // Code points come sorted and once each, whatever the drawing order; unpaired surrogates are
    // recorded under their own values.
    EXPECT_EQ(f->UsedWideChar(), (std::vector<char32_t>{0xD840, 0xDC00, 0x20000, 0x2A6A5}));
}

TEST_F(TextShow, StandardFontWritesQuestionMarks) {
    doc.SetStandardFontsReplace(true);
    doc.Canvas()->SetFont("Helvetica", 10, 0);
    // This font is written as single bytes with no glyph sibling: é has the WinAnsi code E9, while
    // 中 has none and becomes a question mark.
    EXPECT_EQ(Written([](TPdfCanvas& c) { c.ShowText(u"a中é"); }), "/F0 10 Tf\n(a?\xE9) Tj\n");
    // A surrogate pair is one character, an unpaired surrogate another.
    std::u16string pairs = u"a\U00020000\U0001F600b" + std::u16string(1, char16_t(0xDC00));
    // Seven UTF-16 units give five bytes: a, one mark for each of the two pairs, b, and one for
    // the unpaired unit.
    EXPECT_EQ(Written([&](TPdfCanvas& c) { c.ShowText(pairs); }), "(a??b?) Tj\n");
}

TEST_F(TextShow, BadUtf16DoesNotBreakTheStream) {
    Select("SimSun");
    struct {
        std::u16string Text;
        const char* Note;
    } cases[] = {
        {std::u16string(1, char16_t(0xD800)), "unpaired high surrogate: one missing glyph"},
        {std::u16string(u"a") + char16_t(0xDC00) + u"b", "unpaired low surrogate between letters"},
        {u"\uFFFF", "U+FFFF: the missing glyph"},
        {u"\U0001F600", "beyond the BMP, not in the font: one missing glyph"},
        {std::u16string(u"\U0001F600").substr(0, 1) + u"\U0001F600", "a high surrogate before a pair"},
        {u"\U0001F600" + std::u16string(1, char16_t(0xDE00)), "a low surrogate after a pair"},
        {u"", "empty: nothing"},
    };
    for (auto& c : cases) {
        std::string out = Written([&](TPdfCanvas& cv) { cv.ShowText(c.Text); });
        // Balanced strings, only hex digits inside angle brackets.
        int open = 0;
        // Counts the brackets of hex strings and of span dictionaries alike. No case has an angle
        // bracket in its text, so the depth must stay at zero or above and end at zero.
        for (char ch : out) {
            if (ch == '<') ++open;
            if (ch == '>') --open;
            EXPECT_GE(open, 0) << c.Note;
        }
        EXPECT_EQ(open, 0) << c.Note;
        if (c.Text.empty()) {
            EXPECT_EQ(out, "") << c.Note;
        }
    }
    doc.SetUseFontFallBack(false);
    // A character no font draws (a private-use one of plane 16) is the
    // missing glyph, copied as itself.
    doc.SetUseFontFallBack(true);
    // The span holds the character in UTF-16 after the FEFF mark: 0x10FFFD - 0x10000 is 0xFFFFD,
    // which splits into DBFF and DFFD.
    EXPECT_EQ(Written([](TPdfCanvas& cv) { cv.ShowText(u"\U0010FFFD"); }),
              "/Span<</ActualText<FEFFDBFFDFFD>>>BDC\n<0000> Tj\nEMC\n");
}

// The document lists the characters it drew as the missing glyph, with
// and without shaping; fall-back faces, invisible format characters and
// unpaired surrogates are no such character.
TEST(TextShowMissing, DocumentListsCharactersNoFaceHas) {
    const std::u16string high(1, char16_t(0xD800));
    // The expected value is a set, so U+10FFFD drawn twice in the third text is listed once.
    struct {
        std::u16string Text;
        std::set<char32_t> Missing;
    } cases[] = {
        {u"Hi 中文", {}},
        {u"a\U0010FFFDb", {0x10FFFD}},
        {u"\U0010FFFD中\U000FFFFD\U0010FFFD", {0xFFFFD, 0x10FFFD}},
        {u"x\u200By\uFEFF" + high, {}},
        // Text that is shaped when shaping is on: a mark, Arabic.
        {u"e\u0301\U0010FFFD", {0x10FFFD}},
        {u"\u0645\u0631\U000FFFFD\u0628", {0xFFFFD}},
    };
    for (bool shaped : {false, true})
        for (const auto& c : cases) {
            // A new document for each text and mode keeps characters found by one case out of the
            // next one's list.
            TPdfDocument doc(false, 1252);
            doc.SetUseUniscribe(shaped);
            doc.AddPage();
            doc.Canvas()->SetFont("Arial", 12, 0);
            doc.Canvas()->TextOut(10, 10, c.Text);
            EXPECT_EQ(doc.MissingCharacters(), c.Missing) << Utf16ToUtf8(c.Text) << " shaped " << shaped;
        }
}

TEST_F(TextShow, ShapingLeavesLatinAndChineseAlone) {
    Select("SimSun");
    // Both runs start from the font the first one ends with.
    Written([](TPdfCanvas& c) { c.ShowText(u"Hello"); });
    // The text ends in Latin letters, so the second run finds the same font in the stream as this
    // one.
    std::string off = Written([](TPdfCanvas& c) { c.ShowText(u"Hello 中文, ok", true); });
    doc.SetUseUniscribe(true);
    std::string on = Written([](TPdfCanvas& c) { c.ShowText(u"Hello 中文, ok", true); });
    EXPECT_EQ(on, off);
}

// Arabic and Hebrew lines give the glyphs HarfBuzz gives, in visual order,
// placed as shaped, in a span that copies as the logical text.
TEST_F(TextShow, RightToLeftScriptsAreShaped) {
    doc.SetUseUniscribe(true);
    TPdfFontTrueType* f = Select("DejaVu Sans");
    ASSERT_NE(f, nullptr);
    TFontFileInfo info;
    // The reference shaping must read the same font file and face as the canvas, or the glyph
    // numbers could not be compared.
    ASSERT_TRUE(GetFontFileInfo(*doc.GetDCWithFont(f), info));
    auto face = TShapingFont::FromFile(info.Path, info.FaceIndex);
    for (std::u16string text : {std::u16string(u"مرحبا بالعالم"), std::u16string(u"שָׁלוֹם עוֹלָם")}) {
        TShapedText shaped = ShapeText(text, *face);
        std::string glyphs;
        bool placed = false;
        // VisualOrder holds indexes into Runs in the order they are drawn, so walking it gives the
        // glyph sequence the stream should have.
        for (int idx : shaped.VisualOrder)
            for (const TShapedGlyph& g : shaped.Runs[size_t(idx)].Glyphs) {
                // Zero-width glyphs are expected in the output only when they are diacritics, such
                // as vowel points.
                if (!g.ZeroWidth || g.Diacritic) glyphs += Hex4(g.Glyph);
                placed = placed || g.XOffset != 0;
            }
        std::string out = Written([&](TPdfCanvas& c) { c.ShowText(text, true); });
        // Shaped text makes its line move with a separate T* ahead of the first span, not with the
        // ' operator.
        ASSERT_EQ(out.rfind("T*\n", 0), 0u) << out;
        ASSERT_EQ(out.substr(out.size() - 4), "EMC\n");
        // Glyph strings and the spans' copied text, apart.
        std::string written, body = out.substr(3);
        std::u16string copied;
        // Takes whichever comes first from p on: a span, whose hex is decoded into copied, or a
        // glyph string, whose digits go to written. Numbers in a TJ array lie outside the brackets
        // and are passed over.
        for (size_t p = 0; p < body.size();) {
            size_t span = body.find("/Span<</ActualText<FEFF", p);
            size_t open = body.find('<', p);
            if (open == std::string::npos) break;
            if (span != std::string::npos && span < open) {
                // 23 is the length of the searched prefix, /Span<</ActualText<FEFF, so reading
                // begins at the first UTF-16 unit after the mark.
                size_t from = span + 23, to = body.find('>', from);
                for (size_t k = from; k + 4 <= to; k += 4)
                    copied.push_back(char16_t(std::stoi(body.substr(k, 4), nullptr, 16)));
                // Continues behind BDC so that the closing brackets of the dictionary are not
                // taken for a glyph string.
                p = body.find("BDC\n", to) + 4;
                continue;
            }
            size_t close = body.find('>', open);
            written += body.substr(open + 1, close - open - 1);
            p = close + 1;
        }
        EXPECT_EQ(written, glyphs);
        // Right-to-left runs copy their characters in drawing order, which
        // readers turn back into reading order.
        std::u16string sortedText = text, sortedCopied = copied;
        std::sort(sortedText.begin(), sortedText.end());
        std::sort(sortedCopied.begin(), sortedCopied.end());
        EXPECT_EQ(sortedCopied, sortedText);
        // Points placed off their letters move the pen in a TJ array.
        EXPECT_EQ(body.find("] TJ\n") != std::string::npos, placed) << body;
    }
}

TEST_F(TextShow, TextWithoutFontIsAnError) { EXPECT_THROW(doc.Canvas()->ShowText(u"x"), EPdfInvalidOperation); }

}  // namespace
