/*
 * Walks the bytes of an enhanced metafile one record at a time and turns records into typed
 * structures. Step frames the next record from its type and size, reads the header first, then
 * hands later records to CheckRecord, which calls the matching typed read or tests ranges and
 * handles in place. Offsets and counts go through TEmfRecord::Slice, which raises EEmfError when
 * they leave the record; Step catches that and reports a skip. The header has to come first
 * because it supplies the handle count and may shorten the walk. Arrays, text and bitmap bytes in
 * the results are views into the caller's data.
 */
#include "platform/emf/EmfReader.h"

#include <algorithm>

namespace qel {

using namespace emf;

namespace {

// The noreturn mark tells the compiler that control stops here, so a branch ending in Fail may
// leave a variable such as entry or perMesh unset.
[[noreturn]] void Fail(const std::string& why) { throw EEmfError(why); }

std::string Num(uint64_t v) { return std::to_string(v); }

// Guards the typed reads, which would otherwise interpret another type's bytes as their own
// layout. The message falls back to the number when the type has no name.
void NeedType(const TEmfRecord& rec, std::initializer_list<uint32_t> types) {
    if (std::find(types.begin(), types.end(), rec.Type()) == types.end()) {
        const char* name = EmfRecordName(rec.Type());
        Fail(std::string("record type ") + (name ? name : Num(rec.Type())) + " does not have this layout");
    }
}

void NeedSize(const TEmfRecord& rec, uint64_t size) {
    if (rec.Size() < size)
        Fail("record of " + Num(rec.Size()) + " bytes is shorter than its fixed part of " + Num(size));
}

template <class T>
TEmfArray<T> ArrayAt(const TEmfRecord& rec, uint64_t off, uint32_t count, const char* what) {
    // The product is taken in 64 bits: a count of 0x40000000 four-byte values would wrap to 0 in
    // 32 bits and pass the range check in Slice.
    return TEmfArray<T>(rec.Slice(off, uint64_t(count) * sizeof(T), what), count);
}

TEmfPoints PointsAt(const TEmfRecord& rec, uint64_t off, uint32_t count, bool small) {
    // A 16-bit point takes 4 bytes and a 32-bit point 8. The 64-bit unit also makes the
    // multiplication below 64-bit.
    uint64_t unit = small ? sizeof(PointS) : sizeof(PointL);
    return TEmfPoints(rec.Slice(off, count * unit, "point array"), count, small);
}

std::string_view OptionalRange(const TEmfRecord& rec, uint32_t off, uint32_t len, const char* what) {
    // Two zeros mean that the part is absent; if just one of them is 0, the range is still
    // checked.
    if (off == 0 && len == 0) return {};
    return rec.Slice(off, len, what);
}

// Does no range check, so the caller must know that 4 bytes exist at off. The copy through memcpy
// allows an offset that is not aligned for uint32_t.
uint32_t Rd32(std::string_view s, size_t off) {
    uint32_t v;
    std::memcpy(&v, s.data() + off, 4);
    return v;
}

uint16_t Rd16(std::string_view s, size_t off) {
    uint16_t v;
    std::memcpy(&v, s.data() + off, 2);
    return v;
}

// A device-independent bitmap: header, colour table and enough bits for
// every row. rows overrides the header's height when not 0.
void CheckDib(std::string_view bmi, std::string_view bits, uint32_t usage, uint32_t rows) {
    if (bmi.size() < 12) Fail("bitmap header too short");
    uint32_t biSize = Rd32(bmi, 0);
    // 64 bits hold the negated height even for -2147483648, whose negation would overflow an
    // int32_t.
    int64_t width, height;
    uint32_t bpp, compression = BI_RGB, clrUsed = 0;
    uint64_t entry;
    // The 12-byte core header has 16-bit dimensions and 3-byte colours, where the longer headers
    // have 32-bit signed dimensions and 4-byte colours. With DIB_PAL_COLORS the table holds 2-byte
    // palette indices in both cases.
    if (biSize == 12) {
        width = Rd16(bmi, 4);
        height = Rd16(bmi, 6);
        bpp = Rd16(bmi, 10);
        entry = usage == DIB_PAL_COLORS ? 2 : 3;
    } else if (biSize >= 40 && biSize <= bmi.size()) {
        width = int32_t(Rd32(bmi, 4));
        height = int32_t(Rd32(bmi, 8));
        bpp = Rd16(bmi, 14);
        compression = Rd32(bmi, 16);
        clrUsed = Rd32(bmi, 32);
        entry = usage == DIB_PAL_COLORS ? 2 : 4;
    } else {
        Fail("bitmap header size " + Num(biSize) + " invalid for " + Num(bmi.size()) + " bytes");
    }
    if (width <= 0) Fail("bitmap width " + std::to_string(width) + " not positive");
    if (height == 0) Fail("bitmap height 0");
    if (usage != DIB_RGB_COLORS && usage != DIB_PAL_COLORS) Fail("bitmap colour usage " + Num(usage));
    // JPEG and PNG data carry their own colour depth, so a bit count of 0 is accepted for them and
    // falls through to the failure for other compressions.
    bool packed = compression == BI_JPEG || compression == BI_PNG;
    switch (bpp) {
        case 1:
        case 4:
        case 8:
        case 16:
        case 24:
        case 32: break;
        case 0:
            if (packed) break;
            [[fallthrough]];
        default: Fail("bitmap bit count " + Num(bpp));
    }
    // Up to 8 bits per pixel, a clrUsed of 0 means a full table and a larger value is capped: 8
    // bits with clrUsed 0 or 300 both give 256 entries. Above 8 bits clrUsed is taken as it
    // stands. With a 40-byte header and 4-byte entries, 256 colours need 40 + 1024 = 1064 bytes.
    uint64_t colors = bpp <= 8 && bpp > 0 ? (clrUsed ? std::min<uint64_t>(clrUsed, 1u << bpp) : 1u << bpp) : clrUsed;
    uint64_t masks = 0;
    // With a 40-byte header the colour masks follow it, three or four of 4 bytes each; longer
    // headers contain the masks and need no extra room.
    if (biSize == 40 && compression == BI_BITFIELDS) masks = 12;
    if (biSize == 40 && compression == BI_ALPHABITFIELDS) masks = 16;
    if (biSize + masks + colors * entry > bmi.size())
        Fail("bitmap colour table of " + Num(colors) + " entries outside the header");
    switch (compression) {
        case BI_RGB:
        case BI_BITFIELDS:
        case BI_ALPHABITFIELDS: {
            if ((compression != BI_RGB) && bpp != 16 && bpp != 32) Fail("bit fields need 16 or 32 bits");
            // Rows are padded to a multiple of 4 bytes: 10 pixels of 24 bits are 240 bits, which
            // round up to 8 words, or 32 bytes. The stride is not 0 here, since the width is
            // positive and a bit count of 0 has been refused for these compressions.
            uint64_t stride = ((uint64_t(width) * bpp + 31) / 32) * 4;
            // A negative height marks a top-down bitmap, so its magnitude is the row count.
            uint64_t n = rows ? rows : uint64_t(height < 0 ? -height : height);
            // Dividing avoids the product n * stride, which can exceed 64 bits for extreme widths
            // and heights.
            if (stride > bits.size() || n > bits.size() / stride)
                Fail("bitmap bits of " + Num(bits.size()) + " bytes hold fewer than " + Num(n) + " rows of " +
                     Num(stride));
            break;
        }
        case BI_RLE8:
        case BI_RLE4:
            if (bpp != (compression == BI_RLE8 ? 8u : 4u)) Fail("run-length bitmap with wrong bit count");
            [[fallthrough]];
        case BI_JPEG:
        case BI_PNG:
            // The length of compressed data does not follow from the dimensions, so the test is
            // just that there is some; the data itself is not decoded.
            if (bits.empty()) Fail("compressed bitmap without bits");
            break;
        default: Fail("bitmap compression " + Num(compression));
    }
}

void NeedIndex(uint32_t index, uint32_t handles, bool stockAllowed, const char* what) {
    // Stock objects are marked by a flag in the index and do not occupy the handle table, so they
    // are compared with STOCK_LAST instead of handles.
    if (IsStockObject(index)) {
        if (!stockAllowed) Fail(std::string(what) + ": stock object not allowed here");
        if ((index & ~ENHMETA_STOCK_OBJECT) > STOCK_LAST)
            Fail(std::string(what) + ": unknown stock object " + Num(index & ~ENHMETA_STOCK_OBJECT));
        return;
    }
    // Entry 0 of the table is reserved for the metafile itself, so a table of 5 handles accepts
    // the indices 1 to 4.
    if (index == 0 || index >= handles)
        Fail(std::string(what) + " " + Num(index) + " outside the object table of " + Num(handles));
}

// Size of the fixed part of each record type (8 for types without one).
uint32_t FixedSize(uint32_t type) {
    const TEmfRecordFacts* f = EmfRecordFacts(type);
    return f ? f->MinSize : 8;
}

}  // namespace

// --- TEmfRecord ------------------------------------------------------------

TEmfRecord::TEmfRecord(std::string_view bytes, uint64_t offset) : fBytes(bytes), fOffset(offset) {
    // With fewer than 4 bytes the type stays 0.
    if (bytes.size() >= 4) std::memcpy(&fType, bytes.data(), 4);
}

std::string_view TEmfRecord::Slice(uint64_t off, uint64_t len, const char* what) const {
    // Testing off first keeps the subtraction from wrapping, and subtracting avoids an overflow in
    // off + len. In a record of 100 bytes, offset 96 with length 8 fails because 8 exceeds the 4
    // bytes left, while offset 100 with length 0 gives an empty view.
    if (off > fBytes.size() || len > fBytes.size() - off)
        Fail(std::string(what) + " at " + Num(off) + " (" + Num(len) + " bytes) outside the record of " +
             Num(fBytes.size()));
    return fBytes.substr(size_t(off), size_t(len));
}

uint32_t TEmfRecord::U32(uint64_t off) const { return Rd32(Slice(off, 4), 0); }

PointL TEmfPoints::operator[](uint32_t i) const {
    if (i >= fCount) Fail("point index outside the record");
    // The two sizes share one result type, so callers need not care which form the record used.
    if (fSmall) {
        PointS p;
        std::memcpy(&p, fBytes.data() + size_t(i) * sizeof(PointS), sizeof p);
        return PointL{p.x, p.y};
    }
    PointL p;
    std::memcpy(&p, fBytes.data() + size_t(i) * sizeof(PointL), sizeof p);
    return p;
}

std::u16string TEmfTextRecord::Text() const {
    std::u16string s;
    if (wide) {
        s.resize(string.size() / 2);
        // The string may start at an odd address, so it is copied as bytes rather than read
        // through a char16_t pointer.
        if (!s.empty()) std::memcpy(s.data(), string.data(), s.size() * 2);
    } else {
        s.reserve(string.size());
        // The cast to uint8_t stops sign extension: byte 0xE9 becomes 0x00E9, not 0xFFE9. No code
        // page is applied.
        for (char c : string) s.push_back(char16_t(uint8_t(c)));
    }
    return s;
}

// --- Typed reads -------------------------------------------------------------

TEmfHeaderInfo ReadHeader(const TEmfRecord& rec) {
    NeedType(rec, {EMR_HEADER});
    NeedSize(rec, sizeof(EmrHeader));
    TEmfHeaderInfo info;
    info.header = rec.As<EmrHeader>();
    const EmrHeader& h = info.header;
    if (h.dSignature != ENHMETA_SIGNATURE) Fail("header signature is not \" EMF\"");
    // The extensions reach up to the first variable part.
    uint64_t end = rec.Size();
    // nDescription counts 16-bit units, hence the factor 2. The description's offset also limits
    // where the extensions can lie, unless it points into the fixed part. Trailing zero units are
    // dropped, while zeros inside the text stay.
    if (h.nDescription != 0) {
        std::string_view d = rec.Slice(h.offDescription, uint64_t(h.nDescription) * 2, "description");
        info.description.resize(d.size() / 2);
        std::memcpy(info.description.data(), d.data(), d.size());
        while (!info.description.empty() && info.description.back() == 0) info.description.pop_back();
        if (h.offDescription >= sizeof(EmrHeader)) end = std::min<uint64_t>(end, h.offDescription);
    }
    // Presence is judged by the space before the variable data, not by a version field. With the
    // description at offset 100 there is room for the first extension, bytes 88 to 99, but not for
    // the second, bytes 100 to 107.
    if (end >= 100) {
        info.hasPixelFormat = true;
        info.cbPixelFormat = rec.U32(88);
        info.offPixelFormat = rec.U32(92);
        info.bOpenGL = rec.U32(96);
        if (info.cbPixelFormat != 0) {
            rec.Slice(info.offPixelFormat, info.cbPixelFormat, "pixel format");
            // The pixel format can lie before the second extension's place, so end is lowered
            // again before that extension is tested.
            if (info.offPixelFormat >= sizeof(EmrHeader)) end = std::min<uint64_t>(end, info.offPixelFormat);
        }
        if (end >= 108) {
            info.hasMicrometers = true;
            info.szlMicrometers = SizeL{rec.I32(100), rec.I32(104)};
        }
    }
    return info;
}

TEmfPoly ReadPoly(const TEmfRecord& rec) {
    NeedType(rec, {EMR_POLYBEZIER, EMR_POLYGON, EMR_POLYLINE, EMR_POLYBEZIERTO, EMR_POLYLINETO, EMR_POLYBEZIER16,
                   EMR_POLYGON16, EMR_POLYLINE16, EMR_POLYBEZIERTO16, EMR_POLYLINETO16});
    NeedSize(rec, sizeof(EmrPoly));
    EmrPoly r = rec.As<EmrPoly>();
    TEmfPoly p;
    p.bounds = r.rclBounds;
    // Among the types accepted above, the 16-bit forms have the higher numbers, so one comparison
    // tells them apart.
    p.points = PointsAt(rec, sizeof(EmrPoly), r.cptl, rec.Type() >= EMR_POLYBEZIER16);
    return p;
}

TEmfPolyPoly ReadPolyPoly(const TEmfRecord& rec) {
    NeedType(rec, {EMR_POLYPOLYLINE, EMR_POLYPOLYGON, EMR_POLYPOLYLINE16, EMR_POLYPOLYGON16});
    NeedSize(rec, sizeof(EmrPolyPoly));
    EmrPolyPoly r = rec.As<EmrPolyPoly>();
    TEmfPolyPoly p;
    p.bounds = r.rclBounds;
    p.counts = ArrayAt<uint32_t>(rec, sizeof(EmrPolyPoly), r.nPolys, "polygon counts");
    // The points follow the counts directly: with 3 polygons they start 12 bytes after the fixed
    // part.
    p.points = PointsAt(rec, sizeof(EmrPolyPoly) + uint64_t(r.nPolys) * 4, r.cptl, rec.Type() >= EMR_POLYPOLYLINE16);
    // A 64-bit sum cannot wrap, as it adds fewer than 2^32 values of 32 bits. A total below cptl
    // is accepted and leaves points that belong to no polygon, so callers should split the points
    // by the counts.
    uint64_t total = 0;
    for (uint32_t i = 0; i < p.counts.size(); ++i) total += p.counts[i];
    if (total > r.cptl) Fail("polygon counts add up to " + Num(total) + ", beyond " + Num(r.cptl) + " points");
    return p;
}

TEmfPolyDraw ReadPolyDraw(const TEmfRecord& rec) {
    NeedType(rec, {EMR_POLYDRAW, EMR_POLYDRAW16});
    NeedSize(rec, sizeof(EmrPoly));
    EmrPoly r = rec.As<EmrPoly>();
    bool small = rec.Type() == EMR_POLYDRAW16;
    TEmfPolyDraw p;
    p.bounds = r.rclBounds;
    p.points = PointsAt(rec, sizeof(EmrPoly), r.cptl, small);
    // The type bytes follow the points, so their start depends on the point size: 3 points take 12
    // bytes in the 16-bit form and 24 in the 32-bit form.
    p.types = ArrayAt<uint8_t>(rec, sizeof(EmrPoly) + uint64_t(r.cptl) * (small ? 4 : 8), r.cptl, "point types");
    return p;
}

TEmfTextRecord ReadTextOut(const TEmfRecord& rec) {
    NeedType(rec, {EMR_EXTTEXTOUTA, EMR_EXTTEXTOUTW});
    // 60 bytes is the shorter layout, without a rectangle. The longer one is tested below, once
    // the options are known.
    NeedSize(rec, 60);
    TEmfTextRecord t;
    t.wide = rec.Type() == EMR_EXTTEXTOUTW;
    std::memcpy(&t.bounds, rec.Slice(8, 16).data(), 16);
    t.graphicsMode = rec.U32(24);
    // The scales are stored as float bit patterns, so their bytes are copied; a conversion from
    // uint32_t would change the values.
    uint32_t ex = rec.U32(28), ey = rec.U32(32);
    std::memcpy(&t.exScale, &ex, 4);
    std::memcpy(&t.eyScale, &ey, 4);
    t.reference = PointL{rec.I32(36), rec.I32(40)};
    t.nChars = rec.U32(44);
    uint32_t offString = rec.U32(48);
    t.options = rec.U32(52);
    uint32_t offDx;
    // ETO_NO_RECT removes the 16-byte rectangle from the layout, which moves offDx from offset 72
    // to 56. The options must therefore be read before it.
    if (t.options & ETO_NO_RECT) {
        offDx = rec.U32(56);
    } else {
        NeedSize(rec, sizeof(EmrExtTextOut));
        std::memcpy(&t.rcl, rec.Slice(56, 16).data(), 16);
        offDx = rec.U32(72);
    }
    // An empty string leaves its offset unchecked and the view empty. The offset counts from the
    // start of the record, not from the text fields.
    if (t.nChars != 0) t.string = rec.Slice(offString, uint64_t(t.nChars) * (t.wide ? 2 : 1), "string");
    t.hasDx = offDx != 0;
    if (t.hasDx && t.nChars != 0) {
        // ETO_PDY stores a horizontal and a vertical advance per character, so 3 characters have 6
        // values. Doubling can exceed the 32-bit count of TEmfArray, hence the limit test before
        // the cast.
        uint64_t n = uint64_t(t.nChars) * ((t.options & ETO_PDY) ? 2 : 1);
        if (n > UINT32_MAX) Fail("advance array too long");
        t.dx = ArrayAt<int32_t>(rec, offDx, uint32_t(n), "advance array");
    }
    return t;
}

TEmfFontRecord ReadCreateFont(const TEmfRecord& rec) {
    NeedType(rec, {EMR_EXTCREATEFONTINDIRECTW});
    NeedSize(rec, sizeof(EmrExtCreateFontIndirectW));
    EmrExtCreateFontIndirectW r = rec.As<EmrExtCreateFontIndirectW>();
    TEmfFontRecord f;
    f.ihFont = r.ihFont;
    f.logFont = r.elfw;
    // NeedSize has made sure that the start lies within the record, so substr does not throw; a
    // record of exactly the fixed size gives an empty view.
    f.extra = rec.Bytes().substr(sizeof(EmrExtCreateFontIndirectW));
    return f;
}

TEmfExtPenRecord ReadExtCreatePen(const TEmfRecord& rec) {
    NeedType(rec, {EMR_EXTCREATEPEN});
    NeedSize(rec, sizeof(EmrExtCreatePen));
    EmrExtCreatePen r = rec.As<EmrExtCreatePen>();
    TEmfExtPenRecord p;
    p.ihPen = r.ihPen;
    p.elp = r.elp;
    p.styleEntries = ArrayAt<uint32_t>(rec, sizeof(EmrExtCreatePen), r.elp.elpNumEntries, "pen style entries");
    // Just the ranges of the two bitmap parts are checked here; their contents do not go through
    // CheckDib.
    p.bmi = OptionalRange(rec, r.offBmi, r.cbBmi, "brush bitmap header");
    p.bits = OptionalRange(rec, r.offBits, r.cbBits, "brush bitmap bits");
    return p;
}

TEmfCommentRecord ReadComment(const TEmfRecord& rec) {
    NeedType(rec, {EMR_GDICOMMENT});
    NeedSize(rec, sizeof(EmrGdiComment));
    TEmfCommentRecord c;
    // The length comes from the record's own field, so padding after the data is left out: 5 data
    // bytes in a record padded to 4 bytes have 3 more behind them that the view omits.
    c.data = rec.Slice(sizeof(EmrGdiComment), rec.U32(8), "comment data");
    return c;
}

TEmfRegionRecord ReadRegion(const TEmfRecord& rec) {
    NeedType(rec, {EMR_FILLRGN, EMR_FRAMERGN, EMR_INVERTRGN, EMR_PAINTRGN, EMR_EXTSELECTCLIPRGN});
    NeedSize(rec, FixedSize(rec.Type()));
    TEmfRegionRecord g;
    uint32_t cb, off;
    // The layouts differ in where the region data starts: 16 for EXTSELECTCLIPRGN, which has no
    // bounds, 28 for INVERTRGN and PAINTRGN, 32 for FILLRGN after its brush, and 40 for FRAMERGN
    // after its brush and stroke size.
    if (rec.Type() == EMR_EXTSELECTCLIPRGN) {
        cb = rec.U32(8);
        g.mode = rec.U32(12);
        off = 16;
    } else {
        std::memcpy(&g.bounds, rec.Slice(8, 16).data(), 16);
        cb = rec.U32(24);
        off = 28;
        if (rec.Type() == EMR_FILLRGN || rec.Type() == EMR_FRAMERGN) {
            g.ihBrush = rec.U32(28);
            off = 32;
        }
        if (rec.Type() == EMR_FRAMERGN) {
            g.stroke = SizeL{rec.I32(32), rec.I32(36)};
            off = 40;
        }
        if (cb == 0) Fail("region record without region data");
    }
    std::string_view data = rec.Slice(off, cb, "region data");
    // EXTSELECTCLIPRGN alone gets here with no data; mode is then set and hasRegion stays false.
    if (cb == 0) return g;
    if (cb < sizeof(RgnDataHeader)) Fail("region data shorter than its header");
    g.hasRegion = true;
    std::memcpy(&g.region, data.data(), sizeof(RgnDataHeader));
    // Dividing the room after the header avoids an overflow in nCount times the rectangle size.
    // With a 32-byte header and 16-byte rectangles, 64 bytes of data allow at most 2.
    if (g.region.nCount > (cb - sizeof(RgnDataHeader)) / sizeof(RectL))
        Fail("region of " + Num(g.region.nCount) + " rectangles outside its data");
    g.rects =
        TEmfArray<RectL>(data.substr(sizeof(RgnDataHeader), size_t(g.region.nCount) * sizeof(RectL)), g.region.nCount);
    return g;
}

TEmfBitmapRecord ReadBitmap(const TEmfRecord& rec) {
    NeedType(rec, {EMR_BITBLT, EMR_STRETCHBLT, EMR_STRETCHDIBITS, EMR_TRANSPARENTBLT, EMR_ALPHABLEND,
                   EMR_SETDIBITSTODEVICE});
    NeedSize(rec, FixedSize(rec.Type()));
    TEmfBitmapRecord b;
    uint32_t cbBmi, cbBits;
    // Three layouts are folded into one structure. Each branch sets the offsets in b and the
    // lengths in cbBmi and cbBits, which the shared checks below rely on.
    if (rec.Type() == EMR_STRETCHDIBITS) {
        EmrStretchDIBits r = rec.As<EmrStretchDIBits>();
        b.bounds = r.rclBounds;
        b.xDest = r.xDest;
        b.yDest = r.yDest;
        b.cxDest = r.cxDest;
        b.cyDest = r.cyDest;
        b.xSrc = r.xSrc;
        b.ySrc = r.ySrc;
        b.cxSrc = r.cxSrc;
        b.cySrc = r.cySrc;
        b.rop = r.dwRop;
        b.usage = r.iUsageSrc;
        b.offBmi = r.offBmiSrc;
        cbBmi = r.cbBmiSrc;
        b.offBits = r.offBitsSrc;
        cbBits = r.cbBitsSrc;
    } else if (rec.Type() == EMR_SETDIBITSTODEVICE) {
        EmrSetDIBitsToDevice r = rec.As<EmrSetDIBitsToDevice>();
        b.bounds = r.rclBounds;
        b.xDest = r.xDest;
        b.yDest = r.yDest;
        // This record does not stretch, so the source extent serves as the destination extent too.
        b.cxDest = r.cxSrc;
        b.cyDest = r.cySrc;
        b.xSrc = r.xSrc;
        b.ySrc = r.ySrc;
        b.cxSrc = r.cxSrc;
        b.cySrc = r.cySrc;
        b.usage = r.iUsageSrc;
        b.startScan = r.iStartScan;
        b.scans = r.cScans;
        b.offBmi = r.offBmiSrc;
        cbBmi = r.cbBmiSrc;
        b.offBits = r.offBitsSrc;
        cbBits = r.cbBitsSrc;
    } else {
        EmrBitBlt r = rec.As<EmrBitBlt>();
        b.bounds = r.rclBounds;
        b.xDest = r.xDest;
        b.yDest = r.yDest;
        b.cxDest = r.cxDest;
        b.cyDest = r.cyDest;
        b.xSrc = r.xSrc;
        b.ySrc = r.ySrc;
        b.cxSrc = r.cxDest;
        b.cySrc = r.cyDest;
        b.rop = r.dwRop;
        b.xformSrc = r.xformSrc;
        b.bkColorSrc = r.crBkColorSrc;
        b.usage = r.iUsageSrc;
        b.offBmi = r.offBmiSrc;
        cbBmi = r.cbBmiSrc;
        b.offBits = r.offBitsSrc;
        cbBits = r.cbBitsSrc;
        // The stretching types share the BITBLT layout up to byte 100 and then add their own
        // source extent, which replaces the destination extent copied above.
        if (rec.Type() != EMR_BITBLT) {
            b.cxSrc = rec.I32(100);
            b.cySrc = rec.I32(104);
        }
    }
    if (b.offBmi != 0) b.bmi = rec.Slice(b.offBmi, cbBmi, "bitmap header");
    if (b.offBits != 0) b.bits = rec.Slice(b.offBits, cbBits, "bitmap bits");
    // A blit without a source, such as a pattern fill, has zero offsets and skips the bitmap
    // checks.
    if (b.HasBitmap()) {
        // CheckDib takes 0 rows to mean the header's height, so a scan count of 0 must be refused
        // before it gets there. Otherwise scans gives the rows present, which may be a band of the
        // whole image.
        if (b.scans == 0 && rec.Type() == EMR_SETDIBITSTODEVICE) Fail("no scan lines");
        CheckDib(b.bmi, b.bits, b.usage, b.scans);
    }
    return b;
}

TEmfGradientRecord ReadGradientFill(const TEmfRecord& rec) {
    NeedType(rec, {EMR_GRADIENTFILL});
    NeedSize(rec, sizeof(EmrGradientFill));
    EmrGradientFill r = rec.As<EmrGradientFill>();
    TEmfGradientRecord g;
    g.bounds = r.rclBounds;
    g.mode = r.ulMode;
    g.meshCount = r.nTri;
    uint64_t perMesh;
    switch (r.ulMode) {
        case GRADIENT_FILL_RECT_H:
        case GRADIENT_FILL_RECT_V: perMesh = 2; break;
        case GRADIENT_FILL_TRIANGLE: perMesh = 3; break;
        default: Fail("gradient mode " + Num(r.ulMode));
    }
    g.vertices = ArrayAt<TriVertex>(rec, sizeof(EmrGradientFill), r.nVer, "vertices");
    // Computed in 64 bits because nTri alone may fill 32; the result must fit the 32-bit count of
    // TEmfArray before it is cast. Two triangles need 6 indices.
    uint64_t n = perMesh * r.nTri;
    if (n > UINT32_MAX) Fail("gradient mesh too large");
    g.indices = ArrayAt<uint32_t>(rec, sizeof(EmrGradientFill) + uint64_t(r.nVer) * sizeof(TriVertex), uint32_t(n),
                                  "gradient mesh");
    // Comparing the indices here lets callers look up vertices without meeting an index beyond the
    // array.
    for (uint32_t i = 0; i < g.indices.size(); ++i)
        if (g.indices[i] >= r.nVer)
            Fail("gradient vertex index " + Num(g.indices[i]) + " beyond " + Num(r.nVer) + " vertices");
    return g;
}

// --- Checking any record -----------------------------------------------------

void CheckRecord(const TEmfRecord& rec, uint32_t handles) {
    NeedSize(rec, FixedSize(rec.Type()));
    switch (rec.Type()) {
        case EMR_HEADER: ReadHeader(rec); break;
        case EMR_EOF: {
            uint32_t n = rec.U32(8);
            // Without palette entries the offset is ignored, whatever it holds.
            if (n != 0) rec.Slice(rec.U32(12), uint64_t(n) * 4, "palette entries");
            break;
        }
        case EMR_POLYBEZIER:
        case EMR_POLYGON:
        case EMR_POLYLINE:
        case EMR_POLYBEZIERTO:
        case EMR_POLYLINETO:
        case EMR_POLYBEZIER16:
        case EMR_POLYGON16:
        case EMR_POLYLINE16:
        case EMR_POLYBEZIERTO16:
        case EMR_POLYLINETO16: ReadPoly(rec); break;
        case EMR_POLYPOLYLINE:
        case EMR_POLYPOLYGON:
        case EMR_POLYPOLYLINE16:
        case EMR_POLYPOLYGON16: ReadPolyPoly(rec); break;
        case EMR_POLYDRAW:
        case EMR_POLYDRAW16: ReadPolyDraw(rec); break;
        case EMR_EXTTEXTOUTA:
        case EMR_EXTTEXTOUTW: ReadTextOut(rec); break;
        case EMR_POLYTEXTOUTA:
        case EMR_POLYTEXTOUTW: {
            uint32_t count = rec.U32(36);
            bool wide = rec.Type() == EMR_POLYTEXTOUTW;
            // Slicing the whole entry table first limits count by the record's size, so the loop
            // below cannot run on for a huge claimed count.
            rec.Slice(40, uint64_t(count) * sizeof(EmrText), "text entries");
            for (uint32_t i = 0; i < count; ++i) {
                // Within an entry, the character count is at 8, the string offset at 12 and the
                // advance offset at 36. Both offsets count from the start of the record, not from
                // the entry.
                uint64_t base = 40 + uint64_t(i) * sizeof(EmrText);
                uint32_t n = rec.U32(base + 8);
                if (n == 0) continue;
                rec.Slice(rec.U32(base + 12), uint64_t(n) * (wide ? 2 : 1), "string");
                uint32_t offDx = rec.U32(base + 36);
                if (offDx != 0) rec.Slice(offDx, uint64_t(n) * 4, "advance array");
            }
            break;
        }
        case EMR_SMALLTEXTOUT: {
            uint32_t n = rec.U32(16), options = rec.U32(20);
            // The string follows the fixed part directly, at 36, or at 52 when a 16-byte rectangle
            // comes between. ETO_SMALL_CHARS stores one byte per character instead of two.
            uint64_t off = 36 + ((options & ETO_NO_RECT) ? 0 : 16);
            rec.Slice(off, uint64_t(n) * ((options & ETO_SMALL_CHARS) ? 1 : 2), "string");
            break;
        }
        case EMR_EXTCREATEFONTINDIRECTW: NeedIndex(ReadCreateFont(rec).ihFont, handles, false, "font index"); break;
        case EMR_CREATEPEN:
        case EMR_CREATEBRUSHINDIRECT:
        case EMR_CREATEPALETTE:
            NeedIndex(rec.U32(8), handles, false, "object index");
            // The word at 12 holds the palette version in its low half and the entry count in its
            // high half: 0x00100300 means 16 entries, or 64 bytes from offset 16.
            if (rec.Type() == EMR_CREATEPALETTE) rec.Slice(16, uint64_t(rec.U32(12) >> 16) * 4, "palette entries");
            break;
        case EMR_EXTCREATEPEN: NeedIndex(ReadExtCreatePen(rec).ihPen, handles, false, "pen index"); break;
        case EMR_CREATEMONOBRUSH:
        case EMR_CREATEDIBPATTERNBRUSHPT:
            NeedIndex(rec.U32(8), handles, false, "brush index");
            OptionalRange(rec, rec.U32(16), rec.U32(20), "brush bitmap header");
            OptionalRange(rec, rec.U32(24), rec.U32(28), "brush bitmap bits");
            break;
        // Stock objects can be selected but not created or deleted, which is why the flag differs
        // between these cases.
        case EMR_SELECTOBJECT: NeedIndex(rec.U32(8), handles, true, "object index"); break;
        case EMR_DELETEOBJECT: NeedIndex(rec.U32(8), handles, false, "object index"); break;
        case EMR_SELECTPALETTE: NeedIndex(rec.U32(8), handles, true, "palette index"); break;
        case EMR_SETPALETTEENTRIES:
            NeedIndex(rec.U32(8), handles, false, "palette index");
            rec.Slice(20, uint64_t(rec.U32(16)) * 4, "palette entries");
            break;
        case EMR_RESIZEPALETTE:
        case EMR_SETCOLORSPACE:
        case EMR_DELETECOLORSPACE: NeedIndex(rec.U32(8), handles, false, "object index"); break;
        case EMR_GDICOMMENT: ReadComment(rec); break;
        case EMR_FILLRGN:
        case EMR_FRAMERGN: {
            TEmfRegionRecord g = ReadRegion(rec);
            NeedIndex(g.ihBrush, handles, true, "brush index");
            break;
        }
        case EMR_INVERTRGN:
        case EMR_PAINTRGN:
        case EMR_EXTSELECTCLIPRGN: ReadRegion(rec); break;
        case EMR_BITBLT:
        case EMR_STRETCHBLT:
        case EMR_STRETCHDIBITS:
        case EMR_TRANSPARENTBLT:
        case EMR_ALPHABLEND:
        case EMR_SETDIBITSTODEVICE: ReadBitmap(rec); break;
        // The offset and length pairs are range-checked without looking at the bitmaps. PLGBLT
        // below has the same four pairs 12 bytes further on.
        case EMR_MASKBLT:
            OptionalRange(rec, rec.U32(84), rec.U32(88), "bitmap header");
            OptionalRange(rec, rec.U32(92), rec.U32(96), "bitmap bits");
            OptionalRange(rec, rec.U32(112), rec.U32(116), "mask header");
            OptionalRange(rec, rec.U32(120), rec.U32(124), "mask bits");
            break;
        case EMR_PLGBLT:
            OptionalRange(rec, rec.U32(96), rec.U32(100), "bitmap header");
            OptionalRange(rec, rec.U32(104), rec.U32(108), "bitmap bits");
            OptionalRange(rec, rec.U32(124), rec.U32(128), "mask header");
            OptionalRange(rec, rec.U32(132), rec.U32(136), "mask bits");
            break;
        case EMR_GRADIENTFILL: ReadGradientFill(rec); break;
        // Types without a case pass once their size has been checked above.
        default: break;
    }
}

// --- The walk ----------------------------------------------------------------

TEmfReader::TEmfReader(std::string_view data) : fData(data), fLimit(data.size()) {}

// Ends the walk without reporting a record, so fSkipCount does not change.
TEmfReader::TStep TEmfReader::End(std::string reason) {
    fDone = true;
    if (fEndReason.empty()) fEndReason = std::move(reason);
    return TStep::End;
}

TEmfReader::TStep TEmfReader::Fatal(TEmfSkip& skip, uint32_t type, uint32_t size, std::string reason) {
    // The reason is copied into skip before it is moved into fEndReason; the other order would
    // leave skip without it. The caller sees Skipped once, and later steps return End.
    skip = TEmfSkip{fPos, type, size, reason, true};
    ++fSkipCount;
    fDone = true;
    fEndReason = std::move(reason);
    return TStep::Skipped;
}

TEmfReader::TStep TEmfReader::Step(TEmfRecord& rec, TEmfSkip& skip) {
    if (fDone) return TStep::End;
    if (fPos == fLimit) return End(fData.empty() ? "empty data" : "no EMR_EOF before the end of the data");
    // fPos does not pass fLimit, since a size beyond left is refused below, so this subtraction
    // cannot wrap.
    uint64_t left = fLimit - fPos;
    if (left < 8) return Fatal(skip, 0, 0, Num(left) + " bytes left, too few for a record");
    uint32_t type = Rd32(fData, size_t(fPos)), size = Rd32(fData, size_t(fPos) + 4);
    // The size includes the 8 bytes of type and size. A size of 0 would also keep the walk on the
    // same record for ever.
    if (size < 8) return Fatal(skip, type, size, "nSize " + Num(size) + " below 8");
    if (size % 4 != 0) return Fatal(skip, type, size, "nSize " + Num(size) + " not a multiple of 4");
    if (size > left)
        return Fatal(skip, type, size,
                     "nSize " + Num(size) + " beyond the end of the data (" + Num(left) + " bytes left)");
    TEmfRecord r(fData.substr(size_t(fPos), size), fPos);

    if (!fStarted) {
        fStarted = true;
        // A bad first record ends the walk, because later checks need the header's handle count.
        if (type != EMR_HEADER) return Fatal(skip, type, size, "first record is not EMR_HEADER");
        try {
            fHeader = ReadHeader(r);
        } catch (const EEmfError& e) {
            return Fatal(skip, type, size, std::string("unusable header: ") + e.what());
        }
        fHasHeader = true;
        uint32_t nBytes = fHeader.header.nBytes;
        // nBytes can shorten the walk but not extend it. For 1000 bytes of data, 800 stops the
        // walk at 800, while 1200 sets fTruncated and keeps the limit at 1000. A value smaller
        // than the header record is ignored, so that fPos stays within fLimit.
        if (nBytes > fData.size())
            fTruncated = true;
        else if (nBytes >= size)
            fLimit = nBytes;
        fPos += size;
        rec = r;
        return TStep::Record;
    }

    // Moving on before the check lets the walk continue after a record that fails, as its size has
    // already proved usable.
    fPos += size;
    std::string why;
    if (type == EMR_HEADER) {
        why = "EMR_HEADER after the first record";
    } else {
        try {
            CheckRecord(r, HandleCount());
        } catch (const EEmfError& e) {
            why = e.what();
        }
    }
    // EMR_EOF ends the walk even if its palette is faulty; such a record is returned as skipped
    // with fReachedEof set.
    if (type == EMR_EOF) {
        fDone = true;
        fReachedEof = true;
    }
    if (!why.empty()) {
        // The offset comes from the record because fPos already points past it.
        skip = TEmfSkip{r.Offset(), type, size, std::move(why), false};
        ++fSkipCount;
        return TStep::Skipped;
    }
    rec = r;
    return TStep::Record;
}

bool TEmfReader::Next(TEmfRecord& rec) {
    TEmfSkip skip;
    // The loop ends because a step either advances fPos or sets fDone. Details of skipped records
    // are dropped here, though SkipCount still counts them.
    for (;;) {
        switch (Step(rec, skip)) {
            case TStep::Record: return true;
            case TStep::Skipped: continue;
            case TStep::End: return false;
        }
    }
}

uint64_t EnumEmfRecords(std::string_view data, const std::function<void(const TEmfRecord&)>& onRecord,
                        const std::function<void(const TEmfSkip&)>& onSkip) {
    TEmfReader reader(data);
    TEmfRecord rec;
    TEmfSkip skip;
    uint64_t n = 0;
    for (;;) {
        // Calls Step rather than Next, so that skipped records reach onSkip. Records are counted
        // even when onRecord is empty.
        TEmfReader::TStep s = reader.Step(rec, skip);
        if (s == TEmfReader::TStep::End) break;
        if (s == TEmfReader::TStep::Record) {
            ++n;
            if (onRecord) onRecord(rec);
        } else if (onSkip) {
            onSkip(skip);
        }
    }
    return n;
}

}  // namespace qel
