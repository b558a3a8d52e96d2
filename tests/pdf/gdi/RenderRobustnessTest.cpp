// The replay against hostile input: a record that raises is dropped and the
// page goes on with a balanced content stream; decoded bitmap pixels are
// limited per document.
#include <gtest/gtest.h>

#include "tests/pdf/gdi/RenderFixture.h"

#include <sys/resource.h>

#include <cstring>
#include <string>

#include "pdf/QelPdf.h"
#include "platform/emf/EmfWriter.h"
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

// A BITMAPINFOHEADER of an RLE4 DIB with a 16-entry colour table.
std::string HeaderRle4(int32_t width, int32_t height, uint32_t sizeImage) {
    std::string h = Header8(width, height, 2 /* BI_RLE4 */, sizeImage).substr(0, 40);
    h[14] = 4;
    h[32] = 16;
    for (int i = 0; i < 16; ++i) h += std::string{char(i * 16), char(255 - i * 16), char(i * 8), 0};
    return h;
}

// Peak resident memory of the process, bytes.
int64_t PeakMemory() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return int64_t(u.ru_maxrss) * 1024;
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
    // An RLE8 DIB of 1024 x 1024 pixels in two bytes (end of bitmap at once,
    // as many unset pixels as an RLE bitmap may have), drawn 200 times: a
    // few kilobytes of metafile.
    const int32_t side = 1024;
    const std::string bmi = Header8(side, side, 1 /* BI_RLE8 */, 2);
    const std::string bits("\0\1", 2);
    const std::string emf = Record([&](TEmfWriter& w) {
        for (int i = 0; i < 200; ++i) w.StretchDIBits(0, 0, 100, 100, 0, 0, 4, 4, bmi, bits);
        w.SelectObject(StockObject(BLACK_BRUSH));
        w.Rectangle({10, 10, 50, 50});
    });
    EXPECT_LT(emf.size(), 40000u);
    // A budget where the DIB and its 4 x 4 copy fit three times.
    doc.SetMetafilePixelBudget(3 * (int64_t(side) * side + 16) + 100);
    const std::string out = Replay(emf);
    EXPECT_EQ(Count(out, " Do\n"), 3u);
    EXPECT_NE(out.find(" re\n"), std::string::npos) << "drawing goes on after the budget";
    EXPECT_EQ(doc.MetafilePixelBudget(), 0);
    // A later metafile of the same document gets nothing more.
    const std::string again = Replay(Record(
        [&](TEmfWriter& w) { w.StretchDIBits(0, 0, 10, 10, 0, 0, 1, 1, Header8(1, 1, 0, 4), std::string(4, '\1')); }));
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

TEST_F(RenderRobustness, RunLengthBitmapsAreBoundedByTheirData) {
    // 8192 x 8192 RLE4 pixels claimed by a few hundred bytes of runs: they
    // can set some 40000 pixels, so the bitmap is refused before anything is
    // decoded or charged, once or twenty times; the page goes on.
    std::string runs;
    for (int i = 0; i < 100; ++i) runs += std::string("\xFF\x12", 2);
    runs += std::string("\0\1", 2);
    const std::string bmi = HeaderRle4(8192, 8192, uint32_t(runs.size()));
    for (int records : {1, 20}) {
        SCOPED_TRACE(records);
        const std::string emf = Record([&](TEmfWriter& w) {
            for (int i = 0; i < records; ++i) w.StretchDIBits(0, 0, 400, 300, 0, 0, 8192, 8192, bmi, runs);
            w.SelectObject(StockObject(BLACK_BRUSH));
            w.Rectangle({10, 10, 50, 50});
        });
        EXPECT_LT(emf.size(), 600u * size_t(records) + 400);
        const int64_t before = PeakMemory();
        const std::string out = Replay(emf);
        EXPECT_LT(PeakMemory() - before, int64_t(50) << 20);
        EXPECT_EQ(Count(out, " Do\n"), 0u);
        EXPECT_NE(out.find(" re\n"), std::string::npos);
        EXPECT_EQ(doc.MetafilePixelBudget(), int64_t(1) << 28) << "a refused bitmap costs nothing";
    }

    // Runs that do fill their bitmap are drawn: 64 x 64 pixels of colour 1
    // and 2 alternating, a row a run and an end of line.
    std::string rows;
    for (int y = 0; y < 64; ++y) rows += std::string("\x40\x12\0\0", 4);
    rows += std::string("\0\1", 2);
    const std::string out = Replay(Record([&](TEmfWriter& w) {
        w.StretchDIBits(0, 0, 64, 64, 0, 0, 64, 64, HeaderRle4(64, 64, uint32_t(rows.size())), rows);
    }));
    EXPECT_EQ(Count(out, " Do\n"), 1u);
    EXPECT_EQ(doc.MetafilePixelBudget(), (int64_t(1) << 28) - 2 * 64 * 64);
    const std::string pdf = qeltest::SaveToString(doc);
    EXPECT_EQ(Count(pdf, "/Subtype/Image"), 1u);
    EXPECT_EQ(Count(pdf, "/Width 64/"), 1u);
    EXPECT_EQ(pdf.find("/Width 8192"), std::string::npos);
}

TEST_F(RenderRobustness, UncompressedBitmapsNeedAllTheirRows) {
    // A header of 8192 x 8192 at 8 bits with 16 bytes of rows.
    const std::string emf = Record([&](TEmfWriter& w) {
        for (int i = 0; i < 20; ++i)
            w.StretchDIBits(0, 0, 100, 100, 0, 0, 8192, 8192, Header8(8192, 8192, 0, 16), std::string(16, '\1'));
    });
    const int64_t before = PeakMemory();
    const std::string out = Replay(emf);
    EXPECT_LT(PeakMemory() - before, int64_t(50) << 20);
    EXPECT_EQ(Count(out, " Do\n"), 0u);
    EXPECT_EQ(doc.MetafilePixelBudget(), int64_t(1) << 28);
}

}  // namespace
