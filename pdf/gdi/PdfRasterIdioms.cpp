// Raster-operation idioms: sequences of records that only make sense on a
// raster device, drawn as what they show.
#include "pdf/gdi/PdfRasterIdioms.h"

#include <algorithm>
#include <unordered_set>

#include "pdf/document/PdfDocument.h"
#include "platform/EmfReader.h"

namespace qel {

using namespace emf;

namespace {

constexpr uint32_t kSrcPaint = 0x00EE0086;   // source OR destination
constexpr uint32_t kSrcAnd = 0x008800C6;     // source AND destination
constexpr uint32_t kSrcInvert = 0x00660046;  // source XOR destination
constexpr uint32_t kPatInvert = 0x005A0049;  // pattern XOR destination

bool IsBitmapRecord(uint32_t type) {
    return type == EMR_BITBLT || type == EMR_STRETCHBLT || type == EMR_STRETCHDIBITS;
}

bool IsPolygonRecord(uint32_t type) {
    return type == EMR_POLYGON || type == EMR_POLYGON16 || type == EMR_POLYPOLYGON ||
           type == EMR_POLYPOLYGON16;
}

// The raster operation of a bitmap record, or 0.
uint32_t RopOf(const TEmfRecord& rec) {
    if (!IsBitmapRecord(rec.Type())) return 0;
    return ReadBitmap(rec).rop;
}

bool SameBox(const TPdfBox& a, const TPdfBox& b) {
    return a.Left == b.Left && a.Top == b.Top && a.Width == b.Width && a.Height == b.Height;
}

}  // namespace

bool TPdfEnum::PlayRasterIdiom(const TEmfRecord& rec, TEmfReader& reader) {
    const uint32_t rop = RopOf(rec);
    if (rop != kSrcPaint && rop != kSrcAnd && rop != kSrcInvert && rop != kPatInvert) return false;
    TEmfReader ahead = reader;
    TEmfRecord second;
    if (!ahead.Next(second)) return false;
    if (rop == kSrcPaint || rop == kSrcAnd) {
        const uint32_t other = RopOf(second);
        if (other != (rop == kSrcPaint ? kSrcAnd : kSrcPaint)) return false;
        if (!PlayMaskedBitmap(rec, second)) return false;
        reader = ahead;
        return true;
    }
    TEmfRecord third;
    if (!IsPolygonRecord(second.Type()) || !ahead.Next(third) || third.Bytes() != rec.Bytes()) return false;
    if (!PlayXorClip(rec, second)) return false;
    reader = ahead;
    return true;
}

bool TPdfEnum::PlayMaskedBitmap(const TEmfRecord& first, const TEmfRecord& second) {
    TCapturedBitmap a, b;
    fCapture = &a;
    try {
        OnBitmap(first);
        fCapture = &b;
        OnBitmap(second);
    } catch (...) {
        fCapture = nullptr;
        throw;
    }
    fCapture = nullptr;
    if (!a.Taken || !b.Taken || !SameBox(a.DrawAt, b.DrawAt)) return false;
    const TBitmap& orBits = RopOf(first) == kSrcPaint ? a.Bitmap : b.Bitmap;
    const TBitmap& andBits = RopOf(first) == kSrcPaint ? b.Bitmap : a.Bitmap;
    if (orBits.Width() != andBits.Width() || orBits.Height() != andBits.Height()) return false;
    const bool orFirst = RopOf(first) == kSrcPaint;

    // Where the OR adds nothing (black) and the AND keeps everything
    // (white), the destination shows through; elsewhere the colour is what
    // the pair leaves on black.
    const int w = orBits.Width(), h = orBits.Height();
    TBitmap out(w, h, TPixelFormat::pf24bit);
    std::vector<bool> clear(size_t(w) * size_t(h));
    std::unordered_set<uint32_t> used;
    bool anyClear = false, anyOpaque = false;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint32_t p = orBits.Pixel(x, y) & 0xFFFFFF, m = andBits.Pixel(x, y) & 0xFFFFFF;
            const bool see = p == 0 && m == 0xFFFFFF;
            clear[size_t(y) * size_t(w) + size_t(x)] = see;
            if (see) {
                anyClear = true;
                continue;
            }
            anyOpaque = true;
            const uint32_t c = orFirst ? (p & m) : p;
            out.SetPixel(x, y, c);
            if (used.size() < 4096) used.insert(c);
        }
    }
    if (!anyOpaque) return true;  // nothing shows
    if (anyClear) {
        // A colour key no opaque pixel has.
        uint32_t key = RGBColor(255, 0, 255);
        while (used.count(key)) key = (key + 0x010203) & 0xFFFFFF;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (clear[size_t(y) * size_t(w) + size_t(x)]) out.SetPixel(x, y, key);
        out.SetTransparentColor(key);
    }
    const TPdfBox clip = GetClipRect();
    TPdfDocument* doc = fCanvas->Doc();
    if (clip.Width > 0 && clip.Height > 0) doc->CreateOrGetImage(&out, &a.DrawAt, &clip);
    else doc->CreateOrGetImage(&out, &a.DrawAt, nullptr);
    return true;
}

bool TPdfEnum::PlayXorClip(const TEmfRecord& xorRec, const TEmfRecord& fill) {
    TPdfCanvas& c = *fCanvas;
    const TEnumDCState& s = Current();
    const TEmfBitmapRecord blt = ReadBitmap(xorRec);
    TCapturedBitmap source;
    if (blt.rop == kSrcInvert) {
        if (!blt.HasBitmap()) return false;
        fCapture = &source;
        try {
            OnBitmap(xorRec);
        } catch (...) {
            fCapture = nullptr;
            throw;
        }
        fCapture = nullptr;
        if (!source.Taken) return false;
    } else if (s.Brush.IsNull) {
        return false;
    }
    // The polygon becomes the clip.
    if (fInLined) StrokePendingLine();
    c.GSave();
    const auto figure = [&](const TEmfPoints& pts, uint32_t from, uint32_t count) {
        if (count == 0) return;
        c.MoveToInt(pts[from].x, pts[from].y);
        for (uint32_t i = 1; i < count; ++i) c.LineToInt(pts[from + i].x, pts[from + i].y);
        c.Closepath();
    };
    if (fill.Type() == EMR_POLYGON || fill.Type() == EMR_POLYGON16) {
        const TEmfPoly poly = ReadPoly(fill);
        figure(poly.points, 0, poly.points.size());
    } else {
        const TEmfPolyPoly pp = ReadPolyPoly(fill);
        uint32_t k = 0;
        for (uint32_t f = 0; f < pp.counts.size(); ++f) {
            const uint32_t count = std::min(pp.counts[f], pp.points.size() - k);
            figure(pp.points, k, count);
            k += count;
        }
    }
    if (s.PolyFillMode == int32_t(ALTERNATE)) c.EoClip();
    else c.Clip();
    c.NewPath();
    c.FNewPath = false;
    // The XOR's source, drawn once inside it.
    if (blt.rop == kSrcInvert) {
        fCanvas->Doc()->CreateOrGetImage(&source.Bitmap, &source.DrawAt, nullptr);
    } else {
        FillRectangle(TPdfIntRect{blt.xDest, blt.yDest, int32_t(std::clamp<int64_t>(int64_t(blt.xDest) + blt.cxDest, INT32_MIN, INT32_MAX)),
                                  int32_t(std::clamp<int64_t>(int64_t(blt.yDest) + blt.cyDest, INT32_MIN, INT32_MAX))},
                      true);
    }
    c.GRestore();
    fFillColor = fStrokeColor = -1;
    fPenStyle = -1;
    fPenWidth = -1;
    return true;
}

}  // namespace qel
