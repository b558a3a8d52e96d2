/*
 * Builds an enhanced metafile as one growing byte string, turning GDI-like calls into binary
 * records. Payloads without the leading type and size go to Append, which pads, measures and
 * counts them. Beside the bytes the writer keeps a small model of the playing device context: a
 * stack of text alignment, font height and current position, and a table of object slots. Text and
 * Bezier calls read that model to work out bounds, so calls must come in playback order. The
 * constructor writes the header first, and Finish patches the totals into it at the end.
 */
#include "platform/emf/EmfWriter.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace qel {

using namespace emf;

namespace {

// a * b / c rounded to nearest, halves away from zero.
int32_t ScaleRound(int64_t a, int64_t b, int64_t c) {
    // A zero divisor yields 0 instead of a division fault.
    if (c == 0) return 0;
    int64_t n = a * b;
    bool negative = (n < 0) != (c < 0);
    // The division runs on magnitudes, because signed division truncates toward zero and would
    // round negatives the other way. For -5 * 1 / 2 it computes (5 + 1) / 2 = 3 and then restores
    // the sign, giving -3.
    uint64_t un = uint64_t(n < 0 ? -n : n), uc = uint64_t(c < 0 ? -c : c);
    int64_t q = int64_t((un + uc / 2) / uc);
    q = negative ? -q : q;
    return int32_t(std::clamp<int64_t>(q, INT32_MIN, INT32_MAX));
}

int32_t Clamp32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Rounds up to the next multiple of 4: 5 becomes 8, while 8 stays 8.
size_t Pad4(size_t n) { return (n + 3) & ~size_t(3); }

bool Fits16(const PointL& p) { return p.x >= INT16_MIN && p.x <= INT16_MAX && p.y >= INT16_MIN && p.y <= INT16_MAX; }

RectL PointBounds(const std::vector<PointL>& points) {
    // Bounds here are inclusive, so a right edge left of the left edge marks an empty rectangle;
    // {0, 0, 0, 0} would cover one pixel.
    if (points.empty()) return RectL{0, 0, -1, -1};
    RectL r{points[0].x, points[0].y, points[0].x, points[0].y};
    for (const PointL& p : points) {
        r.left = std::min(r.left, p.x);
        r.top = std::min(r.top, p.y);
        r.right = std::max(r.right, p.x);
        r.bottom = std::max(r.bottom, p.y);
    }
    return r;
}

// Copies the object's memory image, so T must be a plain structure whose layout is exactly the one
// wanted in the file.
template <class T>
void AppendRaw(std::string& s, const T& v) {
    s.append(reinterpret_cast<const char*>(&v), sizeof(T));
}

}  // namespace

TEmfWriter::TEmfWriter(int32_t width, int32_t height, const TEmfDevice& device) {
    if (width < 0 || height < 0) throw EEmfError("Metafile size must not be negative");
    if (device.pixelsPerInchX <= 0 || device.pixelsPerInchY <= 0)
        throw EEmfError("Reference device resolution must be positive");
    EmrHeaderEx h;
    h.base.emr = Emr{EMR_HEADER, uint32_t(sizeof(EmrHeaderEx))};
    // Bounds are inclusive, hence the minus one: a width of 100 ends at 99, and a width of 0 gives
    // the empty range 0 to -1.
    h.base.rclBounds = RectL{0, 0, width - 1, height - 1};
    // The frame is in .01 mm and an inch is 2540 of those, so 96 pixels at 96 per inch give 2540.
    // The full width is used here, not the last pixel.
    h.base.rclFrame =
        RectL{0, 0, ScaleRound(width, 2540, device.pixelsPerInchX), ScaleRound(height, 2540, device.pixelsPerInchY)};
    h.base.szlDevice = SizeL{device.horzRes, device.vertRes};
    // Millimetres are pixels * 25.4 / resolution; both factors are multiplied by ten to stay in
    // integers. 1080 pixels at 96 per inch give 1080 * 254 / 960 = 285.75, stored as 286.
    h.base.szlMillimeters = SizeL{ScaleRound(device.horzRes, 254, device.pixelsPerInchX * 10),
                                  ScaleRound(device.vertRes, 254, device.pixelsPerInchY * 10)};
    h.szlMicrometers = SizeL{ScaleRound(device.horzRes, 25400, device.pixelsPerInchX),
                             ScaleRound(device.vertRes, 25400, device.pixelsPerInchY)};
    // The header has to be the first thing in fData, since SetFrame, SetBounds and Finish patch it
    // at fixed offsets from the start. Its totals are filled in by Finish.
    AppendRaw(fData, h);
    fRecords = 1;
    fTextScaleX = 2540.0f / float(device.pixelsPerInchX);
    fTextScaleY = 2540.0f / float(device.pixelsPerInchY);
    // The base state stays at the bottom of the stack for the writer's whole life, so
    // fStack.back() is valid in every method.
    fStack.push_back(State{});
}

void TEmfWriter::SetFrame(const RectL& frame) {
    // Finish moves fData out, so without this check the copy below would write into a string that
    // no longer holds a header.
    CheckOpen();
    std::memcpy(fData.data() + offsetof(EmrHeader, rclFrame), &frame, sizeof(RectL));
}

void TEmfWriter::SetBounds(const RectL& bounds) {
    CheckOpen();
    std::memcpy(fData.data() + offsetof(EmrHeader, rclBounds), &bounds, sizeof(RectL));
}

void TEmfWriter::CheckOpen() const {
    if (fFinished) throw EEmfError("The metafile is already finished");
}

// The path by which every record between the header and the end record reaches fData. The payload
// excludes the 8-byte type and size, and the stored size includes the padding: a 5-byte payload
// makes a 16-byte record.
void TEmfWriter::Append(uint32_t type, std::string_view payload) {
    CheckOpen();
    size_t size = 8 + Pad4(payload.size());
    // Keeps the whole file within 32 bits, because Finish stores its length in a 32-bit field. It
    // also makes the narrowing of size below exact.
    if (size > UINT32_MAX - fData.size()) throw EEmfError("Metafile record too large");
    Emr head{type, uint32_t(size)};
    AppendRaw(fData, head);
    fData.append(payload);
    fData.append(size - 8 - payload.size(), '\0');
    ++fRecords;
}

// Writes a fixed-size record structure. T must begin with its Emr member, which is cut off here
// because Append writes its own with the right type and size; callers therefore leave that member
// alone.
template <class T>
void TEmfWriter::Put(uint32_t type, const T& rec) {
    static_assert(sizeof(T) % 4 == 0 && sizeof(T) > sizeof(Emr));
    std::string_view all(reinterpret_cast<const char*>(&rec), sizeof(T));
    Append(type, all.substr(sizeof(Emr)));
}

// Appends the bytes without interpreting them: the state stack and the object table stay as they
// were, so a font selection or a move sent this way does not influence bounds computed later.
void TEmfWriter::Record(uint32_t type, std::string_view payload) {
    if (type == EMR_HEADER || type == EMR_EOF) throw EEmfError("Header and end records are written by the writer");
    Append(type, payload);
}

void TEmfWriter::DWordRecord(uint32_t type, uint32_t value) {
    Append(type, std::string_view(reinterpret_cast<const char*>(&value), 4));
}

void TEmfWriter::PointRecord(uint32_t type, int32_t x, int32_t y) {
    EmrPoint r;
    r.ptl = PointL{x, y};
    Put(type, r);
}

// --- Objects ------------------------------------------------------------

uint32_t TEmfWriter::Allocate(bool font, int32_t fontHeight) {
    CheckOpen();
    size_t slot = 0;
    while (slot < fObjects.size() && fObjects[slot].used) ++slot;
    // The highest index is 65534, so that the count of fMaxHandle + 1 written by Finish still fits
    // its 16-bit field.
    if (slot + 1 > UINT16_MAX - 1) throw EEmfError("Too many metafile objects");
    if (slot == fObjects.size()) fObjects.push_back(Object{});
    fObjects[slot] = Object{true, font, fontHeight};
    uint32_t index = uint32_t(slot + 1);
    // A high-water mark: it does not drop on deletion, because the player's handle table must hold
    // the largest index that was ever in use.
    fMaxHandle = std::max(fMaxHandle, index);
    return index;
}

uint32_t TEmfWriter::CreateFontIndirect(const LogFontW& font) {
    // The sign of lfHeight only tells cell height from character height, so the magnitude serves
    // for text bounds. INT32_MIN has no positive counterpart in 32 bits and is replaced before
    // std::abs sees it.
    int32_t h = font.lfHeight == INT32_MIN ? INT32_MAX : std::abs(font.lfHeight);
    uint32_t index = Allocate(true, h);
    EmrExtCreateFontIndirectW r;
    r.ihFont = index;
    r.elfw = font;
    Put(EMR_EXTCREATEFONTINDIRECTW, r);
    return index;
}

uint32_t TEmfWriter::CreatePen(uint32_t style, int32_t width, uint32_t color) {
    uint32_t index = Allocate(false, 0);
    EmrCreatePen r;
    r.ihPen = index;
    r.lopn = LogPen{style, PointL{width, 0}, color};
    Put(EMR_CREATEPEN, r);
    return index;
}

uint32_t TEmfWriter::ExtCreatePen(uint32_t style, uint32_t width, uint32_t color, uint32_t brushStyle, uint32_t hatch,
                                  const std::vector<uint32_t>& styleEntries) {
    // Checked before Allocate, so a refused pen does not use up an index.
    if (styleEntries.size() > 16) throw EEmfError("Too many pen style entries");
    uint32_t index = Allocate(false, 0);
    EmrExtCreatePen r;
    r.ihPen = index;
    r.elp = ExtLogPen{style, width, brushStyle, color, hatch, uint32_t(styleEntries.size())};
    // The style entries follow the fixed part directly, so the payload is put together by hand
    // instead of through Put, which handles fixed sizes only.
    std::string payload(reinterpret_cast<const char*>(&r) + sizeof(Emr), sizeof(r) - sizeof(Emr));
    for (uint32_t e : styleEntries) AppendRaw(payload, e);
    Append(EMR_EXTCREATEPEN, payload);
    return index;
}

uint32_t TEmfWriter::CreateBrushIndirect(uint32_t style, uint32_t color, uint32_t hatch) {
    uint32_t index = Allocate(false, 0);
    EmrCreateBrushIndirect r;
    r.ihBrush = index;
    r.lb = LogBrush{style, color, hatch};
    Put(EMR_CREATEBRUSHINDIRECT, r);
    return index;
}

void TEmfWriter::SelectObject(uint32_t index) {
    // Stock indices are tested first, because they carry a flag bit and would fail the range check
    // against the object table.
    if (IsStockObject(index)) {
        if ((index & ~ENHMETA_STOCK_OBJECT) > STOCK_LAST) throw EEmfError("Unknown stock object");
    } else if (index == 0 || index > fObjects.size() || !fObjects[index - 1].used) {
        throw EEmfError("Selecting an object that does not exist");
    } else if (fObjects[index - 1].font) {
        // Remembers the height for the text bounds in ExtTextOutW. It belongs to the current
        // state, so RestoreDC brings the earlier height back.
        fStack.back().fontHeight = fObjects[index - 1].fontHeight;
    }
    DWordRecord(EMR_SELECTOBJECT, index);
}

void TEmfWriter::DeleteObject(uint32_t index) {
    if (IsStockObject(index) || index == 0 || index > fObjects.size() || !fObjects[index - 1].used)
        throw EEmfError("Deleting an object that does not exist");
    DWordRecord(EMR_DELETEOBJECT, index);
    // The slot stays in the table and is only marked free, so the indices of later objects do not
    // shift. After deleting 2 out of 1 to 3, the next creation returns 2.
    fObjects[index - 1].used = false;
}

// --- State --------------------------------------------------------------

void TEmfWriter::SetTextColor(uint32_t color) { DWordRecord(EMR_SETTEXTCOLOR, color); }
void TEmfWriter::SetBkColor(uint32_t color) { DWordRecord(EMR_SETBKCOLOR, color); }
void TEmfWriter::SetBkMode(uint32_t mode) { DWordRecord(EMR_SETBKMODE, mode); }
void TEmfWriter::SetMapMode(uint32_t mode) { DWordRecord(EMR_SETMAPMODE, mode); }
void TEmfWriter::SetPolyFillMode(uint32_t mode) { DWordRecord(EMR_SETPOLYFILLMODE, mode); }
void TEmfWriter::SetStretchBltMode(uint32_t mode) { DWordRecord(EMR_SETSTRETCHBLTMODE, mode); }

void TEmfWriter::SetTextAlign(uint32_t align) {
    // The record goes first: it throws on a finished writer, and the tracked alignment then
    // remains unchanged.
    DWordRecord(EMR_SETTEXTALIGN, align);
    fStack.back().textAlign = align;
}

void TEmfWriter::SetWindowExtEx(int32_t cx, int32_t cy) { PointRecord(EMR_SETWINDOWEXTEX, cx, cy); }
void TEmfWriter::SetWindowOrgEx(int32_t x, int32_t y) { PointRecord(EMR_SETWINDOWORGEX, x, y); }
void TEmfWriter::SetViewportExtEx(int32_t cx, int32_t cy) { PointRecord(EMR_SETVIEWPORTEXTEX, cx, cy); }
void TEmfWriter::SetViewportOrgEx(int32_t x, int32_t y) { PointRecord(EMR_SETVIEWPORTORGEX, x, y); }

void TEmfWriter::SaveDC() {
    CheckOpen();
    Append(EMR_SAVEDC, {});
    // The copy on top becomes the working state, and the entry below it keeps the values to return
    // to. The stack therefore holds one entry more than there are open saves.
    fStack.push_back(fStack.back());
}

void TEmfWriter::RestoreDC(int32_t relative) {
    CheckOpen();
    int64_t saved = int64_t(fStack.size()) - 1;
    // Both forms become the number of saves left open afterwards. With three saves open, -1 gives
    // 2 and the absolute level 1 gives 0; -4 gives -1 and 4 gives 3, and both are refused.
    int64_t target = relative < 0 ? saved + relative : int64_t(relative) - 1;
    if (relative == 0 || target < 0 || target >= saved) throw EEmfError("RestoreDC without a matching SaveDC");
    DWordRecord(EMR_RESTOREDC, uint32_t(relative));
    // One entry more than the remaining saves is kept, so the state captured by the matching
    // SaveDC is on top again.
    fStack.resize(size_t(target + 1));
}

void TEmfWriter::SetWorldTransform(const XForm& xform) {
    EmrXForm r;
    r.xform = xform;
    Put(EMR_SETWORLDTRANSFORM, r);
}

void TEmfWriter::ModifyWorldTransform(const XForm& xform, uint32_t mode) {
    EmrModifyWorldTransform r;
    r.xform = xform;
    r.iMode = mode;
    Put(EMR_MODIFYWORLDTRANSFORM, r);
}

void TEmfWriter::IntersectClipRect(const RectL& rect) {
    EmrRect r;
    r.rcl = rect;
    Put(EMR_INTERSECTCLIPRECT, r);
}

// --- Drawing ------------------------------------------------------------

void TEmfWriter::MoveToEx(int32_t x, int32_t y) {
    PointRecord(EMR_MOVETOEX, x, y);
    // Tracked for PolyBezierTo bounds and for text drawn with TA_UPDATECP, both of which start at
    // the current position.
    fStack.back().curPos = PointL{x, y};
}

void TEmfWriter::LineTo(int32_t x, int32_t y) {
    PointRecord(EMR_LINETO, x, y);
    fStack.back().curPos = PointL{x, y};
}

void TEmfWriter::Rectangle(const RectL& box) {
    EmrRect r;
    r.rcl = box;
    Put(EMR_RECTANGLE, r);
}

void TEmfWriter::Ellipse(const RectL& box) {
    EmrRect r;
    r.rcl = box;
    Put(EMR_ELLIPSE, r);
}

// Shared by the polygon, polyline and Bezier calls. One point outside the 16-bit range, such as x
// = 40000, switches the whole record to the 32-bit type. An empty list counts as small and gives a
// record with no points and empty bounds. The optional from point widens the bounds but is not
// written as a point.
void TEmfWriter::Poly(uint32_t type16, uint32_t type32, const std::vector<PointL>& points, const PointL* from) {
    CheckOpen();
    bool small = std::all_of(points.begin(), points.end(), Fits16);
    size_t unit = small ? sizeof(PointS) : sizeof(PointL);
    // Half the 32-bit range leaves ample room for the fixed part, so the size sums below cannot
    // wrap.
    if (points.size() > (UINT32_MAX / 2) / unit) throw EEmfError("Too many points");
    EmrPoly r;
    r.rclBounds = PointBounds(points);
    if (from && !points.empty()) {
        r.rclBounds.left = std::min(r.rclBounds.left, from->x);
        r.rclBounds.top = std::min(r.rclBounds.top, from->y);
        r.rclBounds.right = std::max(r.rclBounds.right, from->x);
        r.rclBounds.bottom = std::max(r.rclBounds.bottom, from->y);
    }
    r.cptl = uint32_t(points.size());
    std::string payload(reinterpret_cast<const char*>(&r) + sizeof(Emr), sizeof(r) - sizeof(Emr));
    payload.reserve(payload.size() + points.size() * unit);
    for (const PointL& p : points) {
        if (small)
            AppendRaw(payload, PointS{int16_t(p.x), int16_t(p.y)});
        else
            AppendRaw(payload, p);
    }
    Append(small ? type16 : type32, payload);
}

void TEmfWriter::Polygon(const std::vector<PointL>& points) { Poly(EMR_POLYGON16, EMR_POLYGON, points, nullptr); }

void TEmfWriter::Polyline(const std::vector<PointL>& points) { Poly(EMR_POLYLINE16, EMR_POLYLINE, points, nullptr); }

void TEmfWriter::PolyBezierTo(const std::vector<PointL>& points) {
    if (points.size() % 3 != 0) throw EEmfError("PolyBezierTo needs three points per curve");
    // The bounds of a "to" record include the current position.
    Poly(EMR_POLYBEZIERTO16, EMR_POLYBEZIERTO, points, &fStack.back().curPos);
    // The curve ends at its last point, which becomes the start for the next call; an empty list
    // leaves the position where it was.
    if (!points.empty()) fStack.back().curPos = points.back();
}

void TEmfWriter::FillRgn(uint32_t brush, const std::vector<RectL>& rects) {
    CheckOpen();
    if (rects.size() > (UINT32_MAX / 2) / sizeof(RectL)) throw EEmfError("Too many rectangles");
    if (!IsStockObject(brush) && (brush == 0 || brush > fObjects.size() || !fObjects[brush - 1].used))
        throw EEmfError("Filling with a brush that does not exist");
    RgnDataHeader rgn;
    rgn.nCount = uint32_t(rects.size());
    rgn.nRgnSize = uint32_t(rects.size() * sizeof(RectL));
    // Starts from the first rectangle rather than from zeros, which would pull the origin into the
    // bounds of a region that lies away from it.
    rgn.rcBound = rects.empty() ? RectL{0, 0, 0, 0} : rects[0];
    for (const RectL& r : rects) {
        rgn.rcBound.left = std::min(rgn.rcBound.left, r.left);
        rgn.rcBound.top = std::min(rgn.rcBound.top, r.top);
        rgn.rcBound.right = std::max(rgn.rcBound.right, r.right);
        rgn.rcBound.bottom = std::max(rgn.rcBound.bottom, r.bottom);
    }
    EmrFillRgn r;
    // Region rectangles exclude their right and bottom edges; bounds include them.
    r.rclBounds = rects.empty()
                      ? RectL{0, 0, -1, -1}
                      : RectL{rgn.rcBound.left, rgn.rcBound.top, rgn.rcBound.right - 1, rgn.rcBound.bottom - 1};
    r.cbRgnData = uint32_t(sizeof(RgnDataHeader) + rgn.nRgnSize);
    r.ihBrush = brush;
    std::string payload(reinterpret_cast<const char*>(&r) + sizeof(Emr), sizeof(r) - sizeof(Emr));
    AppendRaw(payload, rgn);
    for (const RectL& rc : rects) AppendRaw(payload, rc);
    Append(EMR_FILLRGN, payload);
}

// Works out the bounds first, then lays out the record as fixed part, padded string and advances.
// It depends on the alignment, font height and current position tracked by earlier calls.
void TEmfWriter::ExtTextOutW(const TEmfTextOut& t) {
    CheckOpen();
    if (t.dx.size() != t.text.size()) throw EEmfError("ExtTextOutW needs one advance per character");
    // Each character takes 2 bytes of text and 4 of advance, so a limit based on 8 bytes keeps the
    // offsets and sizes below within 32 bits.
    if (t.text.size() > (UINT32_MAX / 2) / 8) throw EEmfError("Text too long");
    if (t.options & (ETO_NO_RECT | ETO_PDY)) throw EEmfError("Unsupported text options");
    State& st = fStack.back();
    int64_t sum = 0;
    for (int32_t d : t.dx) sum += d;
    // Advances may be negative; a sum below zero counts as no width for the bounds, while sum
    // keeps its sign for the current position.
    int64_t width = std::clamp<int64_t>(sum, 0, INT32_MAX);
    PointL ref = (st.textAlign & TA_UPDATECP) ? st.curPos : t.reference;

    RectL bounds;
    if (t.text.empty()) {
        bounds = RectL{0, 0, -1, -1};
    } else if (t.bounds) {
        // Caller bounds are put in order and cut at the right edge to the advance sum. They are
        // not intersected with the clip rectangle, unlike computed ones.
        bounds = *t.bounds;
        if (bounds.right < bounds.left) std::swap(bounds.left, bounds.right);
        if (bounds.bottom < bounds.top) std::swap(bounds.top, bounds.bottom);
        if (int64_t(bounds.right) - bounds.left > width) bounds.right = Clamp32(bounds.left + width);
    } else {
        int64_t left;
        // TA_CENTER includes the TA_RIGHT bit, so it serves as the mask for the whole horizontal
        // field. Centred text of width 30 at x = 100 starts at 85 and ends at 114.
        switch (st.textAlign & TA_CENTER) {
            case TA_CENTER: left = int64_t(ref.x) - width / 2; break;
            case TA_RIGHT: left = int64_t(ref.x) - width; break;
            default: left = ref.x; break;
        }
        int64_t h = st.fontHeight, top;
        int64_t bottom;
        // TA_BASELINE likewise covers the vertical field. On the baseline a quarter of the height,
        // rounded up, is allowed below the line: with height 16 and y = 100 the bounds run from 84
        // to 104. TA_BOTTOM gives 84 to 99 and top alignment 100 to 115.
        switch (st.textAlign & TA_BASELINE) {
            case TA_BASELINE:
                top = ref.y - h;
                bottom = ref.y + (h + 3) / 4;
                break;
            case TA_BOTTOM:
                top = ref.y - h;
                bottom = ref.y - 1;
                break;
            default:
                top = ref.y;
                bottom = ref.y + h - 1;
                break;
        }
        bounds = RectL{Clamp32(left), Clamp32(top), Clamp32(left + width - 1), Clamp32(bottom)};
        if (t.options & ETO_CLIPPED) {
            RectL c = t.clip;
            if (c.right < c.left) std::swap(c.left, c.right);
            if (c.bottom < c.top) std::swap(c.top, c.bottom);
            bounds.left = std::max(bounds.left, c.left);
            bounds.top = std::max(bounds.top, c.top);
            // The clip rectangle excludes its right and bottom edges, while the bounds include
            // theirs.
            bounds.right = std::min(bounds.right, c.right - 1);
            bounds.bottom = std::min(bounds.bottom, c.bottom - 1);
            if (bounds.right < bounds.left || bounds.bottom < bounds.top) bounds = RectL{0, 0, -1, -1};
        }
    }

    size_t n = t.text.size();
    EmrExtTextOut r;
    r.rclBounds = bounds;
    r.iGraphicsMode = GM_COMPATIBLE;
    // .01 mm per logical unit at the reference resolution.
    r.exScale = fTextScaleX;
    r.eyScale = fTextScaleY;
    r.emrtext.ptlReference = t.reference;
    r.emrtext.nChars = uint32_t(n);
    r.emrtext.offString = uint32_t(sizeof(EmrExtTextOut));
    r.emrtext.fOptions = t.options;
    r.emrtext.rcl = t.clip;
    // Offsets count from the start of the record, including the type and size that the payload
    // leaves out. The advances must be 4-byte aligned, so three characters, 6 bytes, put them 8
    // bytes after the string's start.
    r.emrtext.offDx = uint32_t(sizeof(EmrExtTextOut) + Pad4(n * 2));
    std::string payload(reinterpret_cast<const char*>(&r) + sizeof(Emr), sizeof(r) - sizeof(Emr));
    payload.append(reinterpret_cast<const char*>(t.text.data()), n * 2);
    payload.append(Pad4(n * 2) - n * 2, '\0');
    payload.append(reinterpret_cast<const char*>(t.dx.data()), n * 4);
    Append(EMR_EXTTEXTOUTW, payload);
    // Adds the signed sum, since width would lose a negative advance. It follows Append, so a
    // refused record does not move the position.
    if (st.textAlign & TA_UPDATECP) st.curPos.x = Clamp32(int64_t(st.curPos.x) + sum);
}

void TEmfWriter::StretchDIBits(int32_t xDest, int32_t yDest, int32_t cxDest, int32_t cyDest, int32_t xSrc, int32_t ySrc,
                               int32_t cxSrc, int32_t cySrc, std::string_view bmi, std::string_view bits,
                               uint32_t usage, uint32_t rop) {
    CheckOpen();
    // A quarter of the range for each part keeps both together, with padding and the fixed part,
    // within 32 bits.
    if (bmi.size() > UINT32_MAX / 4 || bits.size() > UINT32_MAX / 4) throw EEmfError("Bitmap too large");
    EmrStretchDIBits r;
    int64_t x2 = int64_t(xDest) + cxDest, y2 = int64_t(yDest) + cyDest;
    // A negative extent mirrors the picture, so the edges are ordered first: xDest = 50 with
    // cxDest = -10 gives 40 to 49.
    r.rclBounds = RectL{Clamp32(std::min<int64_t>(xDest, x2)), Clamp32(std::min<int64_t>(yDest, y2)),
                        Clamp32(std::max<int64_t>(xDest, x2) - 1), Clamp32(std::max<int64_t>(yDest, y2) - 1)};
    r.xDest = xDest;
    r.yDest = yDest;
    r.xSrc = xSrc;
    r.ySrc = ySrc;
    r.cxSrc = cxSrc;
    r.cySrc = cySrc;
    // An absent part has offset 0. The bits begin after the padded header, while the size fields
    // hold the unpadded lengths.
    r.offBmiSrc = bmi.empty() ? 0 : uint32_t(sizeof(EmrStretchDIBits));
    r.cbBmiSrc = uint32_t(bmi.size());
    r.offBitsSrc = bits.empty() ? 0 : uint32_t(sizeof(EmrStretchDIBits) + Pad4(bmi.size()));
    r.cbBitsSrc = uint32_t(bits.size());
    r.iUsageSrc = usage;
    r.dwRop = rop;
    r.cxDest = cxDest;
    r.cyDest = cyDest;
    std::string payload(reinterpret_cast<const char*>(&r) + sizeof(Emr), sizeof(r) - sizeof(Emr));
    payload.append(bmi);
    payload.append(Pad4(bmi.size()) - bmi.size(), '\0');
    payload.append(bits);
    Append(EMR_STRETCHDIBITS, payload);
}

void TEmfWriter::GdiComment(std::string_view data) {
    CheckOpen();
    if (data.size() > UINT32_MAX / 2) throw EEmfError("Comment too large");
    std::string payload;
    // The exact length comes first, because Append pads the record and its size alone would not
    // tell where the data ends.
    AppendRaw(payload, uint32_t(data.size()));
    payload.append(data);
    Append(EMR_GDICOMMENT, payload);
}

std::string TEmfWriter::Finish() {
    CheckOpen();
    // The end record does not pass through Append, so the 32-bit limit is checked here; on failure
    // the writer stays open.
    if (fData.size() > UINT32_MAX - sizeof(EmrEof)) throw EEmfError("Metafile too large");
    EmrEof eof;
    eof.emr = Emr{EMR_EOF, uint32_t(sizeof(EmrEof))};
    AppendRaw(fData, eof);
    ++fRecords;
    fFinished = true;
    EmrHeader h;
    std::memcpy(&h, fData.data(), sizeof h);
    h.nBytes = uint32_t(fData.size());
    h.nRecords = fRecords;
    // Index 0 is reserved, so the count is one above the highest index even when no object was
    // created.
    h.nHandles = uint16_t(fMaxHandle + 1);
    std::memcpy(fData.data(), &h, sizeof h);
    // A member is not moved implicitly on return, so without std::move the whole file would be
    // copied.
    return std::move(fData);
}

}  // namespace qel
