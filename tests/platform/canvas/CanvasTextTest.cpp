// Text on the recording canvas: font sizes, measurement with the font layer,
// and the records a text call writes.
#include <gtest/gtest.h>

#include <numeric>

#include "platform/fonts/MeasureFonts.h"
#include "platform/text/CodePages.h"
#include "tests/platform/canvas/CanvasTestSupport.h"

namespace qel {
namespace {

using namespace emf;
using namespace canvastest;

// Setting a size stores a negative height of points * ppi / 72, rounded to nearest, and reading
// the size back rounds again. 10 points at 96 per inch is 13.33 and gives -13; 13 * 72 / 96 is
// 9.75 and returns to 10. The cases include heights rounded up and down, so a conversion that
// truncates either way fails here.
TEST(CanvasFont, PointSizeAndPixelHeight) {
    struct {
        int points, ppi, height;
    } cases[] = {
        {10, 96, -13}, {8, 96, -11},      {9, 96, -12},    {11, 96, -15},  {12, 96, -16},
        {14, 96, -19}, {120, 600, -1000}, {12, 600, -100}, {10, 600, -83}, {1, 96, -1},
    };
    for (auto c : cases) {
        TFont f(c.ppi);
        f.SetSize(c.points);
        EXPECT_EQ(f.Height(), c.height) << c.points << " pt at " << c.ppi;
        EXPECT_EQ(f.Size(), c.points) << c.points << " pt at " << c.ppi;
        EXPECT_EQ(f.LogFont().lfHeight, c.height);
    }
    // A positive height is a cell height; its size reads negative.
    TFont cell;
    cell.SetHeight(16);
    // 16 * 72 / 96 is 12, and the sign is the reverse of the height's.
    EXPECT_EQ(cell.Size(), -12);
}

// A font carries its own resolution, so the default 8 points is a different height on each device,
// and assignment must decide which of the two survives.
TEST(CanvasFont, DefaultsAndAssignAcrossResolutions) {
    TFont screen;
    EXPECT_EQ(screen.Name(), u"Tahoma");
    EXPECT_EQ(screen.Size(), 8);
    EXPECT_EQ(screen.Height(), -11);
    EXPECT_EQ(screen.Color(), clWindowText);
    EXPECT_EQ(screen.CharSet(), DEFAULT_CHARSET);
    EXPECT_TRUE(screen.Style().Empty());
    // 8 * 600 / 72 is 66.67, rounded to 67.
    EXPECT_EQ(TFont(600).Height(), -67);

    screen.SetName(u"黑体");
    screen.SetSize(14);
    screen.SetColor(clNavy);
    screen.SetStyle({TFontStyle::fsBold, TFontStyle::fsUnderline});
    screen.SetCharSet(GB2312_CHARSET);
    // Same resolution: the height is copied; another one: the point size.
    TFont same;
    same.Assign(screen);
    EXPECT_EQ(same.Height(), -19);
    TFont fine(600);
    // The point size is carried over and the height worked out afresh: 14 * 600 / 72 is 116.67, so
    // -117. Scaling the rounded screen height instead would give 19 * 600 / 96, which is 118.75
    // and rounds to 119. The target keeps its own 600 per inch.
    fine.Assign(screen);
    EXPECT_EQ(fine.Size(), 14);
    EXPECT_EQ(fine.Height(), -117);
    EXPECT_EQ(fine.PixelsPerInch(), 600);
    EXPECT_EQ(fine.Name(), u"黑体");
    EXPECT_EQ(fine.Color(), clNavy);
    EXPECT_EQ(fine.Style(), (TFontStyles{TFontStyle::fsBold, TFontStyle::fsUnderline}));
    EXPECT_EQ(fine.CharSet(), GB2312_CHARSET);
}

// Bold is expressed as a weight, 700 against 400, while the other three styles each set a flag of
// their own. The combined case shows that no style overwrites another.
TEST(CanvasFont, StylesGiveTheLogicalFontFields) {
    struct {
        TFontStyles style;
        int weight, italic, underline, strike;
    } cases[] = {
        {{}, 400, 0, 0, 0},
        {{TFontStyle::fsBold}, 700, 0, 0, 0},
        {{TFontStyle::fsItalic}, 400, 1, 0, 0},
        {{TFontStyle::fsUnderline}, 400, 0, 1, 0},
        {{TFontStyle::fsStrikeOut}, 400, 0, 0, 1},
        {{TFontStyle::fsBold, TFontStyle::fsItalic, TFontStyle::fsUnderline, TFontStyle::fsStrikeOut}, 700, 1, 1, 1},
    };
    for (auto c : cases) {
        std::string emf = Record([&](TCanvas& cv) {
            cv.Font().SetStyle(c.style);
            // The font record is written by a text call, not by the style setter, so something
            // must be drawn for the font to show up in the metafile.
            cv.TextOut(0, 0, u"x");
        });
        auto fonts = OfType(emf, EMR_EXTCREATEFONTINDIRECTW);
        // An assertion that stops the test is needed here, because the next step indexes the first
        // element.
        ASSERT_EQ(fonts.size(), 1u);
        LogFontW lf = ReadCreateFont(fonts[0]).logFont;
        EXPECT_EQ(lf.lfWeight, c.weight) << int(c.style.Bits());
        EXPECT_EQ(lf.lfItalic, c.italic) << int(c.style.Bits());
        EXPECT_EQ(lf.lfUnderline, c.underline) << int(c.style.Bits());
        EXPECT_EQ(lf.lfStrikeOut, c.strike) << int(c.style.Bits());
    }
}

// The measuring calls and the recorded text must agree: the advances 9 and 12 give the width 21,
// and the same 21 has to come back from the record's dx array and from its bounds.
TEST(CanvasText, ArialTenPointAWIsTwentyOnePixels) {
    // Results are copied out through these variables because the canvas is gone by the time Record
    // returns.
    std::vector<int32_t> advances;
    int width = 0, height = 0, fontHeight = 0;
    std::string emf = Record([&](TCanvas& cv) {
        cv.Font().SetName(u"Arial");
        cv.Font().SetSize(10);
        fontHeight = cv.Font().Height();
        advances = cv.TextAdvances(u"AW");
        width = cv.TextWidth(u"AW");
        height = cv.TextHeight(u"AW");
        cv.TextOut(50, 60, u"AW");
    });
    EXPECT_EQ(fontHeight, -13);
    EXPECT_EQ(advances, (std::vector<int32_t>{9, 12}));
    EXPECT_EQ(width, 21);
    // This logical font is built by hand, not taken from the canvas, so the height is checked
    // against a font layer call that shares nothing with the canvas's own font.
    TLogFont lf;
    lf.lfHeight = -13;
    lf.lfWeight = FW_NORMAL;
    lf.lfFaceName = u"Arial";
    EXPECT_EQ(height, LayerMetrics(lf).tmHeight);

    auto texts = OfType(emf, EMR_EXTTEXTOUTW);
    ASSERT_EQ(texts.size(), 1u);
    TEmfTextRecord t = ReadTextOut(texts[0]);
    EXPECT_EQ(t.Text(), u"AW");
    EXPECT_EQ(t.reference.x, 50);
    EXPECT_EQ(t.reference.y, 60);
    ASSERT_TRUE(t.hasDx);
    ASSERT_EQ(t.dx.size(), 2u);
    EXPECT_EQ(t.dx[0] + t.dx[1], width);
    // Bounds are inclusive and never wider than the advances.
    EXPECT_EQ(t.bounds.left, 50);
    // The right edge is the last pixel covered, 50 + 21 - 1 = 70, not the first one after it.
    EXPECT_EQ(t.bounds.right, 50 + 21 - 1);
    EXPECT_EQ(t.bounds.top, 60);
    EXPECT_EQ(t.bounds.bottom, 60 + height - 1);
}

// Each character's advance is rounded to a whole pixel before summing, so a string's width is the
// sum of its advances at any resolution. The cases mix Latin and Chinese text at 96 and 600 per
// inch.
TEST(CanvasText, AdvancesAreTheFontLayersRoundedPerCharacter) {
    struct {
        std::u16string face;
        int points, ppi;
        std::u16string text;
    } cases[] = {
        {u"Arial", 10, 96, u"...."},  // 3.6 each: 16, not the 14 of the rounded sum
        {u"Arial", 10, 96, u"Hello, World"}, {u"宋体", 14, 96, u"中文 text"},
        {u"黑体", 12, 600, u"标题 Title"},   {u"Times New Roman", 120, 600, u"Wave"},
    };
    for (const auto& c : cases) {
        std::vector<int32_t> dx;
        int width = 0;
        TLogFont lf;
        // The recorded bytes are dropped; Record serves here just to supply a canvas at the wanted
        // resolution.
        Record(
            [&](TCanvas& cv) {
                cv.Font().SetName(c.face);
                cv.Font().SetSize(c.points);
                // The logical font is taken after the name and size are set, so that LayerAdvances
                // below measures with the very font the canvas uses.
                lf = cv.Font().LogFont();
                dx = cv.TextAdvances(c.text);
                width = cv.TextWidth(c.text);
            },
            c.ppi);
        EXPECT_EQ(lf.lfHeight, -MulDiv(c.points, c.ppi, 72));
        EXPECT_EQ(dx, LayerAdvances(lf, c.text));
        EXPECT_EQ(width, std::accumulate(dx.begin(), dx.end(), 0));
    }
    // The loop above compares two measurements, which would still agree if both rounded
    // differently. Fixed numbers pin the rounding itself: 3.6 becomes 4 for each dot.
    std::vector<int32_t> dots;
    Record([&](TCanvas& cv) {
        cv.Font().SetName(u"Arial");
        cv.Font().SetSize(10);
        dots = cv.TextAdvances(u"....");
    });
    EXPECT_EQ(dots, (std::vector<int32_t>{4, 4, 4, 4}));
}

// GDI emboldens a face that has no bold and widens each glyph's advance by
// one device pixel; a face with a real bold keeps its own advances.
TEST(CanvasText, SimulatedBoldWidensEachAdvanceByOnePixel) {
    struct {
        std::u16string face;
        int ppi;
        bool simulated;
        std::u16string text;
    } cases[] = {
        {u"AR PL UKai CN", 96, true, u"中文 ab"},
        {u"WenQuanYi Zen Hei", 600, true, u"标题, Title"},
        {u"DejaVu Sans", 96, false, u"Bold, 12"},
    };
    for (const auto& c : cases) {
        const std::u16string& text = c.text;
        std::vector<int32_t> dx, regular;
        int width = 0;
        TLogFont lf;
        Record(
            [&](TCanvas& cv) {
                cv.Font().SetName(c.face);
                cv.Font().SetSize(14);
                cv.Font().SetStyle({TFontStyle::fsBold});
                // The bold style must be set before this copy, since the expected widths are
                // measured from it.
                lf = cv.Font().LogFont();
                dx = cv.TextAdvances(text);
                width = cv.TextWidth(text);
            },
            c.ppi);
        // GetCharWidth32 reports the widths without the extra pixel of simulated bold, so the
        // expectation adds it. Characters of zero width stay at zero, and a face with a real bold
        // is compared unchanged.
        std::vector<int32_t> expected = LayerAdvances(lf, text);
        if (c.simulated)
            for (int32_t& w : expected)
                if (w > 0) ++w;
        EXPECT_EQ(dx, expected) << Utf16ToUtf8(c.face);
        EXPECT_EQ(width, std::accumulate(dx.begin(), dx.end(), 0));
    }
}

// The text is four UTF-16 units: a, the two halves of the pair, and b. The advances keep one entry
// for each unit so that they stay in step with the text; the first half holds the width of the
// whole character and the second holds 0.
TEST(CanvasText, SurrogatePairHasOneAdvance) {
    std::vector<int32_t> dx;
    Record([&](TCanvas& cv) {
        cv.Font().SetName(u"Arial");
        dx = cv.TextAdvances(u"a\U0001F600b");
    });
    ASSERT_EQ(dx.size(), 4u);
    EXPECT_GT(dx[1], 0);
    EXPECT_EQ(dx[2], 0);
    EXPECT_GT(dx[3], 0);
}

// The last case ends in the first two bytes of a three-byte sequence. Each stray byte becomes a
// replacement character of its own, so the UTF-16 counterpart has two of them, not one.
TEST(CanvasText, Utf8CallsRecordWhatUtf16CallsRecord) {
    struct {
        std::u8string Utf8;
        std::u16string Utf16;
    } cases[] = {
        {u8"AW", u"AW"},
        {u8"标题 Grüße", u"标题 Grüße"},
        {u8"a\U0001F600b", u"a\U0001F600b"},
        {std::u8string(u8"x") + char8_t(0xE4) + char8_t(0xB8), u"x\uFFFD\uFFFD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf16ToUtf8(c.Utf16));
        int width8 = 0, width16 = 0;
        TSize extent8{}, extent16{};
        // Both variants run the same steps in the same order, so any difference between the
        // metafiles comes from the encoding of the text alone.
        auto draw = [&](bool utf8) {
            return Record([&](TCanvas& cv) {
                cv.Font().SetName(u"Arial");
                if (utf8) {
                    width8 = cv.TextWidth(std::u8string_view(c.Utf8));
                    extent8 = cv.TextExtent(std::u8string_view(c.Utf8));
                    cv.TextOut(50, 60, std::u8string_view(c.Utf8));
                } else {
                    width16 = cv.TextWidth(c.Utf16);
                    extent16 = cv.TextExtent(c.Utf16);
                    cv.TextOut(50, 60, c.Utf16);
                }
            });
        };
        // The two calls may be evaluated in either order, which is harmless because each fills its
        // own variables. The width and extent checks below depend on both having run.
        EXPECT_EQ(draw(true), draw(false));
        // Without this, two widths of zero would pass as equal.
        EXPECT_GT(width8, 0);
        EXPECT_EQ(width8, width16);
        EXPECT_EQ(extent8.cx, extent16.cx);
        EXPECT_EQ(extent8.cy, extent16.cy);
    }
}

// The font and brush setters write nothing by themselves. The first text call writes the state it
// needs, with the final values, and then the text.
TEST(CanvasText, FirstTextWritesFontColourModeAlignmentThenText) {
    std::string emf = Record([](TCanvas& cv) {
        cv.Brush().SetStyle(TBrushStyle::bsClear);
        cv.Font().SetName(u"宋体");
        cv.Font().SetSize(14);
        cv.Font().SetCharSet(GB2312_CHARSET);
        cv.Font().SetColor(clRed);
        cv.TextOut(76, 94, u"标题");
    });
    std::vector<TEmfRecord> recs = Records(emf);
    std::vector<uint32_t> expected = {EMR_HEADER, EMR_EXTCREATEFONTINDIRECTW, EMR_SELECTOBJECT, EMR_SETTEXTCOLOR,
                                      EMR_SETBKMODE, EMR_SETTEXTALIGN, EMR_EXTTEXTOUTW,
                                      // the canvas lets go of its font when it is closed
                                      EMR_SELECTOBJECT, EMR_DELETEOBJECT, EMR_EOF};
    // Comparing names makes a failure readable, and stopping here keeps the fixed indexes below
    // within the list and on the expected records.
    ASSERT_EQ(Names(Types(recs)), Names(expected));

    TEmfFontRecord font = ReadCreateFont(recs[1]);
    // Index 0 of an EMF object table stands for the metafile itself, so the first object created
    // gets 1.
    EXPECT_EQ(font.ihFont, 1u);
    EXPECT_EQ(font.logFont.lfHeight, -19);
    EXPECT_EQ(font.logFont.lfWeight, 400);
    EXPECT_EQ(font.logFont.lfCharSet, GB2312_CHARSET);
    EXPECT_EQ(FaceName(font.logFont), u"宋体");
    // Offset 8 is the first field after the record's type and size, which take four bytes each.
    EXPECT_EQ(recs[2].U32(8), 1u);         // selects that font
    // Colours are stored as 0x00BBGGRR, with red in the lowest byte.
    EXPECT_EQ(recs[3].U32(8), 0x0000FFu);  // red
    EXPECT_EQ(recs[4].U32(8), uint32_t(TRANSPARENT));
    EXPECT_EQ(recs[5].U32(8), uint32_t(TA_TOP | TA_LEFT));
    TEmfTextRecord t = ReadTextOut(recs[6]);
    EXPECT_EQ(t.Text(), u"标题");
    // The advance equals the character height of 19 pixels, from 14 * 96 / 72 = 18.67.
    EXPECT_EQ(t.dx[0], 19);  // a CJK character is one em wide
    EXPECT_EQ(t.dx[1], 19);
    // A stock font is selected first because a GDI object should not be deleted while it is still
    // selected.
    EXPECT_EQ(recs[7].U32(8), StockObject(SYSTEM_FONT));
    EXPECT_EQ(recs[8].U32(8), 1u);

    TEmfReader reader(emf);
    TEmfRecord r;
    // The reader has to be run to its end before its end state and skip count say anything about
    // the whole metafile.
    while (reader.Next(r)) {}
    EXPECT_TRUE(reader.ReachedEof());
    EXPECT_EQ(reader.SkipCount(), 0u);
}

// Each text call compares the current state with what was last written and records just the
// difference. In the list below the first text takes entries 0 to 5, the second 6, the third 7 and
// 8, the fourth 9 to 12 and the fifth 13 and 14; the last two release the font.
TEST(CanvasText, OnlyChangedStateIsWrittenAgain) {
    std::string emf = Record([](TCanvas& cv) {
        // A clear brush keeps brush and background colour records out of the list.
        cv.Brush().SetStyle(TBrushStyle::bsClear);
        cv.TextOut(0, 0, u"one");
        cv.TextOut(0, 20, u"two");  // nothing new
        cv.Font().SetColor(clBlue);
        cv.TextOut(0, 40, u"three");  // colour only
        cv.Font().SetSize(20);
        cv.TextOut(0, 60, u"four");  // a new font replaces the old one
        cv.SetTextAlign(TA_RIGHT | TA_BASELINE);
        cv.TextOut(500, 100, u"five");  // alignment
        cv.TextOut(500, 140, u"");      // nothing at all
    });
    std::vector<TEmfRecord> body = Body(emf);
    std::vector<uint32_t> expected = {EMR_EXTCREATEFONTINDIRECTW,
                                      EMR_SELECTOBJECT,
                                      EMR_SETTEXTCOLOR,
                                      EMR_SETBKMODE,
                                      EMR_SETTEXTALIGN,
                                      EMR_EXTTEXTOUTW,
                                      EMR_EXTTEXTOUTW,
                                      EMR_SETTEXTCOLOR,
                                      EMR_EXTTEXTOUTW,
                                      EMR_EXTCREATEFONTINDIRECTW,
                                      EMR_SELECTOBJECT,
                                      EMR_DELETEOBJECT,
                                      EMR_EXTTEXTOUTW,
                                      EMR_SETTEXTALIGN,
                                      EMR_EXTTEXTOUTW,
                                      EMR_SELECTOBJECT,
                                      EMR_DELETEOBJECT};
    ASSERT_EQ(Names(Types(body)), Names(expected));
    // The new font is created while the old one still holds index 1, so it gets 2. The old one is
    // deleted after the new one has been selected.
    EXPECT_EQ(ReadCreateFont(body[9]).ihFont, 2u);
    EXPECT_EQ(body[11].U32(8), 1u);  // the first font is deleted once replaced
    EXPECT_EQ(body[13].U32(8), uint32_t(TA_RIGHT | TA_BASELINE));
    TEmfTextRecord right = ReadTextOut(body[14]);
    int32_t sum = 0;
    for (uint32_t i = 0; i < right.dx.size(); ++i) sum += right.dx[i];
    // With right alignment x = 500 is the edge where the text ends, so the last pixel covered is
    // 499 and the first is 500 less the sum of the advances.
    EXPECT_EQ(right.bounds.right, 500 - 1);
    EXPECT_EQ(right.bounds.left, 500 - sum);
}

// Objects are released as they are replaced and their indexes used again. If they were not, the 40
// fonts created here would need 40 entries.
TEST(CanvasText, ManyFontChangesKeepTheObjectTableSmall) {
    std::string emf = Record([](TCanvas& cv) {
        cv.Brush().SetStyle(TBrushStyle::bsClear);
        for (int i = 1; i <= 40; ++i) {
            std::u16string s;
            for (char c : std::to_string(i)) s.push_back(char16_t(c));
            cv.TextOut(120 * i, 300, s);
            // A different size in each round forces a new font for the next text, and the
            // rectangle below brings pen and brush into play between the texts.
            cv.Font().SetSize(cv.Font().Size() + 4);
            cv.Rectangle(120 * i, 300, 120 * i + cv.TextWidth(s), 300 + cv.TextHeight(s));
        }
    });
    TEmfReader reader(emf);
    TEmfRecord r;
    // The first record is the header, where EMF keeps the number of handles for the whole
    // metafile.
    ASSERT_TRUE(reader.Next(r));
    EXPECT_LE(reader.HandleCount(), 4u);  // font, next font, pen, brush (+ index 0)
    // The size set after the last text is used for measuring but not for drawing, so it leaves no
    // font record. Measuring alone does not write to the metafile.
    EXPECT_EQ(OfType(emf, EMR_EXTCREATEFONTINDIRECTW).size(), 40u);
    EXPECT_EQ(OfType(emf, EMR_RECTANGLE).size(), 40u);
}

// A brush that is not clear fills the background behind the text. That takes the brush itself, the
// opaque mode and a background colour equal to the brush's, and closing the canvas must then
// release two objects, the font and the brush.
TEST(CanvasText, OpaqueBrushSelectsItAndSetsTheBackground) {
    std::string emf = Record([](TCanvas& cv) {
        cv.Brush().SetColor(clYellow);
        cv.TextOut(10, 10, u"marked");
    });
    std::vector<TEmfRecord> body = Body(emf);
    std::vector<uint32_t> expected = {EMR_EXTCREATEFONTINDIRECTW,
                                      EMR_SELECTOBJECT,
                                      EMR_SETTEXTCOLOR,
                                      EMR_CREATEBRUSHINDIRECT,
                                      EMR_SELECTOBJECT,
                                      EMR_SETBKMODE,
                                      EMR_SETBKCOLOR,
                                      EMR_SETTEXTALIGN,
                                      EMR_EXTTEXTOUTW,
                                      EMR_SELECTOBJECT,
                                      EMR_DELETEOBJECT,
                                      EMR_SELECTOBJECT,
                                      EMR_DELETEOBJECT};
    ASSERT_EQ(Names(Types(body)), Names(expected));
    auto brush = body[3].As<EmrCreateBrushIndirect>();
    EXPECT_EQ(brush.lb.lbStyle, BS_SOLID);
    // Yellow is full red and full green, the two low bytes.
    EXPECT_EQ(brush.lb.lbColor, 0x00FFFFu);
    EXPECT_EQ(body[5].U32(8), uint32_t(OPAQUE));
    EXPECT_EQ(body[6].U32(8), 0x00FFFFu);
}

// Text colour records hold plain RGB values, so a system colour such as clBtnFace has to be turned
// into one before it is written. ColorToRGB is checked directly first, then through a recorded
// text.
TEST(CanvasText, SystemColoursAreResolved) {
    struct {
        TColor color;
        uint32_t rgb;
    } cases[] = {
        {clWindowText, 0x000000}, {clRed, 0x0000FF}, {clBtnFace, 0xF0F0F0}, {clWindow, 0xFFFFFF}, {clNavy, 0x800000}};
    for (auto c : cases) {
        EXPECT_EQ(ColorToRGB(c.color), c.rgb);
        std::string emf = Record([&](TCanvas& cv) {
            cv.Font().SetColor(c.color);
            cv.TextOut(0, 0, u"c");
        });
        auto colours = OfType(emf, EMR_SETTEXTCOLOR);
        // Black gets a record too, although it is the default text colour of a GDI device context;
        // the first text does not rely on defaults.
        ASSERT_EQ(colours.size(), 1u);
        EXPECT_EQ(colours[0].U32(8), c.rgb) << std::hex << c.color;
    }
}

// Text is measured in pixels of the canvas's own resolution, and the recorded font must have the
// height that was used for measuring.
TEST(CanvasText, MeasuresAtTheCanvasResolution) {
    int height96 = 0, height600 = 0, w96 = 0, w600 = 0, lf600 = 0;
    Record([&](TCanvas& cv) {
        cv.Font().SetName(u"Arial");
        cv.Font().SetSize(10);
        height96 = cv.TextHeight(u"W");
        w96 = cv.TextWidth(u"Width");
    });
    std::string emf = Record(
        [&](TCanvas& cv) {
            EXPECT_EQ(cv.PixelsPerInch(), 600);
            cv.Font().SetName(u"Arial");
            cv.Font().SetSize(10);
            lf600 = cv.Font().Height();
            height600 = cv.TextHeight(u"W");
            w600 = cv.TextWidth(u"Width");
            cv.TextOut(0, 0, u"Width");
        },
        600);
    EXPECT_EQ(lf600, -83);
    // The ideal ratio is 6.25, but heights and advances are whole pixels: the font heights alone,
    // 83 and 13, give 6.38. The tolerance accepts 5.75 to 6.75, which still tells apart a canvas
    // that measures at screen resolution.
    EXPECT_NEAR(double(height600) / height96, 600.0 / 96, 0.5);
    EXPECT_NEAR(double(w600) / w96, 600.0 / 96, 0.5);
    auto fonts = OfType(emf, EMR_EXTCREATEFONTINDIRECTW);
    ASSERT_EQ(fonts.size(), 1u);
    EXPECT_EQ(ReadCreateFont(fonts[0]).logFont.lfHeight, -83);
}

}  // namespace

// Canvases sharing one set of measuring fonts (the pages of a document)
// measure alike, and a change of the device's fall-back settings is not
// answered from widths measured under the old ones.
TEST(CanvasText, SharedMeasureFontsFollowTheFallbackSettings) {
    TDeviceContext dc;
    // Declared after the device context it is given, so it is destroyed before it.
    TMeasureFonts fonts(dc);
    // Each call makes a new metafile and canvas, so the shared measuring fonts and the device
    // context are all that lasts from one call to the next.
    auto width = [&](const std::u16string& text) {
        TMetafile mf;
        mf.SetWidth(793);
        mf.SetHeight(1123);
        TMetafileCanvas canvas(mf, &dc, 96);
        canvas.SetMeasureFonts(&fonts);
        canvas.Font().SetName(u"Liberation Sans");
        canvas.Font().SetSize(14);
        return canvas.TextWidth(text);
    };
    const int withFallback = width(u"中");
    // A second canvas may be answered from widths already kept, and must get the same result.
    EXPECT_EQ(width(u"中"), withFallback);
    dc.SetFontFallback(false);
    const int without = width(u"中");
    EXPECT_NE(without, withFallback) << "the missing glyph, not the fall-back face's";
    dc.SetFontFallback(true);
    // Switching back must restore the first width; one measured while the fall-back was off must
    // not be returned here.
    EXPECT_EQ(width(u"中"), withFallback);
    // A handle's measuring font follows them too, and keeps the handle.
    TLogFont lf;
    lf.lfHeight = -19;
    lf.lfFaceName = u"Liberation Sans";
    HFONT handle = CreateFontIndirect(lf);
    const int32_t handleWith = fonts.ForHandle(handle).Width(U'中');
    dc.SetFontFallback(false);
    EXPECT_NE(fonts.ForHandle(handle).Width(U'中'), handleWith);
    dc.SetFontFallback(true);
    EXPECT_EQ(fonts.ForHandle(handle).Width(U'中'), handleWith);
    TLogFont back;
    // Neither measuring nor the changes of setting may delete the font behind the handle. It can
    // still be queried here, and deleting it below succeeds because that is left to the caller.
    EXPECT_TRUE(GetObject(handle, back)) << "the handle is the caller's";
    EXPECT_TRUE(DeleteObject(handle));
}

// The kept advances sum to what the font layer's extent gives, for fonts
// with and without emboldening, with fall-back characters, surrogate pairs
// and unpaired surrogates, whether the characters were measured before or
// not, for a logical font and for a handle the caller keeps.
TEST(MeasureFont, TextExtentWidthIsTheFontLayersExtent) {
    TDeviceContext dc;
    TMeasureFonts fonts(dc);
    // The text with unpaired surrogates is split into two literals because a hexadecimal escape
    // takes in every hex digit that follows, and the letter b would be read as part of it.
    const std::u16string texts[] = {
        u"",
        u"Hello, world",
        u"中文字体，标点。",
        u"Latin 中文 \U00020000\U0001F600",
        u"a\xD800"
        u"b\xDC00",
        u"\u0645\u0631\u062D\u0628\u0627 e\u0301",
    };
    for (const char16_t* family : {u"Liberation Sans", u"AR PL UMing CN"}) {
        for (int32_t weight : {FW_NORMAL, FW_BOLD}) {
            TLogFont lf;
            lf.lfHeight = -1000;
            lf.lfWeight = weight;
            lf.lfFaceName = family;
            HFONT handle = CreateFontIndirect(lf);
            // The second pass repeats the same texts once their characters have been measured, so
            // kept widths are compared with the font layer as well as new ones.
            for (int pass = 0; pass < 2; ++pass) {
                for (const std::u16string& text : texts) {
                    SCOPED_TRACE(::testing::Message()
                                 << "weight " << weight << " pass " << pass << " text " << Utf16ToUtf8(text));
                    TSize ext{};
                    HFONT old = SelectObject(dc, handle);
                    ASSERT_TRUE(GetTextExtentPoint32(dc, text.data(), int(text.size()), ext));
                    // The handle must not stay selected, since it is deleted after the passes.
                    SelectObject(dc, old);
                    // The first call finds its font by description, the second by the caller's
                    // handle; both must give the font layer's extent.
                    EXPECT_EQ(fonts.For(lf).TextExtentWidth(text), ext.cx);
                    EXPECT_EQ(fonts.ForHandle(handle).TextExtentWidth(text), ext.cx);
                }
            }
            DeleteObject(handle);
        }
    }
}

// Text drawn with the advances it was measured with records them; advances
// that do not fit the text, or text that shaping changes, are measured again.
// TextOutExact keeps them for shaped text too.
TEST(CanvasText, TextOutWithAdvancesRecordsThemUnlessTheyCannotApply) {
    struct {
        std::u16string text;
        std::vector<int32_t> given;
        bool shaping;
        bool exact;
        bool kept;
    } cases[] = {
        {u"ab", {7, 9}, false, false, true},
        {u"ab", {7}, false, false, false},
        {u"\u0627\u0644", {7, 9}, true, false, false},
        {u"ab", {7, 9}, true, false, true},
        {u"ab", {7, 9}, false, true, true},
        {u"ab", {7}, false, true, false},
        {u"\u0627\u0644", {7, 9}, true, true, true},
    };
    // The number of advances must match the text in every mode, so a single 7 for two characters
    // is refused even by TextOutExact. With shaping on, TextOut still keeps advances for plain
    // Latin, which shaping leaves alone, but measures the Arabic pair again.
    for (const auto& c : cases) {
        std::vector<int32_t> measured;
        std::string emf = Record([&](TCanvas& cv) {
            // Shaping is set before measuring, so that the measured advances are the ones the
            // canvas would arrive at when it refuses the given ones.
            cv.SetShaping(c.shaping);
            cv.Font().SetName(u"DejaVu Sans");
            measured = cv.TextAdvances(c.text);
            if (c.exact)
                cv.TextOutExact(0, 0, c.text, c.given);
            else
                cv.TextOut(0, 0, c.text, c.given);
        });
        std::vector<TEmfRecord> texts = OfType(emf, EMR_EXTTEXTOUTW);
        ASSERT_EQ(texts.size(), 1u);
        TEmfTextRecord t = ReadTextOut(texts[0]);
        std::vector<int32_t> recorded;
        for (uint32_t i = 0; i < t.dx.size(); ++i) recorded.push_back(t.dx[i]);
        EXPECT_EQ(recorded, c.kept ? c.given : measured) << Utf16ToUtf8(c.text);
    }
}

}  // namespace qel
