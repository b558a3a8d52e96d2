// Our metafiles read by an independent reader (emf2svg-conv), when installed.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/platform/emf/EmfTestSupport.h"

namespace qel {
namespace {

using namespace emf;
using namespace emftest;

// Tries the PATH entries in order and returns the first executable match, or an empty string. For
// "/a:/b" the entries start at 0 and 3; the last one ends at the string's size, 5, so start
// becomes 6 and the loop stops.
std::string FindProgram(const char* name) {
    const char* path = std::getenv("PATH");
    std::string p = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= p.size()) {
        size_t end = p.find(':', start);
        if (end == std::string::npos) end = p.size();
        std::filesystem::path candidate = std::filesystem::path(p.substr(start, end - start)) / name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
        start = end + 1;
    }
    return {};
}

class EmfOracle : public ::testing::Test {
protected:
    void SetUp() override {
        fProgram = FindProgram("emf2svg-conv");
        // Skipping in SetUp keeps the test body from running, but TearDown still runs, with fDir
        // empty.
        if (fProgram.empty()) GTEST_SKIP() << "emf2svg-conv is not installed";
        // The process id keeps test processes that run at the same time out of each other's files.
        fDir = std::filesystem::temp_directory_path() / ("qel-emf-" + std::to_string(::getpid()));
        std::filesystem::create_directories(fDir);
    }
    void TearDown() override {
        // An empty fDir means that SetUp skipped before it made a directory, so there is nothing
        // to remove.
        if (!fDir.empty()) std::filesystem::remove_all(fDir);
    }

    // Converts the metafile; returns the exit status and the SVG text.
    int Convert(const std::string& emf, std::string& svg) {
        std::filesystem::path in = fDir / "in.emf", out = fDir / "out.svg";
        {
            // The inner scope closes the stream, which flushes the file before the converter opens
            // it.
            std::ofstream f(in, std::ios::binary);
            f.write(emf.data(), std::streamsize(emf.size()));
        }
        std::string cmd = "'" + fProgram + "' -i '" + in.string() + "' -o '" + out.string() + "' >/dev/null 2>&1";
        int status = std::system(cmd.c_str());
        std::ifstream f(out, std::ios::binary);
        // If the converter wrote no file, the stream is not open and svg becomes empty, so an
        // older text cannot remain in it.
        svg.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
        // std::system returns a wait status, not an exit code. A converter killed by a signal has
        // no exit code and gives -1, which also fails the check for 0.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string fProgram;
    std::filesystem::path fDir;
};

TEST_F(EmfOracle, ReadsOurPageWithItsText) {
    TEmfWriter w(793, 1123);
    uint32_t font = w.CreateFontIndirect(SampleFont(u"Liberation Sans", -24));
    w.SelectObject(font);
    w.SetTextColor(0x000000);
    w.SetBkMode(TRANSPARENT);
    w.SetTextAlign(TA_BASELINE);
    TEmfTextOut t;
    t.reference = PointL{100, 200};
    t.text = u"Oracle check";
    // One advance per UTF-16 unit: 12 values for the 12 characters of "Oracle check", the space
    // included.
    t.dx = {17, 13, 13, 12, 5, 13, 7, 12, 13, 13, 12, 12};
    w.ExtTextOutW(t);
    t.reference = PointL{100, 260};
    t.text = u"中文";
    t.dx = {24, 24};
    w.ExtTextOutW(t);
    // Colours are stored as 0x00BBGGRR, so 0x0000FF is red.
    uint32_t pen = w.ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_FLAT, 3, 0x0000FF);
    w.SelectObject(pen);
    uint32_t brush = w.CreateBrushIndirect(BS_SOLID, 0x00FF00);
    w.SelectObject(brush);
    w.Rectangle(RectL{50, 300, 250, 400});
    w.Ellipse(RectL{300, 300, 400, 400});
    w.Polygon({{10, 500}, {110, 500}, {60, 580}});
    w.MoveToEx(10, 600);
    w.LineTo(300, 650);
    w.PolyBezierTo({{320, 600}, {340, 700}, {360, 650}});
    // The clip to 500 by 500 lies between SaveDC and RestoreDC; without the restore it would cut
    // off the bitmap below, which starts at y 500.
    w.SaveDC();
    w.IntersectClipRect(RectL{0, 0, 500, 500});
    w.RestoreDC();
    w.StretchDIBits(400, 500, 40, 40, 0, 0, 2, 2, SampleBmi(), SampleBits());
    // The literal is split because "\x01b" would read the b of "bookmark" as a further hex digit.
    // The length is 9: the byte 1 and eight letters.
    w.GdiComment(
        std::string("\x01"
                    "bookmark",
                    9));
    // Stock objects take the place of the pen and the brush before these are deleted, since GDI
    // does not delete a pen or brush that is still selected.
    w.SelectObject(StockObject(BLACK_PEN));
    w.SelectObject(StockObject(WHITE_BRUSH));
    w.DeleteObject(pen);
    w.DeleteObject(brush);
    w.DeleteObject(font);

    std::string svg;
    ASSERT_EQ(Convert(w.Finish(), svg), 0);
    EXPECT_NE(svg.find("<svg"), std::string::npos);
    EXPECT_NE(svg.find("Oracle check"), std::string::npos) << svg.substr(0, 2000);
    EXPECT_NE(svg.find("中文"), std::string::npos);
}

}  // namespace
}  // namespace qel
