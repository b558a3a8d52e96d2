/*
 * Holds a compile-time table with one row of facts per known metafile record type, and answers
 * lookups by type number from it. A compile-time check on the table's order keeps the lookup
 * simple: the type number indexes an array of pointers to the rows, built on first use, and the
 * name lookup goes through the same array. Numbers without a row give nullptr, so callers have to
 * test the result. Two separate helpers convert between the fixed 32-unit face name array of a
 * logical font and ordinary UTF-16 strings.
 */
#include "platform/emf/EmfRecords.h"

#include <array>
#include <iterator>

namespace qel {

namespace {

using namespace emf;
using M = TEmfMarks;
using L = TEmfLayout;

// Fills the first two fields of a row, Type and Name, from one word, so number and text cannot
// disagree: LINETO gives EMR_LINETO and "EMR_LINETO". The argument is only pasted and stringized,
// never expanded first, so EOF stays a plain word even where the C library macro of that name is
// defined.
#define QEL_EMR(name) EMR_##name, "EMR_" #name
// Columns after the macro are MinSize, Marks and Layout. MinSize must be the smallest valid form,
// not always the full struct: the EXTTEXTOUT rows say 60 because EmrExtTextOut is 76 bytes and its
// 16-byte rcl is absent under ETO_NO_RECT. Likewise HEADER uses the 88-byte base, so headers
// without extensions still pass.
constexpr TEmfRecordFacts kRecords[] = {
    {QEL_EMR(HEADER), sizeof(EmrHeader), M::None, L::Header},
    {QEL_EMR(POLYBEZIER), 28, M::Drawn, L::Poly},
    {QEL_EMR(POLYGON), 28, M::Drawn, L::Poly},
    {QEL_EMR(POLYLINE), 28, M::Drawn, L::Poly},
    {QEL_EMR(POLYBEZIERTO), 28, M::Drawn, L::Poly},
    {QEL_EMR(POLYLINETO), 28, M::Drawn, L::Poly},
    {QEL_EMR(POLYPOLYLINE), 32, M::Drawn, L::PolyPoly},
    {QEL_EMR(POLYPOLYGON), 32, M::Drawn, L::PolyPoly},
    {QEL_EMR(SETWINDOWEXTEX), 16, M::None, L::Extent},
    {QEL_EMR(SETWINDOWORGEX), 16, M::None, L::Point},
    {QEL_EMR(SETVIEWPORTEXTEX), 16, M::None, L::Extent},
    {QEL_EMR(SETVIEWPORTORGEX), 16, M::None, L::Point},
    {QEL_EMR(SETBRUSHORGEX), 16, M::None, L::Point},
    {QEL_EMR(EOF), 20, M::None, L::None},
    {QEL_EMR(SETPIXELV), 20, M::Drawn, L::None},
    {QEL_EMR(SETMAPPERFLAGS), 12, M::None, L::None},
    {QEL_EMR(SETMAPMODE), 12, M::None, L::Mode},
    {QEL_EMR(SETBKMODE), 12, M::None, L::Mode},
    {QEL_EMR(SETPOLYFILLMODE), 12, M::None, L::Mode},
    {QEL_EMR(SETROP2), 12, M::None, L::Mode},
    {QEL_EMR(SETSTRETCHBLTMODE), 12, M::None, L::Mode},
    {QEL_EMR(SETTEXTALIGN), 12, M::None, L::TextAlign},
    {QEL_EMR(SETCOLORADJUSTMENT), 32, M::None, L::None},
    {QEL_EMR(SETTEXTCOLOR), 12, M::None, L::Color},
    {QEL_EMR(SETBKCOLOR), 12, M::None, L::Color},
    {QEL_EMR(OFFSETCLIPRGN), 16, M::None, L::None},
    {QEL_EMR(MOVETOEX), 16, M::None, L::Point},
    {QEL_EMR(SETMETARGN), 8, M::None, L::None},
    {QEL_EMR(EXCLUDECLIPRECT), 24, M::None, L::Rect},
    {QEL_EMR(INTERSECTCLIPRECT), 24, M::None, L::Rect},
    {QEL_EMR(SCALEVIEWPORTEXTEX), 24, M::None, L::None},
    {QEL_EMR(SCALEWINDOWEXTEX), 24, M::None, L::None},
    {QEL_EMR(SAVEDC), 8, M::None, L::None},
    {QEL_EMR(RESTOREDC), 12, M::None, L::Relative},
    {QEL_EMR(SETWORLDTRANSFORM), 32, M::None, L::XForm},
    {QEL_EMR(MODIFYWORLDTRANSFORM), 36, M::None, L::XForm},
    {QEL_EMR(SELECTOBJECT), 12, M::None, L::Object},
    {QEL_EMR(CREATEPEN), 28, M::None, L::Pen},
    {QEL_EMR(CREATEBRUSHINDIRECT), 24, M::None, L::Brush},
    {QEL_EMR(DELETEOBJECT), 12, M::None, L::Object},
    {QEL_EMR(ANGLEARC), 28, M::Drawn, L::None},
    {QEL_EMR(ELLIPSE), 24, M::Drawn, L::Rect},
    {QEL_EMR(RECTANGLE), 24, M::Drawn, L::Rect},
    {QEL_EMR(ROUNDRECT), 32, M::Drawn, L::RoundRect},
    {QEL_EMR(ARC), 40, M::Drawn, L::Arc},
    {QEL_EMR(CHORD), 40, M::Drawn, L::Arc},
    {QEL_EMR(PIE), 40, M::Drawn, L::Arc},
    {QEL_EMR(SELECTPALETTE), 12, M::None, L::None},
    {QEL_EMR(CREATEPALETTE), 16, M::None, L::None},
    {QEL_EMR(SETPALETTEENTRIES), 20, M::None, L::None},
    {QEL_EMR(RESIZEPALETTE), 16, M::None, L::None},
    {QEL_EMR(REALIZEPALETTE), 8, M::None, L::None},
    {QEL_EMR(EXTFLOODFILL), 24, M::None, L::None},
    {QEL_EMR(LINETO), 16, M::Drawn, L::Point},
    {QEL_EMR(ARCTO), 40, M::Drawn, L::Arc},
    {QEL_EMR(POLYDRAW), 28, M::Drawn, L::PolyDraw},
    {QEL_EMR(SETARCDIRECTION), 12, M::None, L::Mode},
    {QEL_EMR(SETMITERLIMIT), 12, M::None, L::None},
    {QEL_EMR(BEGINPATH), 8, M::None, L::None},
    {QEL_EMR(ENDPATH), 8, M::None, L::None},
    {QEL_EMR(CLOSEFIGURE), 8, M::None, L::None},
    {QEL_EMR(FILLPATH), 24, M::Drawn, L::Rect},
    {QEL_EMR(STROKEANDFILLPATH), 24, M::Drawn, L::Rect},
    {QEL_EMR(STROKEPATH), 24, M::Drawn, L::Rect},
    {QEL_EMR(FLATTENPATH), 8, M::None, L::None},
    {QEL_EMR(WIDENPATH), 8, M::None, L::None},
    {QEL_EMR(SELECTCLIPPATH), 12, M::None, L::None},
    {QEL_EMR(ABORTPATH), 8, M::None, L::None},
    {QEL_EMR(GDICOMMENT), 12, M::Apart, L::Comment},
    {QEL_EMR(FILLRGN), 32, M::Drawn, L::Region},
    {QEL_EMR(FRAMERGN), 40, M::Drawn, L::Region},
    {QEL_EMR(INVERTRGN), 28, M::Drawn, L::Region},
    {QEL_EMR(PAINTRGN), 28, M::Drawn, L::Region},
    {QEL_EMR(EXTSELECTCLIPRGN), 16, M::None, L::Region},
    {QEL_EMR(BITBLT), sizeof(EmrBitBlt), M::Apart, L::Bitmap},
    {QEL_EMR(STRETCHBLT), sizeof(EmrStretchBlt), M::Apart, L::Bitmap},
    {QEL_EMR(MASKBLT), 128, M::Apart, L::None},
    {QEL_EMR(PLGBLT), 140, M::Apart, L::None},
    {QEL_EMR(SETDIBITSTODEVICE), sizeof(EmrSetDIBitsToDevice), M::Apart, L::Bitmap},
    {QEL_EMR(STRETCHDIBITS), sizeof(EmrStretchDIBits), M::Apart, L::Bitmap},
    {QEL_EMR(EXTCREATEFONTINDIRECTW), sizeof(EmrExtCreateFontIndirectW), M::None, L::Font},
    {QEL_EMR(EXTTEXTOUTA), 60, M::Apart, L::Text},
    {QEL_EMR(EXTTEXTOUTW), 60, M::Apart, L::Text},
    {QEL_EMR(POLYBEZIER16), 28, M::Drawn, L::Poly},
    {QEL_EMR(POLYGON16), 28, M::Drawn, L::Poly},
    {QEL_EMR(POLYLINE16), 28, M::Drawn, L::Poly},
    {QEL_EMR(POLYBEZIERTO16), 28, M::Drawn, L::Poly},
    {QEL_EMR(POLYLINETO16), 28, M::Drawn, L::Poly},
    {QEL_EMR(POLYPOLYLINE16), 32, M::Drawn, L::PolyPoly},
    {QEL_EMR(POLYPOLYGON16), 32, M::Drawn, L::PolyPoly},
    {QEL_EMR(POLYDRAW16), 28, M::Drawn, L::PolyDraw},
    {QEL_EMR(CREATEMONOBRUSH), 32, M::None, L::None},
    {QEL_EMR(CREATEDIBPATTERNBRUSHPT), 32, M::None, L::None},
    {QEL_EMR(EXTCREATEPEN), sizeof(EmrExtCreatePen), M::None, L::ExtPen},
    {QEL_EMR(POLYTEXTOUTA), 40, M::Apart, L::None},
    {QEL_EMR(POLYTEXTOUTW), 40, M::Apart, L::None},
    {QEL_EMR(SETICMMODE), 12, M::None, L::None},
    {QEL_EMR(CREATECOLORSPACE), 8, M::None, L::None},
    {QEL_EMR(SETCOLORSPACE), 12, M::None, L::None},
    {QEL_EMR(DELETECOLORSPACE), 12, M::None, L::None},
    {QEL_EMR(GLSRECORD), 8, M::None, L::None},
    {QEL_EMR(GLSBOUNDEDRECORD), 8, M::None, L::None},
    {QEL_EMR(PIXELFORMAT), 8, M::None, L::None},
    {QEL_EMR(DRAWESCAPE), 8, M::None, L::None},
    {QEL_EMR(EXTESCAPE), 8, M::None, L::None},
    {QEL_EMR(SMALLTEXTOUT), 36, M::Apart, L::None},
    {QEL_EMR(FORCEUFIMAPPING), 8, M::None, L::None},
    {QEL_EMR(NAMEDESCAPE), 8, M::None, L::None},
    {QEL_EMR(COLORCORRECTPALETTE), 8, M::None, L::None},
    {QEL_EMR(SETICMPROFILEA), 8, M::None, L::None},
    {QEL_EMR(SETICMPROFILEW), 8, M::None, L::None},
    {QEL_EMR(ALPHABLEND), sizeof(EmrStretchBlt), M::Apart, L::Bitmap},
    {QEL_EMR(SETLAYOUT), 12, M::None, L::None},
    {QEL_EMR(TRANSPARENTBLT), sizeof(EmrStretchBlt), M::Apart, L::Bitmap},
    {QEL_EMR(GRADIENTFILL), 36, M::Apart, L::Gradient},
    {QEL_EMR(SETLINKEDUFIS), 8, M::None, L::None},
    {QEL_EMR(SETTEXTJUSTIFICATION), 8, M::None, L::None},
    {QEL_EMR(COLORMATCHTOTARGETW), 8, M::None, L::None},
    {QEL_EMR(CREATECOLORSPACEW), 8, M::None, L::None},
};
#undef QEL_EMR

// Evaluated by the compiler only, through the assertion below. It compares each row with the one
// before it; the <= rejects a repeated number as well as a misplaced one. A number left out goes
// unnoticed here and simply has no row.
constexpr bool Ascending() {
    for (size_t i = 1; i < std::size(kRecords); ++i)
        if (kRecords[i].Type <= kRecords[i - 1].Type) return false;
    // With ascending order proven, the last row is the largest, so this bounds every Type by
    // EMR_MAX. EmfRecordFacts relies on that when it sizes its array. A type added beyond 122
    // needs EMR_MAX raised with it, or the build stops.
    return kRecords[std::size(kRecords) - 1].Type == EMR_MAX;
}
static_assert(Ascending(), "record types are listed once each, in ascending order, up to EMR_MAX");

}  // namespace

// A row's position is not its type number: row 0 is type 1, and since 69 is unused, row 68 is type
// 70. Use EmfRecordFacts to find a row by number.
std::span<const TEmfRecordFacts> EmfRecordTable() { return kRecords; }

const TEmfRecordFacts* EmfRecordFacts(uint32_t type) {
    // Built once, on the first call, and thread-safe as a function-local static. The pointers
    // refer to rows of kRecords, which lives as long as the program, so callers may keep them.
    // Slots start as nullptr, and those of unused numbers such as 0, 69, 107 and 117 stay so.
    static const std::array<const TEmfRecordFacts*, EMR_MAX + 1> byType = [] {
        std::array<const TEmfRecordFacts*, EMR_MAX + 1> t{};
        for (const TEmfRecordFacts& f : kRecords) t[f.Type] = &f;
        return t;
    }();
    // The type may come straight from file data, so any 32-bit value is accepted; 123 and above
    // fail the bounds test.
    return type < byType.size() ? byType[type] : nullptr;
}

const char* EmfRecordName(uint32_t type) {
    const TEmfRecordFacts* f = EmfRecordFacts(type);
    return f ? f->Name : nullptr;
}

namespace emf {

// The length test comes before the read, so a name filling all 32 units without a terminator ends
// the loop at n = 32 and not past the array.
std::u16string FaceName(const LogFontW& lf) {
    size_t n = 0;
    while (n < LF_FACESIZE && lf.lfFaceName[n] != 0) ++n;
    // The explicit length is needed because a full array has no zero unit to stop at.
    return std::u16string(lf.lfFaceName, n);
}

// At least one zero always ends the stored name: 40 units are cut to 31, and a 32-unit name
// obtained from FaceName loses its last unit here.
void SetFaceName(LogFontW& lf, std::u16string_view name) {
    size_t n = 0;
    while (n < name.size() && n < LF_FACESIZE - 1 && name[n] != 0) ++n;
    // Writes all 32 units, so setting "Arial" over a longer name leaves none of the old text
    // behind the terminator to end up in a record.
    for (size_t i = 0; i < LF_FACESIZE; ++i) lf.lfFaceName[i] = i < n ? name[i] : u'\0';
}

}  // namespace emf
}  // namespace qel
