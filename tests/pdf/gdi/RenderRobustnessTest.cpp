// The replay against hostile input: a record that raises is dropped and the
// page goes on with a balanced content stream; decoded bitmap pixels are
// limited per document.
#include <gtest/gtest.h>

#include "tests/pdf/gdi/RenderFixture.h"

#include <cstring>
#include <string>

#include "pdf/QelPdf.h"
#include "platform/EmfWriter.h"
#include "tests/support/TestSupport.h"

using namespace qel;
using namespace qel::emf;

namespace {

using qeltest::Body;

using qeltest::Count;

// Operators counted as whole tokens at the end of a line.
size_t Ops(const std::string& s, const std::string& op) { return Count("\n" + s, "\n" + op + "\n"); }

// A BITMAPINFOHEADER of an 8-bit DIB with a two-entry colour table.
std::string Header8(int32_t width, int32_t height, uint32_t compression, uint32_t sizeImage) {
    std::string h(40, '\0');
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(h.data() + at, &v, 4); };
    put32(0, 40);
    put32(4, uint32_t(width));
    put32(8, uint32_t(height));
    h[12] = 1;
    h[14] = 8;
    put32(16, compression);
    put32(20, sizeImage);
    put32(32, 2);
    return h + std::string("\0\0\0\0\xFF\xFF\xFF\0", 8);
}

class RenderRobustness : public qeltest::TRenderFixture {};

TEST_F(RenderRobustness, RecordsThatFailDoNotEndThePage) {
    // Restores below the first state and saves past the stack's depth are
    // dropped; everything around them is drawn.
    const std::string emf = Record([&](TEmfWriter& w) {
        w.SelectObject(StockObject(BLACK_BRUSH));
        const auto restore = [&w] { w.Record(EMR_RESTOREDC, Body(int32_t(-1))); };
        restore();
        w.Rectangle({10, 10, 50, 50});
        for (int i = 0; i < 40; ++i) w.Record(EMR_SAVEDC, "");
        w.Rectangle({60, 10, 90, 50});
        for (int i = 0; i < 45; ++i) restore();
        w.Ellipse({10, 60, 50, 90});
    });
    const std::string out = Replay(emf);
    EXPECT_EQ(Count(out, " re\n"), 2u) << out;
    EXPECT_EQ(Ops(out, "B"), 3u) << out;  // and the ellipse
    EXPECT_EQ(Ops(out, "q"), Ops(out, "Q")) << out;
    EXPECT_EQ(out.substr(out.size() - 2), "Q\n");
}

TEST_F(RenderRobustness, DecodedPixelsHaveAPerDocumentBudget) {
    EXPECT_EQ(doc.MetafilePixelBudget(), int64_t(1) << 28);
    // An RLE8 DIB of 8192 x 8192 pixels in two bytes (end of bitmap at once),
    // drawn 200 times: a few kilobytes of metafile.
    const int32_t side = 8192;
    const std::string bmi = Header8(side, side, 1 /* BI_RLE8 */, 2);
    const std::string bits("\0\1", 2);
    const std::string emf = Record([&](TEmfWriter& w) {
        for (int i = 0; i < 200; ++i) w.StretchDIBits(0, 0, 100, 100, 0, 0, 4, 4, bmi, bits);
        w.SelectObject(StockObject(BLACK_BRUSH));
        w.Rectangle({10, 10, 50, 50});
    });
    EXPECT_LT(emf.size(), 40000u);
    // The default budget: the DIB and its 4 x 4 copy fit three times.
    const std::string out = Replay(emf);
    EXPECT_EQ(Count(out, " Do\n"), 3u);
    EXPECT_NE(out.find(" re\n"), std::string::npos) << "drawing goes on after the budget";
    EXPECT_EQ(doc.MetafilePixelBudget(), 0);
    // A later metafile of the same document gets nothing more.
    const std::string again = Replay(Record([&](TEmfWriter& w) {
        w.StretchDIBits(0, 0, 10, 10, 0, 0, 1, 1, Header8(1, 1, 0, 4), std::string(4, '\1'));
    }));
    EXPECT_EQ(Count(again, " Do\n"), 0u);
}

TEST_F(RenderRobustness, HugeIntermediateBitmapsCountToo) {
    // A one-pixel DIB stretched from a source rectangle of 2048 x 2048.
    const std::string emf = Record([&](TEmfWriter& w) {
        for (int i = 0; i < 50; ++i)
            w.StretchDIBits(0, 0, 10, 10, 0, 0, 2048, 2048, Header8(1, 1, 0, 4), std::string(4, '\1'));
    });
    doc.SetMetafilePixelBudget(int64_t(2048) * 2048 * 2);
    const std::string out = Replay(emf);
    EXPECT_EQ(Count(out, " Do\n"), 1u);
}

}  // namespace
