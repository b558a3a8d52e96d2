// Replay of metafile text: fonts, placement and alignment, width
// reconciliation (scaling, word spacing, per-character placement),
// backgrounds, clipping, decorations and rotation.
#include <gtest/gtest.h>

#include "tests/pdf/gdi/RenderFixture.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pdf/QelPdf.h"
#include "pdf/fonts/PdfFontTrueType.h"
#include "pdf/gdi/PdfEnum.h"
#include "platform/emf/EmfReader.h"
#include "platform/emf/EmfWriter.h"
#include "platform/emf/TMetafile.h"
#include "platform/fonts/Fonts.h"
#include "tests/support/TestSupport.h"

using namespace qel;
using namespace qel::emf;

namespace {

using qeltest::TDraw;
using TP = TPdfCanvasRenderMetaFileTextPositioning;
using TC = TPdfCanvasRenderMetaFileTextClipping;

using qeltest::Body;

// A negative height asks for an em height and a positive one for a cell height. The tests pass -16
// so that the expected font size is simply 16 units of 0.75 point, 12 points.
LogFontW Font(int height, const char16_t* face = u"Arial") {
    LogFontW lf;
    lf.lfHeight = height;
    lf.lfWeight = 400;
    SetFaceName(lf, face);
    return lf;
}

// One EXTTEXTOUTW (or A) record, with every field under the test's control.
struct TText {
    // With the 0.75 point unit this reference lands at x 75 on the page, the number that many of
    // the expected strings hold.
    PointL Ref{100, 200};
    std::u16string Text = u"Hello";
    // When filled it needs one entry per UTF-16 unit of Text, so a surrogate pair takes two
    // entries. PutText does not check the count.
    std::vector<int32_t> Dx;  // empty: no advance array (offDx 0)
    uint32_t Options = 0;
    RectL Rcl{0, 0, 0, 0};
    // Right less than left and bottom less than top is how a metafile says that a record has no
    // bounds.
    RectL Bounds{0, 0, -1, -1};
    bool Ansi = false;
};

// The record is laid out as the fixed part, the string, zero bytes up to a multiple of four, then
// the advances. Both offsets count from the start of the record, its header included.
void PutText(TEmfWriter& w, const TText& t) {
    EmrExtTextOut r;
    r.rclBounds = t.Bounds;
    r.emrtext.ptlReference = t.Ref;
    r.emrtext.nChars = uint32_t(t.Text.size());
    r.emrtext.offString = sizeof(EmrExtTextOut);
    r.emrtext.fOptions = t.Options;
    r.emrtext.rcl = t.Rcl;
    std::string str;
    for (char16_t c : t.Text) {
        // An 8-bit record takes one byte per character, so only characters below 256 survive the
        // cast. The wide record takes the two bytes of each UTF-16 unit.
        if (t.Ansi)
            str.push_back(char(c));
        else
            str += Body(c);
    }
    while (str.size() % 4) str.push_back('\0');
    // Taken after the padding, because the advance array starts on a four-byte boundary. "Hello"
    // is 10 bytes wide and padded to 12, so the array begins 12 bytes after the fixed part; as
    // 8-bit text it is 5 bytes padded to 8.
    r.emrtext.offDx = t.Dx.empty() ? 0 : uint32_t(sizeof(EmrExtTextOut) + str.size());
    // The record's type is handed to Record separately, so the header at the front of the
    // structure is cut off here. The offsets above still count it.
    std::string body = Body(r).substr(sizeof(Emr)) + str;
    for (int32_t d : t.Dx) body += Body(d);
    w.Record(t.Ansi ? EMR_EXTTEXTOUTA : EMR_EXTTEXTOUTW, body);
}

// Advances adding up to total, all on the first character.
std::vector<int32_t> Advances(size_t n, int64_t total) {
    // The text must hold at least one character, since the first entry is written without a check.
    // The total has to fit in 32 bits.
    std::vector<int32_t> dx(n, 0);
    dx[0] = int32_t(total);
    return dx;
}

// A number as the content stream writes it, with its space.
std::string Num(double v) {
    // Expected numbers go through the same writer as the content itself, so both sides are rounded
    // and formatted alike and can be compared as strings.
    return qeltest::Written([&](TPdfWrite& w) { w.AddWithSpace(v); });
}
// Plain text is placed with Td. Text that is turned, sheared or mirrored is expected with a full
// Tm matrix instead.
std::string Td(double x, double y) { return Num(x) + Num(y) + "Td\n"; }

using qeltest::Count;
bool Has(const std::string& s, const std::string& what) { return s.find(what) != std::string::npos; }

// Text in Arial at lfHeight -16 (12 points at 96 pixels per inch, one pixel
// 0.75 point) on an A4 page 842 points high.
class RenderTextTest : public qeltest::TRenderFixture {
protected:
    // The metafile's size in pixels. The clip box expected in ClippingModes, (0, 0)-(599, 399),
    // follows from it.
    RenderTextTest() : TRenderFixture(600, 400) {}

    // bottom and top are percentages of the PDF font's own width. In kerning mode a target width
    // between them leaves the string unscaled: at 99 to 101, 100.5 % is left alone and 110 % is
    // scaled.
    std::string Render(const TDraw& draw, TP positioning = TP::tpSetTextJustification,
                       TC clipping = TC::tcClipReference, float bottom = 99, float top = 101) {
        // The replay uses scale 1 and offset 0, so a logical unit of an untransformed metafile is
        // one pixel, 0.75 point, from the page's top left corner.
        return Replay(Record(draw), [&](TPdfCanvas& c, const TMetafile& mf) {
            c.RenderMetaFile(mf, 1, 1, 0, 0, positioning, bottom, top, clipping);
        });
    }

    // Renders one string in the given font after setup.
    std::string RenderText(const TText& t, const TDraw& setup = {}, TP positioning = TP::tpSetTextJustification,
                           TC clipping = TC::tcClipReference, const LogFontW& lf = Font(-16), float bottom = 99,
                           float top = 101) {
        return Render(
            [&](TEmfWriter& w) {
                // The font is selected before setup runs, so that setup can change modes, colours,
                // brushes and transforms, or even select another font, and still come before the
                // text record.
                w.SelectObject(w.CreateFontIndirect(lf));
                if (setup) setup(w);
                PutText(w, t);
            },
            positioning, clipping, bottom, top);
    }

    // The values the replay derives from the font's metrics.
    TFontSpec SpecOf(const LogFontW& lf) {
        // Plays a metafile that does nothing but create the font, with the same size and scale as
        // Render, so the values agree with those that a replay of the text works with.
        TPdfEnum e(doc.Canvas());
        e.BeginRender(600, 400, 1, 1, 0, 0);
        e.Play(Record([&](TEmfWriter& w) { w.CreateFontIndirect(lf); }));
        // The first object created sits at index 0 of the table. The spec is returned by value
        // because the table goes away with the local enumerator.
        return e.Objects().at(0).FontSpec;
    }

    // The PDF font's width of s in logical units, as the replay measures it.
    int64_t PdfWidth(const std::u16string& s, float size = 12, float unit = 0.75f) {
        // This leaves its font selected on the document's canvas. GlyphsUnderTheWorldTransform
        // counts on that when it measures at size 1 to make the current size differ from the one
        // the replay needs.
        TLogFont lf;
        FromLogFontW(Font(-16), lf);
        doc.Canvas()->SetFont(lf, size);
        // The canvas measures in points; dividing by the unit turns that into logical units,
        // rounded to a whole number. 30 points are 40 units.
        return int64_t(std::nearbyint(doc.Canvas()->UnicodeTextWidth(s.c_str()) / unit));
    }

    double PageX(double x) const { return x * 0.75; }
    // The page's y axis runs upwards from the bottom edge and the metafile's downwards from the
    // top, so logical y 200 becomes 842 - 150 = 692.
    double PageY(double y) const { return 842 - y * 0.75; }
};

TEST_F(RenderTextTest, ZeroCharacterKeepsTheRestOfTheLine) {
    // "ab\0cd" as an EXTTEXTOUTW record, with and without advances, in each
    // positioning mode: the zero draws nothing, "cd" is drawn and extracted.
    const std::u16string text(u"ab\0cd", 5);
    // The characters of the literal strings shown (none holds a ")").
    auto shown = [](const std::string& content) {
        // Joins the text between parentheses and drops everything else, so "(ab) Tj" and the
        // pieces of a TJ array with numbers between them give the same result.
        std::string s;
        for (size_t at = content.find('('); at != std::string::npos; at = content.find('(', at)) {
            const size_t close = content.find(')', at);
            if (close == std::string::npos) break;
            s += content.substr(at + 1, close - at - 1);
            at = close;
        }
        return s;
    };
    // The same records saved, one page each.
    TPdfDocument file;
    int32_t y = 40;
    int lines = 0;
    // Three positioning modes, each without and with advances, make six combinations, each checked
    // in its own content and then saved on its own page.
    for (TP p : {TP::tpKerningFromAveragePosition, TP::tpSetTextJustification, TP::tpExactTextCharacterPositining}) {
        for (bool dx : {false, true}) {
            // Gives each combination its own number in a failure message: twice the mode, plus one
            // when there are advances.
            SCOPED_TRACE(int(p) * 2 + dx);
            TText t;
            t.Ref = {40, y};
            t.Text = text;
            // Five entries for five units: the zero character has an advance too, so "c" and "d"
            // keep their own entries.
            if (dx) t.Dx = {9, 9, 9, 9, 9};
            const std::string out = RenderText(t, {}, p);
            // Dropping the glyph is not enough: the zero must not reach the content as a raw byte
            // either.
            EXPECT_EQ(out.find('\0'), std::string::npos);
            EXPECT_EQ(shown(out), "abcd") << out;
            TMetafile mf;
            mf.SetBytes(Record([&](TEmfWriter& w) {
                w.SelectObject(w.CreateFontIndirect(Font(-16)));
                PutText(w, t);
            }));
            // The same text goes into a second document, because the extraction below needs a
            // saved file with all the cases in it.
            file.AddPage();
            file.Canvas()->RenderMetaFile(mf, 1, 1, 0, 0, p, 99, 101, TC::tcClipReference);
            y += 40;
            ++lines;
        }
    }
    // The content has been checked by now; only the extraction depends on the external program, so
    // its absence skips just this part.
    if (!qeltest::HaveProgram("pdftotext")) GTEST_SKIP() << "pdftotext is not installed";
    qeltest::TTempDir dir;
    const std::string path = dir.File("zero.pdf");
    qeltest::WriteFile(path, qeltest::SaveToString(file));
    auto r = qeltest::RunCommand("pdftotext -enc UTF-8 " + qeltest::Quote(path) + " -");
    ASSERT_EQ(r.ExitCode, 0) << r.Output;
    std::string letters;
    // pdftotext adds spaces, line ends and a form feed after each page. They depend on the layout,
    // so only the letters are compared.
    for (char c : r.Output)
        if (c != ' ' && c != '\n' && c != '\f') letters += c;
    std::string expected;
    // One "abcd" for each page, six in all. A missing or a doubled string in any mode makes the
    // lengths differ.
    for (int i = 0; i < lines; ++i) expected += "abcd";
    EXPECT_EQ(letters, expected) << r.Output;
}

TEST_F(RenderTextTest, EachReplayOnAPageSelectsItsFont) {
    // Metafiles with the same font replayed one after another on a page, in
    // every positioning mode, with and without advances: each replay starts
    // after the previous one's Q, which forgot the font.
    TPdfDocument file;
    file.AddPage();
    // All six replays go onto one page, since a font remembered from an earlier replay can only be
    // wrong within the same content stream.
    const std::string content = qeltest::ContentAppended(file, [&](TPdfCanvas& c) {
        float y = 0;
        for (bool dx : {false, true}) {
            for (TP p :
                 {TP::tpKerningFromAveragePosition, TP::tpSetTextJustification, TP::tpExactTextCharacterPositining}) {
                TText t;
                t.Ref = {40, 40};
                t.Text = u"again";
                if (dx) t.Dx = {9, 9, 9, 9, 9};
                TMetafile mf;
                mf.SetBytes(Record([&](TEmfWriter& w) {
                    w.SelectObject(w.CreateFontIndirect(Font(-16)));
                    PutText(w, t);
                }));
                // Each replay is moved down by 30 more than the one before, so the strings do not
                // lie on top of each other.
                c.RenderMetaFile(mf, 1, 1, 0, y, p, 99, 101, TC::tcClipReference);
                y += 30;
            }
        }
    });
    int replays = 0;
    // Walks through the pieces that begin with "q" and run to the next "Q". Starting again at q +
    // 1 also visits a "q" nested in another one.
    for (size_t q = content.find("q\n"); q != std::string::npos; q = content.find("q\n", q + 1)) {
        const size_t end = content.find("Q\n", q);
        const std::string one = content.substr(q, end - q);
        // Pieces that show no text have no font to select and do not count as replays.
        if (one.find("BT") == std::string::npos) continue;
        ++replays;
        // A string is shown with Tj or, in an array, with TJ. The operator that is absent gives
        // npos, the largest value, so the minimum is the position of the one present.
        const size_t show = std::min(one.find("Tj"), one.find("TJ"));
        // If the font were never selected, the search would give npos and the comparison would
        // fail.
        EXPECT_LT(one.find(" Tf"), show) << one;
    }
    // Two settings of the advances times three modes. The count keeps the loop above from passing
    // because it found nothing to look at.
    EXPECT_EQ(replays, 6) << content;
    if (!qeltest::HaveProgram("pdftotext")) GTEST_SKIP() << "pdftotext is not installed";
    qeltest::TTempDir dir;
    const std::string path = dir.File("again.pdf");
    qeltest::WriteFile(path, qeltest::SaveToString(file));
    auto r = qeltest::RunCommand("pdftotext -enc UTF-8 " + qeltest::Quote(path) + " -");
    // pdftotext reports text shown while no font is set with a message that begins this way.
    EXPECT_EQ(r.Output.find("No font"), std::string::npos) << r.Output;
}

TEST_F(RenderTextTest, PlacementAndAlignment) {
    const TFontSpec spec = SpecOf(Font(-16));
    // With an ascent or descent of zero, the top and bottom cases would expect the same y as the
    // reference point and prove nothing.
    ASSERT_GT(spec.ascent, 0);
    ASSERT_GT(spec.descent, 0);
    const std::vector<int32_t> dx{100, 100, 100};  // a recorded width of 300
    // The starts follow from the reference (400, 200) and the recorded width of 300: centred text
    // begins at 400 - 150 = 250 and right-aligned text at 400 - 300 = 100, which is 75 points on
    // the page.
    struct {
        const char* Name;
        uint32_t Align;
        TDraw Setup;
        int X, Y;  // logical start of the text line
    } cases[] = {
        {"left, top: down by the ascent", TA_LEFT | TA_TOP, {}, 400, 200 + spec.ascent},
        {"centre: half the recorded width", TA_CENTER, {}, 250, 200 + spec.ascent},
        {"right: the whole width", TA_RIGHT, {}, 100, 200 + spec.ascent},
        {"bottom: up by the descent", TA_BOTTOM, {}, 400, 200 - spec.descent},
        {"baseline: em height less cell", TA_BASELINE, {}, 400, 200 - (16 - std::abs(spec.cell))},
    };
    for (auto& c : cases) {
        TText t;
        t.Ref = {400, 200};
        t.Text = u"abc";
        t.Dx = dx;
        std::string out = RenderText(t, [&](TEmfWriter& w) { w.SetTextAlign(c.Align); });
        // The match runs from BT to ET without a gap, so it also proves that plain text is placed
        // by a single Td with no text matrix, spacing or scaling operator inside.
        EXPECT_TRUE(Has(out, "BT\n" + Td(PageX(c.X), PageY(c.Y)) + "/F0 12 Tf\n(abc) Tj\nET\n")) << c.Name << "\n"
                                                                                                 << out;
    }

    // A mirrored x axis moves the other way: x' = 400 - x.
    TText t;
    t.Text = u"abc";
    t.Dx = dx;
    std::string out = RenderText(t, [](TEmfWriter& w) {
        // Window and viewport have extents of the same size, so only the direction of x changes.
        // The y coordinates keep their scale and their expected value.
        w.SetTextAlign(TA_RIGHT);
        w.SetMapMode(MM_ANISOTROPIC);
        w.SetWindowExtEx(100, 100);
        w.SetViewportExtEx(-100, 100);
        w.SetViewportOrgEx(400, 0);
    });
    // The reference x 100 maps to 300, and the recorded width of 300 must be taken off on the
    // device side, which leaves 0. In logical terms the start moves to 400, to the right instead
    // of to the left.
    EXPECT_TRUE(Has(out, "BT\n" + Td(0, PageY(200 + spec.ascent)))) << out;

    // Without an advance array the PDF width is the target width.
    TText noDx;
    noDx.Ref = {400, 200};
    out = RenderText(noDx, [](TEmfWriter& w) { w.SetTextAlign(TA_RIGHT); });
    // The right edge stays at 400, so the start is 400 less the width that the PDF font gives
    // "Hello".
    EXPECT_TRUE(Has(out, "BT\n" + Td(PageX(400 - PdfWidth(u"Hello")), PageY(200 + spec.ascent)))) << out;

    // Advances that add up to less than the bounds are not used either.
    TText narrow = noDx;
    // The advances add up to 50 and the bounds are 100 wide, so the PDF font's width is the one
    // that counts.
    narrow.Dx = {10, 10, 10, 10, 10};
    narrow.Bounds = {300, 200, 400, 220};
    out = RenderText(narrow, [](TEmfWriter& w) { w.SetTextAlign(TA_RIGHT); });
    EXPECT_TRUE(Has(out, "BT\n" + Td(PageX(400 - PdfWidth(u"Hello")), PageY(200 + spec.ascent)))) << out;
    // Now the bounds are 50 wide and the advances, also 50, are no longer less. They are used, and
    // the text starts at 400 - 50 = 350.
    narrow.Bounds = {300, 200, 350, 220};
    out = RenderText(narrow, [](TEmfWriter& w) { w.SetTextAlign(TA_RIGHT); });
    EXPECT_TRUE(Has(out, "BT\n" + Td(PageX(350), PageY(200 + spec.ascent)))) << out;
}

TEST_F(RenderTextTest, CurrentPositionAdvancesByTheTargetWidth) {
    const TFontSpec spec = SpecOf(Font(-16));
    // The text's own reference point (100, 200) must be ignored: with TA_UPDATECP the current
    // position supplies the start.
    TText t;
    t.Text = u"ab";
    t.Dx = {40, 81};
    std::string out = Render([&](TEmfWriter& w) {
        w.SelectObject(w.CreateFontIndirect(Font(-16)));
        w.SetTextAlign(TA_UPDATECP);
        w.MoveToEx(50, 60);
        PutText(w, t);
        // The identical record is played twice, so any difference in placement comes from the
        // current position alone.
        PutText(w, t);
    });
    EXPECT_TRUE(Has(out, "BT\n" + Td(PageX(50), PageY(60 + spec.ascent)))) << out;
    // The first string moved the position by 40 + 81 = 121, to 50 + 121 = 171. The y stays at 60,
    // and top alignment adds the ascent for both strings.
    EXPECT_TRUE(Has(out, "BT\n" + Td(PageX(171), PageY(60 + spec.ascent)))) << out;
}

TEST_F(RenderTextTest, WidthReconciliation) {
    const std::u16string spaced = u"a b c d";  // three spaces
    const std::u16string solid = u"WWWWWWWWWWWWWWWWWWWW";
    const int64_t ms = PdfWidth(spaced), mw = PdfWidth(solid);
    // One case takes 10 units off this width and needs a target above zero.
    ASSERT_GT(ms, 10);
    // mw / 200 is an integer division. Below 200 it would be 0, and the 100.5 % case would test
    // equal widths instead.
    ASSERT_GT(mw, 200) << "the ratios below need a wide string";
    // Rounded down to whole units, so the scale is not exactly 110 %. A width of 302 would give
    // 332, which is 109.93 %; the expected Tz is therefore worked out from this value.
    const int64_t t110 = mw * 11 / 10;
    const std::string tz110 = qeltest::Written([&](TPdfWrite& w) { w.Add(double(float(t110 * 100.0 / mw))); });
    // Word spacing is written in points: 30 units over three spaces are 10 units each, 7.5 points,
    // hence "7.5 Tw". Two units over three spaces are less than one unit for each space, and there
    // the whole string is scaled.
    struct {
        const char* Name;
        TP Positioning;
        std::u16string Text;
        int64_t Target;
        float Bottom, Top;
        // Tz and Tw are text state and outlive ET. What is set ahead of the string must be put
        // back after it, or the next text would inherit it.
        std::vector<std::string> Before;  // between the font and "BT"
        std::vector<std::string> After;   // after "ET"
        std::vector<std::string> Absent;
    } cases[] = {
        {"30 units over three spaces: 10 units each",
         TP::tpSetTextJustification,
         spaced,
         ms + 30,
         99,
         101,
         {"7.5 Tw\n"},
         {"0 Tw\n"},
         {"Tz"}},
        {"2 units over three spaces: scaled instead",
         TP::tpSetTextJustification,
         spaced,
         ms + 2,
         99,
         101,
         {" Tz\n"},
         {"100 Tz\n"},
         {"Tw"}},
        {"narrower than the PDF width: scaled",
         TP::tpSetTextJustification,
         spaced,
         ms - 10,
         99,
         101,
         {" Tz\n"},
         {"100 Tz\n"},
         {"Tw"}},
        {"no spaces: scaled",
         TP::tpSetTextJustification,
         solid,
         t110,
         99,
         101,
         {tz110 + " Tz\n"},
         {"100 Tz\n"},
         {"Tw"}},
        {"110 % is scaled",
         TP::tpKerningFromAveragePosition,
         solid,
         t110,
         99,
         101,
         {tz110 + " Tz\n"},
         {"100 Tz\n"},
         {"Tw"}},
        {"100.5 % is not", TP::tpKerningFromAveragePosition, solid, mw + mw / 200, 99, 101, {}, {}, {"Tz", "Tw"}},
        {"nor 110 % with wider limits", TP::tpKerningFromAveragePosition, solid, t110, 50, 150, {}, {}, {"Tz", "Tw"}},
        {"kerning mode ignores spaces",
         TP::tpKerningFromAveragePosition,
         spaced,
         ms + 30,
         99,
         101,
         {" Tz\n"},
         {"100 Tz\n"},
         {"Tw"}},
        {"equal widths write nothing", TP::tpSetTextJustification, spaced, ms, 99, 101, {}, {}, {"Tz", "Tw"}},
    };
    for (auto& c : cases) {
        TText t;
        t.Text = c.Text;
        // Only the sum of the advances matters in these two modes, so the whole target width can
        // sit on the first character.
        t.Dx = Advances(c.Text.size(), c.Target);
        std::string out = RenderText(t, {}, c.Positioning, TC::tcClipReference, Font(-16), c.Bottom, c.Top);
        // BT and ET split the output, so that a setting and its reset are each looked for on the
        // proper side of the string.
        size_t bt = out.find("BT\n"), et = out.find("ET\n");
        ASSERT_NE(bt, std::string::npos) << c.Name;
        ASSERT_NE(et, std::string::npos) << c.Name;
        for (auto& s : c.Before) EXPECT_TRUE(Has(out.substr(0, bt), s)) << c.Name << ": " << s << "\n" << out;
        for (auto& s : c.After) EXPECT_TRUE(Has(out.substr(et), s)) << c.Name << ": " << s << "\n" << out;
        // Unwanted operators are looked for in the whole output, so not even a superfluous reset
        // may appear.
        for (auto& s : c.Absent) EXPECT_FALSE(Has(out, s)) << c.Name << ": " << s << "\n" << out;
    }
}

TEST_F(RenderTextTest, ExactCharacterPositions) {
    const TFontSpec spec = SpecOf(Font(-16));
    TText t;
    t.Text = u"abcde";
    // The advances rise in steps of ten, so they cannot all match the glyph widths and the string
    // has to be broken up by adjustments.
    t.Dx = {10, 20, 30, 40, 50};
    std::string out = RenderText(t, {}, TP::tpExactTextCharacterPositining);
    // One text object, one array; where the glyphs land is read back in
    // RenderPositionedTextTest.
    const double y = PageY(200 + spec.ascent);
    EXPECT_EQ(Count(out, "BT\n"), 1u) << out;
    // The Td places the first character only; the others follow from the numbers in the array.
    EXPECT_TRUE(Has(out, "BT\n" + Td(75, y))) << out;
    EXPECT_EQ(Count(out, " TJ\n"), 1u) << out;
    EXPECT_TRUE(Has(out, "[(a)")) << out;
    EXPECT_TRUE(Has(out, "(e)] TJ\n")) << out;
    // The advances already fix where each glyph goes. Scaling as well would apply the recorded
    // width twice.
    EXPECT_FALSE(Has(out, "Tz")) << out;

    // Without advances there are no positions to keep, and under a font angle the array form is
    // not used. In both cases the string is shown in one piece. An escapement of 900 is in tenths
    // of a degree, 90 degrees.
    struct {
        const char* Name;
        bool Dx;
        int Escapement;
    } fallbacks[] = {{"no advance array", false, 0}, {"a font angle", true, 900}};
    for (auto& f : fallbacks) {
        TText u = t;
        if (!f.Dx) u.Dx.clear();
        LogFontW lf = Font(-16);
        lf.lfEscapement = f.Escapement;
        out = RenderText(u, {}, TP::tpExactTextCharacterPositining, TC::tcClipReference, lf);
        EXPECT_EQ(Count(out, "BT\n"), 1u) << f.Name << "\n" << out;
        EXPECT_TRUE(Has(out, "(abcde) Tj\n")) << f.Name << "\n" << out;
    }
}

TEST_F(RenderTextTest, ExactPositionsStepOverSurrogatePairs) {
    // A pair is one character placed once, at the sum of its two units'
    // advances (on the first unit, or split between both).
    const LogFontW lf = Font(-16, u"HanaMinB");
    const TFontSpec spec = SpecOf(lf);
    TText t;
    t.Text = u"a\U00020000b\U0002A6A5c";
    // Seven entries for seven UTF-16 units. The first pair has 20 + 0 on its units, the second 15
    // + 25, so "c" starts 10 + 20 + 30 + 40 = 100 units after "a".
    t.Dx = {10, 20, 0, 30, 15, 25, 50};
    std::string out = RenderText(t, {}, TP::tpExactTextCharacterPositining, TC::tcClipReference, lf);
    // Selects the face again after the replay to get at the font object that the document uses,
    // and through it the resource names and glyph numbers expected below.
    auto* f = dynamic_cast<TPdfFontTrueType*>(doc.Canvas()->SetFont("HanaMinB", 12, 0));
    ASSERT_NE(f, nullptr);
    auto hex = [&](char32_t c) {
        char b[8];
        std::snprintf(b, sizeof b, "%04X", GetGlyphIndex(*doc.GetDCWithFont(f), c));
        return std::string(b);
    };
    // Glyph 0 stands for a missing character. If the face had no such glyph, the search below
    // would look for 0000 and say nothing about the pair.
    ASSERT_NE(hex(0x20000), "0000");
    const double y = PageY(200 + spec.ascent);
    EXPECT_EQ(Count(out, "BT\n"), 1u) << out;
    // Characters outside WinAnsi are written as glyph numbers in a second font object of the same
    // face, which has a resource name of its own and is selected by its own Tf.
    const std::string sibling = "/" + f->UnicodeFont()->ShortCut() + " 12 Tf\n";
    const std::string winAnsi = "/" + f->ShortCut() + " 12 Tf\n";
    // Each pair is one glyph of the sibling between the strings of the
    // WinAnsi font.
    const size_t a = out.find(winAnsi + "[(a)] TJ\n"), first = out.find(sibling + "[<" + hex(0x20000) + ">] TJ\n"),
                 b = out.find("(b)] TJ\n"), second = out.find("<" + hex(0x2A6A5) + ">] TJ\n"),
                 c = out.find("(c)] TJ\n");
    EXPECT_TRUE(Has(out, "BT\n" + Td(75, y))) << out;
    ASSERT_NE(a, std::string::npos) << out;
    ASSERT_NE(first, std::string::npos) << out;
    ASSERT_NE(b, std::string::npos) << out;
    ASSERT_NE(second, std::string::npos) << out;
    ASSERT_NE(c, std::string::npos) << out;
    // The five pieces must come in reading order. All were found above, so none of these
    // comparisons is made with npos.
    EXPECT_LT(a, first);
    EXPECT_LT(first, b);
    EXPECT_LT(b, second);
    EXPECT_LT(second, c);
}

TEST_F(RenderTextTest, CharactersTheFontLacksComeFromFallbackFonts) {
    // The Chinese font has no Hebrew: the alef is drawn with a face that has
    // it, between strings of the font's own sibling, and measured there.
    const LogFontW lf = Font(-16, u"AR PL UMing CN");
    TText t;
    // The alef stands between two Chinese characters, so the replay has to switch to the other
    // face and back again within one string.
    t.Text = u"中א文";
    std::string out = RenderText(t, {}, TP::tpSetTextJustification, TC::tcClipReference, lf);
    auto* main = dynamic_cast<TPdfFontTrueType*>(doc.Canvas()->SetFont("AR PL UMing CN", 12, 0));
    ASSERT_NE(main, nullptr);
    TPdfFontTrueType* other = doc.Canvas()->FallbackFontFor(main, U'א');
    ASSERT_NE(other, nullptr);
    // If the main font were returned, the order of fonts checked below would be meaningless.
    ASSERT_NE(other, main);
    ASSERT_NE(other->UnicodeFont(), nullptr);
    const std::string mainTf = "/" + main->UnicodeFont()->ShortCut() + " 12 Tf\n";
    const std::string otherTf = "/" + other->UnicodeFont()->ShortCut() + " 12 Tf\n";
    // The main font has to be selected a second time after the alef, so the third search starts
    // beyond the first hit.
    const size_t first = out.find(mainTf), second = out.find(otherTf), third = out.find(mainTf, first + 1);
    ASSERT_NE(first, std::string::npos) << out;
    ASSERT_NE(second, std::string::npos) << out;
    ASSERT_NE(third, std::string::npos) << out;
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
    auto hex = [](uint16_t g) {
        char b[8];
        std::snprintf(b, sizeof b, "%04X", g);
        return std::string(b);
    };
    // The number is the glyph's index in the fallback face. The same character's index in the main
    // font would show another glyph, or none.
    EXPECT_TRUE(Has(out, otherTf + "<" + hex(other->GlyphOf(U'א')) + "> Tj\n")) << out;
    // The width the replay reconciles with is the fallback glyph's.
    const int alef = other->GetWideCharWidth(U'א');
    EXPECT_GT(alef, 0);
    // Glyph widths are in thousandths of the font size, hence width * 12 / 1000. The canvas still
    // has the main font at size 12 from the SetFont above, so this measures through the fallback.
    EXPECT_FLOAT_EQ(doc.Canvas()->UnicodeTextWidth(u"א"), float(alef * 12.0 / 1000));
}

TEST_F(RenderTextTest, OpaqueBackground) {
    // The advances add up to 130, so the box ends at 230. Right and bottom edges are left out: 129
    // units wide and 15 high. A PDF rectangle starts at its lower left corner, hence PageY(215).
    const std::string box =
        Num(75) + Num(PageY(215)) + Num(PageX(129)) + Num(PageX(15)) + "re\nf\n";              // (100, 200)-(230, 216)
    // Again without the last column and row: 199 * 0.75 = 149.25 wide and 39 * 0.75 = 29.25 high,
    // from the lower edge at 229.
    const std::string rcl = Num(75) + Num(PageY(229)) + Num(149.25) + Num(29.25) + "re\nf\n";  // (100, 190)-(300, 230)
    struct {
        const char* Name;
        TDraw Setup;
        uint32_t Options;
        std::string Fill;  // empty: no background
        RectL Rcl{0, 0, 0, 0};
    } cases[] = {
        {"opaque mode, background colour of the brush",
         [](TEmfWriter& w) {
             // Metafile colours hold red in the lowest byte, so 0x0000FF is red, written "1 0 0
             // rg", and 0x00FF00 is green.
             w.SelectObject(w.CreateBrushIndirect(BS_SOLID, 0x0000FF));
             w.SetBkMode(OPAQUE);
             w.SetBkColor(0x0000FF);
         },
         0, "1 0 0 rg\n" + box},
        {"opaque mode, another background colour",
         [](TEmfWriter& w) {
             w.SelectObject(w.CreateBrushIndirect(BS_SOLID, 0x0000FF));
             w.SetBkMode(OPAQUE);
             w.SetBkColor(0x00FF00);
         },
         0, ""},
        {"ETO_OPAQUE fills its rectangle with the background colour, not the brush",
         [](TEmfWriter& w) {
             w.SelectObject(StockObject(GRAY_BRUSH));
             w.SetBkColor(0x00FF00);
         },
         ETO_OPAQUE | ETO_CLIPPED, "W\nn\n0 1 0 rg\n" + rcl, RectL{100, 190, 300, 230}},
        {"ETO_OPAQUE without ETO_CLIPPED fills the rectangle and does not clip",
         [](TEmfWriter& w) {
             w.SelectObject(StockObject(GRAY_BRUSH));
             w.SetBkColor(0x00FF00);
         },
         ETO_OPAQUE, "0 1 0 rg\n" + rcl, RectL{100, 190, 300, 230}},
        {"ETO_OPAQUE without a brush, white background", [](TEmfWriter& w) { w.SetBkColor(0xFFFFFF); },
         ETO_OPAQUE | ETO_CLIPPED, "W\nn\n1 1 1 rg\n" + rcl, RectL{100, 190, 300, 230}},
        {"ETO_OPAQUE without a rectangle paints nothing",
         [](TEmfWriter& w) { w.SelectObject(StockObject(GRAY_BRUSH)); }, ETO_OPAQUE, ""},
        {"no brush, no background", [](TEmfWriter&) {}, ETO_OPAQUE, ""},
    };
    for (auto& c : cases) {
        TText t;
        t.Dx = {30, 30, 30, 20, 20};
        t.Options = c.Options;
        t.Rcl = c.Rcl;
        std::string out = RenderText(t, c.Setup);
        // What comes before BT must end with the fill, followed at once by the text colour. That
        // keeps the background beneath the text and stops the text from being drawn in the
        // background's colour.
        size_t bt = out.find("BT\n");
        ASSERT_NE(bt, std::string::npos) << c.Name;
        // The empty string stands for no fill at all, so no rectangle of any kind may be written.
        if (c.Fill.empty())
            EXPECT_FALSE(Has(out, " re\n")) << c.Name << "\n" << out;
        else
            EXPECT_TRUE(Has(out.substr(0, bt + 3), c.Fill + "0 0 0 rg\nBT\n")) << c.Name << "\n" << out;
    }
}

TEST_F(RenderTextTest, ClippingModes) {
    // rcl (100, 190)-(300, 230) and bounds (100, 195)-(200, 225) in page units.
    const std::string rcl = "q\n" + Num(75) + Num(PageY(229)) + Num(149.25) + Num(29.25) + "re\nh\nW\n";
    // 99 units wide and 29 high, as the last column and row are left out: 99 * 0.75 = 74.25 and 29
    // * 0.75 = 21.75.
    const std::string bounds = "q\n" + Num(75) + Num(PageY(224)) + Num(74.25) + Num(21.75) + "re\nh\nW\n";
    // The meta box of the 600 x 400 header bounds (0, 0)-(599, 399).
    const std::string meta = "q\n" + Num(0) + Num(PageY(398)) + Num(448.5) + Num(298.5) + "re\nh\nW\n";
    // A copy of no region data puts the default clip region in force. The clip box is then the
    // whole meta box, which only the "always" mode uses.
    auto regionInForce = [](TEmfWriter& w) {
        struct {
            uint32_t cb, mode;
        } r{0, RGN_COPY};
        w.Record(EMR_EXTSELECTCLIPRGN, Body(r));
    };
    struct {
        const char* Name;
        TC Clipping;
        bool Rcl;
        TDraw Setup;
        std::string Clip;  // empty: no clipping
        // Set by default; the rows ending in 0 test a rectangle that is recorded without the flag
        // asking to clip to it.
        uint32_t Options = ETO_CLIPPED;
    } cases[] = {
        {"reference: the record's rectangle", TC::tcClipReference, true, {}, rcl},
        {"reference: a rectangle without ETO_CLIPPED", TC::tcClipReference, true, {}, "", 0},
        {"reference: nothing else", TC::tcClipReference, false, regionInForce, ""},
        {"explicit: the rectangle even without ETO_CLIPPED", TC::tcClipExplicit, true, {}, rcl, 0},
        {"explicit: the rectangle first", TC::tcClipExplicit, true, {}, rcl},
        {"explicit: else the bounds", TC::tcClipExplicit, false, {}, bounds},
        {"always: the rectangle first", TC::tcAlwaysClip, true, regionInForce, rcl},
        {"always: else the clip box in force", TC::tcAlwaysClip, false, regionInForce, meta},
        {"always: no clip box in force", TC::tcAlwaysClip, false, {}, ""},
        {"never", TC::tcNeverClip, true, regionInForce, ""},
    };
    for (auto& c : cases) {
        TText t;
        t.Dx = {20, 20, 20, 20, 20};
        // The bounds are in every case, also where they must not be used, so a mode that wrongly
        // fell back on them would be noticed.
        t.Bounds = {100, 195, 200, 225};
        // Otherwise the rectangle stays all zero and counts as not given.
        if (c.Rcl) t.Rcl = {100, 190, 300, 230};
        t.Options = c.Options;
        std::string out = RenderText(t, c.Setup, TP::tpSetTextJustification, c.Clipping);
        if (c.Clip.empty()) {
            EXPECT_FALSE(Has(out, "W\n")) << c.Name << "\n" << out;
        } else {
            // The text colour is written after the "q" and the clip path. It belongs to that saved
            // state and is lost again with its "Q".
            EXPECT_TRUE(Has(out, c.Clip + "n\n0 0 0 rg\nBT\n")) << c.Name << "\n" << out;
            // The clip is undone directly after the string, so it cannot cut off what the next
            // record draws.
            EXPECT_TRUE(Has(out, "ET\nQ\n")) << c.Name << "\n" << out;
        }
    }

    // A clipped background is filled inside the clip; after the restore the
    // fill colour is written again.
    TText t;
    t.Dx = {20, 20, 20, 20, 20};
    t.Rcl = {100, 190, 300, 230};
    t.Options = ETO_OPAQUE | ETO_CLIPPED;
    std::string out = Render([&](TEmfWriter& w) {
        w.SelectObject(w.CreateFontIndirect(Font(-16)));
        w.SelectObject(StockObject(BLACK_BRUSH));
        PutText(w, t);
        PutText(w, t);
    });
    // Here the background and the text are both black, so the one "0 0 0 rg" serves the fill and
    // the string, and BT follows the fill directly.
    const std::string fill = "n\n0 0 0 rg\n" + Num(75) + Num(PageY(229)) + Num(149.25) + Num(29.25) + "re\nf\n";
    EXPECT_TRUE(Has(out, rcl + fill + "BT\n")) << out;
    // One for each of the two texts. The "Q" after the first drops the colour, so relying on the
    // remembered value for the second would paint with whatever was in force before the clip.
    EXPECT_EQ(Count(out, "0 0 0 rg\n"), 2u) << out;
}

TEST_F(RenderTextTest, UnderlineAndStrikeOut) {
    // At 72 pixels per inch one logical unit is one point: Size 12 gives a
    // line 0.8 wide, drawn one device pixel (1 point) wide, 1.5 below or 4
    // above the baseline, in the text colour; the pen in use before is
    // realised again afterwards.
    TPdfDocument d72;
    // A document of its own, since the fixture's document works with 0.75 point to the unit. The
    // metafile is therefore built and replayed by hand further down.
    d72.SetScreenLogPixels(72);
    d72.SetCompressionMethod(TPdfCompressionMethod::cmNone);
    d72.AddPage();
    const TFontSpec spec = SpecOf(Font(-12));
    // Baseline alignment moves the text up by the difference between the em height asked for and
    // the face's cell value, the same rule as in PlacementAndAlignment.
    const double baseline = 200 - (12 - std::abs(spec.cell));  // TA_BASELINE
    // The face's own lines: the underscore below the baseline, the
    // strike-out above it.
    ASSERT_TRUE(spec.hasLines);
    // Offsets are in logical units with y running downwards: positive lies below the baseline and
    // negative above it.
    EXPECT_GE(spec.underlineOffset, 0);
    EXPECT_GT(spec.underlineSize, 0);
    EXPECT_LT(spec.strikeOffset, 0);
    struct {
        const char* Name;
        bool Underline, StrikeOut;
        double Offset, Width;
    } cases[] = {{"underline", true, false, double(spec.underlineOffset), double(spec.underlineSize)},
                 {"strike-out", false, true, double(spec.strikeOffset), double(spec.strikeSize)}};
    for (auto& c : cases) {
        LogFontW lf = Font(-12);
        lf.lfUnderline = c.Underline;
        lf.lfStrikeOut = c.StrikeOut;
        TText t;
        t.Dx = {10, 10, 10, 10, 10};
        TEmfWriter w(600, 400);
        w.SelectObject(w.CreateFontIndirect(lf));
        w.SetTextAlign(TA_BASELINE);
        w.SetTextColor(0xFF0000);
        // A green pen, 3 wide, in contrast to the blue text, so that the decoration line and the
        // restored pen cannot be mistaken for each other.
        w.SelectObject(w.CreatePen(PS_DASH, 3, 0x00FF00));
        w.MoveToEx(0, 0);
        // This line is drawn before the text so that the pen is already written to the content.
        // The decoration replaces it, and the check is that it comes back.
        w.LineTo(5, 5);
        PutText(w, t);
        TMetafile mf;
        mf.SetBytes(w.Finish());
        TPdfWrite& out = d72.Canvas()->Contents()->Writer();
        // The page's content grows with each case. Its length before the replay marks where the
        // new part begins.
        std::string before = out.ToPDFString();
        d72.Canvas()->RenderMetaFile(mf);
        std::string s = out.ToPDFString().substr(before.size());
        const double y = 842 - (baseline + c.Offset);
        // The line is one device pixel at least; the pen (wide, so solid)
        // only needs its colour and width back.
        const std::string want = "ET\n0 0 1 RG\n" + Num(std::max(c.Width, 1.0)) + "w\n" + Num(100) + Num(y) + "m\n" +
                                 Num(150) + Num(y) + "l\nS\n0 1 0 RG\n3 w\n";
        EXPECT_TRUE(Has(s, want)) << c.Name << "\n" << s;
    }
}

// A decoration line inside the clip of a clipped text sets the stroke
// there; after the clip's "Q" the next line writes its pen again.
TEST_F(RenderTextTest, PenAfterClippedDecoratedText) {
    LogFontW lf = Font(-12);
    lf.lfUnderline = 1;
    TText t;
    t.Rcl = RectL{90, 150, 300, 250};
    t.Options = ETO_CLIPPED;
    TEmfWriter w(600, 400);
    w.SelectObject(w.CreateFontIndirect(lf));
    w.SelectObject(w.CreatePen(PS_SOLID, 3, 0x00FF00));
    PutText(w, t);
    // Drawn with the pen selected before the text. The replay must not assume that the pen is
    // still in force after the clip's restore.
    w.MoveToEx(0, 0);
    w.LineTo(5, 5);
    TMetafile mf;
    mf.SetBytes(w.Finish());
    TPdfWrite& out = doc.Canvas()->Contents()->Writer();
    const std::string before = out.ToPDFString();
    doc.Canvas()->RenderMetaFile(mf);
    const std::string s = out.ToPDFString().substr(before.size());
    // The output ends with the "Q" of the replay itself. Starting three characters from the end
    // steps over that one and finds the "Q" that closes the clip.
    const size_t clipEnd = s.rfind("Q\n", s.size() - 3);
    ASSERT_NE(clipEnd, std::string::npos) << s;
    // Only what follows the clip counts: a pen written inside it has been undone by the restore.
    const std::string after = s.substr(clipEnd);
    EXPECT_TRUE(Has(after, "0 1 0 RG\n")) << s;
    EXPECT_TRUE(Has(after, " w\n")) << s;
}

TEST_F(RenderTextTest, DecorationLinesSitOnTheBaseline) {
    const TFontSpec spec = SpecOf(Font(-16));
    LogFontW lf = Font(-16);
    lf.lfUnderline = 1;
    lf.lfStrikeOut = 1;
    TText t;
    t.Dx = {20, 20, 20, 20, 20};
    std::string out = RenderText(t, {}, TP::tpSetTextJustification, TC::tcClipReference, lf);
    // At the face's underscore and strike-out positions from the baseline.
    const double base = 200 + spec.ascent;
    // Both offsets are added to the same baseline. The strike-out's is negative and so moves its
    // line up.
    const double under = base + spec.underlineOffset, strike = base + spec.strikeOffset;
    // Five advances of 20 make 100 units, 75 points, so the lines run from 75 to 150. The cast to
    // float brings the expected value to single precision before it is rounded.
    EXPECT_TRUE(Has(out, Num(75) + Num(float(PageY(under))) + "m\n" + Num(150) + Num(float(PageY(under))) + "l\nS\n"))
        << out;
    EXPECT_TRUE(Has(out, Num(75) + Num(float(PageY(strike))) + "m\n")) << out;
    EXPECT_TRUE(Has(out, Num(spec.underlineSize * 0.75) + "w\n")) << "units of 0.75 point\n" << out;
}

TEST_F(RenderTextTest, Rotation) {
    const TFontSpec spec = SpecOf(Font(-16));
    // A font angle turns the alignment shift as well: at 90 degrees the ascent moves the start to
    // the right, x 100 + ascent, and at 180 degrees it moves it up, y 200 - ascent. A world
    // transform maps the point already shifted: (x, y) becomes (-y, x), so (100, 200 + ascent)
    // lands at (-200 - ascent, 100).
    struct {
        const char* Name;
        int Escapement, Orientation;
        XForm World;
        std::string Matrix;  // the text matrix written after "BT"
    } cases[] = {
        {"font angle 90: shifts turn with the text",
         900,
         0,
         {},
         "0 1 -1 0 " + Num(PageX(100 + spec.ascent)) + Num(PageY(200)) + "Tm\n"},
        {"orientation before escapement",
         900,
         1800,
         {},
         "-1 0 0 -1 " + Num(PageX(100)) + Num(PageY(200 - spec.ascent)) + "Tm\n"},
        // The world turns the top-aligned origin (100, 200 + ascent) too.
        {"world rotation by 90 degrees",
         0,
         0,
         {0, 1, -1, 0, 0, 0},
         "0 -1 1 0 " + Num(PageX(-200 - spec.ascent)) + Num(PageY(100)) + "Tm\n"},
        {"world rotation by 180 degrees",
         0,
         0,
         {-1, 0, 0, -1, 0, 0},
         "-1 0 0 -1 " + Num(PageX(-100)) + Num(PageY(-200 - spec.ascent)) + "Tm\n"},
        {"world rotation by 45 degrees turns clockwise on the page",
         0,
         0,
         {0.70710678f, 0.70710678f, -0.70710678f, 0.70710678f, 0, 0},
         "0.71 -0.71 0.71 0.71 " + Num(float(PageX((100 - 200 - spec.ascent) * 0.70710678))) +
             Num(float(PageY((100 + 200 + spec.ascent) * 0.70710678))) + "Tm\n"},
        {"font angle 90 inside a world rotation by 90 degrees",
         900,
         0,
         {0, 1, -1, 0, 0, 0},
         "1 0 0 1 " + Num(PageX(-200)) + Num(PageY(100 + spec.ascent)) + "Tm\n"},
    };
    for (auto& c : cases) {
        LogFontW lf = Font(-16);
        lf.lfEscapement = c.Escapement;
        lf.lfOrientation = c.Orientation;
        TText t;
        t.Dx = {50, 50, 50, 50, 50};  // far from the PDF width: no scaling under an angle
        XForm world = c.World;
        std::string out = RenderText(
            t, [&](TEmfWriter& w) { w.SetWorldTransform(world); }, TP::tpKerningFromAveragePosition,
            TC::tcClipReference, lf);
        EXPECT_TRUE(Has(out, "BT\n" + c.Matrix + "/F0 12 Tf\n(Hello) Tj\n")) << c.Name << "\n" << out;
        // Only text turned by its font alone is exempt from scaling. Under a world rotation the
        // string may be scaled along its baseline, so those cases are left out.
        if (c.Escapement && c.World.eM12 == 0) {
            EXPECT_FALSE(Has(out, "Tz")) << c.Name << "\n" << out;
        }
    }

    // A uniform scale is no rotation: placed like plain text, whether above
    // or below 1 (below 1 it once passed for a rotation and came out upside down).
    TText t;
    std::string out = RenderText(t, [](TEmfWriter& w) { w.SetWorldTransform({2, 0, 0, 2, 0, 0}); });
    // The reference (100, 200) becomes (200, 400), and the ascent doubles with it: 200 units are
    // 150 points across.
    EXPECT_TRUE(Has(out, "BT\n" + Td(150, 842 - (400 + 2 * spec.ascent) * 0.75))) << out;
    out = RenderText(t, [](TEmfWriter& w) { w.SetWorldTransform({0.5f, 0, 0, 0.5f, 0, 0}); });
    EXPECT_FALSE(Has(out, "Tm\n")) << out;
    // Halved, the reference is (50, 100): 50 units are 37.5 points across, and half the ascent is
    // added below.
    EXPECT_TRUE(Has(out, "BT\n" + Td(37.5, 842 - (100 + 0.5 * spec.ascent) * 0.75))) << out;
}

// The glyphs take the whole world transform: a shear shears them, a mirror
// mirrors them, a stretch stretches them, a scaled turn turns and scales
// them; the characters of an advance array follow the mapped baseline.
TEST_F(RenderTextTest, GlyphsUnderTheWorldTransform) {
    const TFontSpec spec = SpecOf(Font(-16));
    const double top = 200 + spec.ascent;  // logical baseline of top-aligned text at y 200
    // Off-diagonal signs change because the page's y axis points up: a world shear of 0.5 is
    // written as -0.5. The font size takes up the scale across the baseline, so a stretch of 2 in
    // x stays in the matrix at size 12, while a turn scaled by 2 becomes size 24 with a pure
    // rotation.
    struct {
        const char* Name;
        XForm World;
        const char* Size;    // the font size written with Tf
        const char* Matrix;  // the linear part of the text matrix
    } cases[] = {
        {"shear: the glyphs lean with the y axis", {1, 0, 0.5f, 1, 0, 0}, "12", "1 0 -0.5 1 "},
        {"mirror: the glyphs face left", {-1, 0, 0, 1, 0, 0}, "12", "-1 0 0 1 "},
        {"upside down: the glyphs hang", {1, 0, 0, -1, 0, 0}, "12", "1 0 0 -1 "},
        {"stretch: wider glyphs at the height's size", {2, 0, 0, 1, 0, 0}, "12", "2 0 0 1 "},
        {"scaled turn by 90 degrees: turned, twice the size", {0, 2, -2, 0, 0, 0}, "24", "0 -1 1 0 "},
    };
    for (auto& c : cases) {
        const XForm X = c.World;
        // Maps a logical point through the world transform first and then to the page, so the
        // expected start holds for every row of the table.
        auto at = [&](double x, double y) {
            return Num(float(PageX(x * X.eM11 + y * X.eM21 + X.eDx))) +
                   Num(float(PageY(x * X.eM12 + y * X.eM22 + X.eDy)));
        };
        TText t;
        t.Text = u"abc";
        t.Dx = {40, 50, 60};
        const auto world = [&](TEmfWriter& w) { w.SetWorldTransform(X); };
        PdfWidth(u"abc", 1);  // another size before: the replay writes its own
        std::string out = RenderText(t, world, TP::tpExactTextCharacterPositining);
        // Tf comes with the first string, before which nothing is shown.
        const std::string tf = std::string("/F0 ") + c.Size + " Tf\n";
        // One text matrix; the characters follow along its baseline.
        EXPECT_EQ(Count(out, "Tm\n"), 1u) << c.Name << "\n" << out;
        EXPECT_TRUE(Has(out, std::string("BT\n") + c.Matrix + at(100, top) + "Tm\n")) << c.Name << "\n" << out;
        EXPECT_TRUE(Has(out, tf + "[(a)")) << c.Name << "\n" << out;
        EXPECT_TRUE(Has(out, "(c)] TJ\n")) << c.Name << "\n" << out;
        EXPECT_FALSE(Has(out, "Td\n")) << c.Name << "\n" << out;

        // Other placements scale the string along the mapped baseline.
        TText wide = t;
        wide.Dx = {100, 100, 100};
        out = RenderText(wide, world, TP::tpKerningFromAveragePosition);
        // The scale is 300 units against the PDF font's width, both before the world transform, so
        // the same percentage is expected in all the rows.
        const std::string tz =
            qeltest::Written([&](TPdfWrite& w) { w.Add(double(float(300 * 100.0 / double(PdfWidth(u"abc"))))); });
        EXPECT_TRUE(Has(out, tz + " Tz\n")) << c.Name << "\n" << out;
        EXPECT_TRUE(Has(out, std::string("BT\n") + c.Matrix + at(100, top) + "Tm\n" + tf + "(abc) Tj\n"))
            << c.Name << "\n"
            << out;
    }

    // A right-aligned, underlined string: the shifts and the line are
    // logical, mapped by the world with everything else.
    LogFontW lf = Font(-16);
    lf.lfUnderline = 1;
    // Taken with the underline set, as the expected line needs this font's own offset and size.
    const TFontSpec lined = SpecOf(lf);
    ASSERT_TRUE(lined.hasLines);
    TText t;
    t.Text = u"abc";
    t.Dx = {100, 100, 100};
    const XForm shear{1, 0, 0.5f, 1, 0, 0};
    std::string out = RenderText(
        t,
        [&](TEmfWriter& w) {
            w.SetWorldTransform(shear);
            w.SetTextAlign(TA_RIGHT | TA_BASELINE);
        },
        TP::tpSetTextJustification, TC::tcClipReference, lf);
    const double base = 200 - (16 - std::abs(lined.cell)), line = base + lined.underlineOffset;
    // The right-aligned start is 100 - 300 = -200 in logical units; only then does the shear add
    // half of y to x. Shearing before the shift would give another point.
    EXPECT_TRUE(Has(out, "1 0 -0.5 1 " + Num(float(PageX(-200 + 0.5 * base))) + Num(float(PageY(base))) + "Tm\n"))
        << out;
    // The underline runs from logical x -200 to 100. Both ends lie at the same y, so the shear
    // moves them by the same amount and the line stays level.
    EXPECT_TRUE(Has(out, Num(float(PageX(-200 + 0.5 * line))) + Num(float(PageY(line))) + "m\n" +
                             Num(float(PageX(100 + 0.5 * line))) + Num(float(PageY(line))) + "l\nS\n"))
        << out;

    // ETO_CLIPPED under a shear clips to the sheared rectangle.
    TText clipped;
    clipped.Options = ETO_CLIPPED;
    // The rectangle's right and bottom edges are left out, so its corners lie at x 100 and 200 and
    // y 200 and 220.
    clipped.Rcl = {100, 200, 201, 221};
    out = RenderText(clipped, [&](TEmfWriter& w) { w.SetWorldTransform(shear); });
    const auto corner = [&](double x, double y) { return Num(float(PageX(x + 0.5 * y))) + Num(float(PageY(y))); };
    // A sheared rectangle has slanted sides and cannot be written with "re", so the clip is a path
    // of its four corners.
    EXPECT_TRUE(Has(out, "q\n" + corner(100, 200) + "m\n" + corner(200, 200) + "l\n" + corner(200, 220) + "l\n" +
                             corner(100, 220) + "l\nh\nW\nn\n"))
        << out;
}

// A face without the bold asked for: the recorded advances carry one pixel
// more per glyph; the replay gives it back as character spacing, not by
// stretching the glyphs, and emboldens by filling and stroking.
TEST_F(RenderTextTest, SyntheticBold) {
    LogFontW lf = Font(-16, u"AR PL UKai CN");
    lf.lfWeight = 700;
    TLogFont plain;
    FromLogFontW(lf, plain);
    doc.Canvas()->SetFont(plain, 12);
    // Measured with one character that stands for all four, since the text's characters are taken
    // to have the same full width.
    const int64_t glyph = int64_t(std::nearbyint(doc.Canvas()->UnicodeTextWidth(u"春") / 0.75));
    ASSERT_GT(glyph, 0);
    TText t;
    t.Text = u"春江花月";
    // One unit more than the glyph's width on each character: the extra pixel that an emboldened
    // face adds to its advances.
    t.Dx.assign(4, int32_t(glyph + 1));
    const auto red = [](TEmfWriter& w) { w.SetTextColor(0x0000FF); };
    for (TP positioning : {TP::tpSetTextJustification, TP::tpKerningFromAveragePosition}) {
        std::string out = RenderText(t, red, positioning, TC::tcClipReference, lf);
        EXPECT_FALSE(Has(out, "Tz")) << out;
        EXPECT_FALSE(Has(out, "Tw")) << out;
        // One unit per glyph is 0.75 point. Were the difference left to the width reconciliation,
        // the string would be stretched with Tz instead.
        EXPECT_TRUE(Has(out, "0.75 Tc\n")) << out;
        // Mode 2 fills and strokes the glyphs. The stroke has to take the text colour, or red
        // letters would get an outline in the pen's colour.
        EXPECT_TRUE(Has(out, "2 Tr\n0.24 w\n1 0 0 RG\n<")) << out;
        // The width and colour of the stroke are put back after the string, because lines drawn
        // later use the same graphics state.
        EXPECT_TRUE(Has(out, "> Tj\nET\n1 w\n0 0 0 RG\n")) << out;
        // Like Tw and Tz, the character spacing is set before the text object and reset to 0 after
        // it.
        EXPECT_LT(out.find("0.75 Tc\n"), out.find("BT\n")) << out;
        EXPECT_GT(out.find("0 Tc\n"), out.find("ET\n")) << out;
    }
    // Per-character placement: the advances place the glyphs, the text is
    // bold once for its one text object.
    std::string out = RenderText(t, red, TP::tpExactTextCharacterPositining, TC::tcClipReference, lf);
    // Setting mode and width again for each glyph would give the same picture; the counts hold the
    // replay to one text object with one setup.
    EXPECT_EQ(Count(out, "BT\n"), 1u) << out;
    EXPECT_EQ(Count(out, "2 Tr\n"), 1u) << out;
    EXPECT_EQ(Count(out, "0.24 w\n"), 1u) << out;
    // Under a world scale of 2 the font and its line are twice as large.
    out = RenderText(
        t,
        [](TEmfWriter& w) {
            w.SetWorldTransform({2, 0, 0, 2, 0, 0});
        },
        TP::tpSetTextJustification, TC::tcClipReference, lf);
    EXPECT_TRUE(Has(out, "0.44 w\n")) << out;
    // Regular text after it leaves mode 2; an underline is drawn with its own pen.
    LogFontW regular = Font(-16);
    regular.lfUnderline = 1;
    out = Render([&](TEmfWriter& w) {
        w.SelectObject(w.CreateFontIndirect(lf));
        PutText(w, t);
        w.SelectObject(w.CreateFontIndirect(regular));
        PutText(w, TText{});
    });
    EXPECT_EQ(Count(out, "2 Tr\n"), 1u) << out;
    // The fill-only mode returns just before the regular string, not after the bold one, so a run
    // of bold strings need not switch back and forth.
    EXPECT_TRUE(Has(out, "0 Tr\n(Hello) Tj\n")) << out;
    EXPECT_TRUE(Has(out, Num(SpecOf(regular).underlineSize * 0.75) + "w\n")) << "the underline pen\n" << out;
}

// A face without the italic asked for: the text matrix is sheared by 12
// degrees, combined with the rotation the text already has.
TEST_F(RenderTextTest, SyntheticItalic) {
    // The line after "BT" for a font and world transform.
    auto placement = [&](bool italic, int escapement, XForm world, TP positioning) {
        // A face that has no italic of its own is needed; with a real one the matrix would stay
        // upright.
        LogFontW lf = Font(-16, u"AR PL UKai CN");
        lf.lfItalic = italic ? 1 : 0;
        lf.lfEscapement = escapement;
        TText t;
        t.Dx = {50, 50, 50, 50, 50};
        std::string out = RenderText(
            t, [&](TEmfWriter& w) { w.SetWorldTransform(world); }, positioning, TC::tcClipReference, lf);
        size_t bt = out.find("BT\n");
        EXPECT_NE(bt, std::string::npos) << out;
        // Gives back the first line after BT, which holds the matrix or the Td, together with the
        // whole output for the failure messages.
        return std::make_pair(out.substr(bt + 3, out.find('\n', bt + 3) - bt - 3), out);
    };
    struct {
        const char* Name;
        int Escapement;
        XForm World;
        // The tangent of 12 degrees is 0.2126, written 0.21. The shear is applied before the
        // rotation: for the 90 degree matrix "0 1 -1 0" the second row becomes 0.21 * (0, 1) +
        // (-1, 0), that is "-1 0.21".
        std::string Upright, Slanted;  // start of the matrix without and with the shear
    } cases[] = {
        {"unrotated", 0, {}, "", "1 0 0.21 1 "},
        {"font angle 90", 900, {}, "0 1 -1 0 ", "0 1 -1 0.21 "},
        {"world rotation by 90 degrees", 0, {0, 1, -1, 0, 0, 0}, "0 -1 1 0 ", "0 -1 1 -0.21 "},
    };
    for (auto& c : cases) {
        auto [upright, out1] = placement(false, c.Escapement, c.World, TP::tpSetTextJustification);
        auto [slanted, out2] = placement(true, c.Escapement, c.World, TP::tpSetTextJustification);
        ASSERT_EQ(upright.substr(0, c.Upright.size()), c.Upright) << c.Name << "\n" << out1;
        ASSERT_EQ(slanted.substr(0, c.Slanted.size()), c.Slanted) << c.Name << "\n" << out2;
        // The same origin.
        std::string origin = upright.substr(c.Upright.size());
        // Upright text without rotation is placed by "x y Td", slanted text by a matrix that ends
        // in "x y Tm". Changing the operator's name leaves the two origins to compare.
        if (c.Upright.empty()) origin = origin.substr(0, origin.size() - 2) + "Tm";
        EXPECT_EQ(slanted.substr(c.Slanted.size()), origin) << c.Name;
    }
    // The per-character placement is slanted as one.
    auto [first, out] = placement(true, 0, {}, TP::tpExactTextCharacterPositining);
    // The slant is in the matrix that opens the only text object, so the glyphs placed after the
    // first share it.
    EXPECT_EQ(Count(out, "BT\n1 0 0.21 1 "), 1u) << out;
    EXPECT_EQ(Count(out, "BT\n"), 1u) << out;
    EXPECT_FALSE(Has(out, "Td\n")) << out;
}

TEST_F(RenderTextTest, FontEntries) {
    TPdfEnum e(doc.Canvas());
    e.BeginRender(600, 400, 1, 1, 0, 0);
    LogFontW arial = Font(-16), mono = Font(-16, u"Courier New");
    // -45.5 degrees. Rounding down would give -46, so the expected -45 shows that the fraction is
    // cut off towards zero.
    arial.lfEscapement = -455;
    // Tenths of a degree again: 3601 becomes 360, neither reduced to 0 nor replaced by the
    // escapement of 90 degrees.
    mono.lfOrientation = 3601;
    mono.lfEscapement = 900;
    // The record claims variable pitch for a fixed-pitch face, to show that the stored value comes
    // from the font's metrics.
    mono.lfPitchAndFamily = VARIABLE_PITCH;
    e.Play(Record([&](TEmfWriter& w) {
        w.CreateFontIndirect(arial);
        w.SelectObject(w.CreateFontIndirect(mono));
    }));
    // The two fonts fill the first two entries and the third stays empty; the test of bad indices
    // below looks at that one.
    ASSERT_EQ(e.Objects().size(), 3u);
    TLogFont lf;
    FromLogFontW(arial, lf);
    // The same font is created directly and its metrics are read, so the expected values do not
    // come from the code under test.
    HFONT h = CreateFontIndirect(lf);
    TDeviceContext dc;
    SelectObject(dc, h);
    TTextMetric tm;
    ASSERT_TRUE(GetTextMetrics(dc, tm));
    const TEnumObjectEntry& a = e.Objects()[0];
    EXPECT_EQ(a.kind, int(OBJ_FONT));
    EXPECT_EQ(a.FontSpec.angle, -45) << "tenths truncated toward zero";
    EXPECT_EQ(a.FontSpec.ascent, tm.tmAscent);
    EXPECT_EQ(a.FontSpec.descent, tm.tmDescent);
    // The height less the internal leading is the em height, without the room kept for accents.
    EXPECT_EQ(a.FontSpec.cell, tm.tmHeight - tm.tmInternalLeading);
    EXPECT_EQ(a.LogFont.lfPitchAndFamily, tm.tmPitchAndFamily);
    // Despite its name in the Windows headers, the lowest bit of the metrics' pitch field is set
    // for variable pitch and clear for fixed pitch.
    EXPECT_EQ(a.LogFont.lfPitchAndFamily & 1, 1) << "variable pitch";
    const TEnumObjectEntry& m = e.Objects()[1];
    EXPECT_EQ(m.FontSpec.angle, 360) << "orientation wins";
    EXPECT_EQ(m.LogFont.lfPitchAndFamily & 1, 0) << "fixed pitch, whatever the record said";
    EXPECT_EQ(e.Current().Font.FontSpec.angle, 360) << "selected";
    EXPECT_EQ(FaceName(e.Current().Font.LogFont), u"Courier New");

    // An index outside the table stores nothing.
    EmrExtCreateFontIndirectW r;
    r.emr = {EMR_EXTCREATEFONTINDIRECTW, uint32_t(sizeof r)};
    r.elfw = arial;
    // Handles count from 1, so 0 lies before the first entry and 4 just past the last of the
    // three.
    for (uint32_t index : {0u, 4u}) {
        r.ihFont = index;
        std::string bytes = Body(r);
        e.EnumMetaRecordProc(TEmfRecord(bytes, 0));
    }
    EXPECT_EQ(e.Objects()[2].kind, int(OBJ_NONE));
    // The stock font is selected in its place first, as a font must not be deleted while a device
    // context still has it selected.
    SelectObject(dc, GetStockFont());
    DeleteObject(h);
}

TEST_F(RenderTextTest, StringForms) {
    auto text = [](std::u16string s, uint32_t options = 0, std::vector<int32_t> dx = {}, bool ansi = false) {
        TText t;
        t.Text = std::move(s);
        t.Options = options;
        t.Dx = std::move(dx);
        t.Ansi = ansi;
        return t;
    };
    // Glyph indices are written as four hex digits each, so 0x24 and 0x25 give "00240025". They
    // are no characters that could be measured as text, and the advances of 50 must not lead to
    // scaling or word spacing.
    struct {
        const char* Name;
        TText Text;
        TDraw Setup;
        std::vector<std::string> Present, Absent;
    } cases[] = {
        {"no characters: nothing at all", text(u""), {}, {}, {"BT", "rg"}},
        {"8-bit record", text(u"Hello", 0, {}, true), {}, {"(Hello) Tj\n"}, {}},
        {"glyph indices: no width reconciliation",
         text(u"\x0024\x0025", ETO_GLYPH_INDEX, {50, 50}),
         {},
         {"BT\n", "<00240025> Tj\nET\n"},
         {"Tz", "Tw"}},
        {"text colour", text(u"Hello"), [](TEmfWriter& w) { w.SetTextColor(0x0000FF); }, {"1 0 0 rg\nBT\n"}, {}},
        {"no colour is black",
         text(u"Hello"),
         [](TEmfWriter& w) { w.SetTextColor(0x1FFFFFFF); },
         {"0 0 0 rg\nBT\n"},
         {}},
    };
    for (auto& c : cases) {
        std::string out = RenderText(c.Text, c.Setup);
        for (auto& s : c.Present) EXPECT_TRUE(Has(out, s)) << c.Name << ": " << s << "\n" << out;
        for (auto& s : c.Absent) EXPECT_FALSE(Has(out, s)) << c.Name << ": " << s << "\n" << out;
    }

    TText rtl;
    rtl.Options = ETO_RTLREADING;
    // The output does not matter here; the check is on the state that the replay leaves on the
    // canvas.
    RenderText(rtl);
    EXPECT_TRUE(doc.Canvas()->RightToLeftText());
    // The flag belongs to a single record: text without the option must clear it again, or later
    // strings would inherit the direction.
    RenderText(TText{});
    EXPECT_FALSE(doc.Canvas()->RightToLeftText());
}

}  // namespace
