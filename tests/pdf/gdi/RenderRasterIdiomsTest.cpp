// Raster-operation idioms: an OR and an AND bitmap at one place become one
// masked image; XOR, polygon, XOR becomes a clipped fill.
#include <gtest/gtest.h>

#include "tests/pdf/gdi/RenderFixture.h"

#include <cstring>
#include <string>
#include <vector>

#include "pdf/QelPdf.h"
#include "platform/Bitmap.h"
#include "platform/EmfWriter.h"
#include "tests/support/TestSupport.h"

using namespace qel;
using namespace qel::emf;

namespace {

using qeltest::Body;

constexpr uint32_t kSrcPaint = 0x00EE0086, kSrcAnd = 0x008800C6, kSrcInvert = 0x00660046,
                   kPatInvert = 0x005A0049;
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
        {"another place", [&](TEmfWriter& w) { Dib(w, a, 10, kSrcPaint); Dib(w, b, 50, kSrcAnd); }, 2},
        {"the same operation twice", [&](TEmfWriter& w) { Dib(w, a, 10, kSrcPaint); Dib(w, b, 10, kSrcPaint); }, 2},
        {"a record between",
         [&](TEmfWriter& w) {
             Dib(w, a, 10, kSrcPaint);
             w.MoveToEx(0, 0);
             Dib(w, b, 10, kSrcAnd);
         },
         2},
        {"another size", [&](TEmfWriter& w) { Dib(w, a, 10, kSrcPaint); Dib(w, b, 10, kSrcAnd, 2); }, 2},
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

}  // namespace
