// Pens, brushes and shapes on the recording canvas, and the metafile
// canvas's life: what the metafile holds before and after the recording.
#include <gtest/gtest.h>

#include "tests/platform/canvas/CanvasTestSupport.h"

namespace qel {
namespace {

using namespace emf;
using namespace canvastest;

// Records drawing calls into an enhanced metafile and checks the records, their order and their
// fields. Pens and brushes become records when a drawing call first needs them, not when a
// property is set, and stay selected until they change. Record returns the metafile's bytes, and
// Body the records without header and end. The last tests use TMetafileCanvas directly, where
// Close or the end of its scope hands the recording to the metafile.
TEST(CanvasShapes, RectangleRealisesPenAndBrushOnce) {
    std::string emf = Record([](TCanvas& cv) {
        cv.Rectangle(10, 20, 110, 70);
        cv.Rectangle(TRect{0, 0, 5, 5});
    });
    std::vector<TEmfRecord> body = Body(emf);
    // The second rectangle adds a single record, as nothing has changed. At the end another object
    // is selected before each deletion, because a selected GDI object must not be deleted.
    std::vector<uint32_t> expected = {EMR_CREATEPEN,    EMR_SELECTOBJECT, EMR_CREATEBRUSHINDIRECT, EMR_SELECTOBJECT,
                                      EMR_SETBKMODE,    EMR_SETBKCOLOR,   EMR_RECTANGLE,           EMR_RECTANGLE,
                                      EMR_SELECTOBJECT, EMR_DELETEOBJECT, EMR_SELECTOBJECT,        EMR_DELETEOBJECT};
    // Asserted because the checks below pick records by position.
    ASSERT_EQ(Names(Types(body)), Names(expected));
    auto pen = body[0].As<EmrCreatePen>();
    EXPECT_EQ(pen.lopn.lopnStyle, PS_SOLID);
    EXPECT_EQ(pen.lopn.lopnWidth.x, 1);
    EXPECT_EQ(pen.lopn.lopnColor, 0u);
    auto brush = body[2].As<EmrCreateBrushIndirect>();
    EXPECT_EQ(brush.lb.lbStyle, BS_SOLID);
    EXPECT_EQ(brush.lb.lbColor, 0xFFFFFFu);
    auto box = body[6].As<EmrRect>().rcl;
    EXPECT_EQ(box.left, 10);
    EXPECT_EQ(box.top, 20);
    EXPECT_EQ(box.right, 110);
    EXPECT_EQ(box.bottom, 70);
}

TEST(CanvasShapes, PenAndBrushStylesBecomeRecords) {
    // A clear pen or brush needs no object of its own: a stock object is selected, and no create
    // record comes before it.
    struct {
        TPenStyle pen;
        TBrushStyle brush;
        uint32_t penRecord, penStyle, brushRecord, brushArg;  // brushArg: style, or the stock object
    } cases[] = {
        {TPenStyle::psSolid, TBrushStyle::bsSolid, EMR_CREATEPEN, PS_SOLID, EMR_CREATEBRUSHINDIRECT, BS_SOLID},
        {TPenStyle::psDash, TBrushStyle::bsClear, EMR_CREATEPEN, PS_DASH, EMR_SELECTOBJECT, StockObject(NULL_BRUSH)},
        {TPenStyle::psDot, TBrushStyle::bsCross, EMR_CREATEPEN, PS_DOT, EMR_CREATEBRUSHINDIRECT, BS_HATCHED},
        {TPenStyle::psClear, TBrushStyle::bsSolid, EMR_SELECTOBJECT, StockObject(NULL_PEN), EMR_CREATEBRUSHINDIRECT,
         BS_SOLID},
        {TPenStyle::psInsideFrame, TBrushStyle::bsSolid, EMR_CREATEPEN, PS_INSIDEFRAME, EMR_CREATEBRUSHINDIRECT,
         BS_SOLID},
    };
    for (auto c : cases) {
        std::string emf = Record([&](TCanvas& cv) {
            cv.Pen().SetStyle(c.pen);
            cv.Pen().SetWidth(3);
            cv.Pen().SetColor(clGreen);
            cv.Brush().SetStyle(c.brush);
            // Set after the style on purpose: a clear or hatched brush must keep its style when
            // its colour changes.
            cv.Brush().SetColor(clSilver);
            cv.Ellipse(0, 0, 40, 30);
        });
        std::vector<TEmfRecord> body = Body(emf);
        ASSERT_GE(body.size(), 4u);
        SCOPED_TRACE(testing::Message() << "pen " << int(c.pen) << " brush " << int(c.brush));
        EXPECT_EQ(body[0].Type(), c.penRecord);
        if (c.penRecord == EMR_CREATEPEN) {
            auto pen = body[0].As<EmrCreatePen>();
            EXPECT_EQ(pen.lopn.lopnStyle, c.penStyle);
            EXPECT_EQ(pen.lopn.lopnWidth.x, 3);
            EXPECT_EQ(pen.lopn.lopnColor, 0x008000u);
        } else {
            // A record starts with its type and size, 4 bytes each, so offset 8 is the first
            // field, here the handle selected.
            EXPECT_EQ(body[0].U32(8), c.penStyle);
        }
        // A created pen takes two records, create and select, so the brush starts at 2. A stock
        // pen takes only the select, so it starts at 1.
        size_t b = c.penRecord == EMR_CREATEPEN ? 2 : 1;
        EXPECT_EQ(body[b].Type(), c.brushRecord);
        if (c.brushRecord == EMR_CREATEBRUSHINDIRECT) {
            auto brush = body[b].As<EmrCreateBrushIndirect>();
            EXPECT_EQ(brush.lb.lbStyle, c.brushArg);
            EXPECT_EQ(brush.lb.lbColor, 0xC0C0C0u);
            if (c.brushArg == BS_HATCHED) {
                EXPECT_EQ(brush.lb.lbHatch, HS_CROSS);
            }
        } else {
            EXPECT_EQ(body[b].U32(8), c.brushArg);
        }
        EXPECT_EQ(OfType(emf, EMR_ELLIPSE).size(), 1u);
        // The background mode follows the brush: gaps in dashed lines and hatching are left open
        // only with a clear one.
        EXPECT_EQ(OfType(emf, EMR_SETBKMODE).at(0).U32(8),
                  uint32_t(c.brush == TBrushStyle::bsClear ? TRANSPARENT : OPAQUE));
    }
}

TEST(CanvasShapes, ReplacedPenIsDeleted) {
    std::string emf = Record([](TCanvas& cv) {
        cv.MoveTo(0, 0);
        cv.LineTo(10, 0);
        cv.Pen().SetColor(clRed);
        cv.LineTo(10, 10);
        cv.LineTo(0, 10);
    });
    std::vector<TEmfRecord> body = Body(emf);
    // Moving needs no pen, so the first pen is created only for the line. The red pen is selected
    // before the old one is deleted, and the last line uses it again.
    std::vector<uint32_t> expected = {EMR_MOVETOEX,  EMR_CREATEPEN,    EMR_SELECTOBJECT, EMR_LINETO,
                                      EMR_CREATEPEN, EMR_SELECTOBJECT, EMR_DELETEOBJECT, EMR_LINETO,
                                      EMR_LINETO,    EMR_SELECTOBJECT, EMR_DELETEOBJECT};
    ASSERT_EQ(Names(Types(body)), Names(expected));
    // Handle 1 still belongs to the old pen when the new one is created, so the new pen gets 2.
    // The deletion below then names 1.
    EXPECT_EQ(body[4].As<EmrCreatePen>().ihPen, 2u);
    EXPECT_EQ(body[6].U32(8), 1u);
}

TEST(CanvasShapes, TextMovesThePenToItsEnd) {
    int width = 0;
    std::string emf = Record([&](TCanvas& cv) {
        cv.Brush().SetStyle(TBrushStyle::bsClear);
        width = cv.TextWidth(u"under");
        cv.TextOut(30, 40, u"under");
        // Checked inside the recording, where the canvas still exists. The pen moves by the text's
        // width and stays at its y.
        EXPECT_EQ(cv.PenPos().x, 30 + width);
        EXPECT_EQ(cv.PenPos().y, 40);
        cv.LineTo(30, 60);
    });
    auto moves = OfType(emf, EMR_MOVETOEX);
    // The move is written only when the line needs it, after the text record. Without it a player
    // would start the line at the old position.
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].As<EmrPoint>().ptl.x, 30 + width);
    EXPECT_EQ(moves[0].As<EmrPoint>().ptl.y, 40);
    auto lines = OfType(emf, EMR_LINETO);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_GT(moves[0].Offset(), OfType(emf, EMR_EXTTEXTOUTW).at(0).Offset());
    EXPECT_LT(moves[0].Offset(), lines[0].Offset());
}

TEST(CanvasShapes, FillRectFillsARegionWithTheBrush) {
    std::string emf = Record([](TCanvas& cv) {
        cv.Brush().SetColor(clAqua);
        cv.FillRect(TRect{5, 6, 50, 60});
        cv.FillRect(TRect{50, 6, 5, 60});  // empty: nothing
        cv.Brush().SetStyle(TBrushStyle::bsClear);
        cv.FillRect(TRect{0, 0, 10, 10});  // clear brush: nothing
    });
    auto fills = OfType(emf, EMR_FILLRGN);
    ASSERT_EQ(fills.size(), 1u);
    TEmfRegionRecord rgn = ReadRegion(fills[0]);
    auto brushes = OfType(emf, EMR_CREATEBRUSHINDIRECT);
    ASSERT_EQ(brushes.size(), 1u);
    // The fill record names its brush by handle and so has to match the one created.
    EXPECT_EQ(rgn.ihBrush, brushes[0].As<EmrCreateBrushIndirect>().ihBrush);
    // Red is the lowest byte of the colour, so aqua, green plus blue, is 0xFFFF00.
    EXPECT_EQ(brushes[0].As<EmrCreateBrushIndirect>().lb.lbColor, 0xFFFF00u);
    EXPECT_EQ(rgn.region.rcBound.left, 5);
    EXPECT_EQ(rgn.region.rcBound.top, 6);
    EXPECT_EQ(rgn.region.rcBound.right, 50);
    EXPECT_EQ(rgn.region.rcBound.bottom, 60);
    // A fill has no outline, so no pen may be created.
    EXPECT_TRUE(OfType(emf, EMR_CREATEPEN).empty());
}

TEST(MetafileCanvas, HandsTheRecordingToTheMetafileWhenDone) {
    TDeviceContext dc;
    TMetafile mf;
    mf.SetWidth(4958);
    mf.SetHeight(7017);
    // Kept for comparison: recording at 600 pixels per inch must not change the physical size.
    int mmWidth = mf.MMWidth();
    {
        TMetafileCanvas canvas(mf, &dc, 600);
        EXPECT_TRUE(canvas.Recording());
        EXPECT_EQ(canvas.PixelsPerInch(), 600);
        canvas.TextOut(100, 100, u"page");
        EXPECT_TRUE(mf.Empty());  // nothing is handed over while recording
        canvas.Close();
        EXPECT_FALSE(canvas.Recording());
        EXPECT_FALSE(mf.Empty());
        // A copy, so the second Close can be shown to leave the bytes alone. The destructor at the
        // end of the block is then a further close.
        std::string first = mf.Bytes();
        canvas.Close();  // once only
        EXPECT_EQ(mf.Bytes(), first);
        EXPECT_THROW(canvas.TextOut(0, 0, u"late"), ECanvasError);
        EXPECT_THROW(canvas.LineTo(1, 1), ECanvasError);
        // Measuring needs no recording.
        EXPECT_GT(canvas.TextWidth(u"late"), 0);
    }
    EXPECT_EQ(mf.Width(), 4958);
    EXPECT_EQ(mf.Height(), 7017);
    EXPECT_EQ(mf.MMWidth(), mmWidth);
    // Read after the canvas is gone. The single text record shows that the refused call left
    // nothing behind, and no skipped records mean that the reader knew them all.
    TEmfReader reader(mf.Bytes());
    TEmfRecord r;
    int texts = 0;
    while (reader.Next(r)) texts += r.Type() == EMR_EXTTEXTOUTW;
    EXPECT_EQ(texts, 1);
    EXPECT_TRUE(reader.ReachedEof());
    EXPECT_EQ(reader.SkipCount(), 0u);
}

TEST(MetafileCanvas, NewRecordingReplacesTheOldOne) {
    TDeviceContext dc;
    TMetafile mf;
    mf.SetWidth(200);
    mf.SetHeight(100);
    {
        // The block matters: there is no call to Close, so the recording reaches the metafile when
        // the canvas is destroyed.
        TMetafileCanvas c(mf, &dc);
        c.TextOut(0, 0, u"old");
    }
    {
        TMetafileCanvas c(mf, &dc);
        c.TextOut(0, 0, u"new");
    }
    auto texts = OfType(mf.Bytes(), EMR_EXTTEXTOUTW);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(ReadTextOut(texts[0]).Text(), u"new");
    // Without drawing the metafile is an empty picture of its size.
    TMetafile blank;
    blank.SetWidth(50);
    blank.SetHeight(40);
    { TMetafileCanvas c(blank, &dc); }
    // Pens, brushes and modes are written on demand, so without drawing only the header and the
    // end remain.
    EXPECT_EQ(Types(Records(blank.Bytes())), (std::vector<uint32_t>{EMR_HEADER, EMR_EOF}));
    EXPECT_EQ(blank.Width(), 50);
}

}  // namespace
}  // namespace qel
