/*
 * Compares fonts built from kStandardFonts with known metrics, then checks the dictionary a
 * document writes for such a font. Entries 0 to 7 pass their width table to the constructor; 8 to
 * 11 get none and measure the same at every code. The first two tests build the font on a bare
 * xref, the last through a document's canvas.
 */
#include <gtest/gtest.h>

#include "pdf/QelPdf.h"
#include "pdf/fonts/StandardFonts.h"
#include "tests/support/TestSupport.h"

using namespace qel;

namespace {

TEST(StandardFonts, TellingRows) {
    struct {
        int Index;
        int Ascent, Descent, Space, Zero, A, W, a, Last;
    } rows[] = {
        {0, 891, -216, 250, 500, 722, 944, 444, 500}, {1, 891, -216, 250, 500, 722, 1000, 500, 500},
        {2, 891, -216, 250, 500, 611, 833, 500, 444}, {3, 891, -216, 250, 500, 667, 889, 500, 444},
        {4, 905, -212, 278, 556, 667, 944, 556, 500}, {5, 905, -212, 278, 556, 722, 944, 556, 556},
        {6, 905, -212, 278, 556, 667, 944, 556, 500}, {7, 905, -212, 278, 556, 722, 944, 556, 556},
    };
    for (auto r : rows) {
        TPdfXref xref;
        const TStandardFont& sf = kStandardFonts[r.Index];
        TPdfFontType1 font(&xref, sf.BaseFont, sf.Widths);
        EXPECT_EQ(font.Ascent(), r.Ascent) << sf.BaseFont;
        EXPECT_EQ(font.Descent(), r.Descent) << sf.BaseFont;
        EXPECT_EQ(font.CodeWidth(' '), r.Space) << sf.BaseFont;
        EXPECT_EQ(font.CodeWidth('0'), r.Zero) << sf.BaseFont;
        EXPECT_EQ(font.CodeWidth('A'), r.A) << sf.BaseFont;
        EXPECT_EQ(font.CodeWidth('W'), r.W) << sf.BaseFont;
        EXPECT_EQ(font.CodeWidth('a'), r.a) << sf.BaseFont;
        EXPECT_EQ(font.CodeWidth(255), r.Last) << sf.BaseFont;
        // 160 and 173, the no-break space and the soft hyphen, do exist in code page 1252, yet
        // their table entries are 0 as well.
        for (int undefined : {127, 129, 141, 143, 144, 157, 160, 173})
            EXPECT_EQ(font.CodeWidth(uint8_t(undefined)), 0) << sf.BaseFont << " " << undefined;
        // The position counts from 1: 2 picks the A of "xA", and the x adds nothing, so row 4
        // gives 667.
        EXPECT_EQ(font.GetAnsiCharWidth("xA", 2), r.A);
    }
}

TEST(StandardFonts, CourierIsAll600) {
    for (int i = 8; i < 12; ++i) {
        TPdfXref xref;
        TPdfFontType1 font(&xref, kStandardFonts[i].BaseFont, nullptr);
        EXPECT_EQ(font.Ascent(), 833);
        EXPECT_EQ(font.Descent(), -300);
        for (int c = 0; c < 256; ++c) EXPECT_EQ(font.CodeWidth(uint8_t(c)), 600) << c;
    }
}

TEST(StandardFonts, DictionaryKeysAndNoWidthsInTheFile) {
    TPdfDocument doc(false, 1252);
    doc.SetStandardFontsReplace(true);
    doc.AddPage();
    TPdfFont* f = doc.Canvas()->SetFont("Helvetica", 12, 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->ShortCut(), "F0");
    EXPECT_EQ(qeltest::Written([&](TPdfWrite& w) { f->Data()->WriteBodyTo(w); }),
              "<</Type/Font/Subtype/Type1/Encoding/WinAnsiEncoding/FirstChar 32/LastChar 255"
              "/BaseFont/Helvetica/Name/F0>>");
    // Looked up after writing: the array is still in the dictionary object, so it is skipped on
    // output and not removed.
    EXPECT_NE(f->Data()->PdfArrayByName("Widths"), nullptr);
}

}  // namespace
