// Synthetic bold and italic on the page canvas: the operators written for a
// font whose face lacks the style, and nothing new for one that has it.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "pdf/QelPdf.h"
#include "pdf/fonts/PdfFontTrueType.h"
#include "platform/text/CodePages.h"
#include "tests/support/TestSupport.h"

using namespace qel;

namespace {

constexpr char kKai[] = "AR PL UKai CN";   // one upright regular face
constexpr char kDejaVu[] = "DejaVu Sans";  // real bold and oblique faces

using qeltest::Count;

class SyntheticStyles : public testing::Test {
protected:
    SyntheticStyles() : doc(false, 1252) {
        doc.SetCompressionMethod(TPdfCompressionMethod::cmNone);
        doc.AddPage();
    }
    std::string Written(const std::function<void(TPdfCanvas&)>& fn) { return qeltest::ContentAppended(doc, fn); }
    TPdfFontTrueType* Select(const char* family, uint8_t style, float size = 15) {
        auto* f = dynamic_cast<TPdfFontTrueType*>(doc.Canvas()->SetFont(family, size, style));
        EXPECT_NE(f, nullptr) << family;
        return f;
    }
    TPdfDocument doc;
};

TEST_F(SyntheticStyles, EachFontKnowsWhatItSimulates) {
    struct {
        const char* Family;
        uint8_t Style;
        bool Bold, Italic;
    } cases[] = {
        {kKai, pfsBold, true, false},
        {kKai, pfsItalic, false, true},
        {kKai, pfsBold | pfsItalic | pfsUnderline, true, true},
        {kKai, pfsUnderline, false, false},
        {"WenQuanYi Zen Hei", pfsBold, true, false},
        {kDejaVu, pfsBold, false, false},
        {kDejaVu, pfsBold | pfsItalic, false, false},
    };
    for (auto c : cases) {
        TPdfFontTrueType* f = Select(c.Family, c.Style);
        ASSERT_NE(f, nullptr);
        f->CreateAssociatedUnicodeFont();
        for (TPdfFontTrueType* font : {f, f->UnicodeFont()}) {
            EXPECT_EQ(font->SyntheticBold(), c.Bold) << c.Family << " style " << int(c.Style);
            EXPECT_EQ(font->SyntheticItalic(), c.Italic) << c.Family << " style " << int(c.Style);
        }
    }
}

TEST_F(SyntheticStyles, BoldIsFilledAndStrokedInTheFillColour) {
    Select(kKai, pfsBold);
    // Mode 2, a line of 1/50 em, the stroke colour of the fill; line width
    // and stroke colour given back after the text object.
    EXPECT_EQ(Written([](TPdfCanvas& c) {
                  c.SetRGBFillColor(255);
                  c.TextOut(10, 20, "AB");
              }),
              "1 0 0 rg\nBT\n10 20 Td\n/F0 15 Tf\n2 Tr\n0.3 w\n1 0 0 RG\n(AB) Tj\nET\n1 w\n0 0 0 RG\n");
    // Still in mode 2: only the line and the colour again, here after a
    // line width and stroke colour of the caller's own.
    EXPECT_EQ(Written([](TPdfCanvas& c) {
                  c.SetLineWidth(3);
                  c.SetCMYKStrokeColor(0, 0, 0, 50);
                  c.SetCMYKFillColor(0, 100, 0, 0);
                  c.TextOut(10, 40, "AB");
              }),
              "3 w\n0 0 0 0.5 K\n0 1 0 0 k\nBT\n10 40 Td\n0.3 w\n0 1 0 0 K\n(AB) Tj\nET\n3 w\n"
              "0 0 0 0.5 K\n");
    // A font with a real bold face: back to mode 0, nothing else.
    Select(kDejaVu, pfsBold);
    EXPECT_EQ(Written([](TPdfCanvas& c) { c.TextOut(10, 60, "AB"); }), "BT\n10 60 Td\n/F1 15 Tf\n0 Tr\n(AB) Tj\nET\n");
    EXPECT_EQ(Written([](TPdfCanvas& c) { c.TextOut(10, 80, "AB"); }), "BT\n10 80 Td\n(AB) Tj\nET\n");
}

TEST_F(SyntheticStyles, EveryTextCallEmboldens) {
    Select(kKai, pfsBold, 12);
    const std::function<void(TPdfCanvas&)> calls[] = {
        [](TPdfCanvas& c) { c.TextOutW(10, 20, u"A中"); },
        [](TPdfCanvas& c) {
            c.TextRect({10, 100, 200, 50}, "AB", TPdfAlignment::paCenter, true);
        },
        [](TPdfCanvas& c) {
            c.MultilineTextRect({10, 100, 200, 50}, "AB CD", true);
        },
        [](TPdfCanvas& c) {
            c.BeginText();
            c.ShowGlyph(std::vector<uint16_t>{3, 4}.data(), 2);
            c.EndText();
        },
    };
    for (const auto& call : calls) {
        std::string out = Written([&](TPdfCanvas& c) {
            c.SetTextRenderingMode(TTextRenderingMode::trFill);  // start each in mode 0
            call(c);
        });
        EXPECT_EQ(Count(out, "2 Tr\n"), 1u) << out;
        EXPECT_EQ(Count(out, "0.24 w\n"), 1u) << out;
        EXPECT_LT(out.find("2 Tr\n"), out.find(" Tj\n")) << out;
        EXPECT_LT(out.find(" Tj\n"), out.find("ET\n1 w\n")) << out;
    }
    // The text matrix scales text space: the line is wider in user space.
    std::string out = Written([](TPdfCanvas& c) {
        c.BeginText();
        c.SetTextMatrix(2, 0, 0, 2, 0, 0);
        c.ShowText(std::string_view("A"));
        c.EndText();
    });
    EXPECT_NE(out.find("0.44 w\n(A) Tj\n"), std::string::npos) << out;
}

TEST_F(SyntheticStyles, BoldLineKeepsDenseGlyphsOpen) {
    // A fiftieth of the em at text sizes; a large em is thickened by less
    // than its share (a fiftieth of 20, times the root of the size over 20).
    struct {
        float Size;
        const char* Line;
    } cases[] = {{10.5f, "0.21 w\n"}, {14, "0.28 w\n"}, {20, "0.4 w\n"}, {80, "0.8 w\n"}};
    for (auto c : cases) {
        Select(kKai, pfsBold, c.Size);
        const std::string out = Written([](TPdfCanvas& canvas) {
            canvas.SetTextRenderingMode(TTextRenderingMode::trFill);
            canvas.TextOutW(10, 20, u"\u9F98");
        });
        EXPECT_NE(out.find("2 Tr\n" + std::string(c.Line)), std::string::npos) << c.Size << "\n" << out;
    }
    // Growing with the size, never past a fiftieth of the em.
    double last = 0;
    for (double em = 1; em <= 400; em *= 1.25) {
        const double line = TPdfCanvas::SyntheticBoldLine(em);
        EXPECT_GT(line, last) << em;
        EXPECT_LE(line, em / 50 + 1e-12) << em;
        last = line;
    }
}

TEST_F(SyntheticStyles, FallBackFontHasItsOwnMode) {
    // A real bold main font whose missing character comes from a fall-back
    // font that is emboldened: mode 2 for that run only.
    doc.SetFontFallBackName(kKai);
    ASSERT_EQ(doc.FontFallBackName(), kKai);
    Select(kDejaVu, pfsBold);
    std::string out = Written([](TPdfCanvas& c) { c.TextOutW(10, 20, u"A中B"); });
    size_t a = out.find("(A) Tj"), bold = out.find("2 Tr\n"), hex = out.find("<"), regular = out.find("0 Tr\n"),
           b = out.find("(B) Tj");
    ASSERT_NE(bold, std::string::npos) << out;
    ASSERT_NE(regular, std::string::npos) << out;
    EXPECT_LT(a, bold) << out;
    EXPECT_LT(bold, hex) << out;
    EXPECT_LT(hex, regular) << out;
    EXPECT_LT(regular, b) << out;
}

TEST_F(SyntheticStyles, ShapedTextIsEmboldenedToo) {
    // A mark on its letter is shaped; the run in the emboldened font is
    // filled and stroked like unshaped text.
    doc.SetUseUniscribe(true);
    Select(kKai, pfsBold);
    std::string out = Written([](TPdfCanvas& c) { c.TextOutW(10, 20, u"e\u0301"); });
    size_t bold = out.find("2 Tr\n"), span = out.find("/Span"), text = out.find("> Tj\n");
    if (text == std::string::npos) text = out.find("] TJ\n");
    ASSERT_NE(span, std::string::npos) << out;
    ASSERT_NE(bold, std::string::npos) << out;
    ASSERT_NE(text, std::string::npos) << out;
    EXPECT_LT(bold, text) << out;
}

TEST_F(SyntheticStyles, SavedStateAndCallersModeAreRespected) {
    Select(kKai, pfsBold);
    // "Q" brings back mode 0: the next bold text sets mode 2 again.
    std::string out = Written([](TPdfCanvas& c) {
        c.GSave();
        c.TextOut(10, 20, "A");
        c.GRestore();
        c.TextOut(10, 40, "A");
    });
    EXPECT_EQ(Count(out, "2 Tr\n"), 2u) << out;
    // A rendering mode the caller chose is left alone, and not reset.
    out = Written([&](TPdfCanvas& c) {
        c.SetTextRenderingMode(TTextRenderingMode::trStroke);
        c.TextOut(10, 20, "A");
        Select(kDejaVu, 0);
        c.TextOut(10, 40, "A");
    });
    EXPECT_EQ(out.find(" w\n"), std::string::npos) << out;
    EXPECT_EQ(Count(out, " Tr\n"), 1u) << out;
}

TEST_F(SyntheticStyles, ItalicShearsTheTextMatrix) {
    Select(kKai, pfsItalic);
    EXPECT_EQ(Written([](TPdfCanvas& c) { c.TextOut(10, 20, "AB"); }),
              "BT\n1 0 0.21 1 10 20 Tm\n/F0 15 Tf\n(AB) Tj\nET\n");
    EXPECT_EQ(Written([](TPdfCanvas& c) { c.TextOutW(10, 20, u"AB"); }), "BT\n1 0 0.21 1 10 20 Tm\n(AB) Tj\nET\n");
    std::string out = Written([](TPdfCanvas& c) {
        c.TextRect({10, 100, 200, 50}, "AB", TPdfAlignment::paLeftJustify, false);
    });
    EXPECT_NE(out.find("BT\n1 0 0.21 1 10 87.25 Tm\n"), std::string::npos) << out;
    // Lines step straight down: "T*" would move them sideways by the shear.
    out = Written([](TPdfCanvas& c) {
        c.SetLeading(20);
        c.MultilineTextRect({10, 200, 60, 50}, "AAAA BBBB CCCC", true);
    });
    EXPECT_EQ(out.find("T*"), std::string::npos) << out;
    EXPECT_EQ(Count(out, "4.25 -20 Td\n"), 2u) << out;
    // No shear for a face that has the italic.
    Select(kDejaVu, pfsItalic);
    EXPECT_EQ(Written([](TPdfCanvas& c) { c.TextOut(10, 20, "AB"); }), "BT\n10 20 Td\n/F1 15 Tf\n(AB) Tj\nET\n");
}

// The line widths ("w") of a content stream, in order.
std::vector<std::string> LineWidths(const std::string& content) {
    std::vector<std::string> widths;
    std::istringstream in(content);
    std::string line;
    while (std::getline(in, line))
        if (line.size() > 2 && line.compare(line.size() - 2, 2, " w") == 0) widths.push_back(line);
    return widths;
}

TEST_F(SyntheticStyles, GlyphsOfManyStrokesAreEmboldenedLess) {
    // 𪚥 (four dragons) in a face without bold: the usual line would close
    // its counters; 中 keeps the usual 1/50 em. Plain glyph strings and
    // shaped runs (a doubled dash in Chinese) alike.
    doc.SetUseUniscribe(true);
    doc.SetTextLanguage(u"zh-Hans");
    Select("HanaMinA", pfsBold);
    for (const char16_t* text : {u"中𪚥中", u"中𪚥——中"}) {
        SCOPED_TRACE(qel::Utf16ToUtf8(text));
        const std::string out = Written([&](TPdfCanvas& c) { c.TextOutW(10, 20, text); });
        const std::vector<std::string> widths = LineWidths(out);
        ASSERT_GE(widths.size(), 3u) << out;
        EXPECT_EQ(widths[0], "0.3 w") << out;
        const double dense = std::stod(widths[1]);
        EXPECT_GT(dense, 0.05) << out;
        EXPECT_LT(dense, 0.2) << out;
        EXPECT_EQ(widths[2], "0.3 w") << out;
        // The dashed text went through shaping.
        if (std::u16string_view(text).find(u'—') != std::u16string_view::npos) {
            EXPECT_NE(out.find("/ActualText"), std::string::npos) << out;
        }
    }
}

}  // namespace
