// Bitmaps in memory (1, 4 and 8 bits per pixel with a palette, 24 and 32
// bits per pixel), and a bounds-checked reader of BMP files and
// device-independent bitmaps.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sys/Streams.h"
#include "platform/sys/SysUtils.h"

namespace qel {

class TBitmap;

// A picture could not be made, read or converted (corrupt or unsupported
// input, a size beyond the limits below).
class EInvalidGraphic : public Exception {
public:
    using Exception::Exception;
};

// A colour as GDI keeps it: red in the low byte, then green, then blue.
using TColorRef = uint32_t;
constexpr TColorRef RGBColor(uint8_t r, uint8_t g, uint8_t b) {
    return TColorRef(r) | TColorRef(g) << 8 | TColorRef(b) << 16;
}

// One palette entry, laid out as GDI's PALETTEENTRY.
struct TPaletteEntry {
    uint8_t peRed = 0;
    uint8_t peGreen = 0;
    uint8_t peBlue = 0;
    uint8_t peFlags = 0;
    bool operator==(const TPaletteEntry&) const = default;
};
static_assert(sizeof(TPaletteEntry) == 4);

// Limits of every bitmap (and of every decoded picture): each side at most
// 65535 pixels and at most 2^26 pixels in all (256 MiB at 32 bits).
constexpr int kMaxBitmapDimension = 65535;
constexpr int64_t kMaxBitmapPixels = int64_t(1) << 26;
// Raises EInvalidGraphic unless a picture of that size is within the limits
// (zero sides are allowed: an empty picture).
void CheckBitmapSize(int64_t width, int64_t height);

// Run-length data sets at most 255 pixels with two bytes (fewer in absolute
// runs); the rest of an RLE bitmap is what its skips leave. An RLE bitmap
// may claim at most kMaxRleUnsetPixels pixels beyond the 128 per byte its
// data can set, so that a few bytes never make a huge bitmap.
constexpr int kRlePixelsPerByte = 128;
constexpr int64_t kMaxRleUnsetPixels = int64_t(1) << 20;
// Raises EInvalidGraphic unless LoadFromDIB(info, bits) gets past its size
// checks: a sound header within the limits, all uncompressed rows, enough
// run-length data for the size. Allocates nothing.
void CheckDIB(std::string_view info, std::string_view bits);

// Something that can draw itself onto a bitmap.
class TGraphic {
public:
    virtual ~TGraphic() = default;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    bool Empty() const { return Width() <= 0 || Height() <= 0; }
    // Draws the picture with its top-left corner at (x, y) of target,
    // clipped to target; colours are converted to target's format.
    virtual void Draw(TBitmap& target, int x, int y) const = 0;
};

enum class TPixelFormat { pf1bit, pf4bit, pf8bit, pf24bit, pf32bit };
enum class TTransparentMode { tmAuto, tmFixed };

int BitsPerPixelOf(TPixelFormat format);
bool IsIndexed(TPixelFormat format);
// Bytes of a row of width pixels at bitsPerPixel, padded to alignBits.
int BytesPerScanline(int width, int bitsPerPixel, int alignBits);

// Rows are kept top to bottom, each padded to 32 bits as in a DIB; pixels of
// 24 and 32 bits are stored blue, green, red (and a fourth byte). Indexed
// formats always have a palette of at most 2^bits entries; a new indexed
// bitmap gets a grey ramp of 2^bits entries (black and white for 1 bit).
class TBitmap : public TGraphic {
public:
    TBitmap() = default;
    TBitmap(int width, int height, TPixelFormat format = TPixelFormat::pf24bit);

    int Width() const override { return fWidth; }
    int Height() const override { return fHeight; }
    // A new size with every byte cleared; raises EInvalidGraphic beyond the limits.
    void SetSize(int width, int height);

    TPixelFormat PixelFormat() const { return fFormat; }
    // Converts the pixels: indexed to direct through the palette; a wider
    // indexed format keeps the indices and pads the palette with black to
    // 2^bits; a narrower one or a direct to indexed conversion maps every
    // colour to the nearest palette entry (the grey ramp when the bitmap had
    // no palette); 32 to 24 bits drops the fourth byte, 24 to 32 adds 0.
    void SetPixelFormat(TPixelFormat format);
    int BitsPerPixel() const { return BitsPerPixelOf(fFormat); }
    int RowBytes() const { return BytesPerScanline(fWidth, BitsPerPixel(), 32); }

    // Row y (0 is the top); raises EInvalidGraphic outside the bitmap.
    uint8_t* ScanLine(int y);
    const uint8_t* ScanLine(int y) const;

    // Empty for the direct formats.
    const std::vector<TPaletteEntry>& Palette() const { return fPalette; }
    // Raises EInvalidGraphic for a direct format or more than 2^bits entries.
    // Pixels keep their indices (an index past the end reads as black).
    void SetPalette(std::vector<TPaletteEntry> entries);
    // As GDI: copies at most count entries from start; returns how many.
    int GetPaletteEntries(int start, int count, TPaletteEntry* entries) const;

    // Pixel access; raises EInvalidGraphic outside the bitmap.
    TColorRef Pixel(int x, int y) const;
    // Direct formats store the colour, indexed ones the nearest entry.
    void SetPixel(int x, int y, TColorRef color);
    // Palette index of a pixel of an indexed bitmap (raises otherwise).
    int PixelIndex(int x, int y) const;
    void SetPixelIndex(int x, int y, int index);
    // Every pixel set to color (as SetPixel would).
    void Fill(TColorRef color);

    TTransparentMode TransparentMode() const { return fTransparentMode; }
    void SetTransparentMode(TTransparentMode mode) { fTransparentMode = mode; }
    // tmFixed: the colour set; tmAuto: the bottom-left pixel's (0 when empty).
    TColorRef TransparentColor() const;
    // Stores the colour (its low three bytes) and makes the mode tmFixed.
    void SetTransparentColor(TColorRef color);

    void Draw(TBitmap& target, int x, int y) const override;

    // BMP files (a BITMAPFILEHEADER and a packed DIB). Supported: core,
    // info and v4/v5 headers; 1, 4, 8, 16, 24 and 32 bits per pixel;
    // uncompressed, RLE8, RLE4 and bit fields. 16-bit pixels become 24-bit,
    // 32-bit ones keep their fourth byte (alpha through a mask when the file
    // has one). Every size, offset and count is checked before use (and an
    // RLE bitmap against its data, as CheckDIB does): corrupt
    // or truncated input and unsupported kinds raise EInvalidGraphic and
    // leave the bitmap unchanged.
    void LoadFromBMP(std::string_view file);
    // Reads one BMP file from the stream's position (at most what the
    // largest allowed bitmap needs) and leaves the position after its bits.
    void LoadFromStream(TStream& stream);
    // EStreamError when the file cannot be opened.
    void LoadFromFile(const std::string& fileName);
    // A device-independent bitmap held in two parts: info is the
    // BITMAPINFO (header, bit-field masks, colour table), bits the rows.
    void LoadFromDIB(std::string_view info, std::string_view bits);

    // Writes a BMP file: a BITMAPINFOHEADER, the palette of an indexed
    // bitmap, the rows bottom-up, uncompressed.
    std::string SaveToBMP() const;
    void SaveToStream(TStream& stream) const;

private:
    int NearestIndex(TColorRef color) const;
    TColorRef PaletteColor(int index) const;

    int fWidth = 0;
    int fHeight = 0;
    TPixelFormat fFormat = TPixelFormat::pf24bit;
    std::vector<uint8_t> fBits;
    std::vector<TPaletteEntry> fPalette;
    TTransparentMode fTransparentMode = TTransparentMode::tmAuto;
    TColorRef fTransparentColor = 0;
};

}  // namespace qel
