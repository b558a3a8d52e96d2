// Replay of metafiles onto a page: mapping, world transforms, pens and
// brushes, the device-context stack, clip boxes and unsound input.
#include <gtest/gtest.h>

#include "tests/pdf/gdi/RenderFixture.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "pdf/QelPdf.h"
#include "pdf/gdi/PdfEnum.h"
#include "platform/emf/EmfReader.h"
#include "platform/emf/EmfWriter.h"
#include "platform/emf/TMetafile.h"

using namespace qel;
using namespace qel::emf;

namespace {

using qeltest::TDraw;

using qeltest::Body;

// A whole record (type, size, body) for handing to the renderer directly.
std::string RawRecord(uint32_t type, const std::string& body) {
    // The size field counts the 8-byte head as well as the body, so EMR_SELECTOBJECT with its
    // 4-byte index comes to 12 bytes. Callers pass the body alone, or the head would be there
    // twice.
    Emr head{type, uint32_t(8 + body.size())};
    return Body(head) + body;
}

// The region size is 0 and no region data follows, so the whole body is these 8 bytes and the mode
// is what a case varies.
void SelectClipRgn(TEmfWriter& w, uint32_t mode) {
    struct {
        uint32_t cbRgnData, iMode;
    } r{0, mode};
    w.Record(EMR_EXTSELECTCLIPRGN, Body(r));
}

// A 400 x 300 pixel drawing on an A4 page (842 points high) at 96 pixels
// per inch: one pixel is 0.75 point.
class RenderMetaFileTest : public qeltest::TRenderFixture {
protected:
    // The content-stream bytes the replay appends.
    std::string Render(const std::string& emf, float scaleX = 1, float scaleY = 0, float xOff = 0, float yOff = 0) {
        // Replay cuts off what earlier replays left on the shared page, so a test can render many
        // cases in a loop and still compare each drawing by itself.
        return Replay(emf, [&](TPdfCanvas& c, const TMetafile& mf) {
            // Catching inside the callback lets Replay go on and read the stream, so the operators
            // written before a failed check still reach the test. An exception of an unrelated
            // type passes through and fails the test.
            try {
                c.RenderMetaFile(mf, scaleX, scaleY, xOff, yOff);
            } catch (const EAssertionFailed& e) {
                failure = e.what();
            }
        });
    }
    // This form records at the fixture's 400 x 300 pixels first. The string form above serves
    // tests that alter the recorded bytes before the replay.
    std::string Render(const TDraw& draw, float scaleX = 1, float scaleY = 0, float xOff = 0, float yOff = 0) {
        return Render(Record(draw), scaleX, scaleY, xOff, yOff);
    }

    // Render sets this but does not clear it, so an empty string means that no replay so far in
    // the test failed a check. Each test gets a new fixture and so starts with an empty one.
    std::string failure;  // message of a failed consistency check
};

// Pens and brushes are written when a shape needs them, not when the replay starts, so an empty
// drawing leaves nothing between the two operators.
TEST_F(RenderMetaFileTest, EveryReplayIsOneSavedGraphicsState) {
    EXPECT_EQ(Render([](TEmfWriter&) {}), "q\nQ\n");
}

// With px and py the device pixel after the world and window mapping, the page point is x = px *
// 0.75 * ScaleX + XOff and y = 842 - py * 0.75 * ScaleY - YOff. At scale 2 with offsets 10 and 20,
// pixel (76, 100) gives 76 * 1.5 + 10 = 124 and 842 - 150 - 20 = 672, so a positive YOff moves the
// drawing down.
TEST_F(RenderMetaFileTest, LogicalToPageCoordinates) {
    auto line = [](int x1, int y1, int x2, int y2) {
        // The end points are captured by value because the returned function runs later, from the
        // table, when the parameters of line no longer exist.
        return [=](TEmfWriter& w) {
            w.MoveToEx(x1, y1);
            w.LineTo(x2, y2);
        };
    };
    // Setup changes the mapping, then Draw records a line in the logical units that result. Many
    // cases pick units that land on pixels (76, 100) and (176, 200) again, so they expect the same
    // path as the plain MM_TEXT case.
    struct {
        const char* Name;
        TDraw Setup;
        TDraw Draw;
        float ScaleX, ScaleY, XOff, YOff;
        const char* Path;
    } cases[] = {
        {"MM_TEXT: x * 0.75, y from the top", [](TEmfWriter&) {}, line(76, 100, 176, 200), 1, 0, 0, 0,
         "57 767 m\n132 692 l\n"},
        {"ScaleY 0 takes ScaleX; offsets in points", [](TEmfWriter&) {}, line(76, 100, 176, 200), 2, 0, 10, 20,
         "124 672 m\n274 522 l\n"},
        {"separate y scale", [](TEmfWriter&) {}, line(76, 100, 176, 200), 1, 2, 0, 0, "57 692 m\n132 542 l\n"},
        {"window origin", [](TEmfWriter& w) { w.SetWindowOrgEx(10, 20); }, line(86, 120, 186, 220), 1, 0, 0, 0,
         "57 767 m\n132 692 l\n"},
        {"viewport origin", [](TEmfWriter& w) { w.SetViewportOrgEx(4, 8); }, line(76, 100, 176, 200), 1, 0, 0, 0,
         "60 761 m\n135 686 l\n"},
        {"MM_ANISOTROPIC extents",
         [](TEmfWriter& w) {
             // A 200 x 400 window on a 100 x 100 viewport halves x and quarters y: (152, 400)
             // becomes pixel (76, 100).
             w.SetMapMode(MM_ANISOTROPIC);
             w.SetWindowExtEx(200, 400);
             w.SetViewportExtEx(100, 100);
         },
         line(152, 400, 352, 800), 1, 0, 0, 0, "57 767 m\n132 692 l\n"},
        {"MM_ANISOTROPIC flipped y",
         [](TEmfWriter& w) {
             // The negative window height turns y upwards and the viewport origin puts logical 0
             // at pixel row 300, so y = 200 lands on row 300 - 200 = 100.
             w.SetMapMode(MM_ANISOTROPIC);
             w.SetWindowExtEx(100, -100);
             w.SetViewportExtEx(100, 100);
             w.SetViewportOrgEx(0, 300);
         },
         line(76, 200, 176, 100), 1, 0, 0, 0, "57 767 m\n132 692 l\n"},
        // The metric modes are sized from the header's device (96 pixels per
        // inch here): 100 mm and 1000 twips are their true lengths on paper.
        {"MM_LOMETRIC", [](TEmfWriter& w) { w.SetMapMode(MM_LOMETRIC); }, line(1000, -1000, 2000, -2000), 1, 0, 0, 0,
         "283.46 558.54 m\n566.93 275.07 l\n"},
        {"MM_HIMETRIC", [](TEmfWriter& w) { w.SetMapMode(MM_HIMETRIC); }, line(10000, -10000, 20000, -20000), 1, 0, 0,
         0, "283.46 558.54 m\n566.93 275.07 l\n"},
        {"MM_LOENGLISH", [](TEmfWriter& w) { w.SetMapMode(MM_LOENGLISH); }, line(100, -100, 0, 0), 1, 0, 0, 0,
         "72 770 m\n0 842 l\n"},
        {"MM_HIENGLISH", [](TEmfWriter& w) { w.SetMapMode(MM_HIENGLISH); }, line(1000, -2000, 0, 0), 1, 0, 0, 0,
         "72 698 m\n0 842 l\n"},
        {"MM_TWIPS", [](TEmfWriter& w) { w.SetMapMode(MM_TWIPS); }, line(1440, -720, 0, 0), 1, 0, 0, 0,
         "72 806 m\n0 842 l\n"},
        // Both axes take the smaller of the two ratios.
        {"MM_ISOTROPIC",
         [](TEmfWriter& w) {
             // The ratios are 200 / 100 = 2 and 400 / 100 = 4, so both axes use 2, while y keeps
             // the sign of its extent. Point (10, 10) becomes pixel (20, -20), which is 15 points
             // right and 15 above the page top: 842 + 15 = 857.
             w.SetMapMode(MM_ISOTROPIC);
             w.SetWindowExtEx(100, 100);
             w.SetViewportExtEx(200, -400);
         },
         line(10, 10, 0, 0), 1, 0, 0, 0, "15 857 m\n0 842 l\n"},
        {"world scale 2 x 3",
         [](TEmfWriter& w) {
             w.SetWorldTransform({2, 0, 0, 3, 0, 0});
         },
         line(38, 40, 88, 80), 1, 0, 0, 0, "57 752 m\n132 662 l\n"},
        {"world offset",
         [](TEmfWriter& w) {
             w.SetWorldTransform({1, 0, 0, 1, 10, 20});
         },
         line(66, 80, 166, 180), 1, 0, 0, 0, "57 767 m\n132 692 l\n"},
        {"a mirror flips the drawing",
         [](TEmfWriter& w) {
             // SetWorldTransform replaces the matrix and does not combine with it, so the 2 x 3
             // scale has no effect: x is 38 * 0.75 = 28.5, and the mirrored y is 842 + 30 = 872.
             w.SetWorldTransform({2, 0, 0, 3, 0, 0});
             w.SetWorldTransform({1, 0, 0, -1, 0, 0});
         },
         line(38, 40, 88, 80), 1, 0, 0, 0, "28.5 872 m\n66 902 l\n"},
        {"a rotation turns the drawing",
         [](TEmfWriter& w) {
             // Points are row vectors: x' = x * m11 + y * m21 and y' = x * m12 + y * m22. Here
             // (38, 40) becomes (-40, 38), or -30 and 842 - 28.5 = 813.5 in points. Swapping m12
             // and m21 would turn the drawing the other way.
             w.SetWorldTransform({2, 0, 0, 3, 0, 0});
             w.SetWorldTransform({0, 1, -1, 0, 0, 0});
         },
         line(38, 40, 88, 80), 1, 0, 0, 0, "-30 813.5 m\n-60 776 l\n"},
        {"a shear slants it",
         [](TEmfWriter& w) {
             // The third number adds half of y to x, so (0, 40) moves to pixel (20, 40) and the
             // line stays level.
             w.SetWorldTransform({1, 0, 0.5f, 1, 0, 0});
         },
         line(0, 40, 40, 40), 1, 0, 0, 0, "15 812 m\n45 812 l\n"},
        {"left multiply applies the new transform first",
         [](TEmfWriter& w) {
             // The offset acts on the logical point before the scale: (28 + 10) * 2 = 76 pixels,
             // or 57 points, and the origin goes to 20 pixels, or 15 points.
             w.SetWorldTransform({2, 0, 0, 2, 0, 0});
             w.ModifyWorldTransform({1, 0, 0, 1, 10, 0}, MWT_LEFTMULTIPLY);
         },
         line(28, 50, 0, 0), 1, 0, 0, 0, "57 767 m\n15 842 l\n"},
        {"right multiply applies it last",
         [](TEmfWriter& w) {
             // The same matrices in the other order: 28 * 2 + 10 = 66 pixels, or 49.5 points, and
             // the origin goes to 10 pixels, or 7.5 points.
             w.SetWorldTransform({2, 0, 0, 2, 0, 0});
             w.ModifyWorldTransform({1, 0, 0, 1, 10, 0}, MWT_RIGHTMULTIPLY);
         },
         line(28, 50, 0, 0), 1, 0, 0, 0, "49.5 767 m\n7.5 842 l\n"},
        {"MWT_IDENTITY resets",
         [](TEmfWriter& w) {
             // The matrix passed along with MWT_IDENTITY must be ignored; if it were used, the
             // line would come out three times as large.
             w.SetWorldTransform({2, 0, 0, 2, 5, 5});
             w.ModifyWorldTransform({3, 0, 0, 3, 0, 0}, MWT_IDENTITY);
         },
         line(76, 100, 176, 200), 1, 0, 0, 0, "57 767 m\n132 692 l\n"},
        {"RestoreDC recomputes the mapping",
         [](TEmfWriter& w) {
             // The saved context holds map mode, extents and world transform. If a scale derived
             // from them were left over after the restore, the line would still be drawn with the
             // inner mapping.
             w.SaveDC();
             w.SetMapMode(MM_ANISOTROPIC);
             w.SetWindowExtEx(200, 200);
             w.SetViewportExtEx(100, 100);
             w.SetWorldTransform({2, 0, 0, 2, 0, 0});
             w.RestoreDC(-1);
         },
         line(76, 100, 176, 200), 1, 0, 0, 0, "57 767 m\n132 692 l\n"},
    };
    for (auto& c : cases) {
        std::string out = Render(
            [&](TEmfWriter& w) {
                c.Setup(w);
                c.Draw(w);
            },
            c.ScaleX, c.ScaleY, c.XOff, c.YOff);
        // A search is enough here because the stream also holds the pen operators ahead of the
        // path and the stroke behind it, which other tests pin down.
        EXPECT_NE(out.find(c.Path), std::string::npos) << c.Name << "\n" << out;
    }
}

// GDI leaves out the right and bottom edges, so the box (76, 100, 176, 200) is 99 pixels wide: 99
// * 0.75 = 74.25. PDF gives a rectangle by its lower left corner, hence y = 842 - 199 * 0.75 =
// 692.75. The paint operator follows from pen and brush: S, B, f or n.
TEST_F(RenderMetaFileTest, RectanglesAndEllipsesByPenAndBrush) {
    struct {
        const char* Name;
        uint32_t Brush, Pen;  // stock objects
        const char* Expected;
    } cases[] = {
        {"default pen, no brush: stroked only", NULL_BRUSH, BLACK_PEN,
         "0 0 0 RG\n[] 0 d\n1 J\n0.75 w\n57 692.75 74.25 74.25 re\nS\n"},
        {"black brush and pen", BLACK_BRUSH, BLACK_PEN,
         "0 0 0 RG\n[] 0 d\n1 J\n0.75 w\n0 0 0 rg\n57 692.75 74.25 74.25 re\nB\n"},
        {"light grey is 0xC0C0C0, null pen fills only", LTGRAY_BRUSH, NULL_PEN,
         "0.75 0.75 0.75 rg\n57 692.75 74.25 74.25 re\nf\n"},
        {"dark grey is 0x404040", DKGRAY_BRUSH, NULL_PEN, "0.25 0.25 0.25 rg\n"},
        {"neither: path discarded", NULL_BRUSH, NULL_PEN, "57 692.75 74.25 74.25 re\nn\n"},
    };
    for (auto& c : cases) {
        std::string out = Render([&](TEmfWriter& w) {
            // The brush is selected before the pen, yet the expected stream has the stroke
            // operators first: the order is that of the renderer when it draws, not that of the
            // selections.
            w.SelectObject(StockObject(c.Brush));
            w.SelectObject(StockObject(c.Pen));
            w.Rectangle({76, 100, 176, 200});
        });
        EXPECT_NE(out.find(c.Expected), std::string::npos) << c.Name << "\n" << out;
    }
    std::string ellipse = Render([](TEmfWriter& w) {
        w.SelectObject(StockObject(WHITE_BRUSH));
        w.Ellipse({76, 100, 176, 200});
    });
    // The curve starts at the middle of the left edge: with 99 pixels of height, y = 842 - (100 +
    // 49.5) * 0.75 = 729.875, written as 729.88. It is made of Bezier curves, so the last operator
    // before the paint is c.
    EXPECT_NE(ellipse.find("1 1 1 rg\n57 729.88 m\n"), std::string::npos) << ellipse;
    EXPECT_NE(ellipse.find(" c\nB\nQ\n"), std::string::npos) << ellipse;
}

// Colours are stored as 0x00BBGGRR, so 0x0000FF is red, and widths are pixels times 0.75. Dashes
// of thin pens count in pixels: a dot is 3 on and 3 off, or 2.25 points each, and a dash-dot-dot
// starts with 9 pixels, or 6.75 points.
TEST_F(RenderMetaFileTest, PenOperators) {
    struct {
        const char* Name;
        TDraw Pen;
        const char* Expected;
    } cases[] = {
        {"dash, flat cap, width 4: wide, so solid",
         [](TEmfWriter& w) { w.SelectObject(w.CreatePen(PS_DASH | PS_ENDCAP_FLAT, 4, 0x0000FF)); },
         "1 0 0 RG\n[] 0 d\n0 J\n1 j\n3 w\n"},
        {"dot, one pixel: pixel dots with flat ends",
         [](TEmfWriter& w) { w.SelectObject(w.CreatePen(PS_DOT | PS_ENDCAP_SQUARE, 1, 0)); },
         "[2.25 2.25 ] 0 d\n0 J\n0.75 w\n"},
        {"dash-dot, width 2: solid", [](TEmfWriter& w) { w.SelectObject(w.CreatePen(PS_DASHDOT, 2, 0)); },
         "[] 0 d\n1 J\n1 j\n1.5 w\n"},
        {"dash-dot-dot, width 1", [](TEmfWriter& w) { w.SelectObject(w.CreatePen(PS_DASHDOTDOT, 1, 0)); },
         "[6.75 2.25 2.25 2.25 2.25 2.25 ] 0 d\n"},
        {"inside-frame is solid", [](TEmfWriter& w) { w.SelectObject(w.CreatePen(PS_INSIDEFRAME, 2, 0)); },
         "[] 0 d\n1 J\n1 j\n1.5 w\n"},
        {"extended geometric pen keeps its join and scales its dashes",
         [](TEmfWriter& w) {
             // A geometric dash grows with the pen: 8 pixels are 6 points, the dash is three
             // widths (18) and the gap one (6). The limit of 10 is what the context holds when no
             // record has set one.
             w.SelectObject(w.ExtCreatePen(PS_GEOMETRIC | PS_DASH | PS_ENDCAP_FLAT | PS_JOIN_MITER, 8, 0x00FF00));
         },
         "0 1 0 RG\n[18 6 ] 0 d\n0 J\n0 j\n10 M\n6 w\n"},
        {"world scale widens the pen",
         [](TEmfWriter& w) {
             // The width passes through the world transform like a length: 4 * 2 = 8 pixels, or 6
             // points.
             w.SetWorldTransform({2, 0, 0, 2, 0, 0});
             w.SelectObject(w.CreatePen(PS_SOLID, 4, 0));
         },
         "6 w\n"},
        {"a smaller viewport narrows it",
         [](TEmfWriter& w) {
             // The window is twice the viewport, so 4 units are 2 pixels, or 1.5 points.
             w.SetMapMode(MM_ANISOTROPIC);
             w.SetWindowExtEx(200, 200);
             w.SetViewportExtEx(100, 100);
             w.SelectObject(w.CreatePen(PS_SOLID, 4, 0));
         },
         "1.5 w\n"},
    };
    for (auto& c : cases) {
        std::string out = Render([&](TEmfWriter& w) {
            c.Pen(w);
            w.MoveToEx(0, 0);
            w.LineTo(10, 10);
        });
        EXPECT_NE(out.find(c.Expected), std::string::npos) << c.Name << "\n" << out;
    }
}

TEST_F(RenderMetaFileTest, UnchangedPensAndBrushesWriteNothing) {
    std::string out = Render([](TEmfWriter& w) {
        w.SelectObject(w.CreatePen(PS_SOLID, 2, 0x0000FF));
        w.SelectObject(w.CreateBrushIndirect(BS_SOLID, 0x00FF00));
        w.Rectangle({0, 0, 10, 10});
        w.Rectangle({20, 20, 30, 30});
        // The same values in a new object change nothing either.
        w.SelectObject(w.CreatePen(PS_SOLID, 2, 0x0000FF));
        w.Rectangle({40, 40, 50, 50});
    });
    // The whole stream is compared, so one repeated operator fails the test. The second and third
    // rectangle come down to re and B, because the renderer compares the values it wrote last and
    // not the object they came from.
    EXPECT_EQ(out,
              "q\n1 0 0 RG\n[] 0 d\n1 J\n1 j\n1.5 w\n0 1 0 rg\n0 835.25 6.75 6.75 re\nB\n"
              "15 820.25 6.75 6.75 re\nB\n30 805.25 6.75 6.75 re\nB\nQ\n");
}

// Each LineTo is a path of its own, moved to, drawn and stroked at once, and the second begins
// where the first ended. No join operator is expected, since a pen of one pixel shows none.
TEST_F(RenderMetaFileTest, ZeroWidthPenIsOneDevicePixel) {
    std::string out = Render([](TEmfWriter& w) {
        w.MoveToEx(0, 0);
        w.LineTo(10, 0);
        w.LineTo(20, 0);
    });
    EXPECT_EQ(out, "q\n0 0 0 RG\n[] 0 d\n1 J\n0.75 w\n0 842 m\n7.5 842 l\nS\n7.5 842 m\n15 842 l\nS\nQ\n");
}

TEST_F(RenderMetaFileTest, PendingLineIsStrokedAgainOnPenOrMappingChange) {
    // Counts the stroke operators by searching for S and a line end. The other operators that
    // these cases can write do not end in a capital S.
    auto strokes = [](const std::string& s) {
        size_t n = 0;
        for (size_t p = s.find("S\n"); p != std::string::npos; p = s.find("S\n", p + 1)) ++n;
        return n;
    };
    struct {
        const char* Name;
        TDraw After;
        size_t Strokes;
    } cases[] = {
        {"nothing", [](TEmfWriter&) {}, 1},
        // The segment is painted as it comes: nothing afterwards strokes it
        // again or paints without a path.
        {"another pen", [](TEmfWriter& w) { w.SelectObject(w.CreatePen(PS_SOLID, 3, 0)); }, 1},
        {"an equal pen", [](TEmfWriter& w) { w.SelectObject(w.CreatePen(PS_SOLID, 0, 0)); }, 1},
        {"the null pen", [](TEmfWriter& w) { w.SelectObject(StockObject(NULL_PEN)); }, 1},
        {"a mapping change", [](TEmfWriter& w) { w.SetWindowOrgEx(1, 1); }, 1},
        {"a brush", [](TEmfWriter& w) { w.SelectObject(StockObject(GRAY_BRUSH)); }, 1},
    };
    for (auto& c : cases) {
        // The change is recorded after the line and nothing is drawn after it. Stroking that was
        // put off until the next state change would show up as a second S, or as an S without a
        // path.
        std::string out = Render([&](TEmfWriter& w) {
            w.MoveToEx(0, 0);
            w.LineTo(10, 0);
            c.After(w);
        });
        EXPECT_EQ(strokes(out), c.Strokes) << c.Name << "\n" << out;
    }
}

// The limit is kept in the context and written with the next mitred pen;
// limits of 0.1 or less are ignored.
TEST_F(RenderMetaFileTest, MiterLimit) {
    struct {
        float Limit;
        const char* Expected;
    } cases[] = {{4, "0 j\n4 M\n"}, {0.1f, "0 j\n10 M\n"}, {0.05f, "0 j\n10 M\n"}, {-3, "0 j\n10 M\n"}};
    for (auto& c : cases) {
        // The limit by itself must not reach the page: a lone M would be output for a drawing that
        // strokes nothing.
        EXPECT_EQ(Render([&](TEmfWriter& w) { w.Record(EMR_SETMITERLIMIT, Body(c.Limit)); }), "q\nQ\n") << c.Limit;
        std::string out = Render([&](TEmfWriter& w) {
            w.Record(EMR_SETMITERLIMIT, Body(c.Limit));
            // A mitre join on a pen of 4 pixels makes the limit visible. The accepted 4 is written
            // as it is, while 0.1, 0.05 and -3 leave the initial 10 in force.
            w.SelectObject(w.ExtCreatePen(PS_GEOMETRIC | PS_JOIN_MITER, 4, 0));
            w.Rectangle({0, 0, 10, 10});
        });
        EXPECT_NE(out.find(c.Expected), std::string::npos) << c.Limit << "\n" << out;
    }
}

// These records write nothing to the page, so the test reads the renderer's context after Play.
// Values that differ from the initial ones are used where possible, as a record that was skipped
// would otherwise go unnoticed.
TEST_F(RenderMetaFileTest, StateRecords) {
    auto e = Play([](TEmfWriter& w) {
        w.SetTextColor(0x1FFFFFFF);
        w.SetBkColor(0x1FFFFFFF);
        w.SetBkMode(OPAQUE);
        w.SetTextAlign(TA_BASELINE | TA_CENTER);
        w.SetPolyFillMode(WINDING);
        w.SetStretchBltMode(HALFTONE);
        w.Record(EMR_SETARCDIRECTION, Body(uint32_t(AD_CLOCKWISE)));
    });
    const TEnumDCState& s = e->Current();
    EXPECT_EQ(s.TextColor, 0) << "0x1FFFFFFF is stored as black";
    EXPECT_EQ(s.BkColor, 0);
    EXPECT_EQ(s.BkMode, int(OPAQUE));
    EXPECT_EQ(s.TextAlign, int(TA_BASELINE | TA_CENTER));
    EXPECT_EQ(s.PolyFillMode, int(WINDING));
    EXPECT_EQ(s.StretchMode, int(HALFTONE));
    EXPECT_EQ(s.ArcDirection, int(AD_CLOCKWISE));

    // Ordinary colours are kept bit for bit, and so is 0x0FFFFFFF; the replacement by black above
    // is for the one value and not for each number beyond 24 bits.
    auto colors = Play([](TEmfWriter& w) {
        w.SetTextColor(0x123456);
        w.SetBkColor(0x0FFFFFFF);
    });
    EXPECT_EQ(colors->Current().TextColor, 0x123456);
    EXPECT_EQ(colors->Current().BkColor, 0x0FFFFFFF);

    auto fresh = Play([](TEmfWriter&) {});
    EXPECT_EQ(fresh->Current().MapMode, int(MM_TEXT));
    EXPECT_EQ(fresh->Current().ArcDirection, int(AD_COUNTERCLOCKWISE));
    EXPECT_TRUE(fresh->Current().Brush.IsNull) << "nothing is filled until a brush is selected";
    EXPECT_FALSE(fresh->Current().Pen.IsNull);
    // The context already has a usable pen, but nothing has been drawn, so no colour has been
    // written to the page yet and both read -1.
    EXPECT_EQ(fresh->FillColor(), -1);
    EXPECT_EQ(fresh->StrokeColor(), -1);
}

TEST_F(RenderMetaFileTest, ObjectTable) {
    auto e = Play([](TEmfWriter& w) {
        uint32_t pen = w.CreatePen(PS_DASH, 5, 0x0000FF);
        uint32_t brush = w.CreateBrushIndirect(BS_NULL, 0x00FF00);
        w.SelectObject(pen);
        w.SelectObject(brush);
        w.DeleteObject(pen);
    });
    // The count in the header includes handle 0, which stands for the metafile itself, so two
    // objects give 3. Handle h is kept at index h - 1: the pen is entry 0 and the brush entry 1.
    ASSERT_EQ(e->Objects().size(), 3u) << "sized by the header's handle count";
    EXPECT_EQ(e->Objects()[0].kind, int(OBJ_NONE)) << "deleted";
    EXPECT_EQ(e->Objects()[1].kind, int(OBJ_BRUSH));
    EXPECT_TRUE(e->Objects()[1].BrushNull);
    const TEnumDCState& s = e->Current();
    EXPECT_EQ(s.Pen.Color, 0x0000FF) << "a selection is a copy: deleting keeps it";
    EXPECT_EQ(s.Pen.Style, int(PS_DASH));
    EXPECT_EQ(s.Pen.Width, 5.0f);
    EXPECT_FALSE(s.Pen.IsNull);
    EXPECT_TRUE(s.Brush.IsNull);

    auto nullPens = Play([](TEmfWriter& w) { w.SelectObject(w.CreatePen(PS_NULL, 1, 0)); });
    EXPECT_TRUE(nullPens->Current().Pen.IsNull);
    auto negative = Play([](TEmfWriter& w) { w.SelectObject(w.CreatePen(PS_SOLID, -1, 0)); });
    EXPECT_TRUE(negative->Current().Pen.IsNull) << "a negative width is a null pen";
    // The stock pen must replace colour, style and width together, or the red dotted pen would
    // show through. Selecting a stock font afterwards must leave pen and brush as they are.
    auto stock = Play([](TEmfWriter& w) {
        w.SelectObject(w.CreatePen(PS_DOT, 3, 0x0000FF));
        w.SelectObject(StockObject(WHITE_PEN));
        w.SelectObject(StockObject(GRAY_BRUSH));
        w.SelectObject(StockObject(DEFAULT_GUI_FONT));
    });
    EXPECT_EQ(stock->Current().Pen.Color, 0xFFFFFF);
    EXPECT_EQ(stock->Current().Pen.Style, int(PS_SOLID)) << "a stock pen is a thin solid pen";
    EXPECT_EQ(stock->Current().Pen.Width, 0.0f);
    EXPECT_EQ(stock->Current().Brush.Color, 0x808080);
    EXPECT_FALSE(stock->Current().Brush.IsNull);
}

TEST_F(RenderMetaFileTest, DeviceContextStack) {
    auto saves = [](int n) {
        return [n](TEmfWriter& w) {
            for (int i = 0; i < n; ++i) w.SaveDC();
        };
    };
    // The index is 0 before the first save, so 31 saves reach index 31, which is the deepest
    // level.
    EXPECT_EQ(Play(saves(31))->CurrentDCIndex(), 31);
    // Deeper saves are ignored, and so are their restores.
    EXPECT_EQ(Play(saves(40))->CurrentDCIndex(), 31);
    auto deep = Play([](TEmfWriter& w) {
        for (int i = 0; i < 40; ++i) w.SaveDC();
        for (int i = 0; i < 9; ++i) w.RestoreDC();
    });
    // Of 40 saves 9 found no room, and they are counted: the first 9 restores use up that count
    // and leave the index at 31. Without it they would pop levels that belong to outer saves.
    EXPECT_EQ(deep->CurrentDCIndex(), 31);
    deep = Play([](TEmfWriter& w) {
        for (int i = 0; i < 40; ++i) w.SaveDC();
        for (int i = 0; i < 10; ++i) w.RestoreDC();
    });
    // The tenth restore is the first to meet a level that was really saved, and goes from 31 to
    // 30.
    EXPECT_EQ(deep->CurrentDCIndex(), 30);

    // Each level gets its own text colour, so the colour shows which state came back. A positive
    // argument names a saved level counted from the bottom, and going to level 1 drops the second
    // save as well.
    auto e = Play([](TEmfWriter& w) {
        w.SetTextColor(1);
        w.SaveDC();
        w.SetTextColor(2);
        w.SaveDC();
        w.SetTextColor(3);
        w.RestoreDC(1);  // back to the state of the first save, two levels
    });
    EXPECT_EQ(e->CurrentDCIndex(), 0);
    EXPECT_EQ(e->Current().TextColor, 1);
    e = Play([](TEmfWriter& w) {
        w.SetTextColor(1);
        w.SaveDC();
        w.SetTextColor(2);
        w.SaveDC();
        w.SetTextColor(3);
        // A negative argument counts back from the top: -2 undoes both saves and ends in the same
        // state as level 1 above.
        w.Record(EMR_RESTOREDC, Body(int32_t(-2)));
    });
    EXPECT_EQ(e->CurrentDCIndex(), 0);
    EXPECT_EQ(e->Current().TextColor, 1);
    e = Play([](TEmfWriter& w) {
        w.SaveDC();
        w.Record(EMR_RESTOREDC, Body(int32_t(-3)));  // deeper than the stack: nothing
    });
    EXPECT_EQ(e->CurrentDCIndex(), 1);

    // Past the stack the drawing goes on; a failing record is dropped and
    // what follows it is still drawn.
    std::string out = Render([](TEmfWriter& w) {
        // One save more than the stack holds. The line must still come out with the full set of
        // pen operators and no failed check.
        for (int i = 0; i < 32; ++i) w.SaveDC();
        w.MoveToEx(0, 0);
        w.LineTo(10, 0);
    });
    EXPECT_TRUE(failure.empty()) << failure;
    EXPECT_EQ(out, "q\n0 0 0 RG\n[] 0 d\n1 J\n0.75 w\n0 842 m\n7.5 842 l\nS\nQ\n");

    // The bad restore stands between two lines. The second one starts at 7.5 842, so the current
    // point survived, and it writes no pen operators, so the renderer still knows which pen is in
    // force on the page.
    out = Render([](TEmfWriter& w) {
        w.MoveToEx(0, 0);
        w.LineTo(10, 0);
        w.Record(EMR_RESTOREDC, Body(int32_t(-1)));
        w.LineTo(20, 0);
    });
    EXPECT_TRUE(failure.empty()) << "RestoreDC with nothing saved";
    // The failed record's recovery sets the text state back ("100 Tz").
    EXPECT_EQ(out, "q\n0 0 0 RG\n[] 0 d\n1 J\n0.75 w\n0 842 m\n7.5 842 l\nS\n100 Tz\n7.5 842 m\n15 842 l\nS\nQ\n");
}

TEST_F(RenderMetaFileTest, ClipBoxes) {
    // The header's bounds (0, 0, 399, 299) with exclusive right and bottom edges.
    const TPdfBox meta{0, 618.5f, 298.5f, 223.5f};
    // Top holds the lower edge in page points, as y grows upwards there: for the meta box it is
    // 842 - 298 * 0.75 = 618.5, and its height is 298 * 0.75 = 223.5.
    auto expectBox = [](const TPdfBox& b, const TPdfBox& want, const char* name) {
        EXPECT_FLOAT_EQ(b.Left, want.Left) << name;
        EXPECT_FLOAT_EQ(b.Top, want.Top) << name;
        EXPECT_FLOAT_EQ(b.Width, want.Width) << name;
        EXPECT_FLOAT_EQ(b.Height, want.Height) << name;
    };
    // The exclusive edges leave pixels 40 to 80: 40 * 0.75 = 30 for left, width and height, and
    // 842 - 80 * 0.75 = 782 for the lower edge.
    const TPdfBox inner{30, 782, 30, 30};  // logical (40, 40, 81, 81)
    struct {
        const char* Name;
        TDraw Draw;
        bool Unset;
        TPdfBox Clip;
    } cases[] = {
        {"initially the meta box", [](TEmfWriter&) {}, true, meta},
        {"RGN_COPY puts the meta box in force", [](TEmfWriter& w) { SelectClipRgn(w, RGN_COPY); }, false, meta},
        {"other modes are ignored", [](TEmfWriter& w) { SelectClipRgn(w, RGN_AND); }, true, meta},
        {"an intersection before RGN_COPY is not used",
         [](TEmfWriter& w) {
             w.IntersectClipRect({40, 40, 81, 81});
         },
         true, meta},
        {"an intersection in force",
         [](TEmfWriter& w) {
             // The order matters: an intersection takes part after RGN_COPY has put a clip box in
             // force, while the same record without it, as in the case before, leaves the meta box
             // standing.
             SelectClipRgn(w, RGN_COPY);
             w.IntersectClipRect({40, 40, 81, 81});
         },
         false, inner},
        {"SetMetaRgn makes it the meta box",
         [](TEmfWriter& w) {
             SelectClipRgn(w, RGN_COPY);
             w.IntersectClipRect({40, 40, 81, 81});
             // The record moves the current clip box into the meta box and marks the clip as unset
             // again, so the box read back is the same but the flag differs from the case before.
             w.Record(EMR_SETMETARGN, "");
         },
         true, inner},
        {"RestoreDC brings the old box back",
         [](TEmfWriter& w) {
             // The save comes before the clip is touched, so the restore must bring back both the
             // box and the unset flag.
             w.SaveDC();
             SelectClipRgn(w, RGN_COPY);
             w.IntersectClipRect({40, 40, 81, 81});
             w.RestoreDC(-1);
         },
         true, meta},
    };
    for (auto& c : cases) {
        auto e = Play(c.Draw);
        EXPECT_EQ(e->Current().ClipBoxUnset, c.Unset) << c.Name;
        expectBox(e->GetClipRect(), c.Clip, c.Name);
    }

    // The boxes are left, lower edge, width and height. In the last case the clip spans 5 to 15
    // across and 0 to 100 up, the current box 0 to 20 both ways, so what is left is 10 wide and 20
    // high from (5, 0).
    struct {
        TPdfBox Clp, Curr, Result;
    } boxes[] = {
        {{0, 0, 0, 0}, {1, 2, 3, 4}, {1, 2, 3, 4}},  // an empty clip changes nothing
        {{10, 10, 5, 5}, {0, 0, 100, 100}, {10, 10, 5, 5}},   {{0, 0, 100, 100}, {10, 10, 5, 5}, {10, 10, 5, 5}},
        {{50, 50, 10, 10}, {0, 0, 20, 20}, {50, 50, 10, 10}},  // edges move, sizes stay
        {{0, 0, 10, 10}, {50, 50, 20, 20}, {50, 50, 0, 0}},    // disjoint: no size
        {{5, 0, 10, 100}, {0, 0, 20, 20}, {5, 0, 10, 20}},
    };
    for (auto& b : boxes) expectBox(TPdfEnum::IntersectClipRect(b.Clp, b.Curr), b.Result, "intersection");
}

TEST_F(RenderMetaFileTest, UnsoundIndicesAreIgnored) {
    // The red pen is never realised when its records cannot be used.
    auto redLine = [](TEmfWriter& w) {
        w.SelectObject(w.CreatePen(PS_SOLID, 1, 0x0000FF));
        w.MoveToEx(0, 0);
        w.LineTo(10, 0);
    };
    // The intact drawing is checked first. Without it, the searches below that expect no red would
    // also pass if the pen were written in some other form.
    std::string sound = Render(redLine);
    EXPECT_NE(sound.find("1 0 0 RG\n"), std::string::npos) << sound;

    // No object table: the header claims no handles.
    std::string emf = Record(redLine);
    const uint16_t none = 0;
    // The handle count is a 16-bit field of the header, which starts the data, so the offset in
    // the struct is also the offset in the string. Creating and selecting the pen then fail, and
    // the line uses the initial black pen.
    emf.replace(offsetof(EmrHeader, nHandles), 2, Body(none));
    std::string out = Render(emf);
    EXPECT_EQ(out.find("1 0 0 RG"), std::string::npos) << out;
    EXPECT_NE(out.find("0 0 0 RG\n[] 0 d\n1 J\n0.75 w\n0 842 m\n7.5 842 l\nS\n"), std::string::npos) << out;

    // Records the reader would refuse, handed to the renderer directly.
    TPdfEnum e(doc.Canvas());
    e.BeginRender(400, 300, 1, 1, 0, 0);
    e.Play(Record([](TEmfWriter& w) { w.CreatePen(PS_SOLID, 1, 0x00FF00); }));
    ASSERT_EQ(e.Objects().size(), 2u);
    auto feed = [&](uint32_t type, const std::string& body) {
        // The bytes are kept in a named local, so they outlive the record object built over them
        // for the call.
        std::string bytes = RawRecord(type, body);
        e.EnumMetaRecordProc(TEmfRecord(bytes, 0));
    };
    EmrCreatePen pen;
    pen.lopn.lopnColor = 0xFF0000;
    // The table has two entries for handles 1 and 2. Handle 0 is reserved, 3 is just past the end,
    // and the largest value checks that the comparison does not overflow.
    for (uint32_t index : {0u, 3u, 0xFFFFFFFFu}) {
        pen.ihPen = index;
        // The struct starts with its own type and size, so the first 8 bytes are cut off before
        // RawRecord puts a head in front.
        feed(EMR_CREATEPEN, Body(pen).substr(8));
        feed(EMR_SELECTOBJECT, Body(index));
        feed(EMR_DELETEOBJECT, Body(index));
    }
    // The high bit marks a stock object, and 99 is not one of them, so the selection must change
    // nothing.
    feed(EMR_SELECTOBJECT, Body(uint32_t(0x80000000u | 99)));
    EXPECT_EQ(e.Objects()[0].kind, int(OBJ_PEN));
    EXPECT_EQ(e.Objects()[0].PenColor, 0x00FF00);
    EXPECT_EQ(e.Current().Pen.Color, 0);
    // A valid handle still works after all the refused records, which shows that they left the
    // table and the renderer usable.
    feed(EMR_SELECTOBJECT, Body(uint32_t(1)));
    EXPECT_EQ(e.Current().Pen.Color, 0x00FF00);
    // Nothing is checked after these two calls: the test passes if neither of them throws.
    feed(1000, "");  // an unknown type
    feed(EMR_EOF, std::string(12, '\0'));
}

TEST_F(RenderMetaFileTest, DamagedDataIsRenderedAsFarAsSound) {
    std::string emf = Record([](TEmfWriter& w) {
        w.MoveToEx(0, 0);
        w.LineTo(10, 0);
        w.LineTo(20, 0);
    });
    // Cut inside the last LINETO: its record is out of the data.
    std::string cut = emf.substr(0, emf.size() - 20 - 8);
    EXPECT_EQ(Render(cut), "q\n0 0 0 RG\n[] 0 d\n1 J\n0.75 w\n0 842 m\n7.5 842 l\nS\nQ\n");
    // A record size that is not a multiple of 4 ends the walk there.
    std::string bad = emf;
    const uint32_t odd = 18;
    // Counting back from the end, 20 bytes of end record and 16 of the last line lead to its type,
    // and 4 further on is its size. The walk stops at that record, so the result is the same as
    // for the cut data.
    bad.replace(emf.size() - 20 - 16 + 4, 4, Body(odd));
    EXPECT_EQ(Render(bad), "q\n0 0 0 RG\n[] 0 d\n1 J\n0.75 w\n0 842 m\n7.5 842 l\nS\nQ\n");
}

TEST_F(RenderMetaFileTest, CorruptedFieldsNeverBreakTheReplay) {
    // Every 32-bit word after the header replaced by awkward values: the
    // replay either finishes or stops with the engine's exception (a failed
    // consistency check, a font size beyond 2000), and always closes its
    // graphics state.
    std::string emf = Record([](TEmfWriter& w) {
        // The drawing mixes fonts, pens, brushes, mapping, clipping, text and lines, so the
        // overwritten words include handles, counts, offsets, sizes and float matrices. A record
        // type added to the renderer needs to be added here to be covered.
        LogFontW lf;
        lf.lfHeight = -16;
        SetFaceName(lf, u"Arial");
        w.SelectObject(w.CreateFontIndirect(lf));
        w.SelectObject(w.CreatePen(PS_DASH, 2, 0x0000FF));
        w.SelectObject(w.CreateBrushIndirect(BS_SOLID, 0x00FF00));
        w.SaveDC();
        w.SetMapMode(MM_ISOTROPIC);
        w.SetWindowExtEx(100, 100);
        w.SetViewportExtEx(50, -50);
        w.SetWorldTransform({1, 0, 0, 1, 3, 4});
        w.IntersectClipRect({1, 1, 50, 50});
        w.Rectangle({0, 0, 20, 20});
        w.RestoreDC(-1);
        w.SetTextAlign(TA_CENTER | TA_BASELINE);
        TEmfTextOut t;
        t.reference = {30, 40};
        t.options = ETO_OPAQUE;
        t.clip = {0, 0, 80, 60};
        t.text = u"a b";
        t.dx = {8, 4, 8};
        w.ExtTextOutW(t);
        w.MoveToEx(1, 1);
        w.LineTo(9, 9);
    });
    // The values are the edges of signed and unsigned integers, and the last is 1.0 when read as a
    // float. The helper itself checks the closing Q after each replay.
    size_t runs = qeltest::ReplayEveryCorruption(emf, {0, 1, 0xFFFFFFFF, 0x80000000, 0x7FFFFFFF, 0x3F800000});
    // Without this bound the test would also pass if the loop ended early or had nothing to
    // overwrite.
    EXPECT_GT(runs, 100u);
}

TEST_F(RenderMetaFileTest, NeedsAPage) {
    TPdfDocument empty;
    TMetafile mf;
    mf.SetBytes(Record([](TEmfWriter&) {}));
    // The metafile is sound, so the exception can be put down to the canvas having no page.
    empty.Canvas()->SetPage(nullptr);
    EXPECT_THROW(empty.Canvas()->RenderMetaFile(mf), EPdfInvalidOperation);
}

}  // namespace
