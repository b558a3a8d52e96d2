// TBitmap: pixel formats, palettes, the transparent colour, and the BMP /
// DIB reader on sound, corrupt and hostile input.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/image/Bitmap.h"
#include "platform/sys/Streams.h"
#include "tests/support/TestSupport.h"

using namespace qel;

namespace {

// Builds BMP and DIB byte strings field by field and checks what TBitmap makes of them. A TBmp
// holds the header fields, colour table and pixel bytes; Info() turns them into the header part
// that LoadFromDIB and CheckDIB take, and File() puts the file header in front for LoadFromBMP.
// Small builders return sound files, which tests load as they are, change in one field, cut short
// or damage at random. Colours() flattens a bitmap to a list of colours, top row first, so that
// results in different pixel formats compare alike. Other tests use TBitmap directly for row
// sizes, palettes, conversion, drawing and saving.
void Put16(std::string& s, uint16_t v) {
    s.push_back(char(v & 0xFF));
    s.push_back(char(v >> 8));
}
// Writes the low half first, so that with Put16 the value 0x12345678 becomes the bytes 78 56 34
// 12.
void Put32(std::string& s, uint32_t v) {
    Put16(s, uint16_t(v & 0xFFFF));
    Put16(s, uint16_t(v >> 16));
}

// The fields of a BMP file, written as given (nothing is derived except
// the offset of the bits when none is set).
struct TBmp {
    uint32_t HeaderSize = 40;
    int32_t Width = 2;
    int32_t Height = 2;
    uint16_t Planes = 1;
    uint16_t Bits = 24;
    uint32_t Compression = 0;
    uint32_t ClrUsed = 0;
    std::vector<uint32_t> Masks;  // inside a header of 52 bytes or more, else after it
    std::string Table;            // colour table bytes as stored
    std::string Pixels;
    std::optional<uint32_t> OffBits;

    // Everything is worked out from the fields at the time of the call, so a test may change a
    // field right up to then. A HeaderSize of 12 selects the short layout with 16-bit sizes and no
    // compression or colour count; any other value writes the 40-byte layout first and then fits
    // it to HeaderSize.
    std::string Info() const {
        std::string s;
        Put32(s, HeaderSize);
        if (HeaderSize == 12) {
            Put16(s, uint16_t(Width));
            Put16(s, uint16_t(Height));
            Put16(s, Planes);
            Put16(s, Bits);
        } else {
            Put32(s, uint32_t(Width));
            Put32(s, uint32_t(Height));
            Put16(s, Planes);
            Put16(s, Bits);
            Put32(s, Compression);
            Put32(s, uint32_t(Pixels.size()));
            Put32(s, 2835);
            Put32(s, 2835);
            Put32(s, ClrUsed);
            Put32(s, 0);
            if (HeaderSize >= 52)
                for (uint32_t m : Masks) Put32(s, m);
            // Pads or cuts to the claimed size. With HeaderSize 108 and four masks, 40 + 16 = 56
            // bytes are written and 52 zeros follow; with HeaderSize 13 the 40 bytes are cut to
            // 13, so the stored size still matches the length.
            s.resize(HeaderSize, '\0');
            if (HeaderSize < 52)
                for (uint32_t m : Masks) Put32(s, m);
        }
        return s + Table;
    }
    // The file header takes 2 + 4 + 4 + 4 = 14 bytes. For Rgb24() the info part is 40 bytes, so
    // the bits start at 54 and the file is 70 bytes long. OffBits is optional so that a test can
    // store a real 0, which differs from leaving it unset.
    std::string File() const {
        const std::string info = Info();
        std::string s = "BM";
        Put32(s, uint32_t(14 + info.size() + Pixels.size()));
        Put32(s, 0);
        Put32(s, OffBits ? *OffBits : uint32_t(14 + info.size()));
        return s + info + Pixels;
    }
};

// A TColorRef has red in its low byte while the file wants blue first, so kRed becomes 0, 0, FF
// and a zero fourth byte. The table of a 12-byte header has three bytes an entry, which core
// selects by leaving that last byte out.
std::string Bgrx(std::initializer_list<TColorRef> colours, bool core = false) {
    std::string s;
    for (TColorRef c : colours) {
        s.push_back(char(c >> 16 & 0xFF));
        s.push_back(char(c >> 8 & 0xFF));
        s.push_back(char(c & 0xFF));
        if (!core) s.push_back(0);
    }
    return s;
}

std::string Bytes(std::initializer_list<int> v) {
    std::string s;
    for (int b : v) s.push_back(char(b));
    return s;
}

constexpr TColorRef kRed = RGBColor(255, 0, 0), kGreen = RGBColor(0, 255, 0), kBlue = RGBColor(0, 0, 255),
                    kWhite = RGBColor(255, 255, 255), kBlack = 0;

// A 2 x 2 24-bit file: bottom row blue, white; top row red, green.
TBmp Rgb24() {
    TBmp b;
    // Two pixels take 6 bytes and each row is padded to 8. With a positive height the bottom row
    // is stored first.
    b.Pixels = Bytes({0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0}) + Bytes({0, 0, 0xFF, 0, 0xFF, 0, 0, 0});
    return b;
}

// A 3 x 2 8-bit file with three colours used.
TBmp Indexed8() {
    TBmp b;
    b.Width = 3;
    b.Bits = 8;
    b.ClrUsed = 3;
    b.Table = Bgrx({kRed, kGreen, kBlue});
    // Rows of three indices are padded to 4 bytes, bottom row first: blue, green, red below and
    // red, green, blue above.
    b.Pixels = Bytes({2, 1, 0, 0}) + Bytes({0, 1, 2, 0});
    return b;
}

// A 4 x 2 RLE8 file using every code: a run, an absolute run, end of line,
// a delta and end of bitmap.
TBmp Rle8() {
    TBmp b;
    b.Width = 4;
    b.Bits = 8;
    b.Compression = 1;
    b.ClrUsed = 3;
    b.Table = Bgrx({kBlack, kRed, kGreen});
    // The absolute run has three indices and so a pad byte to keep its length even. It starts at x
    // = 2 in a row of four, so its third index falls off the edge. The pixel the delta skips stays
    // index 0, which the table makes black.
    b.Pixels = Bytes({2, 1, 0, 3, 2, 1, 2, 0,  // bottom: 1 1 then absolute 2 1 2 (one dropped)
                      0, 0,                    // end of line
                      0, 2, 1, 0,              // delta: right one
                      3, 2,                    // top: _ 2 2 2
                      0, 1});                  // end of bitmap
    return b;
}

// 16-bit 5-6-5 bit fields, 2 x 1.
TBmp BitFields565() {
    TBmp b;
    b.Height = 1;
    b.Bits = 16;
    b.Compression = 3;
    b.Masks = {0xF800, 0x07E0, 0x001F};
    // Low byte first, the two pixels are 0xF800 and 0x07E0: a full red field and a full green one.
    b.Pixels = Bytes({0x00, 0xF8, 0xE0, 0x07});
    return b;
}

// Reads through Pixel(), so indices are already resolved to palette colours and the fourth byte of
// a 32-bit pixel does not show.
std::vector<TColorRef> Colours(const TBitmap& b) {
    std::vector<TColorRef> v;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) v.push_back(b.Pixel(x, y));
    return v;
}

TEST(BitmapFormat, RowsArePaddedTo32Bits) {
    struct {
        int Width, Bits, Bytes;
    } cases[] = {{1, 1, 4}, {32, 1, 4}, {33, 1, 8}, {7, 4, 4},   {9, 4, 8},   {3, 8, 4},
                 {5, 8, 8}, {1, 24, 4}, {2, 24, 8}, {5, 24, 16}, {3, 32, 12}, {0, 24, 0}};
    // Rows round up to whole 4-byte units: 33 pixels of 1 bit need 33 bits and so 8 bytes; 5
    // pixels of 24 bits need 15 bytes and so 16. Width 0 is checked only in the function, since
    // the rest reads scan lines of a real bitmap.
    for (auto c : cases) {
        EXPECT_EQ(BytesPerScanline(c.Width, c.Bits, 32), c.Bytes) << c.Width << " x " << c.Bits;
        if (c.Width == 0) continue;
        TBitmap b(c.Width, 2,
                  c.Bits == 1    ? TPixelFormat::pf1bit
                  : c.Bits == 4  ? TPixelFormat::pf4bit
                  : c.Bits == 8  ? TPixelFormat::pf8bit
                  : c.Bits == 24 ? TPixelFormat::pf24bit
                                 : TPixelFormat::pf32bit);
        EXPECT_EQ(b.RowBytes(), c.Bytes);
        // The difference is positive, so in memory the top row comes first, unlike in a bottom-up
        // file.
        EXPECT_EQ(b.ScanLine(1) - b.ScanLine(0), c.Bytes);
    }
}

TEST(BitmapFormat, SizeLimits) {
    EXPECT_NO_THROW(TBitmap(kMaxBitmapDimension, 1));
    // At one bit a pixel this takes 1024 bytes a row, 8 MiB in all, which keeps the accepted side
    // of the limit cheap to test.
    EXPECT_NO_THROW(TBitmap(8192, 8192, TPixelFormat::pf1bit));
    EXPECT_THROW(TBitmap(kMaxBitmapDimension + 1, 1), EInvalidGraphic);
    EXPECT_THROW(TBitmap(8193, 8192), EInvalidGraphic);
    EXPECT_THROW(TBitmap(-1, 5), EInvalidGraphic);
    TBitmap b(2, 2);
    EXPECT_THROW(b.ScanLine(2), EInvalidGraphic);
    EXPECT_THROW(b.ScanLine(-1), EInvalidGraphic);
    EXPECT_THROW(b.Pixel(2, 0), EInvalidGraphic);
}

TEST(BitmapFormat, PixelsAndPalettes) {
    TBitmap mono(10, 1, TPixelFormat::pf1bit);
    ASSERT_EQ(mono.Palette().size(), 2u);
    EXPECT_EQ(mono.Palette()[1], (TPaletteEntry{255, 255, 255, 0}));
    mono.SetPixelIndex(0, 0, 1);
    mono.SetPixelIndex(9, 0, 1);
    EXPECT_EQ(uint8_t(mono.ScanLine(0)[0]), 0x80);  // the leftmost pixel is the high bit
    // Pixel 9 is the second pixel of byte 1: 0x80 >> (9 % 8) = 0x40.
    EXPECT_EQ(uint8_t(mono.ScanLine(0)[1]), 0x40);
    EXPECT_EQ(mono.Pixel(9, 0), kWhite);

    TBitmap nibble(3, 1, TPixelFormat::pf4bit);
    nibble.SetPixelIndex(0, 0, 0xA);
    nibble.SetPixelIndex(1, 0, 0x5);
    EXPECT_EQ(uint8_t(nibble.ScanLine(0)[0]), 0xA5);

    TBitmap rgb(1, 1);
    rgb.SetPixel(0, 0, RGBColor(1, 2, 3));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(rgb.ScanLine(0)), 3), Bytes({3, 2, 1}));

    TBitmap pal(2, 1, TPixelFormat::pf8bit);
    pal.SetPalette({{10, 10, 10, 0}, {250, 0, 0, 0}});
    pal.SetPixel(0, 0, RGBColor(240, 20, 0));  // nearest: entry 1
    EXPECT_EQ(pal.PixelIndex(0, 0), 1);
    EXPECT_THROW(pal.SetPalette(std::vector<TPaletteEntry>(257)), EInvalidGraphic);
    EXPECT_THROW(rgb.SetPalette({{}}), EInvalidGraphic);
    TPaletteEntry out[4];
    // The result is the number of entries copied, clipped at the end of the palette. Two entries
    // exist, so asking for four from 0 gives 2, from 1 gives 1, and from 2 gives 0. Copies go to
    // the front of out, which is why out[0] holds entry 1 after the second call.
    EXPECT_EQ(pal.GetPaletteEntries(0, 4, out), 2);
    EXPECT_EQ(pal.GetPaletteEntries(1, 4, out), 1);
    EXPECT_EQ(out[0].peRed, 250);
    EXPECT_EQ(pal.GetPaletteEntries(2, 4, out), 0);
}

TEST(BitmapFormat, Conversions) {
    // A wider indexed format keeps the indices and pads the palette with black.
    TBitmap mono(3, 1, TPixelFormat::pf1bit);
    mono.SetPalette({{0, 0, 255, 0}, {255, 255, 0, 0}});
    mono.SetPixelIndex(1, 0, 1);
    mono.SetPixelFormat(TPixelFormat::pf8bit);
    ASSERT_EQ(mono.Palette().size(), 256u);
    EXPECT_EQ(mono.Palette()[1], (TPaletteEntry{255, 255, 0, 0}));
    EXPECT_EQ(mono.Palette()[2], TPaletteEntry{});
    EXPECT_EQ(mono.PixelIndex(0, 0), 0);
    EXPECT_EQ(mono.PixelIndex(1, 0), 1);

    // Direct formats: 32 to 24 drops the fourth byte.
    TBitmap b(2, 1, TPixelFormat::pf32bit);
    // Set through the raw row because SetPixel takes only a colour. After the conversion the row
    // is 2 * 3 = 6 bytes, padded to 8.
    b.ScanLine(0)[3] = 0x77;
    b.SetPixel(1, 0, kGreen);
    b.SetPixelFormat(TPixelFormat::pf24bit);
    EXPECT_EQ(b.RowBytes(), 8);
    EXPECT_EQ((Colours(b)), (std::vector<TColorRef>{kBlack, kGreen}));

    // Indexed to direct through the palette, and back to the nearest entry.
    TBitmap idx(2, 1, TPixelFormat::pf8bit);
    idx.SetPalette({{255, 0, 0, 0}, {0, 0, 255, 0}});
    idx.SetPixelIndex(1, 0, 1);
    TBitmap direct = idx;
    direct.SetPixelFormat(TPixelFormat::pf24bit);
    EXPECT_EQ(Colours(direct), (std::vector<TColorRef>{kRed, kBlue}));
    direct.SetPixelFormat(TPixelFormat::pf1bit);  // grey ramp: black and white
    // Both go to black: pure red or blue differs from black in one channel by 255, but from white
    // in two.
    EXPECT_EQ(Colours(direct), (std::vector<TColorRef>{kBlack, kBlack}));
}

TEST(BitmapFormat, TransparentColour) {
    TBitmap b(2, 2);
    b.SetPixel(0, 1, kGreen);
    EXPECT_EQ(b.TransparentMode(), TTransparentMode::tmAuto);
    EXPECT_EQ(b.TransparentColor(), kGreen) << "bottom-left pixel";
    // The top byte is dropped, leaving red, and setting a colour also switches the mode from
    // automatic to fixed.
    b.SetTransparentColor(0xFF0000FF);
    EXPECT_EQ(b.TransparentMode(), TTransparentMode::tmFixed);
    EXPECT_EQ(b.TransparentColor(), kRed);
    EXPECT_EQ(TBitmap().TransparentColor(), kBlack);
}

TEST(BitmapFormat, DrawConvertsAndClips) {
    TBitmap src(2, 2);
    src.Fill(kRed);
    src.SetPixel(1, 1, kBlue);
    TBitmap dst(3, 3, TPixelFormat::pf32bit);
    dst.Fill(kWhite);
    // Source (x, y) goes to (x + 2, y - 1). The top source row lands at y = -1, and the blue pixel
    // (1, 1) at x = 3, past the right edge.
    src.Draw(dst, 2, -1);  // only src (0, 1) lands, at (2, 0)
    EXPECT_EQ(Colours(dst),
              (std::vector<TColorRef>{kWhite, kWhite, kRed, kWhite, kWhite, kWhite, kWhite, kWhite, kWhite}));
}

// ------------------------------------------------------------ reading

struct TLoadCase {
    const char* Name;
    TBmp File;
    TPixelFormat Format;
    int Width, Height;
    std::vector<TColorRef> Pixels;  // top row first
    size_t PaletteSize;
};

TEST(BitmapRead, SoundFiles) {
    TBmp topDown = Rgb24();
    topDown.Height = -2;
    TBmp mono;
    mono.Width = 10;
    mono.Height = 1;
    mono.Bits = 1;
    mono.Table = Bgrx({kBlue, kGreen});
    // 0xA0 is 1010 0000 and 0x40 starts with 01, which gives the ten indices 1 0 1 0 0 0 0 0 0 1.
    // ClrUsed stays 0, which stands for the full table of two.
    mono.Pixels = Bytes({0xA0, 0x40, 0, 0});
    TBmp four;
    four.Width = 3;
    four.Height = 1;
    four.Bits = 4;
    four.ClrUsed = 2;
    four.Table = Bgrx({kWhite, kRed});
    four.Pixels = Bytes({0x10, 0x10, 0, 0});
    TBmp rgb555;
    rgb555.Height = 1;
    rgb555.Bits = 16;
    // The pixels are 0x7C00 and 0x001F, with no masks given, so the 5-5-5 layout applies. A full
    // field of 31 has to widen to 255 for the colours to equal kRed and kBlue.
    rgb555.Pixels = Bytes({0x00, 0x7C, 0x1F, 0x00});
    TBmp bgrx;
    bgrx.Width = 1;
    bgrx.Height = 1;
    bgrx.Bits = 32;
    bgrx.Pixels = Bytes({0x10, 0x20, 0x30, 0x80});
    TBmp rgba;  // v4 header: red in the low byte, alpha in the high one
    rgba.HeaderSize = 108;
    rgba.Width = 1;
    rgba.Height = 1;
    rgba.Bits = 32;
    rgba.Compression = 3;
    rgba.Masks = {0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000};
    rgba.Pixels = Bytes({0x10, 0x20, 0x30, 0x80});
    TBmp core;
    core.HeaderSize = 12;
    core.Width = 2;
    core.Height = 1;
    core.Bits = 8;
    // The short header has no colour count, so an 8-bit file must carry all 256 entries: two real
    // ones and 254 of three zero bytes.
    core.Table = Bgrx({kGreen, kRed}, true) + std::string(254 * 3, '\0');
    core.Pixels = Bytes({1, 0, 0, 0});
    TBmp noOffset = Indexed8();
    // With 0 stored as the offset, the bits are expected straight after the colour table, and the
    // result must equal that of the plain file.
    noOffset.OffBits = 0;
    TBmp rle4;
    rle4.Width = 6;
    rle4.Height = 1;
    rle4.Bits = 4;
    rle4.Compression = 2;
    rle4.ClrUsed = 3;
    rle4.Table = Bgrx({kBlack, kRed, kGreen});
    // A run alternates the two nibbles of its byte, so 0x12 over three pixels gives 1 2 1. Three
    // absolute nibbles fill two bytes, already an even count, so no pad byte follows.
    rle4.Pixels = Bytes({3, 0x12, 0, 3, 0x21, 0x20, 0, 1});  // 1 2 1, absolute 2 1 2

    const TLoadCase cases[] = {
        {"24 bits bottom-up", Rgb24(), TPixelFormat::pf24bit, 2, 2, {kRed, kGreen, kBlue, kWhite}, 0},
        {"24 bits top-down", topDown, TPixelFormat::pf24bit, 2, 2, {kBlue, kWhite, kRed, kGreen}, 0},
        {"1 bit",
         mono,
         TPixelFormat::pf1bit,
         10,
         1,
         {kGreen, kBlue, kGreen, kBlue, kBlue, kBlue, kBlue, kBlue, kBlue, kGreen},
         2},
        {"4 bits, 2 colours", four, TPixelFormat::pf4bit, 3, 1, {kRed, kWhite, kRed}, 16},
        {"8 bits, 3 colours", Indexed8(), TPixelFormat::pf8bit, 3, 2, {kRed, kGreen, kBlue, kBlue, kGreen, kRed}, 256},
        {"16 bits 5-5-5", rgb555, TPixelFormat::pf24bit, 2, 1, {kRed, kBlue}, 0},
        {"16 bits 5-6-5 fields", BitFields565(), TPixelFormat::pf24bit, 2, 1, {kRed, kGreen}, 0},
        {"32 bits", bgrx, TPixelFormat::pf32bit, 1, 1, {RGBColor(0x30, 0x20, 0x10)}, 0},
        {"32 bits v4 fields", rgba, TPixelFormat::pf32bit, 1, 1, {RGBColor(0x10, 0x20, 0x30)}, 0},
        {"core header", core, TPixelFormat::pf8bit, 2, 1, {kRed, kGreen}, 256},
        {"bits offset 0", noOffset, TPixelFormat::pf8bit, 3, 2, {kRed, kGreen, kBlue, kBlue, kGreen, kRed}, 256},
        {"RLE8", Rle8(), TPixelFormat::pf8bit, 4, 2, {kBlack, kGreen, kGreen, kGreen, kRed, kRed, kGreen, kRed}, 256},
        {"RLE4", rle4, TPixelFormat::pf4bit, 6, 1, {kRed, kGreen, kRed, kGreen, kRed, kGreen}, 16},
    };
    for (const TLoadCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TBitmap b;
        ASSERT_NO_THROW(b.LoadFromBMP(c.File.File()));
        EXPECT_EQ(b.PixelFormat(), c.Format);
        EXPECT_EQ(b.Width(), c.Width);
        EXPECT_EQ(b.Height(), c.Height);
        EXPECT_EQ(Colours(b), c.Pixels);
        // Indexed formats get a full palette of 2, 16 or 256 entries even when the file stores
        // fewer; direct formats get none.
        EXPECT_EQ(b.Palette().size(), c.PaletteSize);
    }
}

TEST(BitmapRead, AlphaByteKept) {
    TBmp rgba;
    rgba.HeaderSize = 124;
    rgba.Width = 1;
    rgba.Height = 1;
    rgba.Bits = 32;
    rgba.Compression = 3;
    rgba.Masks = {0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000};
    rgba.Pixels = Bytes({0x10, 0x20, 0x30, 0x80});
    TBitmap b;
    b.LoadFromBMP(rgba.File());
    // Compares raw bytes because Pixel() does not show the alpha. The file stores red first; the
    // bitmap holds blue, green, red and then the alpha byte 0x80.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.ScanLine(0)), 4), Bytes({0x30, 0x20, 0x10, 0x80}));
}

struct TBadCase {
    const char* Name;
    std::string File;
    // Ties each case to the check that should refuse it. Without it, a file turned down for some
    // other reason would still pass.
    const char* Message;  // part of the exception's text
};

std::vector<TBadCase> BadFiles() {
    std::vector<TBadCase> v;
    auto add = [&](const char* name, TBmp b, const char* msg) { v.push_back({name, b.File(), msg}); };
    // Takes the file by value, so each case starts from a fresh sound file and carries only its
    // own change.
    auto with = [](TBmp b, auto change) {
        change(b);
        return b;
    };
    add("width 0", with(Rgb24(), [](TBmp& b) { b.Width = 0; }), "width");
    add("negative width", with(Rgb24(), [](TBmp& b) { b.Width = -2; }), "width");
    add("height 0", with(Rgb24(), [](TBmp& b) { b.Height = 0; }), "height");
    // This value has no positive counterpart in 32 bits, so it cannot simply be negated as other
    // top-down heights can.
    add("height INT32_MIN", with(Rgb24(), [](TBmp& b) { b.Height = INT32_MIN; }), "height");
    add("width 70000", with(Rgb24(), [](TBmp& b) { b.Width = 70000; }), "width");
    // The message is about the size, not one side: 60000 * 60000 is 3,600,000,000, more than a
    // signed 32-bit integer holds.
    add("60000 x 60000", with(Rgb24(), [](TBmp& b) { b.Width = b.Height = 60000; }), "size out of range");
    add("core 0 x 1",
        with(Rgb24(),
             [](TBmp& b) {
                 b.HeaderSize = 12;
                 b.Width = 0;
                 b.Height = 1;
             }),
        "empty");
    add("planes 2", with(Rgb24(), [](TBmp& b) { b.Planes = 2; }), "planes");
    add("7 bits", with(Rgb24(), [](TBmp& b) { b.Bits = 7; }), "bit count");
    add("header 13", with(Rgb24(), [](TBmp& b) { b.HeaderSize = 13; }), "header");
    add("header 200", with(Rgb24(), [](TBmp& b) { b.HeaderSize = 200; }), "header");
    add("JPEG compression", with(Rgb24(), [](TBmp& b) { b.Compression = 4; }), "compression");
    add("RLE8 at 24 bits", with(Rgb24(), [](TBmp& b) { b.Compression = 1; }), "RLE8");
    add("RLE8 top-down", with(Rle8(), [](TBmp& b) { b.Height = -2; }), "RLE8");
    add("fields at 24 bits",
        with(Rgb24(),
             [](TBmp& b) {
                 b.Compression = 3;
                 b.Masks = {0xFF0000, 0xFF00, 0xFF};
             }),
        "bit fields");
    add("zero mask", with(BitFields565(), [](TBmp& b) { b.Masks[1] = 0; }), "mask");
    // 0x0520 has bits 5, 8 and 10 set, with gaps between them; a mask must be one unbroken group
    // of bits.
    add("split mask", with(BitFields565(), [](TBmp& b) { b.Masks[1] = 0x0520; }), "mask");
    add("mask past 16 bits", with(BitFields565(), [](TBmp& b) { b.Masks[0] = 0x1F0000; }), "mask");
    add("masks missing",
        with(BitFields565(),
             [](TBmp& b) {
                 b.Masks.clear();
                 // Emptied as well, so the data ends right after the 40-byte header, where 12
                 // bytes of masks are due.
                 b.Pixels.clear();
             }),
        "masks");
    add("300 colours", with(Indexed8(), [](TBmp& b) { b.ClrUsed = 300; }), "colour count");
    add("4G colours", with(Indexed8(), [](TBmp& b) { b.ClrUsed = 0xFFFFFFFF; }), "colour count");
    add("table cut",
        with(Indexed8(),
             [](TBmp& b) {
                 // 200 entries need 800 bytes, but only the 12 bytes of three colours are there.
                 b.ClrUsed = 200;
                 b.Pixels.clear();
             }),
        "colour table");
    add("bits past the end", with(Rgb24(), [](TBmp& b) { b.OffBits = 0x7FFFFFF0; }), "offset");
    // Header and file header together run to byte 54, so offset 20 points into the middle of them.
    add("bits inside the header", with(Rgb24(), [](TBmp& b) { b.OffBits = 20; }), "offset");
    add("rows cut", with(Rgb24(), [](TBmp& b) { b.Pixels.resize(15); }), "truncated pixel");
    // 60000 rows of 8 bytes need 480,000 bytes and only 16 are present. The image has just 120,000
    // pixels, so it is the missing data that is refused and not the size.
    add("tall but small", with(Rgb24(), [](TBmp& b) { b.Height = 60000; }), "truncated pixel");
    add("RLE no end", with(Rle8(), [](TBmp& b) { b.Pixels.resize(b.Pixels.size() - 2); }), "truncated RLE");
    add("RLE run past the data", with(Rle8(), [](TBmp& b) { b.Pixels = Bytes({0, 200, 1, 2}); }), "truncated RLE run");
    add("RLE delta cut", with(Rle8(), [](TBmp& b) { b.Pixels = Bytes({0, 2, 1}); }), "truncated RLE");
    // A few bytes of runs cannot fill 8192 x 8192 pixels.
    add("RLE8 8192 x 8192", with(Rle8(), [](TBmp& b) { b.Width = b.Height = 8192; }), "RLE data too short");
    add("RLE4 8192 x 8192",
        with(Rle8(),
             [](TBmp& b) {
                 b.Bits = 4;
                 b.Compression = 2;
                 b.Width = b.Height = 8192;
             }),
        "RLE data too short");
    v.push_back({"not BM", "BX" + Rgb24().File().substr(2), "not a BMP"});
    v.push_back({"empty", "", "truncated file header"});
    return v;
}

// An RLE bitmap may leave kMaxRleUnsetPixels pixels beyond those its data
// can set (128 a byte); CheckDIB says so without decoding.
TEST(BitmapRead, RunLengthSizeIsBoundedByItsData) {
    auto rle8 = [](int32_t width, int32_t height, std::string pixels) {
        TBmp b = Rle8();
        b.Width = width;
        b.Height = height;
        b.Pixels = std::move(pixels);
        return b;
    };
    const std::string end = Bytes({0, 1});
    // Rows of 2048 pixels of index 1, in runs of 255 and one of 8.
    std::string rows;
    // Each row sets 8 * 255 + 8 = 2048 pixels with 20 bytes, the last two being the end of line,
    // so the 1024 rows take 20,480 bytes.
    for (int y = 0; y < 1024; ++y) {
        for (int i = 0; i < 8; ++i) rows += Bytes({255, 1});
        rows += Bytes({8, 1, 0, 0});
    }
    struct TCase {
        const char* Name;
        TBmp File;
        bool Loads;
    };
    const int64_t side = 1024;
    static_assert(kMaxRleUnsetPixels == (int64_t(1) << 20));
    // The end code alone is 2 bytes and allows 1,048,576 + 256 pixels: 1024 x 1024 fits, while
    // 1024 x 1025 = 1,049,600 does not. The 2048 x 1024 image has 2,097,152 pixels; cut to 2002
    // bytes, its data allows only 1,048,576 + 256,256 = 1,304,832.
    const std::vector<TCase> cases = {
        {"unset pixels at the limit", rle8(side, side, end), true},
        {"one row past the limit", rle8(side, side + 1, end), false},
        {"run data fills what it sets", rle8(2048, 1024, rows + end), true},
        {"the same size with its runs cut", rle8(2048, 1024, rows.substr(0, 2000) + end), false},
        {"RLE4 past the limit",
         [&] {
             TBmp b = rle8(side, side + 1, end);
             b.Bits = 4;
             b.Compression = 2;
             return b;
         }(),
         false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string info = c.File.Info();
        TBitmap b;
        if (c.Loads) {
            EXPECT_NO_THROW(CheckDIB(info, c.File.Pixels));
            ASSERT_NO_THROW(b.LoadFromDIB(info, c.File.Pixels));
            EXPECT_EQ(int64_t(b.Width()) * b.Height(), int64_t(c.File.Width) * c.File.Height);
        } else {
            EXPECT_THROW(CheckDIB(info, c.File.Pixels), EInvalidGraphic);
            EXPECT_THROW(b.LoadFromDIB(info, c.File.Pixels), EInvalidGraphic);
            EXPECT_THROW(b.LoadFromBMP(c.File.File()), EInvalidGraphic);
            EXPECT_EQ(b.Width(), 0);
        }
    }
    TBitmap full;
    // Picks the full-run case by its place in the list, so a case inserted before it would change
    // what is tested here.
    full.LoadFromDIB(cases[2].File.Info(), cases[2].File.Pixels);
    EXPECT_EQ(full.Pixel(2047, 0), kRed);
    EXPECT_EQ(full.Pixel(0, 1023), kRed);
    // Uncompressed rows must all be there, whatever the header claims.
    TBmp tall = Rgb24();
    tall.Width = tall.Height = 8192;
    EXPECT_THROW(CheckDIB(tall.Info(), tall.Pixels), EInvalidGraphic);
    EXPECT_NO_THROW(CheckDIB(Rgb24().Info(), Rgb24().Pixels));
}

TEST(BitmapRead, CorruptFilesRaise) {
    for (const TBadCase& c : BadFiles()) {
        SCOPED_TRACE(c.Name);
        // Starts from a known green pixel so that a load which fails halfway and has already
        // changed the bitmap is noticed.
        TBitmap b(1, 1);
        b.SetPixel(0, 0, kGreen);
        try {
            b.LoadFromBMP(c.File);
            ADD_FAILURE() << "loaded";
        } catch (const EInvalidGraphic& e) {
            EXPECT_NE(std::string(e.what()).find(c.Message), std::string::npos) << e.what();
        }
        // A failed load leaves the bitmap as it was.
        EXPECT_EQ(b.Width(), 1);
        EXPECT_EQ(b.Pixel(0, 0), kGreen);
    }
}

// Every prefix of a sound file is refused cleanly.
TEST(BitmapRead, EveryTruncationRaises) {
    for (const TBmp& file : {Rgb24(), Indexed8(), Rle8(), BitFields565()}) {
        const std::string whole = file.File();
        // Stops one byte short of the whole file. Even the last padding byte of a row counts:
        // Indexed8() without its final 0 must be refused.
        for (size_t n = 0; n < whole.size(); ++n) {
            TBitmap b;
            EXPECT_THROW(b.LoadFromBMP(std::string_view(whole).substr(0, n)), EInvalidGraphic) << n;
        }
    }
}

// Random damage either loads or raises EInvalidGraphic; nothing else.
TEST(BitmapRead, DamagedFilesNeverCrash) {
    // The fixed seed gives the same damage on each run, so a failure can be repeated.
    std::mt19937 rng(1234);
    int loaded = 0;
    for (const TBmp& file : {Rgb24(), Indexed8(), Rle8(), BitFields565()}) {
        const std::string whole = file.File();
        for (int round = 0; round < 3000; ++round) {
            std::string s = whole;
            const int changes = 1 + int(rng() % 4);
            for (int i = 0; i < changes; ++i) s[rng() % s.size()] = char(rng() & 0xFF);
            TBitmap b;
            try {
                b.LoadFromBMP(s);
                ++loaded;
                ASSERT_GT(b.Width(), 0);
            } catch (const EInvalidGraphic&) {}
        }
    }
    // Guards against a test that proves little: if every damaged file were refused, the path after
    // a successful load would never run.
    EXPECT_GT(loaded, 0);
}

TEST(BitmapRead, DibInTwoParts) {
    const TBmp b = Indexed8();
    TBitmap bmp;
    bmp.LoadFromDIB(b.Info(), b.Pixels);
    EXPECT_EQ(Colours(bmp), (std::vector<TColorRef>{kRed, kGreen, kBlue, kBlue, kGreen, kRed}));
    // The two rows need 8 bytes and get 7; the next line cuts the 40-byte header to 39.
    EXPECT_THROW(bmp.LoadFromDIB(b.Info(), b.Pixels.substr(0, 7)), EInvalidGraphic);
    EXPECT_THROW(bmp.LoadFromDIB(b.Info().substr(0, 39), b.Pixels), EInvalidGraphic);
}

TEST(BitmapRead, StreamPositionAfterTheBits) {
    TMemoryStream ms;
    const std::string one = Rgb24().File(), two = Indexed8().File();
    ms.WriteBuffer(one.data(), int64_t(one.size()));
    ms.WriteBuffer(two.data(), int64_t(two.size()));
    ms.SetPosition(0);
    TBitmap a, b;
    a.LoadFromStream(ms);
    // Loading must stop exactly at the end of its own bits, since the second file is read from
    // there without a seek.
    EXPECT_EQ(ms.Position(), int64_t(one.size()));
    b.LoadFromStream(ms);
    EXPECT_EQ(b.PixelFormat(), TPixelFormat::pf8bit);
    EXPECT_EQ(ms.Position(), int64_t(one.size() + two.size()));
}

TEST(BitmapRead, Files) {
    qeltest::TTempDir dir;
    qeltest::WriteFile(dir.File("a.bmp"), Rle8().File());
    TBitmap b;
    b.LoadFromFile(dir.File("a.bmp"));
    EXPECT_EQ(b.Width(), 4);
    // A file that cannot be opened raises the stream error, not the one for bad image data.
    EXPECT_THROW(b.LoadFromFile(dir.File("missing.bmp")), EStreamError);
}

TEST(BitmapWrite, SavedFilesReadBack) {
    for (TPixelFormat f : {TPixelFormat::pf1bit, TPixelFormat::pf4bit, TPixelFormat::pf8bit, TPixelFormat::pf24bit,
                           TPixelFormat::pf32bit}) {
        SCOPED_TRACE(BitsPerPixelOf(f));
        TBitmap b(5, 3, f);
        if (IsIndexed(f)) {
            // Made full size because loading always yields a full palette, and the palettes are
            // compared whole at the end.
            std::vector<TPaletteEntry> p(size_t(1) << BitsPerPixelOf(f));
            p[0] = {255, 0, 0, 0};
            p[1] = {0, 0, 255, 0};
            b.SetPalette(p);
        }
        b.SetPixel(4, 0, kBlue);
        // Red is an exact entry of the indexed palettes; green is not and would be replaced by the
        // nearest entry.
        b.SetPixel(0, 2, IsIndexed(f) ? kRed : kGreen);
        TBitmap back;
        back.LoadFromBMP(b.SaveToBMP());
        EXPECT_EQ(back.PixelFormat(), f);
        EXPECT_EQ(Colours(back), Colours(b));
        EXPECT_EQ(back.Palette(), b.Palette());
    }
}

}  // namespace
