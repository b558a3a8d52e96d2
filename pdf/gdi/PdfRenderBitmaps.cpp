// Bitmap records of the metafile renderer: the DIB of each record is redrawn
// into an intermediate bitmap, which becomes an image XObject (reused when
// an identical one exists) drawn in the destination rectangle.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pdf/document/PdfDocument.h"
#include "pdf/file/PdfStream.h"
#include "pdf/file/PdfXref.h"
#include "pdf/gdi/PdfDibColors.h"
#include "pdf/gdi/PdfEnum.h"
#include "pdf/gdi/PdfRasterIdioms.h"
#include "pdf/gdi/PdfRenderGeometry.h"
#include "pdf/xobjects/PdfImage.h"
#include "platform/emf/EmfReader.h"
#include "platform/image/Bitmap.h"
#include "platform/sys/SysColors.h"

namespace qel {

using namespace emf;

namespace {

constexpr uint32_t kCoreHeaderSize = 12;

uint16_t U16At(std::string_view s, size_t at) { return uint16_t(uint8_t(s[at]) | uint8_t(s[at + 1]) << 8); }

uint32_t U32At(std::string_view s, size_t at) { return uint32_t(U16At(s, at)) | uint32_t(U16At(s, at + 2)) << 16; }

// What the renderer needs of a DIB header. The reader has checked the
// header's size, bit count and colour table against the record.
struct TDibHeader {
    uint32_t size = 0;
    uint32_t bitCount = 0;
    uint32_t clrUsed = 0;
    bool topDown = false;
    int64_t width = 0, height = 0;  // height without its sign
};

TDibHeader ReadDibHeader(std::string_view bmi) {
    if (bmi.size() < kCoreHeaderSize) throw EInvalidGraphic("Bitmap header too short");
    TDibHeader h;
    h.size = U32At(bmi, 0);
    if (h.size == kCoreHeaderSize) {
        h.bitCount = U16At(bmi, 10);
        h.width = U16At(bmi, 4);
        h.height = U16At(bmi, 6);
        return h;
    }
    if (h.size < 40 || h.size > bmi.size()) throw EInvalidGraphic("Bitmap header size");
    h.topDown = int32_t(U32At(bmi, 8)) < 0;
    h.width = std::abs(int64_t(int32_t(U32At(bmi, 4))));
    h.height = std::abs(int64_t(int32_t(U32At(bmi, 8))));
    h.bitCount = U16At(bmi, 14);
    h.clrUsed = U32At(bmi, 32);
    return h;
}

// The 20 colours of the default logical palette, which DIB_PAL_COLORS
// tables index: red, green, blue.
constexpr uint8_t kDefaultPalette[20][3] = {
    {0x00, 0x00, 0x00}, {0x80, 0x00, 0x00}, {0x00, 0x80, 0x00}, {0x80, 0x80, 0x00}, {0x00, 0x00, 0x80},
    {0x80, 0x00, 0x80}, {0x00, 0x80, 0x80}, {0xC0, 0xC0, 0xC0}, {0xC0, 0xDC, 0xC0}, {0xA6, 0xCA, 0xF0},
    {0xFF, 0xFB, 0xF0}, {0xA0, 0xA0, 0xA4}, {0x80, 0x80, 0x80}, {0xFF, 0x00, 0x00}, {0x00, 0xFF, 0x00},
    {0xFF, 0xFF, 0x00}, {0x00, 0x00, 0xFF}, {0xFF, 0x00, 0xFF}, {0x00, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF}};

// A header whose colour table holds palette indices, rewritten with the
// colours those indices name (indices past the palette give black).
std::string WithRgbColorTable(std::string_view bmi, const TDibHeader& h) {
    if (h.bitCount > 8) return std::string(bmi);  // no table is used
    const uint32_t full = 1u << h.bitCount;
    const uint32_t count = h.size == kCoreHeaderSize || h.clrUsed == 0 ? full : std::min(h.clrUsed, full);
    if (uint64_t(h.size) + uint64_t(count) * 2 > bmi.size())
        throw EInvalidGraphic("Bitmap colour table outside the header");
    const size_t entry = h.size == kCoreHeaderSize ? 3 : 4;
    std::string out(bmi.substr(0, h.size));
    if (h.size != kCoreHeaderSize) {
        const uint32_t used = count;  // the table now has exactly that many entries
        std::memcpy(out.data() + 32, &used, 4);
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint16_t index = U16At(bmi, h.size + size_t(i) * 2);
        static constexpr uint8_t kBlack[3] = {0, 0, 0};
        const uint8_t* c = index < 20 ? kDefaultPalette[index] : kBlack;
        const char quad[4] = {char(c[2]), char(c[1]), char(c[0]), 0};
        out.append(quad, entry);
    }
    return out;
}

int64_t TruncTo32(double v) {
    if (!std::isfinite(v)) return 0;
    return int64_t(std::clamp(v, -2147483648.0, 2147483647.0));
}

int32_t Clamp32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Source positions for each of n destination positions, nearest-neighbour,
// over the source run [from, from + length), backwards when mirrored; -1
// where the run leaves [0, limit).
std::vector<int> SampleMap(int n, int64_t from, int64_t length, bool mirror, int limit) {
    std::vector<int> map(size_t(n), -1);
    for (int d = 0; d < n; ++d) {
        const int64_t k = int64_t(d) * length / n;
        const int64_t s = mirror ? from + length - 1 - k : from + k;
        if (s >= 0 && s < limit) map[size_t(d)] = int(s);
    }
    return map;
}

// The colour a raster operation gives for source colour s on the fresh
// intermediate bitmap, whose pixels are black and whose brush is white: of
// the operation's truth table only the entries with pattern 1 and
// destination 0 apply.
uint32_t ApplyRop(uint32_t rop, uint32_t s) {
    const uint32_t code = rop >> 16 & 0xFF;
    const uint32_t whereSet = code & 0x40 ? 0xFFFFFF : 0;
    const uint32_t whereClear = code & 0x10 ? 0xFFFFFF : 0;
    return ((s & whereSet) | (~s & whereClear)) & 0xFFFFFF;
}

// GDI's StretchDIBits onto the intermediate bitmap: the source rectangle
// (x, y, w, h) of src, in DIB coordinates (origin at the bottom left of a
// bottom-up DIB), stretched over all of dst.
void StretchInto(const TBitmap& src, bool topDown, int64_t x, int64_t y, int64_t w, int64_t h, uint32_t rop,
                 TBitmap& dst) {
    // A negative size mirrors the rectangle that ends at (x, y).
    const bool mirrorX = w < 0, mirrorY = h < 0;
    if (mirrorX) x += w, w = -w;
    if (mirrorY) y += h, h = -h;
    // Rows counted from the top as the bitmap stores them.
    const int64_t top = topDown ? y : int64_t(src.Height()) - y - h;
    const std::vector<int> cols = SampleMap(dst.Width(), x, w, mirrorX, src.Width());
    const std::vector<int> rows = SampleMap(dst.Height(), top, h, mirrorY, src.Height());
    const bool direct = dst.PixelFormat() == TPixelFormat::pf24bit;
    for (int dy = 0; dy < dst.Height(); ++dy) {
        const int sy = rows[size_t(dy)];
        if (sy < 0) continue;
        uint8_t* out = direct ? dst.ScanLine(dy) : nullptr;
        for (int dx = 0; dx < dst.Width(); ++dx) {
            const int sx = cols[size_t(dx)];
            if (sx < 0) continue;
            const uint32_t c = ApplyRop(rop, src.Pixel(sx, sy));
            if (direct) {
                uint8_t* p = out + size_t(dx) * 3;
                p[0] = uint8_t(c >> 16);
                p[1] = uint8_t(c >> 8);
                p[2] = uint8_t(c);
            } else {
                dst.SetPixel(dx, dy, c);
            }
        }
    }
}

}  // namespace

std::string DibWithPaletteColors(std::string_view bmi) { return WithRgbColorTable(bmi, ReadDibHeader(bmi)); }

void TPdfEnum::OnBitmap(const TEmfRecord& rec) {
    const TEmfBitmapRecord b = ReadBitmap(rec);
    const auto fillPatCopy = [&] {
        if (b.rop != PATCOPY) return;
        FillRectangle(
            TPdfIntRect{b.xDest, b.yDest, Clamp32(int64_t(b.xDest) + b.cxDest), Clamp32(int64_t(b.yDest) + b.cyDest)},
            true);
    };
    try {
        switch (rec.Type()) {
            case EMR_BITBLT:
                if (!b.HasBitmap()) return fillPatCopy();
                DrawBitmap(b.xSrc, b.ySrc, b.cxDest, b.cyDest, b.xDest, b.yDest, b.cxDest, b.cyDest, b.usage, b.bmi,
                           b.bits, &b.xformSrc, b.rop, kNoTransparent);
                break;
            case EMR_STRETCHBLT:
                if (!b.HasBitmap()) return fillPatCopy();
                DrawBitmap(b.xSrc, b.ySrc, b.cxSrc, b.cySrc, b.xDest, b.yDest, b.cxDest, b.cyDest, b.usage, b.bmi,
                           b.bits, &b.xformSrc, b.rop, kNoTransparent);
                break;
            case EMR_STRETCHDIBITS: {
                if (!b.HasBitmap()) return;
                // A flipped world flips the picture through the mapping.
                DrawBitmap(b.xSrc, b.ySrc, b.cxSrc, b.cySrc, b.xDest, b.yDest, b.cxDest, b.cyDest, b.usage, b.bmi,
                           b.bits, nullptr, b.rop, kNoTransparent);
                break;
            }
            case EMR_TRANSPARENTBLT:
                if (!b.HasBitmap()) return;
                DrawBitmap(b.xSrc, b.ySrc, b.cxSrc, b.cySrc, b.xDest, b.yDest, b.cxDest, b.cyDest, b.usage, b.bmi,
                           b.bits, &b.xformSrc, SRCCOPY, b.rop);
                break;
            default: break;
        }
    } catch (const EInvalidGraphic&) {
        // A bitmap that cannot be decoded or made is not drawn.
    }
}

void TPdfEnum::DrawBitmap(int32_t xs, int32_t ys, int32_t ws, int32_t hs, int32_t xd, int32_t yd, int32_t wd,
                          int32_t hd, uint32_t usage, std::string_view bmi, std::string_view bits,
                          const XForm* xSrcTransform, uint32_t dwRop, uint32_t transparent) {
    float sx, sy, ox, oy;
    XFormComponents(xSrcTransform, sx, sy, ox, oy);
    // The intermediate bitmap has the record's source size; a mirrored or
    // empty one cannot be made.
    if (ws <= 0 || hs <= 0) return;
    CheckBitmapSize(ws, hs);
    const int64_t srcX = TruncTo32(double(xs) + ox), srcY = TruncTo32(double(ys) + oy);
    const int64_t srcW = TruncTo32(double(ws) * sx), srcH = TruncTo32(double(hs) * sy);
    if (srcW == 0 || srcH == 0) return;

    const TDibHeader header = ReadDibHeader(bmi);
    // The decoded DIB and the intermediate bitmap come out of the
    // document's pixel budget; past it nothing more is decoded. A DIB its
    // data cannot make is refused first, at no cost.
    CheckBitmapSize(header.width, header.height);
    const std::string rgbInfo = usage == DIB_PAL_COLORS ? WithRgbColorTable(bmi, header) : std::string();
    const std::string_view info = usage == DIB_PAL_COLORS ? std::string_view(rgbInfo) : bmi;
    CheckDIB(info, bits);
    if (!ChargeBitmapPixels(header.width * header.height + int64_t(ws) * hs)) return;
    TBitmap src;
    src.LoadFromDIB(info, bits);

    if (fCapture) dwRop = SRCCOPY;
    TBitmap B(ws, hs, header.bitCount == 1 ? TPixelFormat::pf1bit : TPixelFormat::pf24bit);
    if (header.bitCount == 1) {
        // The two colours of the DIB's table (after the raster operation),
        // not black and white.
        std::vector<TPaletteEntry> two;
        for (const TPaletteEntry& e : src.Palette()) {
            const uint32_t c = ApplyRop(dwRop, RGBColor(e.peRed, e.peGreen, e.peBlue));
            two.push_back({uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), 0});
            if (two.size() == 2) break;
        }
        if (!two.empty()) B.SetPalette(std::move(two));
    }
    StretchInto(src, header.topDown, srcX, srcY, srcW, srcH, dwRop, B);
    if (transparent != kNoTransparent) {
        if (transparent & 0x80000000u) transparent = GetSysColor(int(transparent & 0xFF));
        B.SetTransparentColor(transparent);
    }

    TPdfIntRect r{xd, yd, Clamp32(int64_t(xd) + wd), Clamp32(int64_t(yd) + hd)};
    NormalizeRect(r);
    TPdfDocument* doc = fCanvas->Doc();
    TPdfCanvas& c = *fCanvas;
    if (!fMap->AxisAligned() || wd < 0 || hd < 0 || fMap->LogToPage().a < 0 || fMap->LogToPage().d > 0) {
        // Mirrored or turned: the image's corners go where the mapping puts
        // the destination's. The image's first column lies at xd, its top row
        // at yd, whichever way the extents point.
        const double l = r.left, t = r.top, rr = double(r.right) - 1, bb = double(r.bottom) - 1;
        const double ox = wd < 0 ? rr : l, oy = hd < 0 ? bb : t;
        const double fx = wd < 0 ? l : rr, fy = hd < 0 ? t : bb;
        double p0x, p0y, pxx, pxy, pyx, pyy;
        fMap->LogicalToPage(ox, oy, p0x, p0y);  // top left of the image
        fMap->LogicalToPage(fx, oy, pxx, pxy);  // top right
        fMap->LogicalToPage(ox, fy, pyx, pyy);  // bottom left
        const std::string name = doc->CreateOrGetImage(&B, nullptr, nullptr);
        if (name.empty()) return;
        fPort.AddXObjectToResources(name);
        c.GSave();
        c.ConcatToCTM(pxx - p0x, pxy - p0y, p0x - pyx, p0y - pyy, pyx, pyy, 6);
        c.ExecuteXObject(name);
        c.GRestore();
        return;
    }
    const TPdfBox drawAt = RectToBox(fMap->IntRectToPage(r, true));
    if (fCapture) {
        fCapture->Bitmap = std::move(B);
        fCapture->DrawAt = drawAt;
        fCapture->Taken = true;
        return;
    }
    const TPdfBox clip = GetClipRect();
    if (clip.Width > 0 && clip.Height > 0)
        doc->CreateOrGetImage(&B, &drawAt, &clip);
    else
        doc->CreateOrGetImage(&B, &drawAt, nullptr);
}

// ALPHABLEND: the source rectangle, scaled over the destination, as an
// image whose soft mask is the blend's alpha (the constant alpha times the
// pixel's own with AC_SRC_ALPHA, whose colours are premultiplied). A PDF/A
// document has no transparency: there the blend is drawn opaque, as over
// white paper.
void TPdfEnum::OnAlphaBlend(const TEmfRecord& rec) {
    const TEmfBitmapRecord b = ReadBitmap(rec);
    if (!b.HasBitmap() || b.cxSrc <= 0 || b.cySrc <= 0) return;
    const uint32_t constantAlpha = b.rop >> 16 & 0xFF;
    const bool pixelAlpha = (b.rop >> 24 & 0xFF) == 1;  // AC_SRC_ALPHA
    TPdfDocument* doc = fCanvas->Doc();
    if (!doc || !fPort.Out()) return;
    try {
        const TDibHeader header = ReadDibHeader(b.bmi);
        CheckBitmapSize(header.width, header.height);
        CheckBitmapSize(b.cxSrc, b.cySrc);
        const std::string rgbInfo = b.usage == DIB_PAL_COLORS ? WithRgbColorTable(b.bmi, header) : std::string();
        const std::string_view info = b.usage == DIB_PAL_COLORS ? std::string_view(rgbInfo) : b.bmi;
        CheckDIB(info, b.bits);
        if (!ChargeBitmapPixels(header.width * header.height + int64_t(b.cxSrc) * b.cySrc)) return;
        TBitmap src;
        src.LoadFromDIB(info, b.bits);
        const bool hasAlpha = pixelAlpha && src.PixelFormat() == TPixelFormat::pf32bit;
        CheckBitmapSize(b.cxSrc, b.cySrc);
        const int w = b.cxSrc, h = b.cySrc;
        TBitmap color(w, h, TPixelFormat::pf24bit);
        std::string alpha(size_t(w) * size_t(h), char(0));
        bool translucent = false;
        const bool opaqueOnly = doc->PdfAProfile().ForbidsTransparency();
        for (int y = 0; y < h; ++y) {
            const int64_t sy = int64_t(b.ySrc) + y;
            uint8_t* out = color.ScanLine(y);
            for (int x = 0; x < w; ++x) {
                const int64_t sx = int64_t(b.xSrc) + x;
                uint8_t* p = out + size_t(x) * 3;
                if (sx < 0 || sy < 0 || sx >= src.Width() || sy >= src.Height()) {
                    p[0] = p[1] = p[2] = 0xFF;  // outside the source: nothing drawn
                    translucent = true;
                    continue;
                }
                const TColorRef c = src.Pixel(int(sx), int(sy));
                uint32_t rgb[3] = {c & 0xFF, c >> 8 & 0xFF, c >> 16 & 0xFF};
                const uint32_t a = hasAlpha ? src.ScanLine(int(sy))[size_t(sx) * 4 + 3] : 0xFF;
                const uint32_t blend = a * constantAlpha / 255;
                for (uint32_t& v : rgb) {
                    // The colour the blend puts on white, or the colour of the
                    // pixel itself, its premultiplication undone.
                    const uint32_t premultiplied = hasAlpha ? v : v * a / 255;
                    if (opaqueOnly)
                        v = std::min<uint32_t>(255, premultiplied * constantAlpha / 255 + 255 - blend);
                    else if (hasAlpha)
                        v = a == 0 ? 0 : std::min<uint32_t>(255, v * 255 / a);
                }
                p[0] = uint8_t(rgb[2]);
                p[1] = uint8_t(rgb[1]);
                p[2] = uint8_t(rgb[0]);
                alpha[size_t(y) * size_t(w) + size_t(x)] = char(blend);
                if (blend != 0xFF) translucent = true;
            }
        }
        if (opaqueOnly) translucent = false;
        std::string name;
        if (!translucent) {
            name = doc->CreateOrGetImage(&color, nullptr, nullptr);
        } else {
            auto* image = new TPdfImage(doc, color, false);  // the registry owns it
            auto* mask = new TPdfStream(doc);
            TPdfDictionary* m = mask->Attributes();
            m->AddItem("Type", "XObject");
            m->AddItem("Subtype", "Image");
            m->AddItem("Width", w);
            m->AddItem("Height", h);
            m->AddItem("ColorSpace", "DeviceGray");
            m->AddItem("BitsPerComponent", 8);
            mask->Writer().Add(alpha.data(), int(alpha.size()));
            image->Attributes()->AddItem("SMask", mask);
            name = "QelAlpha" + std::to_string(image->ObjectNumber());
            doc->AddXObject(name, image);
        }
        if (name.empty()) return;
        TPdfIntRect r{b.xDest, b.yDest, Clamp32(int64_t(b.xDest) + b.cxDest), Clamp32(int64_t(b.yDest) + b.cyDest)};
        NormalizeRect(r);
        const TPdfBox at = RectToBox(fMap->IntRectToPage(r, true));
        const TPdfBox clip = GetClipRect();
        if (clip.Width > 0 && clip.Height > 0)
            fCanvas->DrawXObjectEx(at.Left, at.Top, at.Width, at.Height, clip.Left, clip.Top, clip.Width, clip.Height,
                                   name);
        else
            fCanvas->DrawXObject(at.Left, at.Top, at.Width, at.Height, name);
    } catch (const EInvalidGraphic&) {
        // A bitmap that cannot be decoded or made is not drawn.
    }
}

}  // namespace qel
