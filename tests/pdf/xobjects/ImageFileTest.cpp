// Whole files with images and a form, checked by independent readers:
// qpdf's structure check, pdfimages' list and pixels rendered by pdftoppm.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "pdf/QelPdf.h"
#include "pdf/gdi/PdfDocumentGDI.h"
#include "pdf/xobjects/PdfForm.h"
#include "pdf/xobjects/PdfImage.h"
#include "platform/emf/EmfWriter.h"
#include "platform/emf/TMetafile.h"
#include "platform/image/Bitmap.h"
#include "platform/image/Jpeg.h"
#include "tests/support/TestSupport.h"

using namespace qel;
using qeltest::Quote;
using qeltest::RunCommand;

namespace {

// Writes a one-page PDF with four images and a form, then has external programs judge it. The
// fixture makes a fresh file in a temporary directory for each test, and skips the test if a
// program is not installed. One test reads qpdf's verdict, one parses the table printed by
// pdfimages, and one renders the page and samples pixels through TPpm and Near. The positions and
// colours in WriteFile and the expected rows and samples in the tests depend on each other, so
// they have to change together.
constexpr TColorRef kRed = RGBColor(255, 0, 0), kGreen = RGBColor(0, 255, 0);

// A binary PPM as written by pdftoppm.
struct TPpm {
    int Width = 0, Height = 0;
    std::string Pixels;
    bool Read(const std::string& data) {
        std::istringstream in(data);
        std::string magic;
        int max = 0;
        in >> magic >> Width >> Height >> max;
        // Extraction stops right after the maximum value. Exactly one whitespace byte separates it
        // from the pixels; skipping more could eat pixel data that happens to look like a space.
        in.get();
        if (magic != "P6" || max != 255) return false;
        Pixels = data.substr(size_t(in.tellg()));
        // Three bytes per pixel with no row padding, so a truncated file or trailing bytes are
        // refused here, and At() can index by width and height alone.
        return Pixels.size() == size_t(Width) * size_t(Height) * 3;
    }
    TColorRef At(int x, int y) const {
        // Rows run from the top. At width 595, pixel (70, 97) starts at byte (97 * 595 + 70) * 3 =
        // 173355. The caller keeps x and y within the image.
        const char* p = Pixels.data() + (size_t(y) * size_t(Width) + size_t(x)) * 3;
        return RGBColor(uint8_t(p[0]), uint8_t(p[1]), uint8_t(p[2]));
    }
};

// Each channel is compared on its own, and the bits above the low 24 are ignored. With tolerance
// 12, 0xF50AF5 passes for 0xFF00FF, since each channel is off by 10.
bool Near(TColorRef a, TColorRef b, int tolerance) {
    for (int shift : {0, 8, 16})
        if (std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)) > tolerance) return false;
    return true;
}

std::string Hex(TColorRef c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%06X", c);
    return buf;
}

// One page (A4, 842 points high) with four images and a form:
//   RGB 40 x 30, red | green, at (50, 700) drawn 120 x 90;
//   indexed 32 x 32, blue | yellow, at (250, 700) drawn 96 x 96;
//   JPEG 48 x 24 magenta, embedded as is, at (50, 500) drawn 144 x 72;
//   RGB 20 x 20 red with a green centre keyed out, at (400, 700) drawn 60 x 60;
//   a form with a red rectangle (10, 40)-(50, 60) of a 200 x 100 drawing,
//   at (300, 400) drawn 150 x 75.
void WriteFile(const std::string& path) {
    TPdfDocumentGDI doc;
    doc.AddPage();
    TPdfCanvas& c = *doc.Canvas();

    TBitmap rgb(40, 30);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) rgb.SetPixel(x, y, x < 20 ? kRed : kGreen);
    auto* im = new TPdfImage(&doc, rgb, true);
    doc.AddXObject("Rgb", im);

    TBitmap idx(32, 32, TPixelFormat::pf8bit);
    std::vector<TPaletteEntry> palette(256);
    palette[0] = {0, 0, 255, 0};
    palette[1] = {255, 255, 0, 0};
    idx.SetPalette(palette);
    // Only the right half is written; the left half relies on the new bitmap holding index 0, the
    // palette's blue.
    for (int y = 0; y < 32; ++y)
        for (int x = 16; x < 32; ++x) idx.SetPixelIndex(x, y, 1);
    doc.AddXObject("Idx", new TPdfImage(&doc, idx, true));

    std::string magenta;
    // The explicit length 3 is needed: the middle byte is zero and would otherwise end the string
    // after one byte.
    for (int i = 0; i < 48 * 24; ++i) magenta += std::string("\xFF\x00\xFF", 3);
    TMemoryStream jpeg;
    const std::string bytes = JpegEncodeRGB(reinterpret_cast<const uint8_t*>(magenta.data()), 48, 24, 144, 95);
    jpeg.WriteBuffer(bytes.data(), int64_t(bytes.size()));
    doc.RegisterXObject(TPdfImage::CreateJpegDirect(&doc, jpeg, false), "Jpg");

    TBitmap keyed(20, 20);
    keyed.Fill(kRed);
    for (int y = 6; y < 14; ++y)
        for (int x = 6; x < 14; ++x) keyed.SetPixel(x, y, kGreen);
    keyed.SetTransparentColor(kGreen);
    doc.AddXObject("Keyed", new TPdfImage(&doc, keyed, true));

    // Colours in the metafile are 0xBBGGRR, so 0x0000FF is the red that the form sample expects.
    TEmfWriter w(200, 100);
    w.SelectObject(w.CreateBrushIndirect(emf::BS_SOLID, 0x0000FF));
    w.Rectangle({10, 40, 50, 60});
    TMetafile mf;
    mf.SetBytes(w.Finish());
    // release() gives up the unique_ptr's ownership, so the form is passed on as a raw pointer
    // like the images above.
    doc.AddXObject("Form", CreateMetafileForm(&doc, mf).release());

    c.DrawXObject(50, 700, 120, 90, "Rgb");
    c.DrawXObject(250, 700, 96, 96, "Idx");
    c.DrawXObject(50, 500, 144, 72, "Jpg");
    c.DrawXObjectEx(400, 700, 60, 60, 390, 690, 80, 80, "Keyed");
    // For the form the last two numbers are scale factors, not a size: 0.75 of the 200 x 100
    // drawing gives 150 x 75 points.
    c.DrawXObject(300, 400, 0.75f, 0.75f, "Form");
    // ASSERT_TRUE returns from this function on failure, which is why it returns void. Called from
    // SetUp, a failed save also keeps the test body from running.
    ASSERT_TRUE(doc.SaveToFile(path));
}

class ImageFile : public testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp, so neither the file is written nor the test body run once
        // a program is found missing.
        for (const char* tool : {"qpdf", "pdfimages", "pdftoppm"})
            if (!qeltest::HaveProgram(tool)) GTEST_SKIP() << tool << " is not installed";
        path = dir.File("images.pdf");
        WriteFile(path);
    }
    qeltest::TTempDir dir;
    std::string path;
};

TEST_F(ImageFile, PassesTheStructureCheck) {
    const auto check = RunCommand("qpdf --check " + Quote(path));
    EXPECT_EQ(check.ExitCode, 0) << check.Output;
    EXPECT_NE(check.Output.find("No syntax or stream encoding errors"), std::string::npos) << check.Output;
}

TEST_F(ImageFile, ImagesListedWithSizesAndColourSpaces) {
    const auto list = RunCommand("pdfimages -list " + Quote(path));
    ASSERT_EQ(list.ExitCode, 0) << list.Output;
    std::istringstream in(list.Output);
    std::string line;
    std::getline(in, line);
    std::getline(in, line);  // the header and its rule
    struct TRow {
        std::string Type;
        int Width, Height;
        std::string Color;
        int Comp, Bpc;
        std::string Enc;
    };
    std::vector<TRow> rows;
    while (std::getline(in, line)) {
        std::istringstream f(line);
        int page, num;
        TRow r;
        // A line without these nine leading fields is dropped; the row count below catches a
        // listing that could not be read.
        if (f >> page >> num >> r.Type >> r.Width >> r.Height >> r.Color >> r.Comp >> r.Bpc >> r.Enc) rows.push_back(r);
    }
    ASSERT_EQ(rows.size(), 4u) << list.Output;
    // The form is not an image and has no row. Exactly four rows also means that the keyed image
    // brought no separate mask image, which pdfimages would list as a row of its own. "jpeg" in
    // the last column shows that the JPEG data was kept in its own encoding.
    const TRow expected[] = {{"image", 40, 30, "rgb", 3, 8, "image"},
                             {"image", 32, 32, "index", 1, 8, "image"},
                             {"image", 48, 24, "rgb", 3, 8, "jpeg"},
                             {"image", 20, 20, "rgb", 3, 8, "image"}};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].Type, expected[i].Type);
        EXPECT_EQ(rows[i].Width, expected[i].Width);
        EXPECT_EQ(rows[i].Height, expected[i].Height);
        EXPECT_EQ(rows[i].Color, expected[i].Color);
        EXPECT_EQ(rows[i].Comp, expected[i].Comp);
        EXPECT_EQ(rows[i].Bpc, expected[i].Bpc);
        EXPECT_EQ(rows[i].Enc, expected[i].Enc);
    }
}

TEST_F(ImageFile, RenderedPixels) {
    const std::string out = dir.File("page");
    // At 72 pixels per inch one pixel is one point, so page coordinates serve as pixel positions.
    // -singlefile keeps a page number out of the output name, which makes it page.ppm.
    const auto r = RunCommand("pdftoppm -r 72 -singlefile -f 1 " + Quote(path) + " " + Quote(out));
    ASSERT_EQ(r.ExitCode, 0) << r.Output;
    EXPECT_EQ(r.Output, "") << "the renderer complained";
    TPpm ppm;
    ASSERT_TRUE(ppm.Read(qeltest::ReadFile(out + ".ppm")));
    ASSERT_EQ(ppm.Width, 595);
    ASSERT_EQ(ppm.Height, 842);
    // Pixel rows count from the top: row = 842 - y.
    const struct {
        const char* What;
        int X, Y;
        TColorRef Colour;
        int Tolerance;
    } samples[] = {
        {"RGB, left half", 70, 97, kRed, 0},
        {"RGB, right half", 150, 97, kGreen, 0},
        {"indexed, left half", 270, 94, RGBColor(0, 0, 255), 0},
        {"indexed, right half", 330, 94, RGBColor(255, 255, 0), 0},
        {"JPEG", 120, 306, RGBColor(255, 0, 255), 12},
        {"keyed image, edge", 403, 85, kRed, 0},
        {"keyed image, centre keyed out", 430, 112, RGBColor(255, 255, 255), 0},
        {"form rectangle", 320, 404, kRed, 0},
        {"page outside the drawings", 500, 300, RGBColor(255, 255, 255), 0},
    };
    for (const auto& s : samples)
        EXPECT_TRUE(Near(ppm.At(s.X, s.Y), s.Colour, s.Tolerance))
            << s.What << ": " << Hex(ppm.At(s.X, s.Y)) << " (0xBBGGRR)";
}

}  // namespace
