// Raster-operation idioms: sequences of records that only make sense on a
// raster device, drawn as what they show.
#include "pdf/gdi/PdfRasterIdioms.h"

#include <algorithm>
#include <unordered_set>

#include "pdf/document/PdfDocument.h"
#include "platform/emf/EmfReader.h"

namespace qel {

using namespace emf;

namespace {

constexpr uint32_t kSrcPaint = 0x00EE0086;   // source OR destination
constexpr uint32_t kSrcAnd = 0x008800C6;     // source AND destination
constexpr uint32_t kSrcInvert = 0x00660046;  // source XOR destination
constexpr uint32_t kPatInvert = 0x005A0049;  // pattern XOR destination

bool IsBitmapRecord(uint32_t type) { return type == EMR_BITBLT || type == EMR_STRETCHBLT || type == EMR_STRETCHDIBITS; }

bool IsPolygonRecord(uint32_t type) {
    return type == EMR_POLYGON || type == EMR_POLYGON16 || type == EMR_POLYPOLYGON || type == EMR_POLYPOLYGON16;
}

// The raster operation of a bitmap record, or 0.
uint32_t RopOf(const TEmfRecord& rec) {
    if (!IsBitmapRecord(rec.Type())) return 0;
    return ReadBitmap(rec).rop;
}

// Mixing modes of pens and brushes (SETROP2).
constexpr uint32_t kR2Black = 1, kR2XorPen = 7, kR2CopyPen = 13;

// The mode follows 8 bytes of record type and size, hence the 12. A result of 0 means the record
// sets no mode, which the loops of PlayXorPenClip rely on.
uint32_t Rop2Of(const TEmfRecord& rec) { return rec.Type() == EMR_SETROP2 && rec.Size() >= 12 ? rec.U32(8) : 0; }

bool IsFillRecord(uint32_t type) {
    switch (type) {
        case EMR_POLYGON:
        case EMR_POLYGON16:
        case EMR_POLYPOLYGON:
        case EMR_POLYPOLYGON16:
        case EMR_RECTANGLE:
        case EMR_ELLIPSE:
        case EMR_ROUNDRECT:
        case EMR_GRADIENTFILL: return true;
        default: return false;
    }
}

// Records that only set state, met between the idiom's fills.
bool IsStateRecord(uint32_t type) {
    // A record that is neither listed here nor a fill makes TXorPart::Add refuse, and
    // PlayXorPenClip then gives the idiom up.
    switch (type) {
        case EMR_SAVEDC:
        case EMR_RESTOREDC:
        case EMR_INTERSECTCLIPRECT:
        case EMR_EXCLUDECLIPRECT:
        case EMR_SELECTOBJECT:
        case EMR_DELETEOBJECT:
        case EMR_CREATEPEN:
        case EMR_EXTCREATEPEN:
        case EMR_CREATEBRUSHINDIRECT:
        case EMR_SETPOLYFILLMODE:
        case EMR_SETBKMODE:
        case EMR_SETBKCOLOR:
        case EMR_MOVETOEX:
        case EMR_SETWORLDTRANSFORM:
        case EMR_MODIFYWORLDTRANSFORM: return true;
        default: return false;
    }
}

// The records of one part of the idiom; Saves counts SAVEDC less RESTOREDC
// (relative by one), which must come back to 0.
struct TXorPart {
    std::vector<TEmfRecord> Records;
    int Saves = 0;
    bool Balanced = true;
    bool Add(const TEmfRecord& r) {
        if (!IsStateRecord(r.Type()) && !IsFillRecord(r.Type())) return false;
        if (r.Type() == EMR_SAVEDC) ++Saves;
        if (r.Type() == EMR_RESTOREDC) {
            // A restore by anything but -1, or one without a save before it in the same part,
            // spoils the part for good. RESTOREDC followed by SAVEDC brings Saves back to 0, yet
            // Closed stays false.
            if (r.Size() < 12 || r.I32(8) != -1 || Saves == 0) Balanced = false;
            --Saves;
        }
        constexpr size_t kMaxRecords = 1 << 16;
        // Limits the records held for one part to 65536.
        if (Records.size() >= kMaxRecords) return false;
        Records.push_back(r);
        return true;
    }
    bool Closed() const { return Balanced && Saves == 0; }
    // The fills and the brushes made for them, which both XORs share.
    std::vector<std::string_view> Fills() const {
        // Compared as raw bytes, in order. For brushes the first 12 bytes (type, size and index)
        // are left out, because the same brush may be created under another index the second time.
        std::vector<std::string_view> f;
        for (const TEmfRecord& r : Records)
            if (IsFillRecord(r.Type()))
                f.push_back(r.Bytes());
            else if (r.Type() == EMR_CREATEBRUSHINDIRECT)
                f.push_back(r.Bytes().substr(std::min<size_t>(12, r.Size())));  // not its index
        return f;
    }
};

bool SameBox(const TPdfBox& a, const TPdfBox& b) {
    return a.Left == b.Left && a.Top == b.Top && a.Width == b.Width && a.Height == b.Height;
}

}  // namespace

// Returns true when the idiom was drawn, with reader moved past its records. On false the reader
// has not moved, so rec and what follows can still be replayed one by one. Look-ahead runs on a
// copy of the reader for that reason.
bool TPdfEnum::PlayRasterIdiom(const TEmfRecord& rec, TEmfReader& reader) {
    if (Rop2Of(rec) == kR2XorPen) return PlayXorPenClip(rec, reader);
    const uint32_t rop = RopOf(rec);
    if (rop != kSrcPaint && rop != kSrcAnd && rop != kSrcInvert && rop != kPatInvert) return false;
    TEmfReader ahead = reader;
    TEmfRecord second;
    if (!ahead.Next(second)) return false;
    if (rop == kSrcPaint || rop == kSrcAnd) {
        const uint32_t other = RopOf(second);
        // The pair counts in either order, OR then AND or AND then OR, but two of the same kind do
        // not.
        if (other != (rop == kSrcPaint ? kSrcAnd : kSrcPaint)) return false;
        if (!PlayMaskedBitmap(rec, second)) return false;
        reader = ahead;
        return true;
    }
    TEmfRecord third;
    // The third record must equal the first byte for byte, because XOR with the same source twice
    // cancels: 0x0F ^ 0x33 = 0x3C, and 0x3C ^ 0x33 = 0x0F. Outside the polygon the destination
    // therefore comes back; where the polygon left black, the source itself remains.
    if (!IsPolygonRecord(second.Type()) || !ahead.Next(third) || third.Bytes() != rec.Bytes()) return false;
    if (!PlayXorClip(rec, second)) return false;
    reader = ahead;
    return true;
}

// Merges the two bitmaps into one image. While fCapture is set, OnBitmap hands its bitmap over
// instead of drawing it, so returning false after the captures leaves the pair to the caller.
bool TPdfEnum::PlayMaskedBitmap(const TEmfRecord& first, const TEmfRecord& second) {
    TCapturedBitmap a, b;
    fCapture = &a;
    try {
        OnBitmap(first);
        fCapture = &b;
        OnBitmap(second);
    } catch (...) {
        // The pointer refers to a local and must not outlive this call, also when OnBitmap raises.
        fCapture = nullptr;
        throw;
    }
    fCapture = nullptr;
    // Pixels are paired by their index, so both bitmaps must land on the same box and, below, have
    // the same size.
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
            // For a destination d, (d | 0) & 0xFFFFFF and (d & 0xFFFFFF) | 0 both give d, so the
            // order does not matter for this test.
            const bool see = p == 0 && m == 0xFFFFFF;
            clear[size_t(y) * size_t(w) + size_t(x)] = see;
            if (see) {
                anyClear = true;
                continue;
            }
            anyOpaque = true;
            // On black, OR first gives (0 | p) & m = p & m, and AND first gives (0 & m) | p = p.
            // With p = 0x00FF00 and m = 0 the first order shows black, the second green.
            const uint32_t c = orFirst ? (p & m) : p;
            out.SetPixel(x, y, c);
            if (used.size() < 4096) used.insert(c);
        }
    }
    // Still true: the pair is dealt with and must not be replayed record by record.
    if (!anyOpaque) return true;  // nothing shows
    if (anyClear) {
        // A colour key no opaque pixel has.
        uint32_t key = RGBColor(255, 0, 255);
        while (used.count(key)) key = (key + 0x010203) & 0xFFFFFF;
        // Clear pixels were passed over in the first loop, since the key can be chosen only once
        // the opaque colours are known.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (clear[size_t(y) * size_t(w) + size_t(x)]) out.SetPixel(x, y, key);
        out.SetTransparentColor(key);
    }
    const TPdfBox clip = GetClipRect();
    TPdfDocument* doc = fCanvas->Doc();
    if (clip.Width > 0 && clip.Height > 0)
        doc->CreateOrGetImage(&out, &a.DrawAt, &clip);
    else
        doc->CreateOrGetImage(&out, &a.DrawAt, nullptr);
    return true;
}

// Draws the XOR's source once, clipped to the polygon, in place of the three records. The cases
// that return false are settled before the canvas state is saved, so nothing has to be undone for
// them. An XOR by bitmap needs its source captured; an XOR by pattern needs a brush that is not
// null.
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
    // Paired with the GRestore below, which takes the polygon clip off again.
    c.GSave();
    const auto figure = [&](const TEmfPoints& pts, uint32_t from, uint32_t count) {
        if (count == 0) return;
        fMap->MoveToInt(pts[from].x, pts[from].y);
        for (uint32_t i = 1; i < count; ++i) fMap->LineToInt(pts[from + i].x, pts[from + i].y);
        c.Closepath();
    };
    if (fill.Type() == EMR_POLYGON || fill.Type() == EMR_POLYGON16) {
        const TEmfPoly poly = ReadPoly(fill);
        figure(poly.points, 0, poly.points.size());
    } else {
        const TEmfPolyPoly pp = ReadPolyPoly(fill);
        uint32_t k = 0;
        for (uint32_t f = 0; f < pp.counts.size(); ++f) {
            // A count may claim more points than the record holds: counts 4 and 5 over 7 points
            // give figures of 4 and 3. Once the points run out, the remaining figures are empty
            // and are passed over.
            const uint32_t count = std::min(pp.counts[f], pp.points.size() - k);
            figure(pp.points, k, count);
            k += count;
        }
    }
    // ALTERNATE is the even-odd rule, so overlapping figures leave holes in the clip as they would
    // in the fill.
    if (s.PolyFillMode == int32_t(ALTERNATE))
        c.EoClip();
    else
        c.Clip();
    c.NewPath();
    c.SetNewPathFlag(false);
    // The XOR's source, drawn once inside it.
    if (blt.rop == kSrcInvert) {
        // No clip rectangle is passed, as the polygon is already the canvas's clip.
        fCanvas->Doc()->CreateOrGetImage(&source.Bitmap, &source.DrawAt, nullptr);
    } else {
        // The far edges are added in 64 bits and clamped: 2147483000 + 1000 becomes 2147483647
        // instead of wrapping to a negative edge.
        FillRectangle(TPdfIntRect{blt.xDest, blt.yDest,
                                  int32_t(std::clamp<int64_t>(int64_t(blt.xDest) + blt.cxDest, INT32_MIN, INT32_MAX)),
                                  int32_t(std::clamp<int64_t>(int64_t(blt.yDest) + blt.cyDest, INT32_MIN, INT32_MAX))},
                      true);
    }
    c.GRestore();
    // GRestore brought back the older colours and pen on the canvas, so the remembered ones may no
    // longer match. The -1 values make the next drawing set them afresh.
    fFillColor = fStrokeColor = -1;
    fPenStyle = -1;
    fPenWidth = -1;
    return true;
}

// Looks for fills under XOR, a black polygon as mask, and the same fills under XOR again, which
// together show the fills inside the polygon only. The records are first gathered into three parts
// and checked, and each return of false comes before anything is played. Only then is state
// replayed and the polygon made a clip for the second fills.
bool TPdfEnum::PlayXorPenClip(const TEmfRecord& rec, TEmfReader& reader) {
    if (Capturing()) return false;
    TEmfReader ahead = reader;
    TEmfRecord r;
    // A look that finds no idiom is paid for from the replay's allowance.
    struct TCharge {
        // A reference to fXorLookAhead, lowered by the destructor on each return that found
        // nothing. With 1000 left, a failed look over 300 records leaves 700; at 0 the next look
        // stops at once. This bounds the rereading in a metafile with many XOR modes and no idiom.
        uint64_t& left;
        uint64_t read = 0;
        bool found = false;
        ~TCharge() {
            if (!found) left -= std::min(left, read);
        }
    } charge{fXorLookAhead};
    const auto next = [&]() {
        if (charge.read >= fXorLookAhead) return false;
        ++charge.read;
        return ahead.Next(r);
    };
    // The fills under XOR, up to the mode the mask is drawn in.
    TXorPart first, mask, second;
    uint32_t maskMode = 0;
    for (;;) {
        if (!next()) return false;
        const uint32_t mode = Rop2Of(r);
        // Setting XOR again inside the first part changes nothing, so it is passed over.
        if (mode == kR2XorPen) continue;
        if (mode != 0) {
            maskMode = mode;
            break;
        }
        if (!first.Add(r)) return false;
    }
    // The mask has to paint black: by the mode itself, or by copying a brush that is checked
    // further down.
    if (maskMode != kR2CopyPen && maskMode != kR2Black) return false;
    // The mask, up to XOR again.
    for (;;) {
        if (!next()) return false;
        const uint32_t mode = Rop2Of(r);
        if (mode == kR2XorPen) break;
        // Inside the mask a mode other than XOR ends the attempt, as its fill could then mix
        // differently from maskMode.
        if (mode != 0) return false;
        if (!mask.Add(r)) return false;
    }
    // The same fills again, up to the next mode.
    for (;;) {
        // The reader is copied before each record so that the one ending this part, a SETROP2 or
        // EOF, can be given back and replayed by the caller.
        TEmfReader before = ahead;
        if (!next() || r.Type() == EMR_SETROP2 || r.Type() == EMR_EOF) {
            ahead = before;
            break;
        }
        if (!second.Add(r)) return false;
    }
    const std::vector<std::string_view> fills = first.Fills();
    // Each part must also close the saves it opens. The parts are replayed around a clip added
    // between them, and an open save would shift the state it belongs to.
    if (fills.empty() || first.Records.empty() || fills != second.Fills() || !first.Closed() || !mask.Closed() ||
        !second.Closed())
        return false;

    // One polygon in the mask, drawn black: the copy mode needs a solid
    // black brush selected for it.
    const TEmfRecord* shape = nullptr;
    // R2_BLACK paints black whatever the brush, so brushes are followed only for the copy mode.
    bool black = maskMode == kR2Black;
    std::vector<std::pair<uint32_t, bool>> brushes;  // created here: index, solid black
    for (const TEmfRecord& m : mask.Records) {
        if (IsFillRecord(m.Type())) {
            // A second fill, or one that is not a polygon, cannot be turned into the single clip
            // path built below.
            if (shape || !IsPolygonRecord(m.Type())) return false;
            shape = &m;
        } else if (m.Type() == EMR_CREATEBRUSHINDIRECT && maskMode == kR2CopyPen) {
            const EmrCreateBrushIndirect b = m.As<EmrCreateBrushIndirect>();
            brushes.emplace_back(b.ihBrush, b.lb.lbStyle == BS_SOLID && (b.lb.lbColor & 0xFFFFFF) == 0);
        } else if (m.Type() == EMR_SELECTOBJECT && maskMode == kR2CopyPen && !shape) {
            // Only selections before the polygon are looked at, since later ones cannot change
            // what it was filled with.
            const uint32_t index = m.U32(8);
            if (IsStockObject(index)) {
                const uint32_t n = index & ~ENHMETA_STOCK_OBJECT;
                // Stock brushes have the numbers up to NULL_BRUSH; selecting a stock pen or font,
                // which lie above, leaves the brush as it was.
                if (n <= NULL_BRUSH) black = n == BLACK_BRUSH;
            } else {
                // Searched from the newest, because an index can be used again after its object
                // was deleted.
                for (auto it = brushes.rbegin(); it != brushes.rend(); ++it)
                    if (it->first == index) {
                        black = it->second;
                        break;
                    }
            }
        }
    }
    if (!shape || !black) return false;
    // From here on the records are played, so the look is not charged.
    charge.found = true;

    // Each record on its own, as the replay would: one that fails is skipped.
    const auto play = [&](const TEmfRecord& x) {
        // The depth of saved states is noted before the record runs, so that recovery knows the
        // level to return to.
        const size_t depth = fPort.SavedStates();
        try {
            EnumMetaRecordProc(x);
        } catch (const std::exception&) {
            RecoverFromRecord(depth);
        }
    };
    // The first fills only set their state; the mask's polygon becomes a
    // clip path over the second fills.
    for (const TEmfRecord& x : first.Records)
        if (!IsFillRecord(x.Type())) play(x);
    // Creating, selecting and deleting must still happen here, as the second part may select
    // objects by indices these records set up.
    for (const TEmfRecord& x : mask.Records)
        if (!IsFillRecord(x.Type())) play(x);
    if (fInLined) StrokePendingLine();
    TPdfCanvas& c = *fCanvas;
    // Until EndPathCapture the path operators are collected as text, which lets the polygon be
    // kept as a clip path in the state.
    BeginPathCapture();
    const auto figure = [&](const TEmfPoints& pts, size_t from, size_t count) {
        if (count == 0) return;
        fMap->MoveToInt(pts[from].x, pts[from].y);
        for (size_t i = 1; i < count; ++i) fMap->LineToInt(pts[from + i].x, pts[from + i].y);
        c.Closepath();
    };
    try {
        if (shape->Type() == EMR_POLYGON || shape->Type() == EMR_POLYGON16) {
            const TEmfPoly poly = ReadPoly(*shape);
            figure(poly.points, 0, poly.points.size());
        } else {
            const TEmfPolyPoly pp = ReadPolyPoly(*shape);
            size_t k = 0;
            for (uint32_t f = 0; f < pp.counts.size(); ++f) {
                const size_t n = std::min<size_t>(pp.counts[f], pp.points.size() - k);
                figure(pp.points, k, n);
                k += n;
            }
        }
    } catch (const std::exception&) {
        // The capture has to end before the error travels on, or later drawing would be collected
        // too.
        EndPathCapture();
        throw;
    }
    const std::string ops = EndPathCapture();
    c.SetNewPathFlag(false);
    TEnumClipPath path{ops, Current().PolyFillMode == int32_t(ALTERNATE)};
    // Remembered so that the clip is taken off only from the level it was put on.
    const int level = nDC;
    // A polygon without points yields no operators, and then no clip is added or removed.
    if (!ops.empty()) {
        Current().Clip.Paths.push_back(path);
        TouchClip();
    }
    // The idiom's SETROP2 records were left out of the parts, so its XOR mode is not set for these
    // fills and they are drawn once, inside the clip.
    for (const TEmfRecord& x : second.Records) play(x);
    TEnumClip& k = Current().Clip;
    // The path is removed only if it is still the last one at the same level. The second part may
    // have changed the clip or the level, and popping blindly would then take off another path.
    if (!ops.empty() && nDC == level && !k.Paths.empty() && k.Paths.back() == path) {
        k.Paths.pop_back();
        TouchClip();
    }
    // Moved last, so that an exception before this point leaves the caller's reader where it was.
    reader = ahead;
    return true;
}

}  // namespace qel
