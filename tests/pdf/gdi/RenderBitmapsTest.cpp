// Replay of bitmap records and of comments naming JPEG files: image reuse,
// forced JPEG, colour keys, source rectangles and DIB orientation, raster
// operations, clipping, JPEG files embedded unchanged, and unsound records.
#include <gtest/gtest.h>

#include "tests/pdf/gdi/RenderFixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "pdf/QelPdf.h"
#include "pdf/xobjects/PdfImage.h"
#include "platform/emf/EmfWriter.h"
#include "platform/image/Bitmap.h"
#include "platform/image/Jpeg.h"
#include "tests/support/TestSupport.h"

using namespace qel;
using namespace qel::emf;

namespace {

using qeltest::Body;

using qeltest::Count;

constexpr TColorRef kRed = RGBColor(255, 0, 0), kGreen = RGBColor(0, 255, 0), kBlue = RGBColor(0, 0, 255),
                    kWhite = RGBColor(255, 255, 255), kBlack = RGBColor(0, 0, 0);

// The low byte of a TColorRef is red, so kBlue (0xFF0000) gives the bytes 00 00 FF. The braces
// build the string from three characters, which keeps zero bytes and makes the length 3 for every
// colour.
std::string Rgb(TColorRef c) { return {char(c & 0xFF), char(c >> 8 & 0xFF), char(c >> 16 & 0xFF)}; }

// A bitmap whose rows (top first) are the given colours, one pixel per entry.
TBitmap Pixels(const std::vector<std::vector<TColorRef>>& rows, TPixelFormat f = TPixelFormat::pf24bit) {
    // The first row sets the width, so there must be at least one row and no row may be longer
    // than the first.
    TBitmap b(int(rows[0].size()), int(rows.size()), f);
    if (f == TPixelFormat::pf8bit || f == TPixelFormat::pf4bit) {
        // The palette holds the five test colours, so pictures of 8 and 4 bits can store them
        // exactly and compare equal to the 24-bit ones.
        b.SetPalette({{255, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 255, 0}, {255, 255, 255, 0}, {0, 0, 0, 0}});
    }
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t x = 0; x < rows[y].size(); ++x) b.SetPixel(int(x), int(y), rows[y][x]);
    return b;
}

// The two parts of a bottom-up DIB: the BITMAPINFO and the rows.
struct TDib {
    std::string bmi, bits;
};

// Takes the DIB out of a saved BMP file. The file header is 14 bytes and holds the offset of the
// pixel rows at byte 10; the info header and colour table lie between the two. For a 24-bit
// picture with a 40-byte info header the offset is 54, so bmi gets 40 bytes.
TDib DibOf(const TBitmap& b) {
    const std::string file = b.SaveToBMP();
    uint32_t offBits;
    std::memcpy(&offBits, file.data() + 10, 4);
    return {file.substr(14, offBits - 14), file.substr(offBits)};
}

// The same rows stored top-down (negative height).
TDib TopDownDibOf(const TBitmap& b) {
    TDib d = DibOf(b);
    // The height is the third 32-bit field of the info header, at byte 8. A negative value marks
    // the rows as stored top first.
    const int32_t h = -b.Height();
    std::memcpy(d.bmi.data() + 8, &h, 4);
    const size_t stride = size_t(b.RowBytes());
    std::string rows;
    // The saved rows start with the bottom one, so walking them from the last to the first puts
    // the top row in front. Whole strides are moved, which keeps each row's padding with it.
    for (int y = b.Height() - 1; y >= 0; --y) rows += d.bits.substr(size_t(y) * stride, stride);
    d.bits = rows;
    return d;
}

// BITBLT, STRETCHBLT or TRANSPARENTBLT with the DIB after the fixed part
// (no DIB: both offsets 0).
struct TBlt {
    // The tests fill this struct by position, so the order of the fields is part of its use: type,
    // destination, raster operation, source, transform, usage. A new field belongs at the end.
    uint32_t type = EMR_STRETCHBLT;
    int32_t xDest = 0, yDest = 0, cxDest = 0, cyDest = 0;
    uint32_t rop = SRCCOPY;  // the transparent colour of TRANSPARENTBLT
    int32_t xSrc = 0, ySrc = 0, cxSrc = 0, cySrc = 0;
    XForm xform{1, 0, 0, 1, 0, 0};
    uint32_t usage = DIB_RGB_COLORS;
};

// Fills the larger EmrStretchBlt for all three record types and cuts it to the size the type
// needs. A BITBLT ends before cxSrc and cySrc, so those two values never reach its record.
void Blt(TEmfWriter& w, const TBlt& b, const TDib* dib) {
    EmrStretchBlt r;
    // The bounds are inclusive: 96 with a size of 96 ends at 191. The sum is made in 64 bits and
    // clamped, because one test passes INT32_MAX for both position and size, which would overflow
    // int32.
    auto edge = [](int32_t from, int32_t size) {
        return int32_t(std::clamp<int64_t>(int64_t(from) + size - 1, INT32_MIN, INT32_MAX));
    };
    r.blt.rclBounds = RectL{b.xDest, b.yDest, edge(b.xDest, b.cxDest), edge(b.yDest, b.cyDest)};
    r.blt.xDest = b.xDest;
    r.blt.yDest = b.yDest;
    r.blt.cxDest = b.cxDest;
    r.blt.cyDest = b.cyDest;
    r.blt.dwRop = b.rop;
    r.blt.xSrc = b.xSrc;
    r.blt.ySrc = b.ySrc;
    r.blt.xformSrc = b.xform;
    r.blt.iUsageSrc = b.usage;
    r.cxSrc = b.cxSrc;
    r.cySrc = b.cySrc;
    const size_t fixed = b.type == EMR_BITBLT ? sizeof(EmrBitBlt) : sizeof(EmrStretchBlt);
    std::string tail;
    if (dib) {
        // The bits start on a 4-byte boundary. A header of 46 bytes gets 2 bytes of padding, one
        // of 40 bytes gets none.
        const size_t pad = (4 - dib->bmi.size() % 4) % 4;
        // Offsets count from the start of the record, its type and size fields included, which is
        // why fixed is the full struct size here although the header is cut off below.
        r.blt.offBmiSrc = uint32_t(fixed);
        r.blt.cbBmiSrc = uint32_t(dib->bmi.size());
        r.blt.offBitsSrc = uint32_t(fixed + dib->bmi.size() + pad);
        r.blt.cbBitsSrc = uint32_t(dib->bits.size());
        tail = dib->bmi + std::string(pad, '\0') + dib->bits;
    }
    const std::string all = Body(r);
    // The record header is dropped from the struct's bytes because the writer is given the type
    // separately and takes only what follows the header.
    w.Record(b.type, all.substr(sizeof(Emr), fixed - sizeof(Emr)) + tail);
}

// A STRETCHDIBITS drawing the whole DIB at (x, y, cx, cy).
void DrawDib(TEmfWriter& w, const TDib& d, int32_t x, int32_t y, int32_t cx, int32_t cy, int32_t srcW, int32_t srcH,
             uint32_t rop = SRCCOPY) {
    // The source rectangle starts at (0, 0), so with srcW and srcH equal to the DIB's size the
    // whole picture is taken.
    w.StretchDIBits(x, y, cx, cy, 0, 0, srcW, srcH, d.bmi, d.bits, DIB_RGB_COLORS, rop);
}

// An image object as written to the PDF, split into the dictionary text and the raw stream bytes.
// When no image is found, Dict holds a message instead, which the failing check then prints.
struct TImage {
    std::string Dict;
    std::string Data;
};

class RenderBitmaps : public qeltest::TRenderFixture {
protected:
    // The expected page coordinates in these tests follow from 0.75 pt per logical unit and a page
    // 842 pt high, with y turned over: logical (96, 96) lies at x = 72, y = 842 - 72 = 770.
    RenderBitmaps() : TRenderFixture(793, 1123) {}

    // Replays onto the current document and returns the page content as text. Images stay
    // registered between calls, so a test that counts them or expects QelImg0 afresh must first
    // call NewDoc and AddPage.
    std::string Draw(const qeltest::TDraw& draw) { return Replay(Record(draw)); }

    // Counts every registered XObject, so one added by the test itself is included.
    int Images() const { return doc.XObjectList()->ItemCount(); }

    TImage Image(const std::string& name) {
        TPdfXObject* x = doc.GetXObject(name);
        if (!x) return {"no image " + name, ""};
        const std::string all = qeltest::Written(&doc, [&](TPdfWrite& w) { x->WriteBodyTo(w); });
        // The first "stream" ends the dictionary, and the last "endstream" ends the data.
        // Searching from the back matters because binary data could contain the same word by
        // chance. The 8 below is the length of the start marker.
        const size_t start = all.find("\nstream\n");
        const size_t end = all.rfind("\nendstream");
        if (start == std::string::npos || end == std::string::npos) return {all, ""};
        return {all.substr(0, start), all.substr(start + 8, end - start - 8)};
    }
};

// ------------------------------------------------------------ reuse

TEST_F(RenderBitmaps, IdenticalBitmapsShareOneImageUnlessReuseIsOff) {
    const TDib dib = DibOf(Pixels({{kRed, kGreen}, {kBlue, kWhite}}));
    struct {
        const char* Name;
        bool NoReuse;
        int Jpeg;
        std::vector<std::string> Names;
    } cases[] = {
        {"reused", false, 0, {"QelImg0"}},
        {"reuse off", true, 0, {"QelImg0", "QelImg1", "QelImg2"}},
        {"forced JPEG, reused", false, 80, {"QelImg0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        doc.NewDoc();
        // Both settings are made after NewDoc and before anything is drawn, so each case runs
        // wholly under its own settings.
        doc.SetForceNoBitmapReuse(c.NoReuse);
        doc.SetForceJPEGCompression(c.Jpeg);
        doc.AddPage();
        // The two draws differ in place and size on the page but not in pixels, so sharing must
        // depend on the picture alone.
        const std::string page1 = Draw([&](TEmfWriter& w) {
            DrawDib(w, dib, 10, 10, 20, 20, 2, 2);
            DrawDib(w, dib, 50, 10, 40, 40, 2, 2);
        });
        doc.AddPage();
        // The third draw is on another page, which checks that reuse spans the document and not
        // just one replay.
        const std::string page2 = Draw([&](TEmfWriter& w) { DrawDib(w, dib, 0, 0, 2, 2, 2, 2); });
        EXPECT_EQ(Count(page1, " Do\n") + Count(page2, " Do\n"), 3u);
        ASSERT_EQ(Images(), int(c.Names.size()));
        for (size_t i = 0; i < c.Names.size(); ++i) {
            EXPECT_EQ(doc.GetXObjectIndex(c.Names[i]), int(i)) << c.Names[i];
            // The first image must appear on the first page. Later names may be on either page:
            // with reuse off, QelImg1 belongs to the second draw of page one and QelImg2 to page
            // two.
            EXPECT_NE((i == 0 ? page1 : page1 + page2).find("/" + c.Names[i] + " Do"), std::string::npos);
        }
        // The first page's resources list the shared image once.
        if (c.Names.size() == 1) {
            EXPECT_EQ(Count(page1, "/QelImg0 Do"), 2u);
        }
    }
}

TEST_F(RenderBitmaps, DifferentPixelsOrSizesGetImagesOfTheirOwn) {
    const TDib a = DibOf(Pixels({{kRed, kGreen}}));
    const TDib b = DibOf(Pixels({{kRed, kBlue}}));
    // This one has the same two pixels in the same order as the first DIB, but is 1 x 2 instead of
    // 2 x 1. Only the size tells them apart, so a comparison of the bytes alone would wrongly
    // share them.
    const TDib tall = DibOf(Pixels({{kRed}, {kGreen}}));
    Draw([&](TEmfWriter& w) {
        DrawDib(w, a, 0, 0, 2, 1, 2, 1);
        DrawDib(w, b, 0, 0, 2, 1, 2, 1);
        DrawDib(w, tall, 0, 0, 1, 2, 1, 2);
        // Repeats the first picture after two others, so the lookup has to find an image that is
        // not the latest. Four draws therefore give three images.
        DrawDib(w, a, 0, 0, 2, 1, 2, 1);
    });
    EXPECT_EQ(Images(), 3);
    EXPECT_EQ(Image("QelImg0").Data, Rgb(kRed) + Rgb(kGreen));
    EXPECT_EQ(Image("QelImg1").Data, Rgb(kRed) + Rgb(kBlue));
    EXPECT_EQ(Image("QelImg2").Data, Rgb(kRed) + Rgb(kGreen));
}

TEST_F(RenderBitmaps, ImageNamesCountWhatIsRegisteredAlready) {
    // An image registered before the replay takes the first number.
    auto other = std::make_unique<TPdfImage>(&doc, Pixels({{kBlack}}), true);
    // release() gives up the test's ownership as the image is handed to the document; keeping the
    // unique_ptr as owner would risk deleting it twice.
    doc.AddXObject("Logo", other.release());
    const TDib dib = DibOf(Pixels({{kRed}}));
    const std::string out = Draw([&](TEmfWriter& w) { DrawDib(w, dib, 0, 0, 1, 1, 1, 1); });
    // One object is registered already, so the first image of the replay is number 1 and not 0.
    EXPECT_NE(out.find("/QelImg1 Do"), std::string::npos) << out;
}

TEST_F(RenderBitmaps, ForcedJpegIsDctWithoutMask) {
    doc.SetForceJPEGCompression(80);
    const TDib dib = DibOf(Pixels({{kRed, kRed}, {kRed, kRed}}));
    // The record asks for white as the transparent colour, passed in the place of the raster
    // operation. JPEG is lossy and does not keep exact colours, so a key on one exact colour would
    // not be reliable, and no mask is expected.
    Draw([&](TEmfWriter& w) { Blt(w, TBlt{EMR_TRANSPARENTBLT, 0, 0, 20, 20, kWhite, 0, 0, 2, 2}, &dib); });
    const TImage img = Image("QelImg0");
    EXPECT_NE(img.Dict.find("/Filter/DCTDecode"), std::string::npos) << img.Dict;
    EXPECT_EQ(img.Dict.find("/Mask"), std::string::npos) << img.Dict;
    TJpegInfo info;
    // Reading the size out of the stream itself shows that the data really is JPEG and not just
    // labelled so by the filter.
    ASSERT_TRUE(JpegFrameInfo(img.Data, info));
    EXPECT_EQ(info.Width, 2);
    EXPECT_EQ(info.Height, 2);
}

// ------------------------------------------------------------ colour keys

TEST_F(RenderBitmaps, TransparentBltGivesColourKeyMask) {
    const TDib dib = DibOf(Pixels({{kRed, kWhite}}));
    struct {
        const char* Name;
        // A colour reference with red in the low byte, so 0x0000FF is red. The mask lists a lowest
        // and a highest value for each of red, green and blue; a single colour has the two equal,
        // which gives 255 255 0 0 0 0.
        uint32_t Transparent;
        const char* Mask;  // null: none
    } cases[] = {
        {"white", 0xFFFFFF, "/Mask[255 255 255 255 255 255]"},
        {"red, low byte first", 0x0000FF, "/Mask[255 255 0 0 0 0]"},
        {"system colour of windows (white)", 0x80000005, "/Mask[255 255 255 255 255 255]"},
        {"high byte ignored", 0x01FF0000, "/Mask[0 0 0 0 255 255]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        doc.NewDoc();
        doc.AddPage();
        Draw([&](TEmfWriter& w) { Blt(w, TBlt{EMR_TRANSPARENTBLT, 0, 0, 2, 1, c.Transparent, 0, 0, 2, 1}, &dib); });
        const TImage img = Image("QelImg0");
        EXPECT_NE(img.Dict.find(c.Mask), std::string::npos) << img.Dict;
        // The key only adds a dictionary entry. The pixels, those of the transparent colour
        // included, are stored unchanged.
        EXPECT_EQ(img.Data, Rgb(kRed) + Rgb(kWhite));
    }
    // Other records never key.
    doc.NewDoc();
    doc.AddPage();
    Draw([&](TEmfWriter& w) { Blt(w, TBlt{EMR_STRETCHBLT, 0, 0, 2, 1, SRCCOPY, 0, 0, 2, 1}, &dib); });
    EXPECT_EQ(Image("QelImg0").Dict.find("/Mask"), std::string::npos);
}

// ------------------------------------------------------------ pixels

TEST_F(RenderBitmaps, FlippedWorldMirrorsTheImage) {
    // The picture is the same; the mapping turns it over on the page.
    const TDib dib = DibOf(Pixels({{kRed}, {kGreen}, {kBlue}}));
    const std::string out = Draw([&](TEmfWriter& w) {
        DrawDib(w, dib, 0, 0, 10, 30, 1, 3);
        // Maps y to 100 - y. The second draw has the same pixels, so it must reuse the first image
        // and differ only in its matrix.
        w.SetWorldTransform(XForm{1, 0, 0, -1, 0, 100});
        DrawDib(w, dib, 0, 0, 10, 30, 1, 3);
    });
    ASSERT_EQ(Images(), 1);
    EXPECT_EQ(Image("QelImg0").Data, Rgb(kRed) + Rgb(kGreen) + Rgb(kBlue));
    // Upright: height 21.75 downwards from y = 842; flipped: the top row at
    // logical y 100 (page 767), the image growing upwards.
    EXPECT_NE(out.find("6.750000 0.000000 0.000000 21.750000 0.000000 820.250000 cm"), std::string::npos) << out;
    // Logical y = 100 lies at 842 - 75 = 767. The image is 29 * 0.75 = 21.75 high, so its origin
    // is at 767 + 21.75 = 788.75 and the negative height leads back down to 767.
    EXPECT_NE(out.find("6.750000 0.000000 0.000000 -21.750000 0.000000 788.750000 cm"), std::string::npos) << out;
}

TEST_F(RenderBitmaps, SourceRectangleScaleAndOrientation) {
    // Rows top first: A B C D, columns red green blue white.
    const TColorRef A = kRed, B = kGreen, C = kBlue, D = kWhite;
    const TBitmap column = Pixels({{A}, {B}, {C}, {D}});
    // Both DIBs show the same picture and differ only in the order of storage, so a difference in
    // the results comes from how source rows are counted.
    const TDib bottomUp = DibOf(column), topDown = TopDownDibOf(column);
    const TDib row = DibOf(Pixels({{A, B, C, D}}));
    // The transform leads from the rectangle's coordinates to source pixels. With twice, x = 0 and
    // 1 read columns 0 and 2 (A and C); with shifted they read columns 1 and 2 (B and C).
    const XForm twice{2, 0, 0, 1, 0, 0}, shifted{1, 0, 0, 1, 1, 0};
    struct {
        const char* Name;
        const TDib& Dib;
        TBlt Rec;
        // The expected pixels, top row first. For the bottom-up DIB, source rows 0 and 1 are D and
        // C, which come out as C, D. An empty string means that no image is expected.
        std::string Data;
    } cases[] = {
        {"whole", row, TBlt{EMR_STRETCHBLT, 0, 0, 8, 2, SRCCOPY, 0, 0, 4, 1}, Rgb(A) + Rgb(B) + Rgb(C) + Rgb(D)},
        {"columns 1 and 2", row, TBlt{EMR_STRETCHBLT, 0, 0, 8, 2, SRCCOPY, 1, 0, 2, 1}, Rgb(B) + Rgb(C)},
        // Bottom-up DIBs count source rows from the bottom, top-down ones from the top.
        {"bottom-up rows 0 and 1", bottomUp, TBlt{EMR_STRETCHBLT, 0, 0, 2, 8, SRCCOPY, 0, 0, 1, 2}, Rgb(C) + Rgb(D)},
        {"top-down rows 0 and 1", topDown, TBlt{EMR_STRETCHBLT, 0, 0, 2, 8, SRCCOPY, 0, 0, 1, 2}, Rgb(A) + Rgb(B)},
        {"source scaled by 2", row, TBlt{EMR_BITBLT, 0, 0, 2, 1, SRCCOPY, 0, 0, 0, 0, twice}, Rgb(A) + Rgb(C)},
        {"source shifted by 1", row, TBlt{EMR_BITBLT, 0, 0, 2, 1, SRCCOPY, 0, 0, 0, 0, shifted}, Rgb(B) + Rgb(C)},
        {"mirrored source", row, TBlt{EMR_STRETCHBLT, 0, 0, 4, 1, SRCCOPY, 4, 0, -4, 1}, ""},
        {"past the right edge: black", row, TBlt{EMR_STRETCHBLT, 0, 0, 2, 1, SRCCOPY, 3, 0, 2, 1},
         Rgb(D) + Rgb(kBlack)},
        {"stretched up", row, TBlt{EMR_STRETCHBLT, 0, 0, 4, 1, SRCCOPY, 0, 0, 2, 1}, Rgb(A) + Rgb(B)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        doc.NewDoc();
        doc.AddPage();
        TBlt rec = c.Rec;
        if (rec.type == EMR_BITBLT) rec.cxSrc = rec.cxDest, rec.cySrc = rec.cyDest;
        Draw([&](TEmfWriter& w) { Blt(w, rec, &c.Dib); });
        if (c.Data.empty()) {
            EXPECT_EQ(Images(), 0);  // a mirrored source size makes no bitmap
            continue;
        }
        // The image keeps the size of the source rectangle, not of the destination: "stretched up"
        // draws 2 columns over 4 units but stores 2 pixels. Columns outside the DIB come out
        // black.
        EXPECT_EQ(Image("QelImg0").Data, c.Data);
    }
}

TEST_F(RenderBitmaps, SourceFormatsAndRasterOperations) {
    const std::vector<std::vector<TColorRef>> px = {{kRed, kBlue}};
    struct {
        const char* Name;
        TPixelFormat Format;
        // The operation combines the source with a black ground. SRCAND therefore gives black,
        // SRCPAINT leaves the source as it is, and NOTSRCCOPY turns red into cyan and blue into
        // yellow.
        uint32_t Rop;
        std::string Data;  // RGB image data; empty for the monochrome case
    } cases[] = {
        {"24 bits", TPixelFormat::pf24bit, SRCCOPY, Rgb(kRed) + Rgb(kBlue)},
        {"32 bits", TPixelFormat::pf32bit, SRCCOPY, Rgb(kRed) + Rgb(kBlue)},
        {"8 bits", TPixelFormat::pf8bit, SRCCOPY, Rgb(kRed) + Rgb(kBlue)},
        {"4 bits", TPixelFormat::pf4bit, SRCCOPY, Rgb(kRed) + Rgb(kBlue)},
        {"inverted (NOTSRCCOPY)", TPixelFormat::pf24bit, 0x00330008,
         Rgb(RGBColor(0, 255, 255)) + Rgb(RGBColor(255, 255, 0))},
        {"SRCAND on black", TPixelFormat::pf24bit, 0x008800C6, Rgb(kBlack) + Rgb(kBlack)},
        {"SRCPAINT on black", TPixelFormat::pf24bit, 0x00EE0086, Rgb(kRed) + Rgb(kBlue)},
        {"WHITENESS", TPixelFormat::pf24bit, 0x00FF0062, Rgb(kWhite) + Rgb(kWhite)},
        {"BLACKNESS", TPixelFormat::pf24bit, 0x00000042, Rgb(kBlack) + Rgb(kBlack)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        doc.NewDoc();
        doc.AddPage();
        const TDib dib = DibOf(Pixels(px, c.Format));
        Draw([&](TEmfWriter& w) { DrawDib(w, dib, 0, 0, 2, 1, 2, 1, c.Rop); });
        const TImage img = Image("QelImg0");
        // Whatever the depth of the source, palette formats included, the image is stored as plain
        // RGB with three bytes per pixel.
        EXPECT_NE(img.Dict.find("/ColorSpace/DeviceRGB"), std::string::npos) << img.Dict;
        EXPECT_EQ(img.Data, c.Data);
    }
}

TEST_F(RenderBitmaps, OneBitDibBecomesMonochromeIndexedImage) {
    TBitmap mono(3, 1, TPixelFormat::pf1bit);  // black and white
    // Only the middle pixel is set; the outer two keep index 0, which is black.
    mono.SetPixel(1, 0, kWhite);
    const TDib dib = DibOf(mono);
    Draw([&](TEmfWriter& w) { DrawDib(w, dib, 0, 0, 3, 1, 3, 1); });
    const TImage img = Image("QelImg0");
    // The colour table goes up to index 255 although two entries are used: 0 is black, 1 is white,
    // and the next one is black filling.
    EXPECT_NE(img.Dict.find("/ColorSpace[/Indexed/DeviceRGB 255 <000000 FFFFFF 000000 "), std::string::npos)
        << img.Dict;
    // The data has one byte per pixel, not one bit. The explicit length is needed because the
    // string starts with a zero byte, which would otherwise end it at once.
    EXPECT_EQ(img.Data, std::string("\0\1\0", 3));
}

TEST_F(RenderBitmaps, PaletteIndexColourTableUsesTheDefaultPalette) {
    // An 8-bit DIB whose colour table holds palette indices: 13 is red,
    // 16 blue, 19 white in the default palette.
    TBitmap b(3, 1, TPixelFormat::pf8bit);
    // The pixels hold positions in the DIB's own table, not palette numbers. Pixel 0 leads to
    // table entry 0, that to palette entry 13, and that to red.
    b.SetPixelIndex(0, 0, 0);
    b.SetPixelIndex(1, 0, 1);
    b.SetPixelIndex(2, 0, 2);
    TDib dib = DibOf(b);
    const uint32_t used = 3;
    // Keeps the 40-byte header and drops the table of RGB colours, which the 16-bit indices
    // replace. Byte 32 holds the number of colours used, so the table is known to have 3 entries.
    std::string bmi = dib.bmi.substr(0, 40);
    std::memcpy(bmi.data() + 32, &used, 4);
    // The type fixes each entry at 2 bytes. Three of them make 6, hence the 2 bytes of padding
    // that follow.
    for (uint16_t index : {uint16_t(13), uint16_t(16), uint16_t(19)}) bmi += Body(index);
    bmi += std::string(2, '\0');  // pad the table to 32 bits
    dib.bmi = bmi;
    Draw([&](TEmfWriter& w) { w.StretchDIBits(0, 0, 3, 1, 0, 0, 3, 1, dib.bmi, dib.bits, DIB_PAL_COLORS, SRCCOPY); });
    EXPECT_EQ(Image("QelImg0").Data, Rgb(kRed) + Rgb(kBlue) + Rgb(kWhite));
}

// ------------------------------------------------------------ placement and clipping

TEST_F(RenderBitmaps, ClipBoxWithSizeClipsTheImage) {
    const TDib dib = DibOf(Pixels({{kRed}}));
    struct {
        const char* Name;
        RectL Bounds;  // the header's, which make the meta box
        bool Clipped;
    } cases[] = {
        {"meta box with a size", RectL{0, 0, 792, 1122}, true},
        {"meta box of no size", RectL{10, 10, 11, 11}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // There is no NewDoc between the passes. The same pixel is drawn each time, so reuse keeps
        // the name QelImg0 that the expected text contains.
        const std::string out = Draw([&](TEmfWriter& w) {
            w.SetBounds(c.Bounds);
            DrawDib(w, dib, 96, 96, 96, 48, 1, 1);
        });
        // Right and bottom edges are exclusive; y goes up from 842 pt.
        const std::string place = "71.250000 0.000000 0.000000 35.250000 72.000000 734.750000 cm\n/QelImg0 Do\nQ\n";
        EXPECT_NE(out.find(place), std::string::npos) << out;
        // The second box has a width of 11 - 10 - 1 = 0. A box without size must leave the image
        // unclipped instead of hiding it, which the check for its placement above confirms.
        EXPECT_EQ(out.find("re\nW\nn\n") != std::string::npos, c.Clipped) << out;
        if (c.Clipped) {
            // The box is 791 by 1121 units once the exclusive edge is taken off, which is 593.25
            // by 840.75 pt. Its lower edge is at 842 - 840.75 = 1.25.
            EXPECT_NE(out.find("0 1.25 593.25 840.75 re\nW\nn\n"), std::string::npos) << out;
        }
    }
    // A clip rectangle narrows the box.
    const std::string out = Draw([&](TEmfWriter& w) {
        // A region of size 0 with RGN_COPY removes the current clip region, so the rectangle that
        // follows is the only one set by the records.
        w.Record(EMR_EXTSELECTCLIPRGN, Body(uint32_t(0)) + Body(uint32_t(RGN_COPY)));
        w.IntersectClipRect(RectL{100, 100, 200, 200});
        DrawDib(w, dib, 96, 96, 96, 48, 1, 1);
    });
    // Left is 100 * 0.75 = 75, the size is 99 * 0.75 = 74.25, and the lower edge is 842 - 199 *
    // 0.75 = 692.75.
    EXPECT_NE(out.find("75 692.75 74.25 74.25 re\nW\nn\n"), std::string::npos) << out;
}

TEST_F(RenderBitmaps, NegativeDestinationExtentsMirrorTheImage) {
    const TDib dib = DibOf(Pixels({{kRed}}));
    struct {
        const char* Name;
        TBlt Rec;
        // The four matrices cover the same area, x from 72 to 143.25 and y from 734.75 to 770. A
        // negative extent moves the origin to the opposite edge and turns the sign of the size,
        // which mirrors the picture in place.
        std::string Cm;
    } cases[] = {
        {"both", TBlt{EMR_STRETCHBLT, 192, 144, -96, -48, SRCCOPY, 0, 0, 1, 1},
         "-71.250000 0.000000 0.000000 -35.250000 143.250000 770.000000 cm"},
        {"x only", TBlt{EMR_STRETCHBLT, 192, 96, -96, 48, SRCCOPY, 0, 0, 1, 1},
         "-71.250000 0.000000 0.000000 35.250000 143.250000 734.750000 cm"},
        {"y only", TBlt{EMR_STRETCHBLT, 96, 144, 96, -48, SRCCOPY, 0, 0, 1, 1},
         "71.250000 0.000000 0.000000 -35.250000 72.000000 770.000000 cm"},
        {"neither", TBlt{EMR_STRETCHBLT, 96, 96, 96, 48, SRCCOPY, 0, 0, 1, 1},
         "71.250000 0.000000 0.000000 35.250000 72.000000 734.750000 cm"},
    };
    for (const auto& c : cases) {
        const std::string out = Draw([&](TEmfWriter& w) { Blt(w, c.Rec, &dib); });
        EXPECT_NE(out.find(c.Cm), std::string::npos) << c.Name << "\n" << out;
    }
}

TEST_F(RenderBitmaps, TurnedWorldTurnsTheImage) {
    const TDib dib = DibOf(Pixels({{kRed, kGreen}}));
    const std::string out = Draw([&](TEmfWriter& w) {
        // Maps (x, y) to (200 - y, x). The destination of 97 x 49 makes the sides 96 and 48 units,
        // or 72 and 36 pt. The far edge y = 48 lands at x = 152, which is 114 pt.
        w.SetWorldTransform(XForm{0, 1, -1, 0, 200, 0});  // a quarter turn
        Blt(w, TBlt{EMR_STRETCHBLT, 0, 0, 97, 49, SRCCOPY, 0, 0, 2, 1}, &dib);
    });
    // The image's x axis runs down the page; its top row lies on the right
    // (logical y runs to the left), its bottom row at x = 114.
    EXPECT_NE(out.find("0.000000 -72.000000 36.000000 0.000000 114.000000 842.000000 cm"), std::string::npos) << out;
}

TEST_F(RenderBitmaps, RecordsWithoutBitmap) {
    const std::string out = Draw([&](TEmfWriter& w) {
        // The brush is what PATCOPY paints with, so the fills that need no bitmap come out blue.
        w.SelectObject(w.CreateBrushIndirect(BS_SOLID, kBlue));
        Blt(w, TBlt{EMR_BITBLT, 96, 96, 96, 48, PATCOPY}, nullptr);
        Blt(w, TBlt{EMR_STRETCHBLT, 0, 0, 96, 48, PATCOPY}, nullptr);
        Blt(w, TBlt{EMR_BITBLT, 0, 0, 96, 48, SRCCOPY}, nullptr);  // draws nothing
        // In this record the field holds a transparent colour, so PATCOPY there does not ask for a
        // fill and nothing is drawn.
        Blt(w, TBlt{EMR_TRANSPARENTBLT, 0, 0, 96, 48, PATCOPY}, nullptr);
    });
    EXPECT_EQ(Images(), 0);
    EXPECT_NE(out.find("72 734.75 71.25 35.25 re\nf\n"), std::string::npos) << out;
    // Only the BITBLT and the STRETCHBLT with PATCOPY fill. Both use the same brush, so the colour
    // is written once.
    EXPECT_EQ(Count(out, "re\nf\n"), 2u) << out;
    EXPECT_EQ(Count(out, "0 0 1 rg\n"), 1u) << out;
}

// ------------------------------------------------------------ JPEG files

class CurrentDir {
public:
    // Changes the working directory for the object's lifetime, as the JPEG comments name files
    // relative to it. The directory belongs to the whole process, so it must be put back before
    // other tests run.
    explicit CurrentDir(const std::string& dir) {
        // With a null buffer getcwd allocates the result, so it has to be freed here. If it fails,
        // the root directory is used as the place to return to.
        char* old = getcwd(nullptr, 0);
        fOld = old ? old : "/";
        std::free(old);
        if (chdir(dir.c_str()) != 0) ADD_FAILURE() << "chdir " << dir;
    }
    ~CurrentDir() {
        if (chdir(fOld.c_str()) != 0) ADD_FAILURE() << "chdir back";
    }

private:
    std::string fOld;
};

std::string Rect(int32_t l, int32_t t, int32_t r, int32_t b) { return Body(l) + Body(t) + Body(r) + Body(b); }

// The payload is the byte 4, the rectangle as four 32-bit integers, and the file name. The name
// has neither a length nor a terminator and runs to the end of the comment.
std::string JpegComment(const RectL& r, const std::string& file) {
    return std::string(1, '\x04') + Rect(r.left, r.top, r.right, r.bottom) + file;
}

std::string GreenJpeg(int w, int h) {
    std::string rgb;
    for (int i = 0; i < w * h; ++i) rgb += Rgb(kGreen);
    // The rows are packed without padding, so the stride is exactly w * 3.
    return JpegEncodeRGB(reinterpret_cast<const uint8_t*>(rgb.data()), w, h, w * 3, 90);
}

TEST_F(RenderBitmaps, JpegCommentEmbedsTheFileOnceAndDrawsItEachTime) {
    qeltest::TTempDir dir;
    const std::string jpeg = GreenJpeg(16, 8);
    // The CRC-32C of "123456789" is E3069283.
    qeltest::WriteFile(dir.File("123456789"), jpeg);
    // Declared after the temporary directory and so destroyed before it: the process has left the
    // directory by the time that object goes away.
    CurrentDir here(dir.Path());
    const std::string out = Draw([&](TEmfWriter& w) {
        w.GdiComment(JpegComment(RectL{96, 96, 192, 144}, "123456789"));
        w.GdiComment(JpegComment(RectL{0, 0, 16, 8}, "123456789"));
    });
    ASSERT_EQ(Images(), 1);
    // The image is named after the checksum of the file's name, not of its content. That is why
    // the test uses a name whose checksum is well known.
    EXPECT_EQ(doc.GetXObjectIndex("QelImgJpgE3069283"), 0);
    EXPECT_EQ(Count(out, "/QelImgJpgE3069283 Do\n"), 2u) << out;
    EXPECT_NE(out.find("71.250000 0.000000 0.000000 35.250000 72.000000 734.750000 cm"), std::string::npos) << out;
    const TImage img = Image("QelImgJpgE3069283");
    EXPECT_EQ(img.Data, jpeg);  // unchanged
    EXPECT_NE(img.Dict.find("/Width 16/Height 8/ColorSpace/DeviceRGB/BitsPerComponent 8"), std::string::npos)
        << img.Dict;
}

TEST_F(RenderBitmaps, JpegCommentsThatCannotBeEmbeddedAreDropped) {
    qeltest::TTempDir dir;
    qeltest::WriteFile(dir.File("good.jpg"), GreenJpeg(4, 4));
    qeltest::WriteFile(dir.File("notjpeg.jpg"), std::string(100, 'x'));
    ASSERT_EQ(mkdir(dir.File("folder.jpg").c_str(), 0700), 0);
    ASSERT_EQ(mkfifo(dir.File("pipe.jpg").c_str(), 0600), 0);  // opening it must not wait
    // The name with a zero byte is given its length of 10 so that the end is kept. Cut at the zero
    // it would be the valid good.jpg and would be drawn. /dev/zero opens but never ends, so
    // reading it to its end would not finish.
    const std::string names[] = {
        "missing.jpg", "notjpeg.jpg", "folder.jpg", "pipe.jpg", "/dev/zero", std::string("good.jpg\0x", 10), ""};
    CurrentDir here(dir.Path());
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        doc.NewDoc();
        doc.AddPage();
        const std::string out = Draw([&](TEmfWriter& w) {
            w.GdiComment(JpegComment(RectL{0, 0, 10, 10}, name));
            w.GdiComment(JpegComment(RectL{0, 0, 10, 10}, "good.jpg"));  // the replay goes on
        });
        EXPECT_EQ(Images(), 1);
        // The count of draws matters beside the count of images: a bad name wrongly taken for
        // good.jpg would share its image and show up only as a second draw.
        EXPECT_EQ(Count(out, " Do\n"), 1u) << out;
    }
    // A payload of the rectangle alone names no file.
    doc.NewDoc();
    doc.AddPage();
    Draw([&](TEmfWriter& w) { w.GdiComment(std::string(1, '\x04') + Rect(0, 0, 10, 10)); });
    EXPECT_EQ(Images(), 0);
}

// ------------------------------------------------------------ unsound records

// The bytes of a STRETCHDIBITS record whose header and bits are given as
// they are, with the source size (srcW, srcH).
void RawStretchDIBits(TEmfWriter& w, const std::string& bmi, const std::string& bits, int32_t srcW, int32_t srcH,
                      uint32_t usage = DIB_RGB_COLORS) {
    w.StretchDIBits(0, 0, 10, 10, 0, 0, srcW, srcH, bmi, bits, usage, SRCCOPY);
}

TEST_F(RenderBitmaps, UnsoundBitmapRecordsAreSkipped) {
    const TDib good = DibOf(Pixels({{kRed, kGreen}, {kBlue, kWhite}}));
    // Copies the valid header and overwrites the width at byte 4, the height at 8, the bit count
    // at 14 and the compression at 16. All other fields stay as in the good picture.
    auto header = [&](int32_t width, int32_t height, uint16_t bits, uint32_t compression) {
        std::string h = good.bmi.substr(0, 40);
        std::memcpy(h.data() + 4, &width, 4);
        std::memcpy(h.data() + 8, &height, 4);
        std::memcpy(h.data() + 14, &bits, 2);
        std::memcpy(h.data() + 16, &compression, 4);
        return h;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct {
        const char* Name;
        // Each case writes its own record through this callback. The callbacks refer to good,
        // header, nan and inf in the test, so those must outlive the table.
        std::function<void(TEmfWriter&)> Draw;
    } cases[] = {
        {"header size 0", [&](TEmfWriter& w) { RawStretchDIBits(w, std::string(40, '\0'), good.bits, 2, 2); }},
        {"header shorter than it says",
         [&](TEmfWriter& w) { RawStretchDIBits(w, good.bmi.substr(0, 20), good.bits, 2, 2); }},
        {"negative width", [&](TEmfWriter& w) { RawStretchDIBits(w, header(-2, 2, 24, 0), good.bits, 2, 2); }},
        {"zero height", [&](TEmfWriter& w) { RawStretchDIBits(w, header(2, 0, 24, 0), good.bits, 2, 2); }},
        {"rows missing", [&](TEmfWriter& w) { RawStretchDIBits(w, good.bmi, good.bits.substr(0, 8), 2, 2); }},
        {"huge height", [&](TEmfWriter& w) { RawStretchDIBits(w, header(2, INT32_MIN, 24, 0), good.bits, 2, 2); }},
        {"bit count 7", [&](TEmfWriter& w) { RawStretchDIBits(w, header(2, 2, 7, 0), good.bits, 2, 2); }},
        {"top-down run-length",
         [&](TEmfWriter& w) {
             // Compression 1 is 8-bit run-length coding, and the 1024 bytes are a full table of
             // 256 colours. The data is a correct end-of-bitmap mark, so only the negative height
             // is at odds with the format.
             RawStretchDIBits(w, header(2, -2, 8, 1) + std::string(1024, '\0'), std::string("\0\1", 2), 2, 2);
         }},
        {"JPEG compressed", [&](TEmfWriter& w) { RawStretchDIBits(w, header(2, 2, 0, 4), "\xFF\xD8junk", 2, 2); }},
        {"run-length data ending early",
         [&](TEmfWriter& w) {
             // The data is one run of two pixels with index 1. It fills one row of two and then
             // stops without an end mark.
             RawStretchDIBits(w, header(2, 2, 8, 1) + std::string(1024, '\0'), std::string("\2\1", 2), 2, 2);
         }},
        {"colour table missing",
         [&](TEmfWriter& w) { RawStretchDIBits(w, header(2, 2, 8, 0), std::string(8, '\0'), 2, 2); }},
        {"palette indices past the table",
         [&](TEmfWriter& w) { RawStretchDIBits(w, header(2, 2, 8, 0), std::string(8, '\0'), 2, 2, DIB_PAL_COLORS); }},
        {"source of 2^30 x 2^30", [&](TEmfWriter& w) { RawStretchDIBits(w, good.bmi, good.bits, 1 << 30, 1 << 30); }},
        {"source wider than a bitmap may be",
         [&](TEmfWriter& w) { RawStretchDIBits(w, good.bmi, good.bits, 70000, 1); }},
        {"source of no size", [&](TEmfWriter& w) { RawStretchDIBits(w, good.bmi, good.bits, 0, 2); }},
        {"negative source size", [&](TEmfWriter& w) { RawStretchDIBits(w, good.bmi, good.bits, -2, -2); }},
        {"source transform NaN",
         [&](TEmfWriter& w) {
             Blt(w, TBlt{EMR_STRETCHBLT, 0, 0, 2, 2, SRCCOPY, 0, 0, 2, 2, XForm{nan, 0, 0, nan, nan, nan}}, &good);
         }},
        {"source transform infinite",
         [&](TEmfWriter& w) {
             Blt(w, TBlt{EMR_STRETCHBLT, 0, 0, 2, 2, SRCCOPY, 0, 0, 2, 2, XForm{inf, 0, 0, -inf, inf, -inf}}, &good);
         }},
        {"source transform huge",
         [&](TEmfWriter& w) {
             // The origin times 1e30 is about 2e39, beyond the range of float as well as int32, so
             // the result must not be converted to an integer unchecked.
             Blt(w,
                 TBlt{EMR_STRETCHBLT, 0, 0, 2, 2, SRCCOPY, INT32_MAX, INT32_MIN, 2, 2,
                      XForm{1e30f, 0, 0, 1e30f, 1e30f, -1e30f}},
                 &good);
         }},
        {"destination at the edges of int32",
         [&](TEmfWriter& w) {
             // Position plus size leaves the range of int32 on both axes. The clamp in Blt keeps
             // the record's bounds valid, so the overflow is left for the replay to handle.
             Blt(w, TBlt{EMR_STRETCHBLT, INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN, SRCCOPY, 0, 0, 2, 2}, &good);
         }},
        {"bits offset past the record",
         [&](TEmfWriter& w) {
             // Built by hand, because Blt derives its offsets from the data and can only write
             // ones that fit.
             EmrStretchBlt r;
             r.blt.offBmiSrc = sizeof(EmrStretchBlt);
             r.blt.cbBmiSrc = 40;
             // The offset lies far past the record, and offset plus size is 0x800000F0, which is
             // negative in a signed 32-bit integer. A check that adds the two that way would let
             // it through.
             r.blt.offBitsSrc = 0x7FFFFFF0;
             r.blt.cbBitsSrc = 0x100;
             r.cxSrc = r.cySrc = 2;
             // Drops the 8 bytes of type and size, as Blt does.
             w.Record(EMR_STRETCHBLT, Body(r).substr(8) + good.bmi.substr(0, 40));
         }},
        {"record cut short", [&](TEmfWriter& w) { w.Record(EMR_STRETCHDIBITS, std::string(20, '\0')); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        doc.NewDoc();
        doc.AddPage();
        std::string out;
        // Each unsound record is followed by a good one in the same metafile, so the case passes
        // only if the replay neither throws nor stops at the bad record.
        ASSERT_NO_THROW(out = Draw([&](TEmfWriter& w) {
                            c.Draw(w);
                            DrawDib(w, good, 0, 0, 2, 2, 2, 2);  // the replay goes on
                        }));
        // At least one, because some of these records may still yield an image of their own. The
        // good picture alone accounts for the one required.
        EXPECT_GE(Images(), 1);
        EXPECT_NE(out.find("/QelImg"), std::string::npos);
    }
}

}  // namespace
