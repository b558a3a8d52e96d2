/*
 * Reads, holds, converts and writes uncompressed and run-length bitmaps. A load goes through
 * ParseInfo, which turns the header into a checked TDibInfo, then Decode, which fills a new bitmap
 * by DecodeRows or DecodeRle and moves it into the target last, so a load that raises leaves the
 * target's old content. In memory rows run from the top, each padded to 32 bits, with colour bytes
 * in blue, green, red order; files usually store rows from the bottom, so both reading and writing
 * turn them over.
 */
#include "platform/image/Bitmap.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

namespace qel {

namespace {

constexpr uint32_t BI_RGB = 0, BI_RLE8 = 1, BI_RLE4 = 2, BI_BITFIELDS = 3;
constexpr size_t kFileHeaderSize = 14;
constexpr size_t kInfoHeaderSize = 40;
constexpr size_t kCoreHeaderSize = 12;
constexpr size_t kV5HeaderSize = 124;

[[noreturn]] void Fail(const char* why) { throw EInvalidGraphic(std::string("Invalid bitmap: ") + why); }

// Little-endian reads of a byte view; every offset is checked first.
class TBytes {
public:
    explicit TBytes(std::string_view data) : fData(data) {}
    size_t Size() const { return fData.size(); }
    bool Has(uint64_t offset, uint64_t length) const {
        // Compared by subtraction, since offset + length could wrap around.
        return offset <= fData.size() && length <= fData.size() - offset;
    }
    void Need(uint64_t offset, uint64_t length, const char* why) const {
        if (!Has(offset, length)) Fail(why);
    }
    // The reads from here on do not check: the caller must have passed Need for the range. Values
    // are built byte by byte, so neither alignment nor the machine's byte order matters.
    uint8_t U8(size_t offset) const { return uint8_t(fData[offset]); }
    uint16_t U16(size_t offset) const { return uint16_t(U8(offset) | U8(offset + 1) << 8); }
    uint32_t U32(size_t offset) const { return uint32_t(U16(offset)) | uint32_t(U16(offset + 2)) << 16; }
    int32_t I32(size_t offset) const { return int32_t(U32(offset)); }
    const uint8_t* At(size_t offset) const { return reinterpret_cast<const uint8_t*>(fData.data()) + offset; }

private:
    std::string_view fData;
};

// What a DIB header says, checked.
struct TDibInfo {
    int Width = 0;
    int Height = 0;  // always positive
    bool TopDown = false;
    int BitCount = 0;
    uint32_t Compression = BI_RGB;
    // Filled for BI_BITFIELDS only; DecodeRows supplies the masks of a plain 16-bit bitmap.
    uint32_t Masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
    std::vector<TPaletteEntry> Palette;
};

TPixelFormat FormatOfBits(int bits) {
    switch (bits) {
        case 1: return TPixelFormat::pf1bit;
        case 4: return TPixelFormat::pf4bit;
        case 8: return TPixelFormat::pf8bit;
        case 32: return TPixelFormat::pf32bit;
        // 16-bit pixels end here too: DecodeRows widens them to three bytes.
        default: return TPixelFormat::pf24bit;
    }
}

// A mask must be one run of set bits inside the pixel.
bool SoundMask(uint32_t mask, int bitCount) {
    if (mask == 0) return false;
    // Shifting a 32-bit value by 32 is undefined, hence the test of bitCount first.
    if (bitCount < 32 && (mask >> bitCount) != 0) return false;
    // Moved down to bit 0, a single run plus one shares no bit with itself: 0x7E0 becomes 0x3F,
    // and 0x3F & 0x40 is 0. A mask with a gap such as 5 leaves 5 & 6 = 4 and is refused.
    uint32_t low = mask >> std::countr_zero(mask);
    return (low & (low + 1)) == 0;
}

// A masked component scaled to 0..255.
struct TChannel {
    uint32_t Mask = 0;
    int Shift = 0;
    int Bits = 0;
    explicit TChannel(uint32_t mask) : Mask(mask) {
        if (mask) {
            Shift = std::countr_zero(mask);
            Bits = std::popcount(mask);
        }
    }
    uint8_t Get(uint32_t pixel) const {
        if (!Mask) return 0;
        uint32_t v = (pixel & Mask) >> Shift;
        // Wide components keep their top eight bits: 1023 of ten bits gives 255.
        if (Bits >= 8) return uint8_t(v >> (Bits - 8));
        uint32_t max = (1u << Bits) - 1;
        // Rounded to nearest, so the full value reaches 255: for five bits, 16 gives (4080 + 15) /
        // 31 = 132 and 31 gives 255.
        return uint8_t((v * 255 + max / 2) / max);
    }
};

// Parses the BITMAPINFO at the start of info. Returns the offset just past
// the header, the masks that follow it and the colour table.
size_t ParseInfo(const TBytes& in, TDibInfo& dib) {
    in.Need(0, 4, "no header");
    const uint32_t headerSize = in.U32(0);
    size_t end = 0;
    size_t entrySize = 4;
    uint32_t clrUsed = 0;
    // The short header has unsigned 16-bit sizes, no compression field and three-byte colours. Its
    // rows are always bottom-up, and with clrUsed left at 0 it must bring a full colour table.
    if (headerSize == kCoreHeaderSize) {
        in.Need(0, kCoreHeaderSize, "truncated header");
        dib.Width = in.U16(4);
        dib.Height = in.U16(6);
        if (dib.Width == 0 || dib.Height == 0) Fail("empty bitmap");
        if (in.U16(8) != 1) Fail("planes");
        dib.BitCount = in.U16(10);
        if (dib.BitCount != 1 && dib.BitCount != 4 && dib.BitCount != 8 && dib.BitCount != 24) Fail("bit count");
        entrySize = 3;
        end = kCoreHeaderSize;
    } else if (headerSize >= kInfoHeaderSize && headerSize <= kV5HeaderSize) {
        in.Need(0, headerSize, "truncated header");
        const int32_t width = in.I32(4);
        const int32_t height = in.I32(8);
        if (in.U16(12) != 1) Fail("planes");
        dib.BitCount = in.U16(14);
        dib.Compression = in.U32(16);
        clrUsed = in.U32(32);
        if (width <= 0 || width > kMaxBitmapDimension) Fail("width");
        // Tested before the sign is removed below, because the lowest 32-bit value has no positive
        // counterpart.
        if (height == 0 || height < -kMaxBitmapDimension || height > kMaxBitmapDimension) Fail("height");
        dib.Width = width;
        // A negative height marks rows stored from the top; from here on only TopDown carries the
        // sign.
        dib.Height = height < 0 ? -height : height;
        dib.TopDown = height < 0;
        end = headerSize;
        switch (dib.BitCount) {
            case 1:
            case 4:
            case 8:
            case 16:
            case 24:
            case 32: break;
            default: Fail("bit count");
        }
        switch (dib.Compression) {
            case BI_RGB: break;
            case BI_RLE8:
                // DecodeRle counts rows from the bottom, so a top-down layout is refused for both
                // run-length kinds.
                if (dib.BitCount != 8 || dib.TopDown) Fail("RLE8 layout");
                break;
            case BI_RLE4:
                if (dib.BitCount != 4 || dib.TopDown) Fail("RLE4 layout");
                break;
            case BI_BITFIELDS:
                if (dib.BitCount != 16 && dib.BitCount != 32) Fail("bit fields layout");
                // Headers of 52 bytes or more hold the colour masks inside, and from 56 bytes an
                // alpha mask. After a shorter header the three masks follow as separate data, and
                // end has to move past them because LoadBMP may take it as the start of the
                // pixels.
                if (headerSize >= 52) {
                    for (int i = 0; i < 3; ++i) dib.Masks[i] = in.U32(40 + 4 * size_t(i));
                    if (headerSize >= 56) dib.Masks[3] = in.U32(52);
                } else {
                    in.Need(end, 12, "truncated masks");
                    for (int i = 0; i < 3; ++i) dib.Masks[i] = in.U32(end + 4 * size_t(i));
                    end += 12;
                }
                for (int i = 0; i < 3; ++i)
                    if (!SoundMask(dib.Masks[i], dib.BitCount)) Fail("bit field mask");
                // An unusable alpha mask is dropped instead of raising; alpha then decodes as 0.
                if (dib.Masks[3] && !SoundMask(dib.Masks[3], dib.BitCount)) dib.Masks[3] = 0;
                break;
            default: Fail("unsupported compression");
        }
    } else {
        Fail("unsupported header");
    }
    // The dimension limits above do not cover the short header, nor the total number of pixels;
    // this covers both.
    CheckBitmapSize(dib.Width, dib.Height);
    if (dib.BitCount <= 8) {
        const uint32_t full = 1u << dib.BitCount;
        if (clrUsed > full) Fail("colour count");
        // A count of 0 stands for the full table. With 4 bits and clrUsed 10, ten entries are
        // read, but the palette still gets 16, so each index a pixel can hold has an entry.
        const uint32_t count = clrUsed ? clrUsed : full;
        in.Need(end, uint64_t(count) * entrySize, "truncated colour table");
        dib.Palette.resize(full);  // the rest stays black
        for (uint32_t i = 0; i < count; ++i) {
            const size_t at = end + i * entrySize;
            // Stored as blue, green, red; the fourth byte of the longer entries is not read.
            dib.Palette[i] = TPaletteEntry{in.U8(at + 2), in.U8(at + 1), in.U8(at), 0};
        }
        end += count * entrySize;
    }
    return end;
}

// Uncompressed rows into bmp (already sized); returns the bytes used.
size_t DecodeRows(const TDibInfo& dib, const TBytes& in, TBitmap& bmp) {
    const int w = dib.Width, h = dib.Height;
    const uint64_t stride = uint64_t(BytesPerScanline(w, dib.BitCount, 32));
    in.Need(0, stride * uint64_t(h), "truncated pixel data");
    // Plain 16-bit data has no masks of its own and is decoded with the five-bit ones set below.
    const bool masked = dib.Compression == BI_BITFIELDS || dib.BitCount == 16;
    uint32_t masks[4] = {dib.Masks[0], dib.Masks[1], dib.Masks[2], dib.Masks[3]};
    if (dib.Compression != BI_BITFIELDS && dib.BitCount == 16) {
        masks[0] = 0x7C00;
        masks[1] = 0x03E0;
        masks[2] = 0x001F;
    }
    // 32-bit pixels whose bytes already lie in the bitmap's own order can be copied by rows. Any
    // other mask layout takes the slow path through TChannel.
    const bool plain32 =
        dib.BitCount == 32 && (!masked || (masks[0] == 0xFF0000 && masks[1] == 0xFF00 && masks[2] == 0xFF &&
                                           (masks[3] == 0 || masks[3] == 0xFF000000u)));
    const TChannel r(masks[0]), g(masks[1]), b(masks[2]), a(masks[3]);
    const size_t outBytes = size_t(bmp.RowBytes());
    for (int row = 0; row < h; ++row) {
        const uint8_t* src = in.At(size_t(stride) * size_t(row));
        // In a bottom-up file the first row read is the last row of the bitmap.
        uint8_t* dst = bmp.ScanLine(dib.TopDown ? row : h - 1 - row);
        if (dib.BitCount <= 8 || dib.BitCount == 24 || plain32) {
            // Source and target have the same depth and padding in this branch, so the two lengths
            // agree.
            std::memcpy(dst, src, std::min<size_t>(outBytes, size_t(stride)));
            continue;
        }
        const int outStep = dib.BitCount == 32 ? 4 : 3;
        for (int x = 0; x < w; ++x) {
            const uint32_t px = dib.BitCount == 16
                                    ? uint32_t(src[2 * x] | src[2 * x + 1] << 8)
                                    : uint32_t(src[4 * x]) | uint32_t(src[4 * x + 1]) << 8 |
                                          uint32_t(src[4 * x + 2]) << 16 | uint32_t(src[4 * x + 3]) << 24;
            // A 16-bit pixel grows from two to three bytes, so source and target need separate
            // steps.
            uint8_t* p = dst + size_t(x) * size_t(outStep);
            p[0] = b.Get(px);
            p[1] = g.Get(px);
            p[2] = r.Get(px);
            // Without an alpha mask this writes 0.
            if (outStep == 4) p[3] = a.Get(px);
        }
    }
    return size_t(stride) * size_t(h);
}

// RLE8 / RLE4 runs into an indexed bitmap (rows counted from the bottom).
// Pixels past a row's end are dropped; data ending before the end-of-bitmap
// code raises. Returns the bytes used.
size_t DecodeRle(const TDibInfo& dib, const TBytes& in, TBitmap& bmp) {
    const bool four = dib.Compression == BI_RLE4;
    const int64_t w = dib.Width, h = dib.Height;
    int64_t x = 0, y = 0;
    size_t pos = 0;
    // x keeps counting past the right edge and does not wrap: only an end of line or a delta
    // changes the row.
    auto put = [&](int index) {
        if (x < w && y < h) bmp.SetPixelIndex(int(x), int(h - 1 - y), index);
        ++x;
    };
    // Ends at the end-of-bitmap code or as soon as y has passed the last row. Pixels that no code
    // has set keep index 0 from the new bitmap.
    while (y < h) {
        in.Need(pos, 2, "truncated RLE data");
        const uint8_t n = in.U8(pos), c = in.U8(pos + 1);
        pos += 2;
        if (n > 0) {
            // An RLE4 run alternates the two halves of c, high half first: n = 3 with c = 0x5A
            // sets 5, 10, 5. The loop stops at the right edge, as the rest of the run would be
            // dropped.
            for (int i = 0; i < n && x < w; ++i) put(four ? (i & 1 ? c & 15 : c >> 4) : c);
            continue;
        }
        if (c == 0) {  // end of line
            x = 0;
            ++y;
        } else if (c == 1) {  // end of bitmap
            break;
        } else if (c == 2) {  // delta
            // Two more bytes move the position right and up from the current pixel; what is
            // skipped stays unset.
            in.Need(pos, 2, "truncated RLE delta");
            x += in.U8(pos);
            y += in.U8(pos + 1);
            pos += 2;
        } else {  // absolute run of c pixels, padded to 16 bits
            // The padding has to be skipped too, or the next code would be read from the wrong
            // byte: five RLE4 pixels take 3 bytes and fill 4, three RLE8 pixels also fill 4.
            const size_t bytes = four ? (size_t(c) + 1) / 2 : size_t(c);
            const size_t padded = (bytes + 1) & ~size_t(1);
            in.Need(pos, padded, "truncated RLE run");
            for (int i = 0; i < c; ++i) {
                const uint8_t v = in.U8(pos + (four ? size_t(i) / 2 : size_t(i)));
                put(four ? (i & 1 ? v & 15 : v >> 4) : v);
            }
            pos += padded;
        }
    }
    return pos;
}

// Raises unless the pixel data can make the bitmap the header describes:
// uncompressed rows must all be there; run-length data may leave at most
// kMaxRleUnsetPixels pixels beyond those its bytes can set.
void CheckPixelData(const TDibInfo& dib, std::string_view bits) {
    const uint64_t pixels = uint64_t(dib.Width) * uint64_t(dib.Height);
    if (dib.Compression == BI_RLE8 || dib.Compression == BI_RLE4) {
        // Run-length data has no fixed size, so its length only gives an upper bound on the
        // pixels. The bound keeps a few bytes from asking for a huge bitmap.
        if (pixels > uint64_t(kRlePixelsPerByte) * bits.size() + uint64_t(kMaxRleUnsetPixels))
            Fail("RLE data too short for the bitmap's size");
        return;
    }
    TBytes(bits).Need(0, uint64_t(BytesPerScanline(dib.Width, dib.BitCount, 32)) * uint64_t(dib.Height),
                      "truncated pixel data");
}

// Builds the bitmap of a parsed header and its pixel data; returns the
// bytes of pixel data used.
size_t Decode(const TDibInfo& dib, std::string_view bits, TBitmap& out) {
    const bool rle = dib.Compression == BI_RLE8 || dib.Compression == BI_RLE4;
    // Checked before anything is allocated.
    CheckPixelData(dib, bits);
    // Starts zero-filled, and with a grey palette when indexed, which the file's colours then
    // replace.
    TBitmap bmp(dib.Width, dib.Height, FormatOfBits(dib.BitCount));
    if (!dib.Palette.empty()) bmp.SetPalette(dib.Palette);
    TBytes in(bits);
    const size_t used = rle ? DecodeRle(dib, in, bmp) : DecodeRows(dib, in, bmp);
    // Moved only after decoding is complete; DecodeRle can still raise halfway through.
    out = std::move(bmp);
    return used;
}

std::vector<TPaletteEntry> GreyRamp(int bits) {
    const int n = 1 << bits;
    std::vector<TPaletteEntry> p(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        // Spreads the entries evenly from black to white: 4 bits give steps of 17, 1 bit gives
        // just 0 and 255.
        auto v = uint8_t(i * 255 / (n - 1));
        p[size_t(i)] = TPaletteEntry{v, v, v, 0};
    }
    return p;
}

void PutU16(std::string& s, uint16_t v) {
    s.push_back(char(v & 0xFF));
    s.push_back(char(v >> 8));
}
void PutU32(std::string& s, uint32_t v) {
    PutU16(s, uint16_t(v & 0xFFFF));
    PutU16(s, uint16_t(v >> 16));
}

}  // namespace

void CheckBitmapSize(int64_t width, int64_t height) {
    // The sides are tested before they are multiplied, so the product stays small. Zero passes
    // here, since a TBitmap may be empty; ParseInfo refuses empty sizes itself.
    if (width < 0 || height < 0 || width > kMaxBitmapDimension || height > kMaxBitmapDimension ||
        width * height > kMaxBitmapPixels)
        throw EInvalidGraphic("Bitmap size out of range: " + std::to_string(width) + " x " + std::to_string(height));
}

int BitsPerPixelOf(TPixelFormat format) {
    switch (format) {
        case TPixelFormat::pf1bit: return 1;
        case TPixelFormat::pf4bit: return 4;
        case TPixelFormat::pf8bit: return 8;
        case TPixelFormat::pf24bit: return 24;
        case TPixelFormat::pf32bit: return 32;
    }
    return 24;
}

bool IsIndexed(TPixelFormat format) { return BitsPerPixelOf(format) <= 8; }

int BytesPerScanline(int width, int bitsPerPixel, int alignBits) {
    if (width <= 0 || bitsPerPixel <= 0 || alignBits <= 0) return 0;
    const int64_t bits = int64_t(width) * bitsPerPixel;
    // Rounds up to whole units of alignBits: 3 pixels of 24 bits are 72 bits, rounded to 96, so 12
    // bytes at 32-bit alignment.
    return int(((bits + alignBits - 1) / alignBits) * alignBits / 8);
}

// ------------------------------------------------------------ TBitmap

TBitmap::TBitmap(int width, int height, TPixelFormat format) : fFormat(format) {
    // Gives an indexed bitmap usable colours from the start.
    if (IsIndexed(format)) fPalette = GreyRamp(BitsPerPixelOf(format));
    SetSize(width, height);
}

void TBitmap::SetSize(int width, int height) {
    CheckBitmapSize(width, height);
    // The new buffer is made before any field changes, so a failed allocation leaves the bitmap
    // consistent. Old pixels are not carried over: the content is zero afterwards.
    std::vector<uint8_t> bits(size_t(BytesPerScanline(width, BitsPerPixel(), 32)) * size_t(height));
    fBits = std::move(bits);
    fWidth = width;
    fHeight = height;
}

uint8_t* TBitmap::ScanLine(int y) {
    if (y < 0 || y >= fHeight) throw EInvalidGraphic("Scan line index out of range");
    // y counts from the top. The pointer is good until the pixel buffer is replaced, as SetSize,
    // SetPixelFormat and the loads do.
    return fBits.data() + size_t(y) * size_t(RowBytes());
}

const uint8_t* TBitmap::ScanLine(int y) const {
    if (y < 0 || y >= fHeight) throw EInvalidGraphic("Scan line index out of range");
    return fBits.data() + size_t(y) * size_t(RowBytes());
}

void TBitmap::SetPalette(std::vector<TPaletteEntry> entries) {
    if (!IsIndexed(fFormat)) throw EInvalidGraphic("A bitmap of this format has no palette");
    // A shorter palette is accepted; PaletteColor answers 0 for an index beyond it.
    if (entries.size() > (size_t(1) << BitsPerPixel())) throw EInvalidGraphic("Palette too large");
    fPalette = std::move(entries);
}

int TBitmap::GetPaletteEntries(int start, int count, TPaletteEntry* entries) const {
    if (start < 0 || count <= 0 || size_t(start) >= fPalette.size()) return 0;
    // Cut to what is left: start 10 and count 20 in a palette of 16 give 6. With a null entries
    // only the number is returned.
    const int n = std::min(count, int(fPalette.size()) - start);
    if (entries) std::copy_n(fPalette.begin() + start, n, entries);
    return n;
}

TColorRef TBitmap::PaletteColor(int index) const {
    if (index < 0 || size_t(index) >= fPalette.size()) return 0;
    const TPaletteEntry& e = fPalette[size_t(index)];
    return RGBColor(e.peRed, e.peGreen, e.peBlue);
}

int TBitmap::NearestIndex(TColorRef color) const {
    // Red is in the lowest byte of a TColorRef, the reverse of the byte order in a row.
    const int r = int(color & 0xFF), g = int(color >> 8 & 0xFF), b = int(color >> 16 & 0xFF);
    int best = 0;
    int bestDistance = INT32_MAX;
    for (size_t i = 0; i < fPalette.size(); ++i) {
        const int dr = fPalette[i].peRed - r, dg = fPalette[i].peGreen - g, db = fPalette[i].peBlue - b;
        const int d = dr * dr + dg * dg + db * db;
        // The strict comparison lets the first of several equal entries win. An empty palette
        // gives 0.
        if (d < bestDistance) {
            bestDistance = d;
            best = int(i);
            if (d == 0) break;
        }
    }
    return best;
}

int TBitmap::PixelIndex(int x, int y) const {
    if (!IsIndexed(fFormat)) throw EInvalidGraphic("PixelIndex of a bitmap without palette");
    if (x < 0 || x >= fWidth) throw EInvalidGraphic("Pixel index out of range");
    const uint8_t* row = ScanLine(y);
    switch (fFormat) {
        // The leftmost pixel is the highest bit: x = 10 is bit 5 of byte 1. With 4 bits, even
        // columns take the high half.
        case TPixelFormat::pf1bit: return row[x >> 3] >> (7 - (x & 7)) & 1;
        case TPixelFormat::pf4bit: return x & 1 ? row[x >> 1] & 15 : row[x >> 1] >> 4;
        default: return row[x];
    }
}

void TBitmap::SetPixelIndex(int x, int y, int index) {
    if (!IsIndexed(fFormat)) throw EInvalidGraphic("SetPixelIndex of a bitmap without palette");
    // ScanLine checks only y; a bad x would reach into a neighbouring row or past the buffer.
    if (x < 0 || x >= fWidth) throw EInvalidGraphic("Pixel index out of range");
    uint8_t* row = ScanLine(y);
    switch (fFormat) {
        case TPixelFormat::pf1bit: {
            const auto bit = uint8_t(0x80 >> (x & 7));
            // Only the bits that fit are used, here and below, and the other pixels of the byte
            // are kept: index 17 is stored as 1 in a 4-bit bitmap.
            row[x >> 3] = uint8_t(index & 1 ? row[x >> 3] | bit : row[x >> 3] & ~bit);
            break;
        }
        case TPixelFormat::pf4bit: {
            uint8_t& v = row[x >> 1];
            v = x & 1 ? uint8_t((v & 0xF0) | (index & 15)) : uint8_t((v & 0x0F) | (index & 15) << 4);
            break;
        }
        default: row[x] = uint8_t(index); break;
    }
}

TColorRef TBitmap::Pixel(int x, int y) const {
    if (IsIndexed(fFormat)) return PaletteColor(PixelIndex(x, y));
    if (x < 0 || x >= fWidth) throw EInvalidGraphic("Pixel index out of range");
    const uint8_t* p = ScanLine(y) + size_t(x) * size_t(BitsPerPixel() / 8);
    return RGBColor(p[2], p[1], p[0]);
}

void TBitmap::SetPixel(int x, int y, TColorRef color) {
    if (IsIndexed(fFormat)) {
        // The colour is matched to the palette, so Pixel may give back a different one.
        SetPixelIndex(x, y, NearestIndex(color));
        return;
    }
    if (x < 0 || x >= fWidth) throw EInvalidGraphic("Pixel index out of range");
    uint8_t* p = ScanLine(y) + size_t(x) * size_t(BitsPerPixel() / 8);
    // Three bytes are written; the fourth byte of a pf32bit pixel keeps its value.
    p[0] = uint8_t(color >> 16);
    p[1] = uint8_t(color >> 8);
    p[2] = uint8_t(color);
}

void TBitmap::Fill(TColorRef color) {
    // Goes through SetPixel, so an indexed bitmap searches the palette for each pixel, and the
    // fourth byte of pf32bit is not touched.
    for (int y = 0; y < fHeight; ++y)
        for (int x = 0; x < fWidth; ++x) SetPixel(x, y, color);
}

TColorRef TBitmap::TransparentColor() const {
    if (fTransparentMode == TTransparentMode::tmFixed) return fTransparentColor;
    // Outside the fixed mode the colour is that of the bottom left pixel, read at each call, so it
    // changes when that pixel does.
    return Empty() ? 0 : Pixel(0, fHeight - 1);
}

void TBitmap::SetTransparentColor(TColorRef color) {
    // Setting a colour also ends the automatic choice; the top byte is dropped.
    fTransparentColor = color & 0xFFFFFF;
    fTransparentMode = TTransparentMode::tmFixed;
}

void TBitmap::SetPixelFormat(TPixelFormat format) {
    if (format == fFormat) return;
    TBitmap to;
    // Must be set before SetSize, which takes the row length from the format.
    to.fFormat = format;
    to.fTransparentMode = fTransparentMode;
    to.fTransparentColor = fTransparentColor;
    const int toBits = BitsPerPixelOf(format);
    const bool widenIndexed = IsIndexed(fFormat) && IsIndexed(format) && toBits > BitsPerPixel();
    // Going to more bits keeps each pixel's index, so two entries of equal colour stay distinct
    // and no colour search is needed.
    if (widenIndexed) {
        to.fPalette = fPalette;
        to.fPalette.resize(size_t(1) << toBits);
    } else if (IsIndexed(format)) {
        to.fPalette = fPalette.empty() ? GreyRamp(toBits) : fPalette;
        // Going to fewer bits keeps the first entries only, 16 of 256 for pf4bit, and each pixel
        // then moves to the nearest of them. From a format without a palette the target gets a
        // grey ramp.
        if (to.fPalette.size() > (size_t(1) << toBits)) to.fPalette.resize(size_t(1) << toBits);
    }
    to.SetSize(fWidth, fHeight);
    for (int y = 0; y < fHeight; ++y) {
        for (int x = 0; x < fWidth; ++x) {
            if (widenIndexed) {
                to.SetPixelIndex(x, y, PixelIndex(x, y));
            } else {
                // Only the colour passes through here: a fourth byte in the source is lost, and in
                // a new pf32bit bitmap it stays 0.
                to.SetPixel(x, y, Pixel(x, y));
            }
        }
    }
    *this = std::move(to);
}

void TBitmap::Draw(TBitmap& target, int x, int y) const {
    // Clips to the target: with x = -5 the first target column is 0 and takes source column 5.
    // Outside the target the ranges are empty and nothing is drawn.
    const int x0 = std::max(0, x), y0 = std::max(0, y);
    // Added in 64 bits, as x plus the width could overflow an int.
    const int x1 = int(std::min<int64_t>(target.Width(), int64_t(x) + fWidth));
    const int y1 = int(std::min<int64_t>(target.Height(), int64_t(y) + fHeight));
    // With equal palettes indices can be copied as they are, which also keeps duplicate colours
    // apart. The transparent colour plays no part in drawing.
    const bool samePalette = IsIndexed(fFormat) && target.fFormat == fFormat && target.fPalette == fPalette;
    for (int ty = y0; ty < y1; ++ty)
        for (int tx = x0; tx < x1; ++tx) {
            if (samePalette)
                target.SetPixelIndex(tx, ty, PixelIndex(tx - x, ty - y));
            else
                target.SetPixel(tx, ty, Pixel(tx - x, ty - y));
        }
}

// ------------------------------------------------------------ reading

void CheckDIB(std::string_view info, std::string_view bits) {
    // Makes the checks of a load without building the bitmap. Run-length codes are not followed
    // here, so damaged ones raise only in LoadFromDIB.
    TDibInfo dib;
    ParseInfo(TBytes(info), dib);
    CheckPixelData(dib, bits);
}

void TBitmap::LoadFromDIB(std::string_view info, std::string_view bits) {
    TDibInfo dib;
    ParseInfo(TBytes(info), dib);
    Decode(dib, bits, *this);
}

namespace {

// Reads a whole BMP file; returns the bytes it takes.
size_t LoadBMP(std::string_view file, TBitmap& out) {
    TBytes in(file);
    in.Need(0, kFileHeaderSize, "truncated file header");
    if (file[0] != 'B' || file[1] != 'M') Fail("not a BMP file");
    const uint32_t offBits = in.U32(10);
    TDibInfo dib;
    // ParseInfo counts from the info header, so the file header's size is added to get a file
    // offset.
    const size_t infoEnd = kFileHeaderSize + ParseInfo(TBytes(file.substr(kFileHeaderSize)), dib);
    const uint32_t headerSize = in.U32(kFileHeaderSize);
    // Zero is written by some programs: the bits follow the colour table.
    const uint64_t bitsAt = offBits == 0 ? infoEnd : offBits;
    // The pixels may start neither inside the headers nor past the end of the file; the substr
    // below relies on the second test.
    if (bitsAt < kFileHeaderSize + headerSize || bitsAt > file.size()) Fail("pixel data offset");
    return size_t(bitsAt) + Decode(dib, file.substr(size_t(bitsAt)), out);
}

}  // namespace

void TBitmap::LoadFromBMP(std::string_view file) { LoadBMP(file, *this); }

void TBitmap::LoadFromStream(TStream& stream) {
    // Enough for the largest bitmap allowed, its headers and colour table.
    constexpr int64_t kMaxFile = kMaxBitmapPixels * 4 + 64 * 1024;
    const int64_t start = stream.Position();
    // A position past the end gives a negative rest, which becomes 0 and then fails as a truncated
    // header.
    const int64_t left = std::clamp<int64_t>(stream.Size() - start, 0, kMaxFile);
    std::string data(size_t(left), '\0');
    // A short read cuts the buffer to the bytes that arrived.
    data.resize(size_t(std::max<int64_t>(0, stream.Read(data.data(), left))));
    const size_t used = LoadBMP(data, *this);
    // The read may have taken in data that follows the bitmap, so the stream is set back to just
    // past the bytes used, counted from where it started.
    stream.SetPosition(start + int64_t(used));
}

void TBitmap::LoadFromFile(const std::string& fileName) {
    TFileStream stream(fileName, TFileMode::fmOpenRead);
    LoadFromStream(stream);
}

// ------------------------------------------------------------ writing

std::string TBitmap::SaveToBMP() const {
    const uint32_t colours = uint32_t(fPalette.size());
    // The pixels follow the two headers and four bytes per colour: a 1-bit bitmap with two colours
    // starts them at 14 + 40 + 8 = 62.
    const uint32_t offBits = uint32_t(kFileHeaderSize + kInfoHeaderSize + 4 * colours);
    // The rows in memory already have the file's 32-bit padding, so the buffer size is the image
    // size.
    const uint32_t imageSize = uint32_t(fBits.size());
    std::string s;
    s.reserve(offBits + imageSize);
    s += "BM";
    PutU32(s, offBits + imageSize);
    PutU32(s, 0);
    PutU32(s, offBits);
    PutU32(s, uint32_t(kInfoHeaderSize));
    PutU32(s, uint32_t(fWidth));
    // Written as a positive height, which declares bottom-up rows; the loop at the end has to
    // match it.
    PutU32(s, uint32_t(fHeight));
    PutU16(s, 1);
    PutU16(s, uint16_t(BitsPerPixel()));
    PutU32(s, BI_RGB);
    PutU32(s, imageSize);
    PutU32(s, 3780);  // 96 per inch
    PutU32(s, 3780);
    // 0 for a bitmap without a palette.
    PutU32(s, colours);
    PutU32(s, 0);
    for (const TPaletteEntry& e : fPalette) {
        s.push_back(char(e.peBlue));
        s.push_back(char(e.peGreen));
        s.push_back(char(e.peRed));
        s.push_back(0);
    }
    // Whole rows go out, padding included, and the fourth byte of pf32bit pixels as it stands.
    for (int y = fHeight - 1; y >= 0; --y) s.append(reinterpret_cast<const char*>(ScanLine(y)), size_t(RowBytes()));
    return s;
}

void TBitmap::SaveToStream(TStream& stream) const {
    // The whole file is built in memory first, so nothing reaches the stream if that step raises.
    const std::string s = SaveToBMP();
    stream.WriteBuffer(s.data(), int64_t(s.size()));
}

}  // namespace qel
