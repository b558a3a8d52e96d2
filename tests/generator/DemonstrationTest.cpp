// The hidden demonstration: four pages, the last two with the pictures of
// the current folder, and what happens when a picture cannot be read.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "generator/TextPdfGenerator.h"
#include "platform/image/Bitmap.h"
#include "platform/image/Jpeg.h"
#include "tests/support/TestSupport.h"

using namespace qel;

namespace {

// Runs in dir and goes back to the previous working folder afterwards.
class TInFolder {
public:
    explicit TInFolder(const std::string& dir) {
        // With a null buffer getcwd allocates the result itself, so it must be freed here. If it
        // fails, "/" gives the destructor a folder to return to.
        char* old = getcwd(nullptr, 0);
        fOld = old ? old : "/";
        std::free(old);
        // ADD_FAILURE records the error and carries on; the ASSERT macros return from the function
        // and cannot be used in a constructor or destructor.
        if (chdir(dir.c_str()) != 0) ADD_FAILURE() << "chdir " << dir;
    }
    ~TInFolder() {
        if (chdir(fOld.c_str()) != 0) ADD_FAILURE() << "chdir back";
    }

private:
    std::string fOld;
};

std::string RedBmp() {
    TBitmap b(100, 100);
    b.Fill(RGBColor(255, 0, 0));
    return b.SaveToBMP();
}

// The list form of std::string keeps the two zero bytes of each pixel. A row is 100 * 3 = 300
// bytes.
std::string BlueJpeg() {
    std::string rgb;
    for (int i = 0; i < 100 * 100; ++i) rgb += std::string{'\0', '\0', '\xFF'};
    return JpegEncodeRGB(reinterpret_cast<const uint8_t*>(rgb.data()), 100, 100, 300, 95);
}

// Page numbers of the images pdfimages lists.
std::vector<int> ImagePages(const std::string& pdf) {
    const qeltest::TCommandResult r = qeltest::RunCommand("pdfimages -list " + qeltest::Quote(pdf));
    EXPECT_EQ(r.ExitCode, 0) << r.Output;
    std::vector<int> pages;
    std::istringstream lines(r.Output);
    std::string line;
    // The listing opens with two heading lines, so entries start at the third. The page number is
    // the first column, and atoi stops at the blank after it.
    for (int n = 0; std::getline(lines, line);)
        if (++n > 2) pages.push_back(std::atoi(line.c_str()));
    return pages;
}

// The colour (0xRRGGBB) of one pixel of a page rendered at 144 per inch.
uint32_t PixelAt(const qeltest::TTempDir& dir, const std::string& pdf, int page, int x, int y) {
    // With -singlefile pdftoppm adds no page number to the name, so the output is exactly stem +
    // ".ppm".
    const std::string stem = dir.File("p" + std::to_string(page));
    qeltest::RunCommand("pdftoppm -r 144 -f " + std::to_string(page) + " -l " + std::to_string(page) +
                        " -singlefile -x " + std::to_string(x) + " -y " + std::to_string(y) + " -W 1 -H 1 " +
                        qeltest::Quote(pdf) + " " + qeltest::Quote(stem));
    const std::string ppm = qeltest::ReadFile(stem + ".ppm");
    if (ppm.size() < 3) return 0xFFFFFFFF;
    // The crop is one pixel, so its red, green and blue are the last three bytes and the PPM
    // header need not be parsed.
    const auto* p = reinterpret_cast<const uint8_t*>(ppm.data() + ppm.size() - 3);
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

// Each channel may differ by up to 16, since JPEG coding and rendering shift colours a little:
// 0x0A00F5 still passes for 0x0000FF, being off by 10 in red and in blue.
bool Near(uint32_t a, uint32_t b) {
    for (int s : {0, 8, 16})
        if (std::abs(int(a >> s & 0xFF) - int(b >> s & 0xFF)) > 16) return false;
    return true;
}

TEST(Demonstration, PicturesOnPagesThreeAndFour) {
    qeltest::TTempDir dir;
    qeltest::WriteFile(dir.File("img100.bmp"), RedBmp());
    qeltest::WriteFile(dir.File("img100.jpg"), BlueJpeg());
    // Declared after dir, so the working folder is restored before the temporary folder's own
    // destructor runs. The generator is given a relative name and works in this folder.
    TInFolder here(dir.Path());
    const TGenerateResult r = GenerateDemonstrationPdf("demo.pdf");
    ASSERT_TRUE(r.Saved) << r.Error;
    EXPECT_EQ(r.Pages, 4);
    const std::string pdf = dir.File("demo.pdf");
    ASSERT_TRUE(qeltest::FileExists(pdf));
    if (qeltest::HaveProgram("qpdf")) {
        const qeltest::TCommandResult check = qeltest::RunCommand("qpdf --check " + qeltest::Quote(pdf));
        EXPECT_EQ(check.ExitCode, 0) << check.Output;
    }
    // Without these programs the test ends with the result, the page count and the file's
    // existence checked.
    if (!qeltest::HaveProgram("pdfimages") || !qeltest::HaveProgram("pdftoppm")) return;
    EXPECT_EQ(ImagePages(pdf), (std::vector<int>{3, 4}));
    // 600 pixels per inch: (0, 300) is 36 pt from the top, 100 pixels 12 pt.
    EXPECT_TRUE(Near(PixelAt(dir, pdf, 3, 12, 84), 0xFF0000));
    EXPECT_TRUE(Near(PixelAt(dir, pdf, 4, 12, 84), 0x0000FF));
    // At 144 per inch a pixel is half a point: x 40 is 20 pt, beyond the picture's 12 pt width, so
    // the paper shows. The probes at (12, 84) are 6 and 42 pt, the middle of the picture.
    EXPECT_TRUE(Near(PixelAt(dir, pdf, 3, 40, 84), 0xFFFFFF));
}

// Each case spoils just one of the two pictures, so the error must name that one and not the sound
// one.
TEST(Demonstration, UnreadablePictureIsReportedAndNothingIsWritten) {
    struct {
        const char* Name;
        const char* Bmp;  // null: absent; "bmp" / "jpg": a sound picture
        const char* Jpg;
        const char* Named;
    } cases[] = {
        {"no bitmap", nullptr, "jpg", "img100.bmp"},
        {"no JPEG", "bmp", nullptr, "img100.jpg"},
        {"corrupt bitmap", "BMxxxx", "jpg", "img100.bmp"},
        {"corrupt JPEG", "bmp", "\xFF\xD8 not a JPEG", "img100.jpg"},
    };
    // A new folder for each case keeps pictures or a PDF of an earlier case from affecting the
    // next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        qeltest::TTempDir dir;
        if (c.Bmp) qeltest::WriteFile(dir.File("img100.bmp"), std::string(c.Bmp) == "bmp" ? RedBmp() : c.Bmp);
        if (c.Jpg) qeltest::WriteFile(dir.File("img100.jpg"), std::string(c.Jpg) == "jpg" ? BlueJpeg() : c.Jpg);
        TInFolder here(dir.Path());
        const TGenerateResult r = GenerateDemonstrationPdf("demo.pdf");
        EXPECT_FALSE(r.Saved);
        EXPECT_NE(r.Error.find(c.Named), std::string::npos) << r.Error;
        // A failure must not leave even a partial file, although page content may precede the
        // pictures.
        EXPECT_FALSE(qeltest::FileExists(dir.File("demo.pdf")));
    }
}

}  // namespace
