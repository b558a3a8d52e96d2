// JPEG frame size, decoding, encoding and the JPEG picture, on sound and
// hostile data. Grey, CMYK and progressive fixtures are made with the
// codec's own interface.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include <jpeglib.h>

#include "platform/image/Bitmap.h"
#include "platform/image/Jpeg.h"
#include "platform/sys/Streams.h"
#include "tests/support/TestSupport.h"

using namespace qel;

namespace {

// A fixture JPEG of components 1 (grey), 3 (RGB) or 4 (CMYK, Adobe style).
std::string MakeJpeg(int components, int w, int h, const std::string& pixels, bool progressive = false) {
    // The error manager must be in place before jpeg_create_compress, which may already report
    // through it. The standard one ends the process on a fatal error, so fixtures must be valid
    // input.
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    // Starting from a null buffer and size 0 makes the codec allocate and grow the memory itself.
    // Both variables hold their final values only after jpeg_finish_compress.
    unsigned char* buf = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buf, &size);
    c.image_width = JDIMENSION(w);
    c.image_height = JDIMENSION(h);
    c.input_components = components;
    // The input colour space has to be set before jpeg_set_defaults, which derives the file's own
    // colour space from it: RGB is stored as YCbCr, while grey and CMYK stay as they are.
    c.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 95, TRUE);
    // The scan script depends on the component count and colour space, so this comes after the
    // defaults.
    if (progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    // jpeg_write_scanlines advances next_scanline, which ends the loop after h rows. The pixels
    // must hold w * h * components bytes without padding; row 2 of a 32-pixel RGB image starts at
    // 2 * 32 * 3 = 192.
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = reinterpret_cast<JSAMPROW>(const_cast<char*>(pixels.data())) +
                       size_t(c.next_scanline) * size_t(w) * size_t(components);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    // Destroying the compressor does not release the memory destination's buffer, so it is copied
    // here and then freed with free, matching the codec's malloc.
    std::string out(reinterpret_cast<char*>(buf), size);
    std::free(buf);
    return out;
}

// w x h RGB: left half red, right half blue.
std::string Halves(int w, int h) {
    std::string s;
    // The explicit length 3 keeps the zero bytes: without it the blue literal would give an empty
    // string and the red one a single byte. With an odd width the middle column is blue.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) s += x < w / 2 ? std::string("\xFF\x00\x00", 3) : std::string("\x00\x00\xFF", 3);
    return s;
}

std::string ColourJpeg() { return MakeJpeg(3, 32, 16, Halves(32, 16)); }

// Reads channel c of pixel (x, y) from tightly packed RGB. For w = 6, pixel (3, 2), channel 1 the
// index is (2 * 6 + 3) * 3 + 1 = 46. The cast keeps bytes above 127 from turning negative where
// char is signed.
int At(const std::string& rgb, int w, int x, int y, int c) {
    return uint8_t(rgb[(size_t(y) * size_t(w) + size_t(x)) * 3 + size_t(c)]);
}

// Offset of the first frame header (SOF0..SOF2) of a file the codec wrote.
size_t FrameHeader(const std::string& j) {
    // The search starts behind the two-byte start marker, and i + 1 stays inside the string, so
    // data of fewer than four bytes gives npos.
    for (size_t i = 2; i + 1 < j.size(); ++i)
        if (uint8_t(j[i]) == 0xFF && uint8_t(j[i + 1]) >= 0xC0 && uint8_t(j[i + 1]) <= 0xC2) return i;
    return std::string::npos;
}

TEST(Jpeg, FrameInfo) {
    struct {
        int Components;
        bool Progressive;
    } cases[] = {{1, false}, {3, false}, {4, false}, {3, true}};
    for (auto c : cases) {
        // 20 x 10 pixels make 200 samples per component, so the CMYK case passes 800 bytes.
        const std::string j =
            MakeJpeg(c.Components, 20, 10, std::string(size_t(200 * c.Components), '\x40'), c.Progressive);
        TJpegInfo info;
        ASSERT_TRUE(JpegFrameInfo(j, info)) << c.Components;
        EXPECT_EQ(info.Width, 20);
        EXPECT_EQ(info.Height, 10);
        EXPECT_EQ(info.Components, c.Components);
    }
    TJpegInfo info;
    EXPECT_FALSE(JpegFrameInfo("", info));
    EXPECT_FALSE(JpegFrameInfo("GIF89a not a jpeg", info));
    // Forty bytes end inside the first quantisation table, ahead of the frame header, so there is
    // no size to report.
    EXPECT_FALSE(JpegFrameInfo(ColourJpeg().substr(0, 40), info));
}

TEST(Jpeg, DecodesEveryColourModelToRgb) {
    const std::string grey(6 * 4, '\x80');
    std::string green;
    for (int i = 0; i < 6 * 4; ++i) green += std::string("\x00\xFF\x00", 3);
    std::string cmyk;  // Adobe CMYK is stored inverted: 255 is no ink
    // Cyan and black are absent while magenta and yellow are full, which is why this case expects
    // pure red.
    for (int i = 0; i < 6 * 4; ++i) cmyk += std::string("\xFF\x00\x00\xFF", 4);  // full magenta, yellow
    struct {
        const char* Name;
        std::string Data;
        int R, G, B;
    } cases[] = {
        {"colour", MakeJpeg(3, 6, 4, green), 0, 255, 0},
        {"grey", MakeJpeg(1, 6, 4, grey), 128, 128, 128},
        {"cmyk", MakeJpeg(4, 6, 4, cmyk), 255, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TJpegInfo info;
        const std::string rgb = JpegDecodeRGB(c.Data, &info);
        ASSERT_EQ(rgb.size(), size_t(6 * 4 * 3));
        // The codec is lossy, so channels are compared within 6 levels. Each image is one flat
        // colour, so a single pixel stands for the whole.
        EXPECT_NEAR(At(rgb, 6, 3, 2, 0), c.R, 6);
        EXPECT_NEAR(At(rgb, 6, 3, 2, 1), c.G, 6);
        EXPECT_NEAR(At(rgb, 6, 3, 2, 2), c.B, 6);
    }
}

TEST(Jpeg, EncodeRoundTripAndQuality) {
    const std::string rgb = Halves(64, 32);
    const auto* p = reinterpret_cast<const uint8_t*>(rgb.data());
    const std::string high = JpegEncodeRGB(p, 64, 32, 64 * 3, 95);
    const std::string low = JpegEncodeRGB(p, 64, 32, 64 * 3, 5);
    EXPECT_LT(low.size(), high.size());
    // Qualities above 100 are clamped: 500 must give the same bytes as 100.
    EXPECT_EQ(JpegEncodeRGB(p, 64, 32, 64 * 3, 500), JpegEncodeRGB(p, 64, 32, 64 * 3, 100));
    TJpegInfo info;
    const std::string back = JpegDecodeRGB(high, &info);
    EXPECT_EQ(info.Components, 3);
    // Columns 5 and 60 lie well away from the edge at x = 32, where lossy coding can blend red
    // into blue.
    EXPECT_NEAR(At(back, 64, 5, 5, 0), 255, 8);
    EXPECT_NEAR(At(back, 64, 60, 5, 2), 255, 8);
    EXPECT_NEAR(At(back, 64, 60, 5, 0), 0, 8);
    // A row stride wider than the pixels.
    std::string padded;
    // Each row is 64 * 3 = 192 pixel bytes plus 4 filler bytes, a stride of 196. Output identical
    // to the unpadded encoding shows that the filler is skipped.
    for (int y = 0; y < 32; ++y) padded += rgb.substr(size_t(y) * 192, 192) + "pad!";
    EXPECT_EQ(JpegEncodeRGB(reinterpret_cast<const uint8_t*>(padded.data()), 64, 32, 196, 95), high);

    // The rejected inputs are a zero width, a stride of 100 where a row needs 192, and a width
    // beyond JPEG's 16-bit size fields. The last one has a matching stride, so only the width is
    // at fault.
    EXPECT_THROW(JpegEncodeRGB(p, 0, 32, 192, 90), EJpegError);
    EXPECT_THROW(JpegEncodeRGB(p, 64, 32, 100, 90), EJpegError);
    EXPECT_THROW(JpegEncodeRGB(p, 70000, 1, 210000, 90), EJpegError);
}

TEST(Jpeg, CorruptDataRaises) {
    const std::string good = ColourJpeg();
    std::string huge = good;
    const size_t sof = FrameHeader(huge);
    ASSERT_NE(sof, std::string::npos);
    // Behind the marker (2 bytes), length (2) and precision (1) come the height at offset 5 and
    // the width at offset 7, both big-endian: 0xEA * 256 + 0x60 = 60000.
    huge[sof + 5] = huge[sof + 7] = char(0xEA);  // 60000 x 60000 (0xEA60)
    huge[sof + 6] = huge[sof + 8] = char(0x60);
    // A frame header with three components takes 2 marker bytes and a 17-byte segment, so "header
    // only" stops right behind it. The last two bytes of a file are its end marker.
    struct {
        const char* Name;
        std::string Data;
    } cases[] = {
        {"empty", ""},
        {"text", "not a JPEG at all"},
        {"header only", good.substr(0, FrameHeader(good) + 19)},
        {"half", good.substr(0, good.size() / 2)},
        {"no end marker", good.substr(0, good.size() - 2)},
        {"60000 x 60000", huge},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_THROW(JpegDecodeRGB(c.Data), EJpegError);
        // Loading reads the headers only.
        const std::string name = c.Name;
        if (name != "no end marker" && name != "half") {
            TJpegPicture pic;
            EXPECT_THROW(pic.LoadFromBytes(c.Data), EJpegError);
        }
    }
    TJpegInfo info;
    // The altered header is still well formed and its size is reported as written; it is decoding
    // and loading that refuse it.
    ASSERT_TRUE(JpegFrameInfo(huge, info));
    EXPECT_EQ(info.Width, 60000);
}

// Every prefix of the data and random damage: decoded or EJpegError.
TEST(Jpeg, DamagedDataNeverCrashes) {
    const std::string good = MakeJpeg(3, 24, 24, Halves(24, 24), true);
    // Lengths go up in steps of 7 and stay below the full size, so each prefix lacks at least part
    // of the end marker and must raise.
    for (size_t n = 0; n < good.size(); n += 7) EXPECT_THROW(JpegDecodeRGB(good.substr(0, n)), EJpegError) << n;
    // A fixed seed makes a failing round repeatable.
    std::mt19937 rng(99);
    int decoded = 0;
    for (int round = 0; round < 1500; ++round) {
        std::string s = good;
        // The bound is drawn anew on each check, giving one to three writes per round. A write may
        // hit the same place twice or put back the byte already there.
        for (int i = 0; i < 1 + int(rng() % 3); ++i) s[rng() % s.size()] = char(rng() & 0xFF);
        // Only EJpegError is caught, so another exception type fails the test.
        try {
            JpegDecodeRGB(s);
            ++decoded;
        } catch (const EJpegError&) {}
    }
    // Some damage must still decode; otherwise the loop would have exercised nothing but the error
    // path.
    EXPECT_GT(decoded, 0);
}

// A progressive file whose last scan is repeated many times: the decoder
// stops at the scan limit instead of working through all of them.
TEST(Jpeg, TooManyScansRaise) {
    const std::string good = MakeJpeg(3, 16, 16, Halves(16, 16), true);
    // Inside compressed data a 0xFF byte is followed by a stuffed zero, so the last FF DA pair is
    // the start of the last scan.
    size_t lastScan = good.rfind("\xFF\xDA");
    ASSERT_NE(lastScan, std::string::npos);
    // The slice runs from the scan's marker up to the two-byte end marker, which repeated()
    // removes and puts back behind the copies.
    const std::string scan = good.substr(lastScan, good.size() - 2 - lastScan);
    auto repeated = [&](int times) {
        std::string s = good.substr(0, good.size() - 2);
        for (int i = 0; i < times; ++i) s += scan;
        return s + "\xFF\xD9";
    };
    // The two calls bracket the limit: 900 extra scans must decode and 1100 must not.
    EXPECT_NO_THROW(JpegDecodeRGB(repeated(900)));
    // The exception is caught by hand because its message is checked: it has to name the scans,
    // not some other defect.
    try {
        JpegDecodeRGB(repeated(1100));
        ADD_FAILURE() << "decoded";
    } catch (const EJpegError& e) {
        EXPECT_NE(std::string(e.what()).find("scans"), std::string::npos) << e.what();
    }
}

TEST(JpegPicture, KeepsColourBytesAndRecodesOthers) {
    const std::string colour = ColourJpeg();
    TJpegPicture pic;
    pic.LoadFromBytes(colour);
    EXPECT_EQ(pic.Width(), 32);
    EXPECT_EQ(pic.Height(), 16);
    ASSERT_TRUE(pic.HasEncodedBytes());
    TMemoryStream internal;
    pic.SaveInternalToStream(internal);
    EXPECT_EQ(internal.Data(), colour);
    // Saving encodes again at the quality set.
    pic.SetCompressionQuality(30);
    TMemoryStream recoded;
    pic.SaveToStream(recoded);
    EXPECT_NE(recoded.Data(), colour);
    const std::string rgb = JpegDecodeRGB(colour);
    // Matching an encoding of the decoded pixels at quality 30 (stride 32 * 3 = 96) shows that the
    // quality set earlier reached the encoder.
    EXPECT_EQ(recoded.Data(), JpegEncodeRGB(reinterpret_cast<const uint8_t*>(rgb.data()), 32, 16, 96, 30));

    // Grey data has no colour bytes to keep: the picture encodes RGB.
    TJpegPicture grey;
    grey.LoadFromBytes(MakeJpeg(1, 8, 8, std::string(64, '\x30')));
    EXPECT_FALSE(grey.HasEncodedBytes());
    TMemoryStream out;
    grey.SaveInternalToStream(out);
    TJpegInfo info;
    ASSERT_TRUE(JpegFrameInfo(out.Data(), info));
    EXPECT_EQ(info.Components, 3);

    // A failed load leaves the picture as it was.
    EXPECT_THROW(pic.LoadFromBytes("junk"), EJpegError);
    EXPECT_EQ(pic.Width(), 32);
}

TEST(JpegPicture, AssignDrawAndFiles) {
    TBitmap b(4, 2, TPixelFormat::pf8bit);
    b.SetPalette({{0, 255, 0, 0}, {0, 0, 255, 0}});
    // Only pixel (3, 1) uses palette entry 1, blue; the others keep index 0, green. Drawn at
    // offset (1, 1), it lands on (4, 2), and (0, 0) stays untouched.
    b.SetPixelIndex(3, 1, 1);
    TJpegPicture pic;
    pic.Assign(b);
    EXPECT_FALSE(pic.HasEncodedBytes());
    TBitmap target(6, 6);
    pic.Draw(target, 1, 1);
    EXPECT_EQ(target.Pixel(0, 0), 0u);
    // The comparison is exact, so drawing an assigned bitmap must not show any JPEG loss.
    EXPECT_EQ(target.Pixel(1, 1), RGBColor(0, 255, 0));
    EXPECT_EQ(target.Pixel(4, 2), RGBColor(0, 0, 255));

    qeltest::TTempDir dir;
    qeltest::WriteFile(dir.File("a.jpg"), ColourJpeg());
    TJpegPicture loaded;
    loaded.LoadFromFile(dir.File("a.jpg"));
    // Comparing with a second ColourJpeg() works because the codec gives the same bytes for the
    // same input.
    EXPECT_EQ(loaded.EncodedBytes(), ColourJpeg());
    EXPECT_THROW(loaded.LoadFromFile(dir.File("none.jpg")), EStreamError);
    TJpegPicture empty;
    TMemoryStream ms;
    EXPECT_THROW(empty.SaveToStream(ms), EJpegError);
}

}  // namespace
