// Raster-operation idioms: an OR and an AND bitmap at one place become one
// masked image; XOR, polygon, XOR becomes a clipped fill.
#include <gtest/gtest.h>

#include "tests/pdf/gdi/RenderFixture.h"

#include <cstring>
#include <string>
#include <vector>

#include "pdf/QelPdf.h"
#include "platform/emf/EmfWriter.h"
#include "platform/image/Bitmap.h"
#include "tests/support/TestSupport.h"

using namespace qel;
using namespace qel::emf;

namespace {

using qeltest::Body;

constexpr uint32_t kSrcPaint = 0x00EE0086, kSrcAnd = 0x008800C6, kSrcInvert = 0x00660046, kPatInvert = 0x005A0049;
constexpr TColorRef kRed = RGBColor(255, 0, 0), kBlack = 0, kWhite = RGBColor(255, 255, 255);

using qeltest::Count;

bool Has(const std::string& s, const std::string& what) { return s.find(what) != std::string::npos; }

struct TDib {
    std::string bmi, bits;
};

// A one-row 24-bit DIB.
TDib Row(const std::vector<TColorRef>& px) {
    TBitmap b(int(px.size()), 1, TPixelFormat::pf24bit);
    for (size_t x = 0; x < px.size(); ++x) b.SetPixel(int(x), 0, px[x]);
    const std::string file = b.SaveToBMP();
    uint32_t offBits;
    std::memcpy(&offBits, file.data() + 10, 4);
    return {file.substr(14, offBits - 14), file.substr(offBits)};
}

void Dib(TEmfWriter& w, const TDib& d, int32_t x, uint32_t rop, int32_t width = 3) {
    w.StretchDIBits(x, 10, 30, 10, 0, 0, width, 1, d.bmi, d.bits, DIB_RGB_COLORS, rop);
}

// A BITBLT without a bitmap (a pattern operation) over (x, y, cx, cy).
void PatBlt(TEmfWriter& w, int32_t x, int32_t y, int32_t cx, int32_t cy, uint32_t rop) {
    EmrBitBlt r;
    r.rclBounds = RectL{x, y, x + cx - 1, y + cy - 1};
    r.xDest = x;
    r.yDest = y;
    r.cxDest = cx;
    r.cyDest = cy;
    r.dwRop = rop;
    r.xformSrc = XForm{1, 0, 0, 1, 0, 0};
    w.Record(EMR_BITBLT, Body(r).substr(sizeof(Emr)));
}

class RenderRasterIdioms : public qeltest::TRenderFixture {
protected:
    std::string Draw(const qeltest::TDraw& draw) { return Replay(Record(draw)); }
    std::string ImageDict(const std::string& name) {
        TPdfXObject* x = doc.GetXObject(name);
        if (!x) return "no image " + name;
        return qeltest::Written(&doc, [&](TPdfWrite& w) { x->WriteBodyTo(w); });
    }
};

TEST_F(RenderRasterIdioms, OrAndAndPairBecomesOneMaskedImage) {
    // The picture red, clear, black. As an OR mask (white where opaque) and
    // an AND picture (white where clear), or an AND mask (black where
    // opaque) and an OR picture (black where clear).
    const TDib orMask = Row({kWhite, kBlack, kWhite}), andPicture = Row({kRed, kWhite, kBlack});
    const TDib andMask = Row({kBlack, kWhite, kBlack}), orPicture = Row({kRed, kBlack, kBlack});
    struct {
        const char* Name;
        const TDib *First, *Second;
        uint32_t FirstRop, SecondRop;
    } cases[] = {
        {"SRCPAINT then SRCAND", &orMask, &andPicture, kSrcPaint, kSrcAnd},
        {"SRCAND then SRCPAINT", &andMask, &orPicture, kSrcAnd, kSrcPaint},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        doc.NewDoc();
        doc.SetCompressionMethod(TPdfCompressionMethod::cmNone);
        doc.AddPage();
        const std::string out = Draw([&](TEmfWriter& w) {
            Dib(w, *c.First, 10, c.FirstRop);
            Dib(w, *c.Second, 10, c.SecondRop);
        });
        EXPECT_EQ(Count(out, " Do\n"), 1u) << out;
        const std::string image = ImageDict("QelImg0");
        EXPECT_TRUE(Has(image, "/Mask[255 255 0 0 255 255]")) << image.substr(0, 300);
        // Red, the key, black.
        EXPECT_TRUE(Has(image, std::string("stream\n\xFF\0\0\xFF\0\xFF\0\0\0", 16))) << image.substr(0, 300);
    }
}

TEST_F(RenderRasterIdioms, UnpairedOperationsAreDrawnAsBefore) {
    const TDib a = Row({kWhite, kBlack, kWhite}), b = Row({kRed, kWhite, kBlack});
    struct {
        const char* Name;
        qeltest::TDraw Draw;
        size_t Images;
    } cases[] = {
        {"another place",
         [&](TEmfWriter& w) {
             Dib(w, a, 10, kSrcPaint);
             Dib(w, b, 50, kSrcAnd);
         },
         2},
        {"the same operation twice",
         [&](TEmfWriter& w) {
             Dib(w, a, 10, kSrcPaint);
             Dib(w, b, 10, kSrcPaint);
         },
         2},
        {"a record between",
         [&](TEmfWriter& w) {
             Dib(w, a, 10, kSrcPaint);
             w.MoveToEx(0, 0);
             Dib(w, b, 10, kSrcAnd);
         },
         2},
        {"another size",
         [&](TEmfWriter& w) {
             Dib(w, a, 10, kSrcPaint);
             Dib(w, b, 10, kSrcAnd, 2);
         },
         2},
        {"alone", [&](TEmfWriter& w) { Dib(w, a, 10, kSrcPaint); }, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string out = Draw(c.Draw);
        EXPECT_EQ(Count(out, " Do\n"), c.Images) << out;
    }
}

TEST_F(RenderRasterIdioms, XorPolygonXorBecomesAClippedFill) {
    const std::vector<PointL> triangle{{20, 20}, {120, 20}, {70, 100}};
    const std::string out = Draw([&](TEmfWriter& w) {
        w.SelectObject(w.CreateBrushIndirect(BS_SOLID, 0x0000FF));
        w.SetPolyFillMode(ALTERNATE);
        PatBlt(w, 10, 10, 200, 200, kPatInvert);
        w.SelectObject(StockObject(BLACK_BRUSH));
        w.SelectObject(StockObject(NULL_PEN));
        w.Polygon(triangle);
        w.SelectObject(1);
        PatBlt(w, 10, 10, 200, 200, kPatInvert);
    });
    // Not the same brush for the second XOR: not the idiom; the idiom needs
    // identical records, so it is drawn with the polygon as usual.
    EXPECT_FALSE(Has(out, "W*\n")) << out;

    const std::string idiom = Draw([&](TEmfWriter& w) {
        w.SelectObject(w.CreateBrushIndirect(BS_SOLID, 0x0000FF));
        w.SetPolyFillMode(ALTERNATE);
        PatBlt(w, 10, 10, 200, 200, kPatInvert);
        w.Polygon(triangle);
        PatBlt(w, 10, 10, 200, 200, kPatInvert);
        w.Rectangle({0, 0, 5, 5});
    });
    // Saved state, the triangle as clip, the XOR's rectangle in its colour.
    const size_t q = idiom.find("q\n", 2);
    ASSERT_NE(q, std::string::npos) << idiom;
    const std::string inner = idiom.substr(q, idiom.find("Q\n", q) - q);
    EXPECT_TRUE(Has(inner, " l\nh\nW*\nn\n")) << idiom;
    EXPECT_TRUE(Has(inner, "1 0 0 rg\n")) << idiom;
    EXPECT_EQ(Count(inner, " re\nf\n"), 1u) << idiom;
    // The triangle itself is not painted, and drawing goes on afterwards.
    EXPECT_EQ(Count(idiom, "b\n") + Count(idiom, "b*\n") + Count(idiom, "f*\n"), 0u) << idiom;
    EXPECT_TRUE(Has(idiom.substr(idiom.find("Q\n", q)), " re\nB\n")) << idiom;

    // A bitmap XOR: its source image drawn inside the clip.
    const TDib d = Row({kRed, kRed, kRed});
    const std::string image = Draw([&](TEmfWriter& w) {
        w.SetPolyFillMode(WINDING);
        Dib(w, d, 10, kSrcInvert);
        w.Polygon(triangle);
        Dib(w, d, 10, kSrcInvert);
    });
    EXPECT_TRUE(Has(image, "h\nW\nn\n")) << image;
    EXPECT_EQ(Count(image, " Do\n"), 1u) << image;
}

// The pen-and-brush form: fills under SETROP2 XOR, the shape drawn black,
// the same fills under XOR again. The shape clips the fills, drawn once.
void SetRop2(TEmfWriter& w, uint32_t mode) { w.Record(EMR_SETROP2, Body(mode)); }

struct TXorPenIdiom {
    uint32_t MaskMode = 13;           // R2_COPYPEN
    uint32_t MaskBrush = 0x000000;    // a created solid brush of this colour
    bool StockBlack = false;          // or the stock black brush
    uint32_t SecondColor = 0x00FF00;  // the second fills' second colour
};

void XorPenIdiom(TEmfWriter& w, const TXorPenIdiom& c) {
    const std::vector<PointL> triangle{{20, 20}, {120, 20}, {70, 100}};
    const auto fills = [&](uint32_t second) {
        w.SaveDC();
        w.IntersectClipRect({20, 20, 121, 101});
        w.SelectObject(w.CreateBrushIndirect(BS_SOLID, 0x0000FF));
        w.Polygon({{20, 20}, {70, 20}, {70, 101}, {20, 101}});
        w.SelectObject(w.CreateBrushIndirect(BS_SOLID, second));
        w.Polygon({{70, 20}, {121, 20}, {121, 101}, {70, 101}});
        w.RestoreDC();
    };
    w.SelectObject(StockObject(NULL_PEN));
    w.SaveDC();
    SetRop2(w, 7);
    fills(0x00FF00);
    SetRop2(w, 7);
    SetRop2(w, c.MaskMode);
    if (c.StockBlack)
        w.SelectObject(StockObject(BLACK_BRUSH));
    else
        w.SelectObject(w.CreateBrushIndirect(BS_SOLID, c.MaskBrush));
    w.SelectObject(StockObject(BLACK_PEN));
    w.Polygon(triangle);
    SetRop2(w, 7);
    w.SelectObject(StockObject(NULL_PEN));
    fills(c.SecondColor);
    SetRop2(w, 7);
    w.RestoreDC();
    SetRop2(w, 13);
    w.SelectObject(StockObject(BLACK_PEN));
    w.Rectangle({0, 0, 5, 5});
}

TEST_F(RenderRasterIdioms, XorPenFillsAroundABlackShapeBecomeAClip) {
    struct {
        const char* Name;
        TXorPenIdiom Idiom;
        bool Clip;
    } cases[] = {
        {"copy mode, black brush", {}, true},
        {"copy mode, stock black brush", {13, 0xFFFFFF, true}, true},
        {"black mode: the brush does not count", {1, 0xFFFFFF}, true},
        {"copy mode, a red brush: not the idiom", {13, 0x0000FF}, false},
        {"other fills the second time: not the idiom", {13, 0, false, 0xFF0000}, false},
    };
    for (auto& c : cases) {
        const std::string out = Draw([&](TEmfWriter& w) { XorPenIdiom(w, c.Idiom); });
        if (c.Clip) {
            // The triangle as clip, then the two fills once, inside it.
            const size_t clip = out.find(" l\nh\nW*\nn\n");
            ASSERT_NE(clip, std::string::npos) << c.Name << "\n" << out;
            EXPECT_EQ(Count(out, "f*\n"), 2u) << c.Name << "\n" << out;
            EXPECT_GT(out.find("1 0 0 rg\n"), clip) << c.Name << "\n" << out;
            EXPECT_FALSE(Has(out, "0 0 0 rg\n")) << "the black shape is not painted\n" << out;
            // Drawing goes on afterwards, outside the clip.
            const size_t box = out.find(" re\nS\n");
            ASSERT_NE(box, std::string::npos) << c.Name << "\n" << out;
            EXPECT_EQ(Count(out.substr(clip), "Q\n"), Count(out.substr(clip), "q\n") + 2) << out;
        } else {
            EXPECT_FALSE(Has(out, "W*\nn\n")) << c.Name << "\n" << out;
            EXPECT_EQ(Count(out, "h\n"), 5u) << "four fills and the shape\n" << c.Name << "\n" << out;
        }
    }
    // XOR modes with no mask after them: every fill is drawn as it comes.
    const std::string plain = Draw([](TEmfWriter& w) {
        w.SelectObject(StockObject(NULL_PEN));
        w.SelectObject(StockObject(GRAY_BRUSH));
        for (int32_t i = 0; i < 50; ++i) {
            SetRop2(w, 7);
            w.Polygon({{i, 0}, {i + 10, 0}, {i, 10}});
        }
    });
    EXPECT_EQ(Count(plain, "f*\n"), 50u) << plain;
    EXPECT_FALSE(Has(plain, "W")) << plain;

    // Damaged copies replay as one closed stream.
    EXPECT_GT(qeltest::ReplayEveryCorruption(Record([](TEmfWriter& w) { XorPenIdiom(w, {}); }),
                                             {0, 7, 13, 0xFFFFFFFF, 0x80000000}),
              0u);
}

// The form as LibreOffice writes it for gradients in a star and an ellipse.
TEST_F(RenderRasterIdioms, LibreOfficeClippedGradientsAreClippedFills) {
    const std::string emf = qeltest::ReadFile(QEL_SOURCE_DIR "/tests/pdf/gdi/corpus/libreoffice-gradient-clipped.emf");
    const std::string out = Replay(emf);
    // The star's ten corners and the ellipse's outline become clips, each
    // before its gradient's steps (12 and 10), which are drawn once.
    const size_t star = out.find(" l\nh\nW*\nn\n");
    ASSERT_NE(star, std::string::npos) << out.substr(0, 2000);
    EXPECT_EQ(Count(out, "W*\nn\n"), 2u);
    EXPECT_EQ(Count(out, "f*\n"), 22u);
    EXPECT_LT(star, out.find("f*\n"));
    EXPECT_FALSE(Has(out, "0 0 0 rg\n")) << "the black shapes are not painted";
}

}  // namespace
