// Metafiles placed by their headers: a page the size of the frame, a
// picture fitted into a rectangle, and the files picture comments may read.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <regex>

#include "pdf/QelPdf.h"
#include "pdf/gdi/PdfMetafileDrawer.h"
#include "platform/emf/EmfReader.h"
#include "platform/emf/EmfWriter.h"
#include "platform/emf/TMetafile.h"
#include "platform/image/Jpeg.h"
#include "tests/support/TestSupport.h"

using namespace qel;
using namespace qel::emf;

namespace {

TEmfHeaderInfo Header(RectL frame, SizeL device, SizeL mm, SizeL um = {0, 0}, RectL bounds = {0, 0, -1, -1}) {
    TEmfHeaderInfo h;
    h.header.rclFrame = frame;
    h.header.rclBounds = bounds;
    h.header.szlDevice = device;
    h.header.szlMillimeters = mm;
    h.hasMicrometers = um.cx != 0;
    h.szlMicrometers = um;
    return h;
}

TEST(MetafileDrawer, FrameBoxInPoints) {
    struct Case {
        const char* what;
        TEmfHeaderInfo header;
        double width, height;
    } cases[] = {
        // The frame counts its right and bottom edges: 0..7999 is 80 mm.
        {"inclusive frame", Header({0, 0, 7999, 3999}, {1000, 1000}, {100, 100}), 226.77, 113.39},
        {"offset frame", Header({500, 1000, 1499, 1999}, {1000, 1000}, {100, 100}), 28.35, 28.35},
        // An empty frame: the bounds (inclusive device units) on the device,
        // 200 px over 100 mm (then 2000 px over 100 000 um) are 50 mm.
        {"bounds, mm", Header({0, 0, 0, 0}, {200, 200}, {100, 100}, {0, 0}, {0, 0, 99, 99}), 141.73, 141.73},
        {"bounds, um first", Header({0, 0, 0, 0}, {2000, 2000}, {1, 1}, {100000, 100000}, {0, 0, 999, 999}), 141.73,
         141.73},
    };
    for (const Case& c : cases) {
        TPdfBox b = TPdfMetafileDrawer::FrameBox(c.header);
        EXPECT_NEAR(b.Width, c.width, 0.01) << c.what;
        EXPECT_NEAR(b.Height, c.height, 0.01) << c.what;
    }
    EXPECT_THROW(TPdfMetafileDrawer::FrameBox(Header({0, 0, 0, 0}, {100, 100}, {10, 10})), EPdfInvalidValue);
}

TEST(MetafileDrawer, PlacementUsesTheReferenceDevice) {
    // 1000 px over 100 mm: a device unit is 0.1 mm, whatever the screen's
    // resolution; the frame starts 10 mm (100 units) in.
    const TEmfHeaderInfo h = Header({1000, 2000, 5999, 4999}, {1000, 500}, {100, 25}, {100000, 50000});
    const double unit = 0.1 * 72 / 25.4;
    struct Case {
        TPdfMetafileFit fit;
        TPdfBox rect;
        double scaleX, scaleY, frameLeft, frameTop, frameWidth, frameHeight;
    } cases[] = {
        // The frame (50 x 30 mm) exactly: no scaling.
        {TPdfMetafileFit::mfStretch, {10, 20, 141.732f, 85.039f}, unit, unit, 10, 20, 141.732, 85.039},
        // Twice as wide a rectangle: stretched on x only ...
        {TPdfMetafileFit::mfStretch, {0, 0, 283.465f, 85.039f}, 2 * unit, unit, 0, 0, 283.465, 85.039},
        // ... or kept in aspect and centred across.
        {TPdfMetafileFit::mfKeepAspect, {0, 0, 283.465f, 85.039f}, unit, unit, 70.866, 0, 141.732, 85.039},
        {TPdfMetafileFit::mfKeepAspect, {0, 0, 70.866f, 85.039f}, unit / 2, unit / 2, 0, 21.26, 70.866, 42.52},
    };
    for (const Case& c : cases) {
        TPdfMetafilePlacement p = TPdfMetafileDrawer::Place(h, c.rect, c.fit);
        EXPECT_NEAR(p.ScaleX, c.scaleX, 1e-4);
        EXPECT_NEAR(p.ScaleY, c.scaleY, 1e-4);
        EXPECT_NEAR(p.Frame.Left, c.frameLeft, 0.01);
        EXPECT_NEAR(p.Frame.Top, c.frameTop, 0.01);
        EXPECT_NEAR(p.Frame.Width, c.frameWidth, 0.01);
        EXPECT_NEAR(p.Frame.Height, c.frameHeight, 0.01);
        // The frame's top-left corner (device 100, 200) lands on the frame box.
        EXPECT_NEAR(p.OriginX + 100 * p.ScaleX, c.frameLeft, 0.01);
        EXPECT_NEAR(p.OriginY + 200 * p.ScaleY, c.frameTop, 0.01);
    }
}

// A 300-per-inch device, a 50 x 25 mm frame, and a black square of 300
// device units (one inch) at device (300, 150).
std::string SquareMetafile() {
    TEmfWriter w(591, 296, TEmfDevice{300, 300, 3000, 3000});
    w.SetFrame(RectL{0, 0, 4999, 2499});
    w.SelectObject(w.CreateBrushIndirect(BS_SOLID, 0));
    w.SelectObject(ENHMETA_STOCK_OBJECT | NULL_PEN);
    w.Rectangle(RectL{300, 150, 600, 450});
    return w.Finish();
}

std::string PageContent(TPdfDocument& doc) { return doc.Canvas()->Contents()->Writer().ToPDFString(); }

// The left and top edges (page space) of the first "re" of a content stream.
TPdfRect FirstRectangle(const std::string& content) {
    std::smatch m;
    static const std::regex re("([-0-9.]+) ([-0-9.]+) ([-0-9.]+) ([-0-9.]+) re\\nf");
    if (!std::regex_search(content, m, re)) {
        ADD_FAILURE() << "no filled rectangle in " << content;
        return {};
    }
    const float y = std::stof(m[2]), h = std::stof(m[4]);
    return TPdfRect{std::stof(m[1]), y + h, std::stof(m[1]) + std::stof(m[3]), y};
}

TEST(MetafileDrawer, PageIsTheFrame) {
    TPdfDocument doc;
    doc.SetCompressionMethod(TPdfCompressionMethod::cmNone);
    TPdfMetafileDrawer drawer(&doc);
    TPdfPage* page = drawer.AddPage(SquareMetafile());
    // 141.73 x 70.87 pt: the whole-point page 142 x 71 with its lower-left
    // corner moved in.
    std::string box = qeltest::Written([&](TPdfWrite& w) { page->MediaBox()->WriteBodyTo(w); });
    EXPECT_EQ(box, "[0.27 0.13 142 71]");
    // The square's top-left corner one inch right of the box's left edge and
    // half an inch below its top.
    TPdfRect r = FirstRectangle(PageContent(doc));
    EXPECT_NEAR(r.Left, 0.27 + 72, 0.02);
    EXPECT_NEAR(r.Top, 71 - 36, 0.02);
}

TEST(MetafileDrawer, PageSizeToTheHundredthOfAPoint) {
    TEmfWriter w(96, 96);
    w.SetFrame(RectL{0, 0, 3527, 3527});  // 35.28 mm: 100.01 pt
    TPdfDocument doc;
    TPdfPage* page = TPdfMetafileDrawer(&doc).AddPage(w.Finish());
    EXPECT_EQ(qeltest::Written([&](TPdfWrite& o) { page->MediaBox()->WriteBodyTo(o); }), "[0.99 0.99 101 101]");
    TEmfWriter w2(96, 96);
    w2.SetFrame(RectL{0, 0, 35559, 17779});  // 14 x 7 inches
    page = TPdfMetafileDrawer(&doc).AddPage(w2.Finish());
    EXPECT_EQ(qeltest::Written([&](TPdfWrite& o) { page->MediaBox()->WriteBodyTo(o); }), "[0 0 1008 504]");
}

TEST(MetafileDrawer, RefusesWhatIsNotAMetafile) {
    TPdfDocument doc;
    doc.AddPage();
    TPdfMetafileDrawer drawer(&doc);
    const std::string bad[] = {"", "not a metafile at all", std::string(200, '\0'), SquareMetafile().substr(0, 60)};
    for (const std::string& b : bad) {
        EXPECT_THROW(drawer.AddPage(b), EPdfInvalidValue);
        EXPECT_THROW(drawer.DrawInRect(b, TPdfBox{0, 0, 100, 100}), EPdfInvalidValue);
    }
    EXPECT_THROW(drawer.AddPage(TMetafile()), EPdfInvalidValue);
    TEmfWriter huge(96, 96);
    huge.SetFrame(RectL{0, 0, 600000, 1000});  // 6 m wide
    EXPECT_THROW(drawer.AddPage(huge.Finish()), EPdfInvalidValue);
    EXPECT_THROW(drawer.DrawInRect(SquareMetafile(), TPdfBox{0, 0, 0, 100}), EPdfInvalidValue);
}

TEST(MetafileDrawer, DrawInRectClipsAndFits) {
    TPdfDocument doc;
    doc.SetCompressionMethod(TPdfCompressionMethod::cmNone);
    doc.AddPage();  // A4, 842 pt tall
    TPdfMetafileDrawer drawer(&doc);
    // A 2:1 frame into a 100 x 100 box at (50, 100): 100 x 50, centred down.
    std::string before = PageContent(doc);
    drawer.DrawInRect(SquareMetafile(), TPdfBox{50, 100, 100, 100});
    std::string content = PageContent(doc).substr(before.size());
    EXPECT_EQ(content.rfind("q\n50 642 100 100 re\nW\nn\n", 0), 0u) << content;
    EXPECT_EQ(content.substr(content.size() - 2), "Q\n") << content;
    // Scale 100 / 141.73: the square's corner (72, 36) pt into the frame.
    const double k = 100 / 141.732;
    TPdfRect r = FirstRectangle(content);
    EXPECT_NEAR(r.Left, 50 + 72 * k, 0.02);
    EXPECT_NEAR(r.Top, 842 - (125 + 36 * k), 0.02);

    drawer.SetFit(TPdfMetafileFit::mfStretch);
    before = PageContent(doc);
    drawer.DrawInRect(SquareMetafile(), TPdfBox{50, 100, 100, 100});
    content = PageContent(doc).substr(before.size());
    r = FirstRectangle(content);
    EXPECT_NEAR(r.Left, 50 + 72 * k, 0.02);
    EXPECT_NEAR(r.Top, 842 - (100 + 36 * 100 / 70.866), 0.02);
}

// A direct-JPEG comment drawing fileName into device (0, 0)-(40, 40).
std::string JpegCommentMetafile(const std::string& fileName) {
    auto i32 = [](int32_t v) {
        std::string s(4, '\0');
        std::memcpy(s.data(), &v, 4);
        return s;
    };
    TEmfWriter w(96, 96);
    w.GdiComment(std::string(1, '\x04') + i32(0) + i32(0) + i32(40) + i32(40) + fileName);
    return w.Finish();
}

TEST(MetafileDrawer, PictureFilesOnlyFromTheFolder) {
    qeltest::TTempDir dir;
    const std::string folder = dir.File("pictures");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((folder + "/sub").c_str(), 0755), 0);
    std::string rgb(8 * 8 * 3, '\x40');
    const std::string jpeg = JpegEncodeRGB(reinterpret_cast<const uint8_t*>(rgb.data()), 8, 8, 24, 90);
    qeltest::WriteFile(folder + "/in.jpg", jpeg);
    qeltest::WriteFile(folder + "/sub/deep.jpg", jpeg);
    qeltest::WriteFile(dir.File("out.jpg"), jpeg);
    ASSERT_EQ(::symlink(dir.File("out.jpg").c_str(), (folder + "/link.jpg").c_str()), 0);
    ASSERT_EQ(::symlink((folder + "/in.jpg").c_str(), (folder + "/inner-link.jpg").c_str()), 0);
    struct Case {
        std::string name;
        bool drawn;
    } cases[] = {
        {"in.jpg", true},
        {"sub/deep.jpg", true},
        {folder + "/in.jpg", true},
        {"inner-link.jpg", true},  // a link that stays inside
        {"../out.jpg", false},
        {"sub/../in.jpg", false},  // no ".." at all
        {dir.File("out.jpg"), false},
        {"link.jpg", false},  // a link leading out
        {"missing.jpg", false},
    };
    for (const Case& c : cases) {
        TPdfDocument doc;
        doc.SetCompressionMethod(TPdfCompressionMethod::cmNone);
        TPdfMetafileDrawer drawer(&doc);
        drawer.SetFileFolder(folder);
        drawer.AddPage(JpegCommentMetafile(c.name));
        EXPECT_EQ(PageContent(doc).find(" Do") != std::string::npos, c.drawn) << c.name;
    }
    // Without a folder no file is read, not even an absolute name.
    TPdfDocument doc;
    TPdfMetafileDrawer drawer(&doc);
    drawer.AddPage(JpegCommentMetafile(folder + "/in.jpg"));
    EXPECT_EQ(PageContent(doc).find(" Do"), std::string::npos);
    // The canvas's own replay keeps reading any file name, and gets its
    // access back after the drawer's.
    EXPECT_EQ(doc.Canvas()->MetaFileFileAccess(), TPdfMetaFileFileAccess::faAny);
}

}  // namespace
