// Reads enhanced-metafile bytes record by record. Nothing here trusts the
// input: every record is framed and checked before it is handed out, and
// every accessor checks its counts and offsets against the record.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

#include "platform/emf/EmfRecords.h"

namespace qel {

// One record: a view of its bytes (type, size and body) in the reader's data.
class TEmfRecord {
public:
    TEmfRecord() = default;
    TEmfRecord(std::string_view bytes, uint64_t offset);

    uint32_t Type() const { return fType; }
    uint32_t Size() const { return uint32_t(fBytes.size()); }
    // Byte offset of the record in the metafile.
    uint64_t Offset() const { return fOffset; }
    std::string_view Bytes() const { return fBytes; }

    // The bytes [off, off + len) of the record; raises EEmfError naming what
    // unless they lie inside it.
    std::string_view Slice(uint64_t off, uint64_t len, const char* what = "field") const;
    uint32_t U32(uint64_t off) const;
    int32_t I32(uint64_t off) const { return int32_t(U32(off)); }
    // The fixed layout T read from the start of the record; raises EEmfError
    // when the record is shorter than T.
    template <class T>
    T As() const {
        T v;
        std::memcpy(&v, Slice(0, sizeof(T), "record body").data(), sizeof(T));
        return v;
    }

private:
    std::string_view fBytes;
    uint64_t fOffset = 0;
    uint32_t fType = 0;
};

// A run of count little-endian values of type T inside a record (checked
// when it is made).
template <class T>
class TEmfArray {
public:
    TEmfArray() = default;
    TEmfArray(std::string_view bytes, uint32_t count) : fBytes(bytes), fCount(count) {}

    uint32_t size() const { return fCount; }
    bool empty() const { return fCount == 0; }
    // Raises EEmfError when i is not below size().
    T operator[](uint32_t i) const {
        if (i >= fCount) throw EEmfError("Array index outside the record");
        T v;
        std::memcpy(&v, fBytes.data() + size_t(i) * sizeof(T), sizeof(T));
        return v;
    }
    std::string_view Bytes() const { return fBytes; }

private:
    std::string_view fBytes;
    uint32_t fCount = 0;
};

// Points of a poly record, 32-bit or (the "16" forms) 16-bit, read as PointL.
class TEmfPoints {
public:
    TEmfPoints() = default;
    TEmfPoints(std::string_view bytes, uint32_t count, bool small) : fBytes(bytes), fCount(count), fSmall(small) {}

    uint32_t size() const { return fCount; }
    bool empty() const { return fCount == 0; }
    bool Is16() const { return fSmall; }
    // Raises EEmfError when i is not below size().
    emf::PointL operator[](uint32_t i) const;

private:
    std::string_view fBytes;
    uint32_t fCount = 0;
    bool fSmall = false;
};

// EMR_HEADER with the extensions it has.
struct TEmfHeaderInfo {
    emf::EmrHeader header;
    bool hasPixelFormat = false;  // the first extension is present
    uint32_t cbPixelFormat = 0, offPixelFormat = 0, bOpenGL = 0;
    bool hasMicrometers = false;  // the second extension is present
    emf::SizeL szlMicrometers;
    std::u16string description;
};

// POLYBEZIER, POLYGON, POLYLINE, POLYBEZIERTO, POLYLINETO and their 16 forms.
struct TEmfPoly {
    emf::RectL bounds;
    TEmfPoints points;
};

// POLYPOLYLINE, POLYPOLYGON and their 16 forms. The counts add up to at
// most the number of points.
struct TEmfPolyPoly {
    emf::RectL bounds;
    TEmfArray<uint32_t> counts;
    TEmfPoints points;
};

// POLYDRAW and POLYDRAW16: one type byte per point.
struct TEmfPolyDraw {
    emf::RectL bounds;
    TEmfPoints points;
    TEmfArray<uint8_t> types;
};

// EXTTEXTOUTA / EXTTEXTOUTW.
struct TEmfTextRecord {
    emf::RectL bounds;
    uint32_t graphicsMode = 0;
    float exScale = 0, eyScale = 0;
    emf::PointL reference;
    uint32_t options = 0;
    emf::RectL rcl;    // (0, 0, 0, 0) when the record has none (ETO_NO_RECT)
    bool wide = true;  // EXTTEXTOUTW
    uint32_t nChars = 0;
    std::string_view string;  // nChars units (2 bytes each when wide)
    bool hasDx = false;       // offDx is not 0
    TEmfArray<int32_t> dx;    // nChars advances, or 2 * nChars with ETO_PDY

    // The string as UTF-16 units (EXTTEXTOUTW; for the A form each byte
    // becomes one unit).
    std::u16string Text() const;
};

// EXTCREATEFONTINDIRECTW: the LOGFONTW and any extension after it.
struct TEmfFontRecord {
    uint32_t ihFont = 0;
    emf::LogFontW logFont;
    std::string_view extra;  // the bytes of elw after the first 92
};

// EXTCREATEPEN.
struct TEmfExtPenRecord {
    uint32_t ihPen = 0;
    emf::ExtLogPen elp;
    TEmfArray<uint32_t> styleEntries;
    std::string_view bmi, bits;  // empty unless the pen has a bitmap brush
};

// GDICOMMENT.
struct TEmfCommentRecord {
    std::string_view data;  // cbData bytes
};

// FILLRGN, FRAMERGN, INVERTRGN, PAINTRGN, EXTSELECTCLIPRGN. Records without
// region data (cbRgnData 0) have hasRegion false.
struct TEmfRegionRecord {
    emf::RectL bounds;     // not in EXTSELECTCLIPRGN
    uint32_t ihBrush = 0;  // FILLRGN, FRAMERGN
    emf::SizeL stroke;     // FRAMERGN
    uint32_t mode = 0;     // EXTSELECTCLIPRGN
    bool hasRegion = false;
    emf::RgnDataHeader region;
    TEmfArray<emf::RectL> rects;
};

// BITBLT, STRETCHBLT, STRETCHDIBITS, TRANSPARENTBLT, ALPHABLEND and
// SETDIBITSTODEVICE in one form. Fields a record does not have are 0 (and
// xformSrc the identity); for BITBLT cxSrc/cySrc are cxDest/cyDest.
struct TEmfBitmapRecord {
    emf::RectL bounds;
    int32_t xDest = 0, yDest = 0, cxDest = 0, cyDest = 0;
    int32_t xSrc = 0, ySrc = 0, cxSrc = 0, cySrc = 0;
    uint32_t rop = 0;  // raster operation; the transparent colour or blend function
    emf::XForm xformSrc;
    uint32_t bkColorSrc = 0;
    uint32_t usage = 0;
    uint32_t startScan = 0, scans = 0;  // SETDIBITSTODEVICE
    uint32_t offBmi = 0, offBits = 0;   // as recorded; 0 means absent
    std::string_view bmi, bits;         // empty when absent
    bool HasBitmap() const { return offBmi != 0 && offBits != 0; }
};

// GRADIENTFILL: vertex indices (2 per rectangle, 3 per triangle) are below
// the vertex count.
struct TEmfGradientRecord {
    emf::RectL bounds;
    uint32_t mode = 0;
    TEmfArray<emf::TriVertex> vertices;
    uint32_t meshCount = 0;
    TEmfArray<uint32_t> indices;
};

// Typed reads. Each raises EEmfError (whose message says why) when the
// record is not of a matching type or does not hold what it claims.
TEmfHeaderInfo ReadHeader(const TEmfRecord& rec);
TEmfPoly ReadPoly(const TEmfRecord& rec);
TEmfPolyPoly ReadPolyPoly(const TEmfRecord& rec);
TEmfPolyDraw ReadPolyDraw(const TEmfRecord& rec);
TEmfTextRecord ReadTextOut(const TEmfRecord& rec);
TEmfFontRecord ReadCreateFont(const TEmfRecord& rec);
TEmfExtPenRecord ReadExtCreatePen(const TEmfRecord& rec);
TEmfCommentRecord ReadComment(const TEmfRecord& rec);
TEmfRegionRecord ReadRegion(const TEmfRecord& rec);
TEmfBitmapRecord ReadBitmap(const TEmfRecord& rec);
TEmfGradientRecord ReadGradientFill(const TEmfRecord& rec);

// Checks a record of any type: its size against the type's layout, every
// count, offset and length in it, and object indices against handleCount
// (the header's nHandles). Raises EEmfError saying why it fails.
void CheckRecord(const TEmfRecord& rec, uint32_t handleCount);

// A record the walk did not hand out.
struct TEmfSkip {
    uint64_t offset = 0;
    uint32_t type = 0;
    uint32_t size = 0;  // the nSize field as recorded
    std::string reason;
    bool fatal = false;  // the walk ended here: the record size was unusable
};

// A cursor over metafile bytes (not copied: they must outlive the reader).
// The walk goes in file order from a header to EMR_EOF, the header's nBytes
// or the end of the data, whichever comes first. A record whose size is
// below 8, not a multiple of 4 or beyond the data ends the walk; a record
// that fails CheckRecord is skipped and the walk goes on.
class TEmfReader {
public:
    explicit TEmfReader(std::string_view data);

    enum class TStep { Record, Skipped, End };
    // Moves on by one record: Record fills rec, Skipped fills skip.
    TStep Step(TEmfRecord& rec, TEmfSkip& skip);
    // The next sound record, passing over skipped ones; false at the end.
    bool Next(TEmfRecord& rec);

    // The first record was a sound header (known after the first step).
    bool HasHeader() const { return fHasHeader; }
    const TEmfHeaderInfo& Header() const { return fHeader; }
    uint32_t HandleCount() const { return fHasHeader ? fHeader.header.nHandles : 0; }
    // The header claims more bytes than the data holds.
    bool Truncated() const { return fTruncated; }
    uint64_t SkipCount() const { return fSkipCount; }
    // The walk reached EMR_EOF.
    bool ReachedEof() const { return fReachedEof; }
    // Why the walk ended early, or empty.
    const std::string& EndReason() const { return fEndReason; }

private:
    TStep End(std::string reason);
    TStep Fatal(TEmfSkip& skip, uint32_t type, uint32_t size, std::string reason);

    std::string_view fData;
    uint64_t fPos = 0;
    uint64_t fLimit = 0;
    bool fStarted = false;
    bool fDone = false;
    bool fHasHeader = false;
    bool fTruncated = false;
    bool fReachedEof = false;
    uint64_t fSkipCount = 0;
    TEmfHeaderInfo fHeader;
    std::string fEndReason;
};

// Walks data and calls onRecord for every sound record and onSkip (when
// given) for every skipped one. Returns the number of records handed out.
uint64_t EnumEmfRecords(std::string_view data, const std::function<void(const TEmfRecord&)>& onRecord,
                        const std::function<void(const TEmfSkip&)>& onSkip = nullptr);

}  // namespace qel
