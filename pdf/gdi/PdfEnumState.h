// The device-context state the replay keeps: pens, brushes, fonts, the
// clipping of a state, one saved state, and the slots of the object table.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pdf/canvas/PdfCanvas.h"
#include "pdf/gdi/PdfPenStyle.h"
#include "pdf/gdi/PdfRectRegion.h"
#include "platform/emf/EmfRecords.h"

namespace qel {

class TBitmap;

// Font values the renderer derives from the text metrics, logical units.
struct TFontSpec {
    int16_t angle = 0;  // text angle, degrees
    int16_t ascent = 0;
    int16_t descent = 0;
    int16_t cell = 0;  // character height without internal leading
    // lfWidth over the face's own average width: 1 unless condensed or expanded.
    float widthScale = 1;
    // Decoration lines from the outline metrics, logical units below the
    // baseline (hasLines false: none known).
    bool hasLines = false;
    int16_t underlineOffset = 0, underlineSize = 0;
    int16_t strikeOffset = 0, strikeSize = 0;
};

struct TEnumPen {
    bool IsNull = false;
    int32_t Color = 0;
    int32_t Style = 0;
    float Width = 0;  // logical units
    TPenShape Shape;  // kind, join and user dashes
};

struct TEnumBrush {
    bool IsNull = false;
    int32_t Color = 0;
    int32_t Style = 0;
    int32_t Hatch = 0;                      // HS_* of a BS_HATCHED brush
    std::shared_ptr<const TBitmap> Bitmap;  // the cell of a pattern brush
    bool Mono = false;                      // Bitmap takes the text and background colours
};

struct TEnumFont {
    TFontSpec FontSpec;
    emf::LogFontW LogFont;
};

// A clipping path: its construction operators in page units and its rule.
struct TEnumClipPath {
    std::string Ops;
    bool EvenOdd = false;
    // The clip is outside the path: written even-odd with a box round the
    // whole surface.
    bool Outside = false;
    bool operator==(const TEnumClipPath&) const = default;
};

// The clipping of one state, in device units (the recording device's
// pixels): the meta region and the clip region, each absent when it is the
// whole surface. The clip region is the intersection of its rectangle
// layers and paths; each narrowing adds a layer, so that a restore can undo
// it by closing levels.
struct TEnumClip {
    bool HasMeta = false;
    TPdfRectRegion Meta;
    std::vector<TPdfRectRegion> Rects;
    std::vector<TEnumClipPath> Paths;
    uint64_t Version = 0;  // changes whenever the clipping does
};

// One device-context state.
struct TEnumDCState {
    TPdfPoint CurPos;
    bool FigureOpen = false;
    TPdfSize WindowExt;
    TPdfSize ViewportExt;
    TPdfPoint WindowOrg;
    TPdfPoint ViewportOrg;
    emf::XForm WorldXForm;
    TPdfBox MetaBox;  // page units
    TPdfBox ClipBox;  // page units
    bool ClipBoxUnset = false;
    int32_t MapMode = 0;
    int32_t PolyFillMode = 0;
    int32_t StretchMode = 0;
    int32_t ArcDirection = 0;
    TEnumPen Pen;
    TEnumBrush Brush;
    int32_t TextColor = 0;
    int32_t TextAlign = 0;
    int32_t BkMode = 0;
    int32_t BkColor = 0;
    bool BkColorSet = false;  // else GDI's default white
    TEnumFont Font;
    TEnumClip Clip;
    float MiterLimit = 10;  // SETMITERLIMIT, written with mitred pens
};

// Kinds of object-table slots (the GDI object-type numbers).
enum : int32_t { OBJ_NONE = 0, OBJ_PEN = 1, OBJ_BRUSH = 2, OBJ_FONT = 6 };

// One slot of the metafile's object table; the fields used depend on kind.
struct TEnumObjectEntry {
    int32_t kind = OBJ_NONE;
    int32_t PenColor = 0;
    int32_t PenStyle = 0;
    float PenWidth = 0;  // logical units
    TPenShape PenShape;
    int32_t BrushColor = 0;
    bool BrushNull = false;
    int32_t BrushStyle = 0;
    int32_t BrushHatch = 0;
    std::shared_ptr<const TBitmap> BrushBitmap;
    bool BrushMono = false;
    TFontSpec FontSpec;
    emf::LogFontW LogFont;
};

// Colours of the stock brushes (0..4) and pens (6, 7); 5 is the null brush.
extern const int32_t StockObjectColors[8];

// The reference device's answers for a fresh context (map mode, fill mode,
// stretch mode), taken over at EMR_HEADER.
inline constexpr int32_t kRefDCMapMode = emf::MM_TEXT;
inline constexpr int32_t kRefDCPolyFillMode = emf::ALTERNATE;
inline constexpr int32_t kRefDCStretchMode = emf::BLACKONWHITE;

}  // namespace qel
