// TPdfEnum: the replay of one enhanced metafile onto a page canvas. It
// emulates the device context (a stack of states, the object table, pens,
// brushes, fonts, mapping and clip boxes) and turns each record into
// content-stream operators through the canvas. It owns its mapping
// (TPdfReplayMapping) and reaches the canvas's own state only through
// TPdfCanvasReplayPort. One instance per TPdfCanvas::RenderMetaFile call.
//
// The handlers are listed by record type in Handlers() (PdfEnumDispatch.cpp);
// what a record is (name, size, whether it draws) is in EmfRecordTable().
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/canvas/PdfCanvas.h"
#include "pdf/canvas/PdfCanvasReplayPort.h"
#include "pdf/file/PdfStream.h"
#include "pdf/gdi/PdfEnumState.h"
#include "pdf/gdi/PdfReplayMapping.h"
#include "platform/emf/EmfRecords.h"

namespace qel {

class TEmfRecord;
class TPdfFont;
class TPdfDictionary;
class TPdfObject;
struct TEmfTextRecord;
struct TEmfFontRecord;
struct TEmfPolyPoly;
struct TEmfGradientRecord;

// How the replay places and clips text (the options of RenderMetaFile).
struct TReplayTextOptions {
    TPdfCanvasRenderMetaFileTextPositioning Positioning =
        TPdfCanvasRenderMetaFileTextPositioning::tpSetTextJustification;
    TPdfCanvasRenderMetaFileTextClipping Clipping = TPdfCanvasRenderMetaFileTextClipping::tcClipReference;
    // Horizontal scalings (percent) within which kerning from the positions is kept.
    float KerningHScaleBottom = 99.0f;
    float KerningHScaleTop = 101.0f;
};

class TPdfEnum {
public:
    static constexpr int kMaxDC = 32;

    explicit TPdfEnum(TPdfCanvas* canvas);
    ~TPdfEnum();
    TPdfEnum(const TPdfEnum&) = delete;
    TPdfEnum& operator=(const TPdfEnum&) = delete;

    // Sets the canvas up for a drawing of width x height pixels placed at
    // (xOff, yOff) and scaled by scaleX, scaleY (page units per pixel over the
    // canvas factor).
    void BeginRender(int32_t width, int32_t height, float scaleX, float scaleY, float xOff, float yOff);
    void SetTextOptions(const TReplayTextOptions& options) { fTextOptions = options; }
    // Walks the metafile bytes and handles every sound record in order. A
    // record whose handling raises is dropped and the walk goes on: what it
    // had opened (a text object, saved states, a path) is closed first.
    void Play(std::string_view emf);
    // Records dropped by Play so far.
    int FailedRecords() const { return fFailedRecords; }
    // Takes pixels from the document's budget of decoded bitmap pixels;
    // false (and the budget emptied) when they do not fit.
    bool ChargeBitmapPixels(int64_t pixels);
    // The record callback: acts on one checked record.
    void EnumMetaRecordProc(const TEmfRecord& rec);

    // Colours last written to the canvas (-1: none); setting a different
    // value writes "rg" / "RG".
    int32_t FillColor() const { return fFillColor; }
    void SetFillColor(int32_t color);
    int32_t StrokeColor() const { return fStrokeColor; }
    void SetStrokeColor(int32_t color);
    const emf::XForm& InitTransformMatrix() const { return fInitTransformMatrix; }
    void SetInitTransformMatrix(const emf::XForm& x) { fInitTransformMatrix = x; }

    // Device-context stack; each fails EAssertionFailed at its end.
    void SaveDC();
    void RestoreDC();
    void SelectObjectFromIndex(uint32_t iObject);

    // Pens and brushes on the canvas.
    void NeedPen();
    void NeedBrushAndPen();
    void FlushPenBrush();
    // Forgets every stroke value written (colour, width, dashes, cap, join,
    // miter limit), as after a "Q": the next NeedPen writes them again.
    void ForgetPen();

    // Recomputes the replay's mapping from the current state; custom (when
    // given) changes the world transform by iMode (MWT_*).
    void ScaleMatrix(const emf::XForm* custom, uint32_t iMode);

    // Clip boxes (page units).
    void InitMetaRgn(const TPdfIntRect& clientRect);
    void SetMetaRgn();
    void ExtSelectClipRgn(uint32_t iMode);
    static TPdfBox IntersectClipRect(const TPdfBox& clpRect, const TPdfBox& currRect);
    TPdfBox GetClipRect() const;
    // Writes the current state's clipping to the canvas, closing and
    // opening "q ... W n" levels as needed; nothing when it is in force.
    void ApplyClip();
    // Closes every clipping level this replay opened.
    void CloseClip();
    // Forgets the colours, width and dash written, after a "Q".
    void InvalidateGraphicsCaches();
    // Clip combination of a region of device units into the current state.
    void CombineClip(const TPdfRectRegion& region, uint32_t iMode);
    // OR and XOR with a clip that holds a path, where one path can be
    // exact; false leaves the clip to the rectangles' approximation.
    bool CombinePathClip(const TPdfRectRegion& region, uint32_t iMode);
    // The region's boxes as "re" operators, page units.
    std::string RegionOps(const TPdfRectRegion& region) const;
    // The device-unit box of a logical rectangle (its bounding box when the
    // world transform turns it).
    TRegionBox LogicalToDevice(const TPdfIntRect& r) const;
    // Clipping levels written and not yet closed.
    size_t ClipDepth() const { return fClipWritten.size(); }

    // Fonts and text.
    void CreateFont(const TEmfFontRecord& font);
    void TextOut(const TEmfTextRecord& text);

    // Fills a logical rectangle with the current brush.
    void FillRectangle(const TPdfIntRect& rect, bool resetNewPath);
    // Makes the current brush the fill: its colour, or for hatched and
    // pattern brushes a tiling pattern (solid colour when the canvas has no
    // resources to list it in).
    void SetBrushFill();

    // Inspection.
    TPdfCanvas* Canvas() const { return fCanvas; }
    const TPdfReplayMapping& Mapping() const { return *fMap; }
    int CurrentDCIndex() const { return nDC; }
    TEnumDCState& Current() { return DC[size_t(nDC)]; }
    const TEnumDCState& Current() const { return DC[size_t(nDC)]; }
    const std::vector<TEnumObjectEntry>& Objects() const { return obj; }
    bool InLined() const { return fInLined; }

private:
    using THandler = void (TPdfEnum::*)(const TEmfRecord&);
    static const std::array<THandler, EMR_MAX + 1>& Handlers();

    // Dispatch targets.
    void OnHeader(const TEmfRecord& rec);
    void OnSetWindowExt(const TEmfRecord& rec);
    void OnSetWindowOrg(const TEmfRecord& rec);
    void OnSetViewportExt(const TEmfRecord& rec);
    void OnSetViewportOrg(const TEmfRecord& rec);
    void OnSetMapMode(const TEmfRecord& rec);
    void OnSetBkMode(const TEmfRecord& rec);
    void OnSetPolyFillMode(const TEmfRecord& rec);
    void OnSetStretchBltMode(const TEmfRecord& rec);
    void OnSetTextAlign(const TEmfRecord& rec);
    void OnSetTextColor(const TEmfRecord& rec);
    void OnSetBkColor(const TEmfRecord& rec);
    void OnSetMetaRgn(const TEmfRecord& rec);
    void OnIntersectClipRect(const TEmfRecord& rec);
    void OnSaveDC(const TEmfRecord& rec);
    void OnRestoreDC(const TEmfRecord& rec);
    void OnSetWorldTransform(const TEmfRecord& rec);
    void OnModifyWorldTransform(const TEmfRecord& rec);
    void OnSelectObject(const TEmfRecord& rec);
    void OnCreatePen(const TEmfRecord& rec);
    void OnCreateBrushIndirect(const TEmfRecord& rec);
    void OnDeleteObject(const TEmfRecord& rec);
    void OnSetArcDirection(const TEmfRecord& rec);
    void OnSetMiterLimit(const TEmfRecord& rec);
    void OnExtSelectClipRgn(const TEmfRecord& rec);
    void OnExtCreateFont(const TEmfRecord& rec);
    void OnExtTextOut(const TEmfRecord& rec);
    void OnExtCreatePen(const TEmfRecord& rec);
    void OnExcludeClipRect(const TEmfRecord& rec);
    void OnOffsetClipRgn(const TEmfRecord& rec);
    void OnScaleExt(const TEmfRecord& rec);
    // Shapes, paths and fills.
    void OnPoly(const TEmfRecord& rec);
    void OnPolyPoly(const TEmfRecord& rec);
    void OnSetPixel(const TEmfRecord& rec);
    void OnMoveTo(const TEmfRecord& rec);
    void OnLineTo(const TEmfRecord& rec);
    void OnRectangle(const TEmfRecord& rec);
    void OnRoundRect(const TEmfRecord& rec);
    void OnArc(const TEmfRecord& rec);
    void OnPolyDraw(const TEmfRecord& rec);
    void OnPath(const TEmfRecord& rec);
    void OnFillRgn(const TEmfRecord& rec);
    void OnGradientFill(const TEmfRecord& rec);
    // ANGLEARC: a line to the arc's start, then the arc; WIDENPATH and
    // FLATTENPATH; the painting of a widened path (false: not one).
    void OnAngleArc(const TEmfRecord& rec);
    void OnWidenPath(const TEmfRecord& rec);
    bool PaintWidenedPath(uint32_t type);
    // Where the content stream stood when the current path bracket began.
    void NoteBracketStart();
    void OnCreatePatternBrush(const TEmfRecord& rec);
    void OnAlphaBlend(const TEmfRecord& rec);
    // POLYPOLYLINE, POLYPOLYGON and their 16-bit forms (iType the record type).
    void PolyPoly(const TEmfPolyPoly& data, uint32_t iType);
    void GradientFill(const TEmfGradientRecord& data);
    // Each rectangle an axial shading painted inside its outline.
    void GradientRects(const TEmfGradientRecord& data, bool vertical);
    // All triangles of the record as one free-form triangle shading.
    void GradientTriangles(const TEmfGradientRecord& data);
    // The kind ("Pattern", "Shading") sub-dictionary of the resources the
    // canvas writes for (a form's or the page's), made when missing; null
    // without resources.
    TPdfDictionary* ResourceDictionary(std::string_view kind);
    // Lists the indirect object under a name of prefix and its number in the
    // kind resources; the name, or empty without resources.
    std::string AddResource(std::string_view kind, std::string_view prefix, TPdfObject* object);
    // The resource name of the tiling pattern the current brush paints,
    // made on first use; empty when none can be made.
    std::string BrushPattern();
    // Arc (kind 0), arc-to (1), pie (3) or chord (4) as Bézier curves; an
    // arc-to moves position to its end. False when nothing was drawn.
    bool ArcInt(int32_t centerX, int32_t centerY, int64_t width, int64_t height, int32_t x1, int32_t y1, int32_t x2,
                int32_t y2, bool clockwise, uint8_t kind, TPdfPoint& position);
    // A (rounded) box through a world transform that turns or shears it.
    void TransformedBox(const TPdfIntRect& box, double rx, double ry);
    // The painting of an open figure: nothing inside a path bracket, else
    // "S", or "n" with a null pen.
    void EndOpenFigure();
    // A move-to the current position, unless a bracket or a figure is open.
    void StartToRecord();
    // "n" that leaves the path-bracket flag as it was.
    void DiscardPath();
    // FlushPenBrush that leaves the path-bracket flag as it was.
    void PaintPenBrush();
    // Bitmaps and comments.
    void OnBitmap(const TEmfRecord& rec);
    // Redraws the device-independent bitmap (header bmi, rows bits, colour
    // usage) into an intermediate bitmap of ws x hs pixels, copying the
    // source rectangle (xs, ys, ws, hs) shifted and scaled by xSrcTransform
    // (when given) with the raster operation dwRop, and draws it in the
    // destination rectangle (xd, yd, wd, hd), clipped to the clip box when
    // that has a size. transparent is a colour key, or kNoTransparent.
    // Raises EInvalidGraphic when the bitmap cannot be made.
    void DrawBitmap(int32_t xs, int32_t ys, int32_t ws, int32_t hs, int32_t xd, int32_t yd, int32_t wd, int32_t hd,
                    uint32_t usage, std::string_view bmi, std::string_view bits, const emf::XForm* xSrcTransform,
                    uint32_t dwRop, uint32_t transparent);
    static constexpr uint32_t kNoTransparent = 0xFFFFFFFF;
    // The raster-operation idioms of some producers, seen by looking at the
    // records after rec: a bitmap ORed (SRCPAINT) and one ANDed (SRCAND) at
    // the same place become one image with a mask; an XOR, a polygon and
    // the same XOR again become the XOR's source clipped to the polygon.
    // True when the idiom was drawn and reader has passed its records.
    bool PlayRasterIdiom(const TEmfRecord& rec, class TEmfReader& reader);
    bool PlayMaskedBitmap(const TEmfRecord& first, const TEmfRecord& second);
    bool PlayXorClip(const TEmfRecord& xorRec, const TEmfRecord& fill);
    // The same idiom with pens and brushes: SETROP2 XOR, fills, a polygon
    // drawn black, the same fills under XOR again become the fills clipped
    // to the polygon. rec is the first SETROP2.
    bool PlayXorPenClip(const TEmfRecord& rec, class TEmfReader& reader);
    // Records that idiom may still read ahead over in vain in this replay:
    // a file of many XOR modes without the idiom costs no more than this.
    uint64_t fXorLookAhead = uint64_t(1) << 22;
    // Set while a bitmap record is only to be made, not drawn: DrawBitmap
    // leaves its bitmap (made with SRCCOPY) and place there.
    struct TCapturedBitmap;
    TCapturedBitmap* fCapture = nullptr;
    void OnComment(const TEmfRecord& rec);
    void HandleComment(uint8_t kind, std::string_view payload);

    // The working values of one TextOut call.
    struct TTextWork;
    // Underline (offset > 0) or strike-out line, logical units from the
    // baseline, width logical units thick.
    void DrawTextDecorationLine(const TTextWork& w, float offset, float width);

    // Closes what a failed record left open, down to depth saved states.
    void RecoverFromRecord(size_t depth);
    // The last operator of a content stream builds a path.
    static bool EndsInPathConstruction(std::string_view stream);
    // Stroke of a pending LINETO segment (unless the pen is null).
    void StrokePendingLine();
    // Makes pen the current one, first stroking a pending line it differs from.
    void SelectPen(const TEnumPen& pen);
    // Slot of a 1-based object index, or null outside the table.
    TEnumObjectEntry* Slot(uint32_t index);

    // One written clipping level: a rectangle set (page units) or a path.
    struct TClipLevel {
        bool IsPath = false;
        std::vector<TPdfBox> Boxes;
        TEnumClipPath Path;
        bool operator==(const TClipLevel& o) const {
            if (IsPath != o.IsPath || !(Path == o.Path) || Boxes.size() != o.Boxes.size()) return false;
            for (size_t i = 0; i < Boxes.size(); ++i) {
                const TPdfBox &a = Boxes[i], &b = o.Boxes[i];
                if (a.Left != b.Left || a.Top != b.Top || a.Width != b.Width || a.Height != b.Height) return false;
            }
            return true;
        }
    };
    std::vector<TClipLevel> ClipLevels() const;
    TPdfBox DeviceBoxToPage(const TRegionBox& b) const;
    // The whole drawing surface and more, device units.
    TPdfRectRegion Universe() const;
    // The intersection of the clip's rectangle layers (the universe if none).
    TPdfRectRegion ClipRects() const;
    void TouchClip() { Current().Clip.Version = ++fClipVersions; }
    // A path bracket collects its operators apart, so that colours and
    // widths can be written before it when it is painted.
    void BeginPathCapture();
    // The captured operators; the canvas writes to the page again.
    std::string EndPathCapture();
    // Drops what the bracket collected so far and collects afresh.
    void RestartPathCapture();
    bool Capturing() const { return fPathCapture != nullptr; }
    // Runs a record's handler on the page itself while a bracket collects.
    void OutsideCapture(THandler h, const TEmfRecord& rec);
    // Paints a captured path: pen and brush first, then the path, then op.
    void PaintCaptured(const std::string& path, bool pen, bool brush, bool evenOdd);

    // The page's text state at each written level's "q", given back at its "Q".
    struct TTextState {
        TPdfFont* Font = nullptr;
        float FontSize = 0, WordSpace = 0, CharSpace = 0, HScale = 100, Leading = 0;
    };
    void PushClipLevel(const TClipLevel& level);
    // "Q" and the bookkeeping of the innermost level; the bookkeeping alone.
    void PopClipLevel();
    void DropClipLevel();
    // Forgets the levels whose "q" lay at or above depth of the canvas's
    // saved states (a failed record's recovery closed them).
    void ForgetClipLevelsAbove(size_t depth);
    static constexpr uint64_t kNoClipVersion = ~uint64_t(0);
    std::vector<size_t> fClipStyleDepths;
    std::vector<TClipLevel> fClipWritten;
    std::vector<TTextState> fClipTextStates;
    uint64_t fClipWrittenVersion = 0;
    uint64_t fClipVersions = 0;
    std::unique_ptr<TPdfStream> fPathCapture;
    TPdfStream* fCaptureSaved = nullptr;
    int fCaptureStartMove = -1;  // capture size after the bracket's opening move
    int fExtraSaves = 0;         // SAVEDC beyond the stack, each ignored
    double fDevPxPerMmX = 96 / 25.4, fDevPxPerMmY = 96 / 25.4;

    int32_t fStrokeColor = -1;
    int32_t fFillColor = -1;
    // fFillColor while a pattern is the fill, and the pattern's name.
    static constexpr int32_t kPatternFill = INT32_MIN;
    std::string fFillPattern;
    // Patterns made in this replay, by what they draw; their names.
    std::map<std::string, std::string> fPatterns;
    int32_t fPenStyle = -1;  // -1: none of the stroke values below is known
    float fPenWidth = -1;    // page units
    std::vector<double> fPenDash;
    int fPenCap = -1, fPenJoin = -1;
    float fMiterLimit = -1;
    bool fInLined = false;
    int fFailedRecords = 0;
    // The pending path was widened with this pen.
    bool fPathWidened = false;
    TEnumPen fWidenPen;
    int fBracketStart = -1;
    emf::XForm fInitTransformMatrix;
    TPdfBox fInitMetaRgn;
    TPdfCanvas* fCanvas;
    TPdfCanvasReplayPort fPort;
    std::unique_ptr<TPdfReplayMapping> fMap;
    TReplayTextOptions fTextOptions;
    std::vector<TEnumObjectEntry> obj;
    int nDC = 0;
    // The saved states, up to kMaxDC, made as deep as the saves go; a deque
    // keeps Current() references valid as it grows.
    std::deque<TEnumDCState> DC = std::deque<TEnumDCState>(1);
};

}  // namespace qel
