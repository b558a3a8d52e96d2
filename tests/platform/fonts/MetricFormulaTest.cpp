// The metric records computed from sfnt values, without a font file.
#include <gtest/gtest.h>

#include "platform/fonts/FontMetrics.h"

namespace qel {
namespace {

// A font of 1000 units per em with consistent vertical values.
TSfntMetrics PlainFont() {
    TSfntMetrics m;
    // At 1000 units per em and a height of -1000 one font unit is one pixel, so the tests can
    // compare fields with these values directly.
    m.UnitsPerEm = 1000;
    m.XMin = -100;
    m.YMin = -250;
    m.XMax = 1100;
    m.YMax = 950;
    // The hhea pair 900/-300 and the win pair 900/300 span the same 1200 units, so a test that
    // changes one pair shows which of them a field follows.
    m.Ascender = 900;
    m.Descender = -300;
    m.LineGap = 100;
    m.HasOS2 = true;
    m.OS2Version = 4;
    m.XAvgCharWidth = 500;
    m.WeightClass = 400;
    m.WinAscent = 900;
    m.WinDescent = 300;
    // The typo values differ from both other sets, which lets the outline metrics show where each
    // field comes from.
    m.TypoAscender = 800;
    m.TypoDescender = -200;
    m.TypoLineGap = 90;
    m.CodePageRange1 = 1;
    m.Panose.bFamilyType = 2;
    m.Panose.bSerifStyle = 11;
    m.Panose.bProportion = 3;
    return m;
}

TLogFont Height(int32_t h) {
    TLogFont lf;
    lf.lfHeight = h;
    // DEFAULT_CHARSET asks for no particular set, so tmCharSet falls back to the font's own.
    lf.lfCharSet = DEFAULT_CHARSET;
    return lf;
}

// The scale and the record are made from the same logical font; tests that need the scale itself,
// or the outline record, make the calls separately.
TTextMetric Text(const TSfntMetrics& m, const TLogFont& lf) { return MakeTextMetric(m, FontScaleFor(m, lf), lf, 96); }

TEST(MetricFormula, ScalingRoundsHalfAwayFromZero) {
    // Scales are 16.16 fixed point, so 0x8000 is one half: 3 units give 1.5 and round to 2, -3
    // give -1.5 and round to -2, and 2 units are exactly 1.
    const int64_t half = 0x8000;
    EXPECT_EQ(ScaleFontUnits(3, half), 2);
    EXPECT_EQ(ScaleFontUnits(-3, half), -2);
    EXPECT_EQ(ScaleFontUnits(1, half), 1);
    EXPECT_EQ(ScaleFontUnits(-1, half), -1);
    EXPECT_EQ(ScaleFontUnits(2, half), 1);
    // 2048 units per em at 1000 pixels: 1366 units are 666.99 pixels.
    TSfntMetrics m;
    m.UnitsPerEm = 2048;
    TFontScale s = FontScaleFor(m, Height(-1000));
    EXPECT_EQ(s.Ppem, 1000);
    EXPECT_EQ(ScaleFontUnits(1366, s.YScale), 667);
    EXPECT_EQ(ScaleFontUnits(1024, s.YScale), 500);
    // -434 * 1000 / 2048 is -211.91, so a negative value also goes to the nearest pixel rather
    // than being cut towards zero.
    EXPECT_EQ(ScaleFontUnits(-434, s.YScale), -212);
}

TEST(MetricFormula, PpemOfALogicalHeight) {
    TSfntMetrics m = PlainFont();  // cell 1200 units
    // A negative height is the em size itself, while a positive one is the cell: 12 * 1000 / 1200
    // gives 10. Height 0 takes a default of 13. INT32_MIN has no positive counterpart in 32 bits,
    // and the result is capped at 1 << 20.
    struct {
        int32_t Height, Ppem;
    } cases[] = {{-1000, 1000}, {-13, 13}, {12, 10}, {1200, 1000}, {6, 5}, {0, 13}, {INT32_MIN, 1 << 20}};
    for (auto c : cases) EXPECT_EQ(PpemForHeight(m, c.Height), c.Ppem) << c.Height;

    // Without win values the hhea height is the cell.
    m.WinAscent = m.WinDescent = 0;
    // 750 + 250 make a cell of 1000 units, equal to the em, so a cell of 20 pixels gives 20 ppem.
    m.Ascender = 750;
    m.Descender = -250;
    EXPECT_EQ(PpemForHeight(m, 20), 20);
    // A descent stored negative counts as its magnitude.
    m = PlainFont();
    // Stored as uint16_t, -300 reads as 65236. Taken at face value it would make a huge cell and a
    // ppem near 0; as 300 it gives the 1200-unit cell again, and 12 becomes 10.
    m.WinDescent = uint16_t(int16_t(-300));
    EXPECT_EQ(PpemForHeight(m, 12), 10);
    // A font without vertical values takes the height as ppem.
    EXPECT_EQ(PpemForHeight(TSfntMetrics{}, 12), 12);
}

TEST(MetricFormula, TextMetricFields) {
    TSfntMetrics m = PlainFont();
    TTextMetric tm = Text(m, Height(-1000));
    EXPECT_EQ(tm.tmAscent, 900);
    EXPECT_EQ(tm.tmDescent, 300);
    EXPECT_EQ(tm.tmHeight, 1200);
    // Internal leading is what the cell has beyond the em: 1200 - 1000.
    EXPECT_EQ(tm.tmInternalLeading, 200);
    EXPECT_EQ(tm.tmExternalLeading, 100);
    EXPECT_EQ(tm.tmAveCharWidth, 500);
    // The widest character is taken from the font box, XMax - XMin = 1100 + 100, not from an
    // advance.
    EXPECT_EQ(tm.tmMaxCharWidth, 1200);
    EXPECT_EQ(tm.tmWeight, 400);
    // TMPF_FIXED_PITCH is set for a font of variable pitch; the GDI flag means the opposite of its
    // name.
    EXPECT_EQ(tm.tmPitchAndFamily, FF_SWISS | TMPF_FIXED_PITCH | TMPF_VECTOR | TMPF_TRUETYPE);
    EXPECT_EQ(tm.tmCharSet, ANSI_CHARSET);

    // Win values taller than the hhea box eat the line gap, never below 0.
    m.WinAscent = 1000;
    // The win cell is now 1400 against 1200 for hhea. The 200 extra units use up the gap of 100,
    // and what would be -100 is held at 0.
    m.WinDescent = 400;
    tm = Text(m, Height(-1000));
    EXPECT_EQ(tm.tmAscent, 1000);
    EXPECT_EQ(tm.tmDescent, 400);
    EXPECT_EQ(tm.tmExternalLeading, 0);
    m.LineGap = 300;
    // With a gap of 300 the same 200 units leave 100.
    EXPECT_EQ(Text(m, Height(-1000)).tmExternalLeading, 100);

    // No win values: the hhea ascender and descender.
    m = PlainFont();
    m.WinAscent = m.WinDescent = 0;
    tm = Text(m, Height(-1000));
    EXPECT_EQ(tm.tmAscent, 900);
    EXPECT_EQ(tm.tmDescent, 300);
    EXPECT_EQ(tm.tmExternalLeading, 100);

    // Half the size, rounded per field.
    m = PlainFont();
    // 901 units at half size are 450.5 and round up to 451; with the descent of 150 the height is
    // 601.
    m.WinAscent = 901;
    tm = Text(m, Height(-500));
    EXPECT_EQ(tm.tmAscent, 451);
    EXPECT_EQ(tm.tmHeight, 601);
}

TEST(MetricFormula, EmptyTablesGiveZeroMetrics) {
    TSfntMetrics m;  // nothing but units per em
    m.UnitsPerEm = 1000;
    TTextMetric tm = Text(m, Height(-1000));
    EXPECT_EQ(tm.tmAscent, 0);
    EXPECT_EQ(tm.tmDescent, 0);
    EXPECT_EQ(tm.tmExternalLeading, 0);
    // An average width of 0 is raised to 1, while the maximum width from the empty box stays 0.
    EXPECT_EQ(tm.tmAveCharWidth, 1);
    EXPECT_EQ(tm.tmMaxCharWidth, 0);
    TOutlineTextMetric otm = MakeOutlineTextMetric(m, FontScaleFor(m, Height(-1000)), Height(-1000), 96);
    EXPECT_EQ(otm.otmAscent, 0);
    EXPECT_EQ(otm.otmDescent, 0);
    EXPECT_EQ(otm.otmEMSquare, 1000u);

    // No units per em at all: no scale, no division by zero.
    TSfntMetrics none;
    // Both signs are tried because a negative height names the em directly and a positive one has
    // to be converted through the cell.
    EXPECT_EQ(Text(none, Height(-1000)).tmHeight, 0);
    EXPECT_EQ(Text(none, Height(1000)).tmHeight, 0);
}

TEST(MetricFormula, PitchAndFamilyFromPanose) {
    // The low digit of Expected is 7 for variable pitch and 6 for monospaced, as the pitch bit
    // 0x01 drops out; the high digit is the family. A monospaced sans serif moves to the modern
    // family, 0x36, but a monospaced script keeps its own, 0x46.
    struct {
        uint8_t FamilyType, SerifStyle, Proportion;
        bool FixedWidth;
        uint8_t Expected;
    } cases[] = {
        {2, 11, 3, false, 0x27},                                                    // sans serif
        {2, 2, 3, false, 0x17},                                                     // serif
        {2, 10, 3, false, 0x17}, {2, 15, 3, false, 0x27}, {2, 16, 3, false, 0x07},  // unknown serif style
        {0, 0, 0, false, 0x07},  {2, 11, 9, false, 0x36},                           // monospaced by PANOSE
        {0, 0, 0, true, 0x36},                                                      // monospaced by its advances
        {3, 0, 0, false, 0x47},                                                     // script
        {4, 0, 0, false, 0x57},                                                     // decorative
        {3, 0, 9, false, 0x46},
    };
    for (auto c : cases) {
        TSfntMetrics m = PlainFont();
        m.Panose.bFamilyType = c.FamilyType;
        m.Panose.bSerifStyle = c.SerifStyle;
        m.Panose.bProportion = c.Proportion;
        m.FixedWidth = c.FixedWidth;
        EXPECT_EQ(PitchAndFamilyOf(m), c.Expected)
            << int(c.FamilyType) << " " << int(c.SerifStyle) << " " << int(c.Proportion);
    }
}

TEST(MetricFormula, OutlineMetricFields) {
    TSfntMetrics m = PlainFont();
    m.ItalicAngle = -12 * 65536 - 32768;  // -12.5 degrees
    m.UnderlinePosition = -150;
    m.UnderlineThickness = 50;
    m.StrikeoutPosition = 300;
    m.StrikeoutSize = 60;
    m.CapHeight = 700;
    m.XHeight = 500;
    m.SubscriptYOffset = 140;
    m.SuperscriptYOffset = 480;
    m.FsSelection = 0x61;  // italic, regular, use typo metrics
    m.FsType = 8;
    m.LowestRecPPEM = 9;
    TLogFont lf = Height(-500);
    TOutlineTextMetric otm = MakeOutlineTextMetric(m, FontScaleFor(m, lf), lf, 96);
    EXPECT_EQ(otm.otmItalicAngle, -125);
    EXPECT_EQ(otm.otmEMSquare, 1000u);
    // Ascent, descent and line gap come from the typo values 800, -200 and 90, halved. The descent
    // keeps its sign here, unlike tmDescent.
    EXPECT_EQ(otm.otmAscent, 400);
    EXPECT_EQ(otm.otmDescent, -100);
    EXPECT_EQ(otm.otmLineGap, 45u);
    EXPECT_EQ(otm.otmrcFontBox.left, -50);
    // The box has y pointing up, so top is YMax (950 to 475) and bottom is YMin (-250 to -125).
    EXPECT_EQ(otm.otmrcFontBox.top, 475);
    EXPECT_EQ(otm.otmrcFontBox.right, 550);
    EXPECT_EQ(otm.otmrcFontBox.bottom, -125);
    // The Mac fields are the hhea values 900, -300 and 100, halved.
    EXPECT_EQ(otm.otmMacAscent, 450);
    EXPECT_EQ(otm.otmMacDescent, -150);
    EXPECT_EQ(otm.otmMacLineGap, 50u);
    EXPECT_EQ(otm.otmsUnderscorePosition, -75);
    EXPECT_EQ(otm.otmsUnderscoreSize, 25);
    EXPECT_EQ(otm.otmsStrikeoutPosition, 150);
    EXPECT_EQ(otm.otmsStrikeoutSize, 30u);
    EXPECT_EQ(otm.otmsCapEmHeight, 350u);
    EXPECT_EQ(otm.otmsXHeight, 250u);
    EXPECT_EQ(otm.otmptSubscriptOffset.y, 70);
    EXPECT_EQ(otm.otmptSuperscriptOffset.y, 240);
    // 0x61 is 0x40 + 0x20 + 0x01, and only the 0x40 bit is dropped on the way into the record.
    EXPECT_EQ(otm.otmfsSelection, 0x21u);
    EXPECT_EQ(otm.otmfsType, 8u);
    EXPECT_EQ(otm.otmusMinimumPPEM, 9u);
    EXPECT_EQ(otm.otmTextMetrics.tmAscent, 450);
    EXPECT_EQ(otm.otmTextMetrics.tmItalic, 255);

    // Version 1 of OS/2 has no cap and x heights.
    m.OS2Version = 1;
    // CapHeight and XHeight still hold 700 and 500; the table version alone makes both fields 0.
    otm = MakeOutlineTextMetric(m, FontScaleFor(m, lf), lf, 96);
    EXPECT_EQ(otm.otmsCapEmHeight, 0u);
    EXPECT_EQ(otm.otmsXHeight, 0u);
}

TEST(MetricFormula, WidthStretchesOnlyHorizontalValues) {
    TSfntMetrics m = PlainFont();
    TLogFont lf = Height(-1000);
    // 250 over the average of 500 halves the horizontal scale, so the maximum width goes from 1200
    // to 600 while the height keeps 1200.
    lf.lfWidth = 250;  // half the natural average width
    TFontScale s = FontScaleFor(m, lf);
    TTextMetric tm = MakeTextMetric(m, s, lf, 96);
    EXPECT_EQ(tm.tmAveCharWidth, 250);
    EXPECT_EQ(tm.tmMaxCharWidth, 600);
    EXPECT_EQ(tm.tmHeight, 1200);
    EXPECT_EQ(ScaleFontUnits(1000, s.XScale), 500);
    // A negative width counts by its magnitude.
    lf.lfWidth = -250;
    EXPECT_EQ(MakeTextMetric(m, FontScaleFor(m, lf), lf, 96).tmAveCharWidth, 250);
}

TEST(MetricFormula, CharacterSets) {
    // These are bits of the first OS/2 code page word. The shifts are unsigned because 1 << 31
    // does not fit a signed int.
    const uint32_t latin = 1, gb = 1u << 18, big5 = 1u << 20, symbol = 1u << 31;
    EXPECT_EQ(PrimaryCharSet(0), ANSI_CHARSET);
    EXPECT_EQ(PrimaryCharSet(gb), GB2312_CHARSET);
    // The Latin bit wins over the Chinese one when a font declares both.
    EXPECT_EQ(PrimaryCharSet(latin | gb), ANSI_CHARSET);
    EXPECT_EQ(PrimaryCharSet(big5), CHINESEBIG5_CHARSET);
    EXPECT_EQ(PrimaryCharSet(symbol), SYMBOL_CHARSET);
    EXPECT_TRUE(SupportsCharSet(gb | big5, CHINESEBIG5_CHARSET));
    EXPECT_FALSE(SupportsCharSet(latin, GB2312_CHARSET));
    // A font that declares no code pages still serves ANSI, and DEFAULT_CHARSET is granted to it
    // as well.
    EXPECT_TRUE(SupportsCharSet(0, ANSI_CHARSET));
    EXPECT_FALSE(SupportsCharSet(0, GB2312_CHARSET));
    EXPECT_TRUE(SupportsCharSet(0, DEFAULT_CHARSET));

    // The requested set when the font serves it, else the font's own.
    TSfntMetrics m = PlainFont();
    m.CodePageRange1 = latin | gb;
    TLogFont lf = Height(-1000);
    lf.lfCharSet = GB2312_CHARSET;
    EXPECT_EQ(Text(m, lf).tmCharSet, GB2312_CHARSET);
    lf.lfCharSet = CHINESEBIG5_CHARSET;
    EXPECT_EQ(Text(m, lf).tmCharSet, ANSI_CHARSET);
}

}  // namespace
}  // namespace qel
