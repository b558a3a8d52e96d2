// Whole files with pictures: pictures drawn on recorded pages, JPEG files
// named by comments and colour-keyed bitmaps, checked with qpdf, listed by
// pdfimages and rendered by pdftoppm.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "pdf/QelPdf.h"
#include "platform/canvas/Canvas.h"
#include "platform/emf/EmfReader.h"
#include "platform/emf/EmfWriter.h"
#include "platform/emf/TMetafile.h"
#include "platform/image/Bitmap.h"
#include "platform/image/Jpeg.h"
#include "tests/support/TestSupport.h"

using namespace qel;
using namespace qel::emf;

namespace {

// Draws solid-coloured pictures through the recording canvas or as hand-written EMF records, then
// checks what becomes of them. Solid and SolidJpeg make the inputs; ListImages and TRendered read
// a saved PDF back through external programs, one for its image objects and one for its pixels.
// The two tests that save a PDF are skipped when a program is missing, while the one on recorded
// DIBs looks only at the metafile and needs none. Pixel positions on the canvas turn into points
// by 72 / 96, so 96 pixels are 72 points.
constexpr TColorRef kRed = RGBColor(255, 0, 0), kGreen = RGBColor(0, 255, 0), kBlue = RGBColor(0, 0, 255),
                    kBlack = RGBColor(0, 0, 0);

TBitmap Solid(int w, int h, TColorRef c, TPixelFormat f = TPixelFormat::pf24bit) {
    TBitmap b(w, h, f);
    // An indexed bitmap needs its palette before Fill can find the colour in it. With these two
    // entries only black and blue are of use to a caller.
    if (f == TPixelFormat::pf8bit) b.SetPalette({{0, 0, 0, 0}, {0, 0, 255, 0}});
    b.Fill(c);
    return b;
}

std::string SolidJpeg(int w, int h, TColorRef c) {
    std::string rgb;
    // A TColorRef holds red in the low byte, so shifts of 0, 8 and 16 give the R, G, B order the
    // encoder takes, in rows of w * 3 bytes without padding.
    for (int i = 0; i < w * h; ++i) rgb += {char(c & 0xFF), char(c >> 8 & 0xFF), char(c >> 16 & 0xFF)};
    return JpegEncodeRGB(reinterpret_cast<const uint8_t*>(rgb.data()), w, h, w * 3, 95);
}

// One line of pdfimages -list, split into its columns.
struct TListedImage {
    int Page = 0, Width = 0, Height = 0, Object = 0;
    std::string Type, Color, Encoding;
};

std::vector<TListedImage> ListImages(const std::string& pdf) {
    // A failing command is reported here but doesn't stop the function; the caller's check of the
    // count then fails as well.
    const qeltest::TCommandResult r = qeltest::RunCommand("pdfimages -list " + qeltest::Quote(pdf));
    EXPECT_EQ(r.ExitCode, 0) << r.Output;
    std::vector<TListedImage> images;
    std::istringstream lines(r.Output);
    std::string line;
    int n = 0;
    while (std::getline(lines, line)) {
        if (++n <= 2) continue;  // the heading and its rule
        std::istringstream cols(line);
        TListedImage i;
        // These columns are read only to step over them.
        std::string num, comp, bpc, interp;
        // The order is that of the pdfimages table. A row counts only if everything up to the
        // object number can be read; the columns after it are ignored.
        if (cols >> i.Page >> num >> i.Type >> i.Width >> i.Height >> i.Color >> comp >> bpc >> i.Encoding >> interp >>
            i.Object)
            images.push_back(i);
    }
    return images;
}

// A page rendered at 72 pixels per inch (one pixel per point, origin top
// left), read from its PPM file.
class TRendered {
public:
    TRendered(const qeltest::TTempDir& dir, const std::string& pdf, int page)
        : fPage(qeltest::RenderPdfPage(dir, pdf, page, 72, false)) {
        // At steps through the pixels three bytes at a time, so a grey picture would be misread.
        EXPECT_EQ(fPage.Channels, 3) << pdf;
    }
    // 0x00BBGGRR, or 0xFFFFFFFF outside the picture.
    uint32_t At(int x, int y) const {
        // Computed before the range check but used only after it; a negative x or y makes a
        // meaningless offset that is never read.
        const size_t at = (size_t(y) * size_t(fPage.Width) + size_t(x)) * 3;
        if (x < 0 || y < 0 || x >= fPage.Width || y >= fPage.Height || at + 3 > fPage.Pixels.size()) return 0xFFFFFFFF;
        const std::string& p = fPage.Pixels;
        return RGBColor(uint8_t(p[at]), uint8_t(p[at + 1]), uint8_t(p[at + 2]));
    }

private:
    qeltest::TRaster fPage;
};

// Each channel within tolerance.
::testing::AssertionResult Near(uint32_t actual, TColorRef expected, int tolerance = 12) {
    for (int shift : {0, 8, 16}) {
        const int a = int(actual >> shift & 0xFF), e = int(expected >> shift & 0xFF);
        // With the default of 12, a channel of 243 passes for 255 and 242 fails. JPEG is lossy, so
        // exact colours can't be asked for.
        if (std::abs(a - e) > tolerance) {
            char buf[64];
            // Both values print as blue, green, red, the reverse of the usual RGB notation.
            std::snprintf(buf, sizeof buf, "%06X instead of %06X", actual, expected);
            return ::testing::AssertionFailure() << buf;
        }
    }
    return ::testing::AssertionSuccess();
}

bool HaveTools() {
    return qeltest::HaveProgram("qpdf") && qeltest::HaveProgram("pdfimages") && qeltest::HaveProgram("pdftoppm");
}

void ExpectQpdfClean(const std::string& pdf) {
    const qeltest::TCommandResult r = qeltest::RunCommand("qpdf --check " + qeltest::Quote(pdf));
    // qpdf also exits with a nonzero code for mere warnings, so those fail the test too.
    EXPECT_EQ(r.ExitCode, 0) << r.Output;
    EXPECT_NE(r.Output.find("No syntax or stream encoding errors"), std::string::npos) << r.Output;
}

TEST(RenderBitmapsFile, PicturesDrawnOnRecordedPages) {
    if (!HaveTools()) GTEST_SKIP() << "qpdf, pdfimages or pdftoppm is not installed";
    qeltest::TTempDir dir;
    const std::string pdf = dir.File("pictures.pdf");
    TJpegPicture jpeg;
    jpeg.LoadFromBytes(SolidJpeg(40, 40, kGreen));
    {
        // The enclosing block destroys the document before the programs open the file.
        TPdfDocumentGDI doc;
        doc.AddPage();
        TCanvas* c = doc.VCLCanvas();
        const TBitmap red = Solid(40, 40, kRed);
        c->Draw(96, 96, red);
        c->Draw(200, 96, red);  // the same image again
        c->Draw(96, 200, Solid(40, 40, kBlue, TPixelFormat::pf8bit));
        c->StretchDraw(TRect{200, 200, 280, 240}, red);
        doc.AddPage();
        doc.VCLCanvas()->Draw(96, 96, jpeg);
        // No third page follows, so saving itself has to finish the recording of the second one.
        ASSERT_TRUE(doc.SaveToFile(pdf));
    }
    ExpectQpdfClean(pdf);

    const std::vector<TListedImage> images = ListImages(pdf);
    // pdfimages lists an image once for each time it is drawn: four on page 1 and one on page 2.
    ASSERT_EQ(images.size(), 5u);
    // Index 2 is the 8-bit picture, which is an image of its own.
    for (int i : {0, 1, 3}) {
        EXPECT_EQ(images[size_t(i)].Page, 1);
        EXPECT_EQ(images[size_t(i)].Width, 40);
        EXPECT_EQ(images[size_t(i)].Color, "rgb");
        EXPECT_EQ(images[size_t(i)].Object, images[0].Object);  // one object, drawn three times
    }
    EXPECT_EQ(images[2].Color, "rgb");  // an 8-bit DIB is redrawn at 24 bits
    EXPECT_NE(images[2].Object, images[0].Object);
    EXPECT_EQ(images[4].Page, 2);
    EXPECT_EQ(images[4].Width, 40);
    EXPECT_EQ(images[4].Height, 40);
    EXPECT_EQ(images[4].Color, "rgb");

    // 96 pixels per inch: a 40-pixel picture at (96, 96) covers 72..102 pt.
    const TRendered page1(dir, pdf, 1), page2(dir, pdf, 2);
    // The samples lie at the centres: 200 pixels are 150 pt, so a picture starting there covers
    // 150..180 and has its middle at 165.
    EXPECT_TRUE(Near(page1.At(87, 87), kRed));
    EXPECT_TRUE(Near(page1.At(165, 87), kRed));
    EXPECT_TRUE(Near(page1.At(87, 165), kBlue));
    // The stretched picture covers 150..210 pt across. Unstretched it would end at 180, so red at
    // 195 proves the stretching.
    EXPECT_TRUE(Near(page1.At(195, 165), kRed));                    // stretched to 60 x 30 pt
    EXPECT_TRUE(Near(page1.At(120, 87), RGBColor(255, 255, 255)));  // between the pictures
    EXPECT_TRUE(Near(page2.At(87, 87), kGreen));
}

TEST(RenderBitmapsFile, CanvasDrawRecordsBottomUpDibs) {
    TPdfDocumentGDI doc;
    auto* page = doc.AddPage();
    TCanvas* c = doc.VCLCanvas();
    TBitmap indexed = Solid(3, 2, kBlue, TPixelFormat::pf8bit);
    // One odd pixel in a corner tells the row order of the recorded bits.
    indexed.SetPixel(0, 0, kBlack);  // top-left
    TJpegPicture jpeg;
    jpeg.LoadFromBytes(SolidJpeg(5, 4, kGreen));
    c->Draw(10, 20, indexed);
    c->StretchDraw(TRect{0, 0, 50, 40}, jpeg);
    c->Draw(0, 0, TBitmap());                          // empty: nothing
    c->StretchDraw(TRect{10, 10, 10, 20}, jpeg);       // no width: nothing
    doc.AddPage();                                     // finishes the first page's recording
    const std::string emf = page->VCLMetaFileBytes();  // the records are views of it
    std::vector<TEmfBitmapRecord> records;
    EnumEmfRecords(emf, [&](const TEmfRecord& r) {
        if (r.Type() == EMR_STRETCHDIBITS) records.push_back(ReadBitmap(r));
    });
    ASSERT_EQ(records.size(), 2u);
    struct {
        int32_t x, y, cx, cy, srcW, srcH;
        uint16_t bitCount;
    } expected[] = {{10, 20, 3, 2, 3, 2, 8}, {0, 0, 50, 40, 5, 4, 24}};
    for (size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(i);
        const TEmfBitmapRecord& r = records[i];
        EXPECT_EQ(r.rop, SRCCOPY);
        EXPECT_EQ(r.usage, DIB_RGB_COLORS);
        EXPECT_EQ(r.xDest, expected[i].x);
        EXPECT_EQ(r.yDest, expected[i].y);
        EXPECT_EQ(r.cxDest, expected[i].cx);
        EXPECT_EQ(r.cyDest, expected[i].cy);
        EXPECT_EQ(r.xSrc, 0);
        EXPECT_EQ(r.ySrc, 0);
        EXPECT_EQ(r.cxSrc, expected[i].srcW);
        EXPECT_EQ(r.cySrc, expected[i].srcH);
        BitmapInfoHeader h;
        ASSERT_GE(r.bmi.size(), sizeof h);
        std::memcpy(&h, r.bmi.data(), sizeof h);
        EXPECT_EQ(h.biBitCount, expected[i].bitCount);
        EXPECT_EQ(h.biWidth, expected[i].srcW);
        EXPECT_EQ(h.biHeight, expected[i].srcH);  // positive: bottom-up
    }
    // The last row of a bottom-up DIB is the top one: its first pixel black.
    const TEmfBitmapRecord& first = records[0];
    BitmapInfoHeader h;
    std::memcpy(&h, first.bmi.data(), sizeof h);
    // Three 8-bit pixels take 3 bytes, padded to a multiple of 4. With two rows, byte 4 is
    // therefore the first pixel of the last stored row.
    const size_t stride = 4;
    const auto topLeftIndex = uint8_t(first.bits[stride]);
    // The colour table follows the header with 4 bytes per entry, so index 1 would start at 40 + 4
    // = 44.
    const size_t table = h.biSize + 4 * size_t(topLeftIndex);
    ASSERT_LT(table + 2, first.bmi.size());
    // Compares blue, green and red only; the fourth byte of an entry is reserved.
    EXPECT_EQ(first.bmi.substr(table, 3), std::string(3, '\0'));
}

// The four bytes in the machine's own order, which has to be little-endian to suit EMF.
std::string Body32(int32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

TEST(RenderBitmapsFile, JpegFilesAndColourKeysOnAPage) {
    if (!HaveTools()) GTEST_SKIP() << "qpdf, pdfimages or pdftoppm is not installed";
    qeltest::TTempDir dir;
    const std::string pdf = dir.File("keyed.pdf");
    const std::string jpegFile = dir.File("blue.jpg");
    qeltest::WriteFile(jpegFile, SolidJpeg(20, 20, kBlue));
    TEmfWriter w(793, 1123);
    // A green square, then a bitmap red on the left, blue on the right, with
    // red transparent: the green shows through its left half.
    w.SelectObject(w.CreateBrushIndirect(BS_SOLID, kGreen));
    // Without a pen no outline is drawn around the green square.
    w.SelectObject(StockObject(NULL_PEN));
    w.Rectangle(RectL{96, 96, 176, 176});
    TBitmap keyed(2, 1);
    keyed.SetPixel(0, 0, kRed);
    keyed.SetPixel(1, 0, kBlue);
    const std::string file = keyed.SaveToBMP();
    // A BMP file has a 14-byte file header and then the 40-byte info header. At 24 bits no colour
    // table follows, so the pixels start at 54.
    const std::string bmi = file.substr(14, 40), bits = file.substr(54);
    // EMR_TRANSPARENTBLT has the same layout as EMR_STRETCHBLT, with the colour in place of the
    // raster operation.
    EmrStretchBlt r;
    // The bounds include their last pixel: 96 + 80 - 1 = 175.
    r.blt.rclBounds = RectL{96, 96, 175, 175};
    r.blt.xDest = 96, r.blt.yDest = 96, r.blt.cxDest = 80, r.blt.cyDest = 80;
    r.blt.dwRop = kRed;  // the transparent colour
    r.blt.xformSrc = XForm{1, 0, 0, 1, 0, 0};
    // Offsets count from the start of the whole record, its 8-byte type and size included, even
    // though those bytes are cut off before Record is called.
    r.blt.offBmiSrc = sizeof(EmrStretchBlt), r.blt.cbBmiSrc = 40;
    r.blt.offBitsSrc = sizeof(EmrStretchBlt) + 40, r.blt.cbBitsSrc = uint32_t(bits.size());
    r.cxSrc = 2, r.cySrc = 1;
    const std::string rec(reinterpret_cast<const char*>(&r), sizeof r);
    // Record gets the body only, so the leading type and size fields are dropped. Header and
    // pixels must follow in the order the offsets give.
    w.Record(EMR_TRANSPARENTBLT, rec.substr(8) + bmi + bits);
    // The JPEG file twice: embedded once, as it is.
    for (int x : {300, 400}) {
        // The payload is the byte 4, the left, top, right and bottom edges, and then the file name
        // up to the end.
        w.GdiComment(std::string(1, '\x04') + Body32(x) + Body32(96) + Body32(x + 40) + Body32(136) + jpegFile);
    }
    ASSERT_TRUE(qeltest::SaveReplayedPage(w, pdf));
    ExpectQpdfClean(pdf);
    const std::vector<TListedImage> images = ListImages(pdf);
    // The keyed bitmap and the two drawings of the JPEG file.
    ASSERT_EQ(images.size(), 3u);
    EXPECT_EQ(images[0].Encoding, "image");
    // Still JPEG data at its own 20 pixels, although drawn into a 40-pixel box.
    EXPECT_EQ(images[1].Encoding, "jpeg");
    EXPECT_EQ(images[1].Width, 20);
    EXPECT_EQ(images[2].Object, images[1].Object);

    const TRendered page(dir, pdf, 1);
    // The bitmap covers 72..132 pt and changes colour at 102, so 80 lies in the transparent half
    // and 125 in the blue one.
    EXPECT_TRUE(Near(page.At(80, 100), kGreen));  // the keyed half
    EXPECT_TRUE(Near(page.At(125, 100), kBlue));
    EXPECT_TRUE(Near(page.At(240, 87), kBlue));  // the JPEG at (300, 96) px
    // The second copy starts at 400 pixels and covers 300..330 pt.
    EXPECT_TRUE(Near(page.At(315, 87), kBlue));
    // Between the copies, the first of which ends at 255 pt, the paper stays white.
    EXPECT_TRUE(Near(page.At(270, 87), RGBColor(255, 255, 255)));
}

}  // namespace
