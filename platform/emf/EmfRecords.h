// Enhanced-metafile records: type numbers, GDI constants they carry, and the
// fixed little-endian layouts of the records the engine writes and reads.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/emf/TextAlign.h"
#include "platform/sys/SysUtils.h"

namespace qel {

static_assert(std::endian::native == std::endian::little, "metafile layouts are read and written in host byte order");

// A metafile could not be written or read: bad arguments to the writer, or
// bytes that are not a sound enhanced metafile.
class EEmfError : public Exception {
public:
    using Exception::Exception;
};

// Record types.
enum : uint32_t {
    EMR_HEADER = 1,
    EMR_POLYBEZIER = 2,
    EMR_POLYGON = 3,
    EMR_POLYLINE = 4,
    EMR_POLYBEZIERTO = 5,
    EMR_POLYLINETO = 6,
    EMR_POLYPOLYLINE = 7,
    EMR_POLYPOLYGON = 8,
    EMR_SETWINDOWEXTEX = 9,
    EMR_SETWINDOWORGEX = 10,
    EMR_SETVIEWPORTEXTEX = 11,
    EMR_SETVIEWPORTORGEX = 12,
    EMR_SETBRUSHORGEX = 13,
    EMR_EOF = 14,
    EMR_SETPIXELV = 15,
    EMR_SETMAPPERFLAGS = 16,
    EMR_SETMAPMODE = 17,
    EMR_SETBKMODE = 18,
    EMR_SETPOLYFILLMODE = 19,
    EMR_SETROP2 = 20,
    EMR_SETSTRETCHBLTMODE = 21,
    EMR_SETTEXTALIGN = 22,
    EMR_SETCOLORADJUSTMENT = 23,
    EMR_SETTEXTCOLOR = 24,
    EMR_SETBKCOLOR = 25,
    EMR_OFFSETCLIPRGN = 26,
    EMR_MOVETOEX = 27,
    EMR_SETMETARGN = 28,
    EMR_EXCLUDECLIPRECT = 29,
    EMR_INTERSECTCLIPRECT = 30,
    EMR_SCALEVIEWPORTEXTEX = 31,
    EMR_SCALEWINDOWEXTEX = 32,
    EMR_SAVEDC = 33,
    EMR_RESTOREDC = 34,
    EMR_SETWORLDTRANSFORM = 35,
    EMR_MODIFYWORLDTRANSFORM = 36,
    EMR_SELECTOBJECT = 37,
    EMR_CREATEPEN = 38,
    EMR_CREATEBRUSHINDIRECT = 39,
    EMR_DELETEOBJECT = 40,
    EMR_ANGLEARC = 41,
    EMR_ELLIPSE = 42,
    EMR_RECTANGLE = 43,
    EMR_ROUNDRECT = 44,
    EMR_ARC = 45,
    EMR_CHORD = 46,
    EMR_PIE = 47,
    EMR_SELECTPALETTE = 48,
    EMR_CREATEPALETTE = 49,
    EMR_SETPALETTEENTRIES = 50,
    EMR_RESIZEPALETTE = 51,
    EMR_REALIZEPALETTE = 52,
    EMR_EXTFLOODFILL = 53,
    EMR_LINETO = 54,
    EMR_ARCTO = 55,
    EMR_POLYDRAW = 56,
    EMR_SETARCDIRECTION = 57,
    EMR_SETMITERLIMIT = 58,
    EMR_BEGINPATH = 59,
    EMR_ENDPATH = 60,
    EMR_CLOSEFIGURE = 61,
    EMR_FILLPATH = 62,
    EMR_STROKEANDFILLPATH = 63,
    EMR_STROKEPATH = 64,
    EMR_FLATTENPATH = 65,
    EMR_WIDENPATH = 66,
    EMR_SELECTCLIPPATH = 67,
    EMR_ABORTPATH = 68,
    EMR_GDICOMMENT = 70,
    EMR_FILLRGN = 71,
    EMR_FRAMERGN = 72,
    EMR_INVERTRGN = 73,
    EMR_PAINTRGN = 74,
    EMR_EXTSELECTCLIPRGN = 75,
    EMR_BITBLT = 76,
    EMR_STRETCHBLT = 77,
    EMR_MASKBLT = 78,
    EMR_PLGBLT = 79,
    EMR_SETDIBITSTODEVICE = 80,
    EMR_STRETCHDIBITS = 81,
    EMR_EXTCREATEFONTINDIRECTW = 82,
    EMR_EXTTEXTOUTA = 83,
    EMR_EXTTEXTOUTW = 84,
    EMR_POLYBEZIER16 = 85,
    EMR_POLYGON16 = 86,
    EMR_POLYLINE16 = 87,
    EMR_POLYBEZIERTO16 = 88,
    EMR_POLYLINETO16 = 89,
    EMR_POLYPOLYLINE16 = 90,
    EMR_POLYPOLYGON16 = 91,
    EMR_POLYDRAW16 = 92,
    EMR_CREATEMONOBRUSH = 93,
    EMR_CREATEDIBPATTERNBRUSHPT = 94,
    EMR_EXTCREATEPEN = 95,
    EMR_POLYTEXTOUTA = 96,
    EMR_POLYTEXTOUTW = 97,
    EMR_SETICMMODE = 98,
    EMR_CREATECOLORSPACE = 99,
    EMR_SETCOLORSPACE = 100,
    EMR_DELETECOLORSPACE = 101,
    EMR_GLSRECORD = 102,
    EMR_GLSBOUNDEDRECORD = 103,
    EMR_PIXELFORMAT = 104,
    EMR_DRAWESCAPE = 105,
    EMR_EXTESCAPE = 106,
    EMR_SMALLTEXTOUT = 108,
    EMR_FORCEUFIMAPPING = 109,
    EMR_NAMEDESCAPE = 110,
    EMR_COLORCORRECTPALETTE = 111,
    EMR_SETICMPROFILEA = 112,
    EMR_SETICMPROFILEW = 113,
    EMR_ALPHABLEND = 114,
    EMR_SETLAYOUT = 115,
    EMR_TRANSPARENTBLT = 116,
    EMR_GRADIENTFILL = 118,
    EMR_SETLINKEDUFIS = 119,
    EMR_SETTEXTJUSTIFICATION = 120,
    EMR_COLORMATCHTOTARGETW = 121,
    EMR_CREATECOLORSPACEW = 122,
    EMR_MAX = 122,
};

// What a record does to the page: nothing (state, objects, path brackets),
// marks drawn in place (lines, shapes, fills), or marks drawn apart from a
// path being built (text, images, comments, gradients).
enum class TEmfMarks : uint8_t { None, Drawn, Apart };

// How a record's body is laid out, as far as a listing of its fields goes.
enum class TEmfLayout : uint8_t {
    None,
    Header,
    Poly,
    PolyPoly,
    PolyDraw,
    Extent,
    Point,
    Mode,
    TextAlign,
    Color,
    Relative,
    Object,
    XForm,
    Pen,
    ExtPen,
    Brush,
    Font,
    Rect,
    RoundRect,
    Arc,
    Text,
    Comment,
    Region,
    Bitmap,
    Gradient
};

// What is known of one record type. MinSize is the size of its fixed part
// (8 for a type without one): the reader refuses shorter records.
struct TEmfRecordFacts {
    uint32_t Type = 0;
    const char* Name = nullptr;  // "EMR_LINETO"
    uint32_t MinSize = 8;
    TEmfMarks Marks = TEmfMarks::None;
    TEmfLayout Layout = TEmfLayout::None;
};

// Every known record type, by ascending number. A new record type is one
// more row of this table (and one more number above).
std::span<const TEmfRecordFacts> EmfRecordTable();
// The facts of a type, or nullptr for an unknown number.
const TEmfRecordFacts* EmfRecordFacts(uint32_t type);
// The record type's name ("EMR_LINETO"), or nullptr for an unknown number.
const char* EmfRecordName(uint32_t type);

namespace emf {

// " EMF", the header's dSignature.
inline constexpr uint32_t ENHMETA_SIGNATURE = 0x464D4520;
inline constexpr uint32_t EMF_VERSION = 0x00010000;

// Stock objects: an object index with bit 31 set names stock object n.
inline constexpr uint32_t ENHMETA_STOCK_OBJECT = 0x80000000;
enum : uint32_t {
    WHITE_BRUSH = 0,
    LTGRAY_BRUSH = 1,
    GRAY_BRUSH = 2,
    DKGRAY_BRUSH = 3,
    BLACK_BRUSH = 4,
    NULL_BRUSH = 5,
    WHITE_PEN = 6,
    BLACK_PEN = 7,
    NULL_PEN = 8,
    OEM_FIXED_FONT = 10,
    ANSI_FIXED_FONT = 11,
    ANSI_VAR_FONT = 12,
    SYSTEM_FONT = 13,
    DEVICE_DEFAULT_FONT = 14,
    DEFAULT_PALETTE = 15,
    SYSTEM_FIXED_FONT = 16,
    DEFAULT_GUI_FONT = 17,
    DC_BRUSH = 18,
    DC_PEN = 19,
    STOCK_LAST = 19,
};
constexpr uint32_t StockObject(uint32_t n) { return ENHMETA_STOCK_OBJECT | n; }
constexpr bool IsStockObject(uint32_t index) { return (index & ENHMETA_STOCK_OBJECT) != 0; }

// ExtTextOut options.
enum : uint32_t {
    ETO_OPAQUE = 0x0002,
    ETO_CLIPPED = 0x0004,
    ETO_GLYPH_INDEX = 0x0010,
    ETO_RTLREADING = 0x0080,
    ETO_NO_RECT = 0x0100,
    ETO_SMALL_CHARS = 0x0200,
    ETO_NUMERICSLOCAL = 0x0400,
    ETO_NUMERICSLATIN = 0x0800,
    ETO_IGNORELANGUAGE = 0x1000,
    ETO_PDY = 0x2000,
};

// Text alignment: TA_* of platform/emf/TextAlign.h.

// Background modes, mapping modes, graphics modes, world-transform modes.
enum : uint32_t { TRANSPARENT = 1, OPAQUE = 2 };
enum : uint32_t {
    MM_TEXT = 1,
    MM_LOMETRIC = 2,
    MM_HIMETRIC = 3,
    MM_LOENGLISH = 4,
    MM_HIENGLISH = 5,
    MM_TWIPS = 6,
    MM_ISOTROPIC = 7,
    MM_ANISOTROPIC = 8,
};
enum : uint32_t { GM_COMPATIBLE = 1, GM_ADVANCED = 2 };
enum : uint32_t { MWT_IDENTITY = 1, MWT_LEFTMULTIPLY = 2, MWT_RIGHTMULTIPLY = 3, MWT_SET = 4 };
enum : uint32_t { ALTERNATE = 1, WINDING = 2 };
enum : uint32_t { BLACKONWHITE = 1, WHITEONBLACK = 2, COLORONCOLOR = 3, HALFTONE = 4 };
enum : uint32_t { AD_COUNTERCLOCKWISE = 1, AD_CLOCKWISE = 2 };
enum : uint32_t { RGN_AND = 1, RGN_OR = 2, RGN_XOR = 3, RGN_DIFF = 4, RGN_COPY = 5 };

// Pens.
enum : uint32_t {
    PS_SOLID = 0,
    PS_DASH = 1,
    PS_DOT = 2,
    PS_DASHDOT = 3,
    PS_DASHDOTDOT = 4,
    PS_NULL = 5,
    PS_INSIDEFRAME = 6,
    PS_USERSTYLE = 7,
    PS_ALTERNATE = 8,
    PS_STYLE_MASK = 0x0000000F,
    PS_ENDCAP_ROUND = 0x0000,
    PS_ENDCAP_SQUARE = 0x0100,
    PS_ENDCAP_FLAT = 0x0200,
    PS_ENDCAP_MASK = 0x0F00,
    PS_JOIN_ROUND = 0x0000,
    PS_JOIN_BEVEL = 0x1000,
    PS_JOIN_MITER = 0x2000,
    PS_JOIN_MASK = 0xF000,
    PS_COSMETIC = 0x00000000,
    PS_GEOMETRIC = 0x00010000,
    PS_TYPE_MASK = 0x000F0000,
};

// Brushes.
enum : uint32_t {
    BS_SOLID = 0,
    BS_NULL = 1,
    BS_HATCHED = 2,
    BS_PATTERN = 3,
    BS_DIBPATTERN = 5,
    BS_DIBPATTERNPT = 6,
};
enum : uint32_t {
    HS_HORIZONTAL = 0,
    HS_VERTICAL = 1,
    HS_FDIAGONAL = 2,
    HS_BDIAGONAL = 3,
    HS_CROSS = 4,
    HS_DIAGCROSS = 5,
};

// Bitmaps.
enum : uint32_t { DIB_RGB_COLORS = 0, DIB_PAL_COLORS = 1 };
enum : uint32_t {
    BI_RGB = 0,
    BI_RLE8 = 1,
    BI_RLE4 = 2,
    BI_BITFIELDS = 3,
    BI_JPEG = 4,
    BI_PNG = 5,
    BI_ALPHABITFIELDS = 6,
};
enum : uint32_t { SRCCOPY = 0x00CC0020, PATCOPY = 0x00F00021 };

// Regions, point types, gradient modes.
enum : uint32_t { RDH_RECTANGLES = 1 };
enum : uint8_t { PT_CLOSEFIGURE = 1, PT_LINETO = 2, PT_BEZIERTO = 4, PT_MOVETO = 6 };
enum : uint32_t { GRADIENT_FILL_RECT_H = 0, GRADIENT_FILL_RECT_V = 1, GRADIENT_FILL_TRIANGLE = 2 };

// --- Plain objects --------------------------------------------------------

struct RectL {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};
struct PointL {
    int32_t x = 0, y = 0;
};
struct SizeL {
    int32_t cx = 0, cy = 0;
};
struct PointS {
    int16_t x = 0, y = 0;
};
struct XForm {
    float eM11 = 1, eM12 = 0, eM21 = 0, eM22 = 1, eDx = 0, eDy = 0;
};

inline constexpr size_t LF_FACESIZE = 32;

// LOGFONTW as stored in metafiles (92 bytes; the face name is 32 UTF-16 units).
struct LogFontW {
    int32_t lfHeight = 0;
    int32_t lfWidth = 0;
    int32_t lfEscapement = 0;
    int32_t lfOrientation = 0;
    int32_t lfWeight = 0;
    uint8_t lfItalic = 0;
    uint8_t lfUnderline = 0;
    uint8_t lfStrikeOut = 0;
    uint8_t lfCharSet = 0;
    uint8_t lfOutPrecision = 0;
    uint8_t lfClipPrecision = 0;
    uint8_t lfQuality = 0;
    uint8_t lfPitchAndFamily = 0;
    char16_t lfFaceName[LF_FACESIZE] = {};
};

// The face name up to its first zero unit (at most 32 units).
std::u16string FaceName(const LogFontW& lf);
// Sets the face name: up to its first zero unit, cut to 31 units, zero-filled.
void SetFaceName(LogFontW& lf, std::u16string_view name);

// Copies between LogFontW and any logical-font record with the LOGFONTW
// field names (the font layer's, for instance), whose face name is either an
// array of UTF-16 units or a std::u16string.
template <class L>
LogFontW ToLogFontW(const L& s) {
    LogFontW d;
    d.lfHeight = s.lfHeight;
    d.lfWidth = s.lfWidth;
    d.lfEscapement = s.lfEscapement;
    d.lfOrientation = s.lfOrientation;
    d.lfWeight = s.lfWeight;
    d.lfItalic = s.lfItalic;
    d.lfUnderline = s.lfUnderline;
    d.lfStrikeOut = s.lfStrikeOut;
    d.lfCharSet = s.lfCharSet;
    d.lfOutPrecision = s.lfOutPrecision;
    d.lfClipPrecision = s.lfClipPrecision;
    d.lfQuality = s.lfQuality;
    d.lfPitchAndFamily = s.lfPitchAndFamily;
    using Face = std::remove_cvref_t<decltype(s.lfFaceName)>;
    if constexpr (std::is_array_v<Face>) {
        std::u16string face;
        for (size_t i = 0; i < std::extent_v<Face> && s.lfFaceName[i] != 0; ++i)
            face.push_back(char16_t(s.lfFaceName[i]));
        SetFaceName(d, face);
    } else {
        SetFaceName(d, std::u16string_view(s.lfFaceName));
    }
    return d;
}
template <class L>
void FromLogFontW(const LogFontW& s, L& d) {
    d.lfHeight = s.lfHeight;
    d.lfWidth = s.lfWidth;
    d.lfEscapement = s.lfEscapement;
    d.lfOrientation = s.lfOrientation;
    d.lfWeight = s.lfWeight;
    d.lfItalic = s.lfItalic;
    d.lfUnderline = s.lfUnderline;
    d.lfStrikeOut = s.lfStrikeOut;
    d.lfCharSet = s.lfCharSet;
    d.lfOutPrecision = s.lfOutPrecision;
    d.lfClipPrecision = s.lfClipPrecision;
    d.lfQuality = s.lfQuality;
    d.lfPitchAndFamily = s.lfPitchAndFamily;
    using Face = std::remove_cvref_t<decltype(d.lfFaceName)>;
    if constexpr (std::is_array_v<Face>) {
        for (size_t i = 0; i < std::extent_v<Face>; ++i) d.lfFaceName[i] = i < LF_FACESIZE ? s.lfFaceName[i] : 0;
    } else {
        d.lfFaceName = FaceName(s);
    }
}

struct LogPen {
    uint32_t lopnStyle = 0;
    PointL lopnWidth;  // only x is used
    uint32_t lopnColor = 0;
};

struct LogBrush {
    uint32_t lbStyle = 0;
    uint32_t lbColor = 0;
    uint32_t lbHatch = 0;
};

// The fixed part of EXTLOGPEN; elpNumEntries style entries follow it.
struct ExtLogPen {
    uint32_t elpPenStyle = 0;
    uint32_t elpWidth = 0;
    uint32_t elpBrushStyle = 0;
    uint32_t elpColor = 0;
    uint32_t elpHatch = 0;
    uint32_t elpNumEntries = 0;
};

// The string part of the text records; offsets are from the record start.
// With ETO_NO_RECT in fOptions the rcl field is absent from the record.
struct EmrText {
    PointL ptlReference;
    uint32_t nChars = 0;
    uint32_t offString = 0;
    uint32_t fOptions = 0;
    RectL rcl;
    uint32_t offDx = 0;
};

struct RgnDataHeader {
    uint32_t dwSize = 32;
    uint32_t iType = RDH_RECTANGLES;
    uint32_t nCount = 0;
    uint32_t nRgnSize = 0;
    RectL rcBound;
};

struct TriVertex {
    int32_t x = 0, y = 0;
    uint16_t Red = 0, Green = 0, Blue = 0, Alpha = 0;
};

struct BitmapInfoHeader {
    uint32_t biSize = 40;
    int32_t biWidth = 0;
    int32_t biHeight = 0;
    uint16_t biPlanes = 1;
    uint16_t biBitCount = 0;
    uint32_t biCompression = BI_RGB;
    uint32_t biSizeImage = 0;
    int32_t biXPelsPerMeter = 0;
    int32_t biYPelsPerMeter = 0;
    uint32_t biClrUsed = 0;
    uint32_t biClrImportant = 0;
};

// --- Records (each starts with the type and the size in bytes) --------------

struct Emr {
    uint32_t iType = 0;
    uint32_t nSize = 0;
};

// The 88 bytes every header has; extensions may follow (see TEmfHeaderInfo).
struct EmrHeader {
    Emr emr;
    RectL rclBounds;  // device units, inclusive
    RectL rclFrame;   // .01 mm
    uint32_t dSignature = ENHMETA_SIGNATURE;
    uint32_t nVersion = EMF_VERSION;
    uint32_t nBytes = 0;
    uint32_t nRecords = 0;
    uint16_t nHandles = 0;
    uint16_t sReserved = 0;
    uint32_t nDescription = 0;
    uint32_t offDescription = 0;
    uint32_t nPalEntries = 0;
    SizeL szlDevice;       // pixels
    SizeL szlMillimeters;  // mm
};

// Header with both extensions, as the writer makes it.
struct EmrHeaderEx {
    EmrHeader base;
    uint32_t cbPixelFormat = 0;
    uint32_t offPixelFormat = 0;
    uint32_t bOpenGL = 0;
    SizeL szlMicrometers;
};

struct EmrEof {
    Emr emr;
    uint32_t nPalEntries = 0;
    uint32_t offPalEntries = 16;
    uint32_t nSizeLast = 20;
};
// Records with one 32-bit value: modes, colours, object indices, iRelative.
struct EmrDWord {
    Emr emr;
    uint32_t value = 0;
};
struct EmrPoint {
    Emr emr;
    PointL ptl;
};  // MOVETOEX, LINETO, SET*ORGEX
struct EmrSize {
    Emr emr;
    SizeL szl;
};  // SET*EXTEX
struct EmrRect {
    Emr emr;
    RectL rcl;
};  // RECTANGLE, ELLIPSE, *CLIPRECT, bounds-only path records
struct EmrRoundRect {
    Emr emr;
    RectL rclBox;
    SizeL szlCorner;
};
struct EmrArc {
    Emr emr;
    RectL rclBox;
    PointL ptlStart;
    PointL ptlEnd;
};
struct EmrAngleArc {
    Emr emr;
    PointL ptlCenter;
    uint32_t nRadius = 0;
    float eStartAngle = 0;
    float eSweepAngle = 0;
};
struct EmrSetPixelV {
    Emr emr;
    PointL ptlPixel;
    uint32_t crColor = 0;
};
struct EmrXForm {
    Emr emr;
    XForm xform;
};
struct EmrModifyWorldTransform {
    Emr emr;
    XForm xform;
    uint32_t iMode = 0;
};
struct EmrSetMiterLimit {
    Emr emr;
    float eMiterLimit = 0;
};
struct EmrCreatePen {
    Emr emr;
    uint32_t ihPen = 0;
    LogPen lopn;
};
struct EmrCreateBrushIndirect {
    Emr emr;
    uint32_t ihBrush = 0;
    LogBrush lb;
};
// EXTCREATEPEN fixed part; style entries follow elp, the bitmap is at offBmi / offBits.
struct EmrExtCreatePen {
    Emr emr;
    uint32_t ihPen = 0;
    uint32_t offBmi = 0, cbBmi = 0, offBits = 0, cbBits = 0;
    ExtLogPen elp;
};
// EXTCREATEFONTINDIRECTW with the plain LOGFONTW form of elw.
struct EmrExtCreateFontIndirectW {
    Emr emr;
    uint32_t ihFont = 0;
    LogFontW elfw;
};
// EXTTEXTOUTA / EXTTEXTOUTW fixed part (with rcl); the string and the dx array follow.
struct EmrExtTextOut {
    Emr emr;
    RectL rclBounds;
    uint32_t iGraphicsMode = GM_COMPATIBLE;
    float exScale = 0, eyScale = 0;
    EmrText emrtext;
};
// POLY* fixed part; cptl points follow (PointL, or PointS for the 16 forms).
struct EmrPoly {
    Emr emr;
    RectL rclBounds;
    uint32_t cptl = 0;
};
// POLYPOLY* fixed part; nPolys counts, then cptl points.
struct EmrPolyPoly {
    Emr emr;
    RectL rclBounds;
    uint32_t nPolys = 0;
    uint32_t cptl = 0;
};
struct EmrGdiComment {
    Emr emr;
    uint32_t cbData = 0;
};
struct EmrFillRgn {
    Emr emr;
    RectL rclBounds;
    uint32_t cbRgnData = 0;
    uint32_t ihBrush = 0;
};
struct EmrFrameRgn {
    Emr emr;
    RectL rclBounds;
    uint32_t cbRgnData = 0;
    uint32_t ihBrush = 0;
    SizeL szlStroke;
};
struct EmrInvertRgn {
    Emr emr;
    RectL rclBounds;
    uint32_t cbRgnData = 0;
};  // also PAINTRGN
struct EmrExtSelectClipRgn {
    Emr emr;
    uint32_t cbRgnData = 0;
    uint32_t iMode = 0;
};
struct EmrBitBlt {
    Emr emr;
    RectL rclBounds;
    int32_t xDest = 0, yDest = 0, cxDest = 0, cyDest = 0;
    uint32_t dwRop = 0;
    int32_t xSrc = 0, ySrc = 0;
    XForm xformSrc;
    uint32_t crBkColorSrc = 0;
    uint32_t iUsageSrc = 0;
    uint32_t offBmiSrc = 0, cbBmiSrc = 0, offBitsSrc = 0, cbBitsSrc = 0;
};
// STRETCHBLT; TRANSPARENTBLT and ALPHABLEND share it (dwRop holds the
// transparent colour or the blend function there).
struct EmrStretchBlt {
    EmrBitBlt blt;
    int32_t cxSrc = 0, cySrc = 0;
};
struct EmrStretchDIBits {
    Emr emr;
    RectL rclBounds;
    int32_t xDest = 0, yDest = 0;
    int32_t xSrc = 0, ySrc = 0, cxSrc = 0, cySrc = 0;
    uint32_t offBmiSrc = 0, cbBmiSrc = 0, offBitsSrc = 0, cbBitsSrc = 0;
    uint32_t iUsageSrc = 0;
    uint32_t dwRop = 0;
    int32_t cxDest = 0, cyDest = 0;
};
struct EmrSetDIBitsToDevice {
    Emr emr;
    RectL rclBounds;
    int32_t xDest = 0, yDest = 0;
    int32_t xSrc = 0, ySrc = 0, cxSrc = 0, cySrc = 0;
    uint32_t offBmiSrc = 0, cbBmiSrc = 0, offBitsSrc = 0, cbBitsSrc = 0;
    uint32_t iUsageSrc = 0;
    uint32_t iStartScan = 0, cScans = 0;
};
// GRADIENTFILL fixed part; nVer vertices, then nTri mesh entries.
struct EmrGradientFill {
    Emr emr;
    RectL rclBounds;
    uint32_t nVer = 0;
    uint32_t nTri = 0;
    uint32_t ulMode = 0;
};

static_assert(sizeof(LogFontW) == 92);
static_assert(sizeof(EmrText) == 40);
static_assert(sizeof(EmrHeader) == 88);
static_assert(sizeof(EmrHeaderEx) == 108);
static_assert(sizeof(EmrEof) == 20);
static_assert(sizeof(EmrCreatePen) == 28);
static_assert(sizeof(EmrCreateBrushIndirect) == 24);
static_assert(sizeof(EmrExtCreatePen) == 52);
static_assert(sizeof(EmrExtCreateFontIndirectW) == 104);
static_assert(sizeof(EmrExtTextOut) == 76);
static_assert(sizeof(EmrPoly) == 28);
static_assert(sizeof(EmrPolyPoly) == 32);
static_assert(sizeof(EmrFillRgn) == 32);
static_assert(sizeof(EmrBitBlt) == 100);
static_assert(sizeof(EmrStretchBlt) == 108);
static_assert(sizeof(EmrStretchDIBits) == 80);
static_assert(sizeof(EmrSetDIBitsToDevice) == 76);
static_assert(sizeof(EmrGradientFill) == 36);
static_assert(sizeof(RgnDataHeader) == 32);
static_assert(sizeof(TriVertex) == 16);
static_assert(sizeof(BitmapInfoHeader) == 40);

}  // namespace emf
}  // namespace qel
