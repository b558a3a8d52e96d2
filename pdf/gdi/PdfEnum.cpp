// The renderer's device-context emulation: dispatch, state stack, object
// table, pens and brushes, mapping and clip boxes.
#include "pdf/gdi/PdfEnum.h"
#include "pdf/gdi/PdfClipPath.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>
#include <cstring>

#include "pdf/document/PdfDocument.h"
#include "pdf/document/PdfPage.h"
#include "pdf/file/PdfStream.h"
#include "pdf/file/PdfWrite.h"
#include "pdf/gdi/PdfRenderGeometry.h"
#include "platform/emf/EmfReader.h"
#include "platform/fonts/DeviceContext.h"
#include "platform/sys/SysUtils.h"

namespace qel {

using namespace emf;

// Indexed by the stock object number without its flag bit: 0 to 4 are the brushes from white to
// black, 5 the null brush, 6 and 7 the white and black pens. Handle 0x80000007 thus reads entry 7,
// black.
const int32_t StockObjectColors[8] = {0xFFFFFF, 0xC0C0C0, 0x808080, 0x404040,
                                      0x000000, 0,        0xFFFFFF, 0x000000};

TPdfPoint DefaultPrinterPxPerInch() { return TPdfPoint{300, 300}; }

namespace {

// The VCL's "no colour" value, stored as black.
constexpr uint32_t kNoColor = 0x1FFFFFFF;

int32_t ColorOrBlack(uint32_t c) { return c == kNoColor ? 0 : int32_t(c); }

}  // namespace

TPdfEnum::TPdfEnum(TPdfCanvas* canvas) : fCanvas(canvas) {
    fInitTransformMatrix = IdentityXForm();
    // The bottom of the state stack. These values hold until the header record, which sets the
    // mapping and fill modes again.
    TEnumDCState& s = DC[0];
    s.WorldXForm = IdentityXForm();
    s.Brush.IsNull = true;
    s.ClipBoxUnset = true;
    s.MapMode = MM_TEXT;
    s.PolyFillMode = ALTERNATE;
    s.StretchMode = COLORONCOLOR;
}

TPdfEnum::~TPdfEnum() {
    // A capture still open has the canvas writing into fPathCapture, which is about to be freed,
    // so the page's own stream is put back first.
    if (fPathCapture) fCanvas->FContents = fCaptureSaved;
    fCanvas->FCleanPaths = false;
}

void TPdfEnum::BeginRender(int32_t width, int32_t height, float scaleX, float scaleY, float xOff,
                           float yOff) {
    TPdfCanvas& c = *fCanvas;
    c.FOffsetXDef = xOff;
    c.FOffsetYDef = yOff;
    // Page units per device unit. LogicalToDevice and DeviceBoxToPage divide and multiply by this
    // pair, so clip boxes depend on it being set before the first record.
    c.FDevScaleX = scaleX * c.FFactor;
    c.FDevScaleY = scaleY * c.FFactor;
    c.FEmfBounds = TPdfIntRect{0, 0, width, height};
    c.FPrinterPxPerInch = DefaultPrinterPxPerInch();
    c.FCleanPaths = true;
    c.FPathOpen = false;
    // Equal extents give a ratio of 1 on both axes until a record changes one of them.
    DC[0].WindowExt = {width, height};
    DC[0].ViewportExt = {width, height};
}

void TPdfEnum::Play(std::string_view emf) {
    // One record is handled at a time, and a standard exception from it is contained by
    // RecoverFromRecord so the drawing goes on. An exception from the reader itself, or from the
    // recovery, ends the replay, but the clip levels are closed first so that the saves and
    // restores written to the page stay paired.
    TEmfReader reader(emf);
    TEmfRecord rec;
    try {
        while (reader.Next(rec)) {
            // Taken before the record runs: whatever is stacked above this depth afterwards was
            // left by the record that failed.
            const size_t depth = fCanvas->fStyleStack.size();
            try {
                // PlayRasterIdiom sees the record first and also gets the reader; the ordinary
                // dispatch runs only when it declines.
                if (!PlayRasterIdiom(rec, reader)) EnumMetaRecordProc(rec);
            } catch (const std::exception&) {
                RecoverFromRecord(depth);
            }
        }
    } catch (...) {
        CloseClip();
        throw;
    }
    CloseClip();
}

// Brings the canvas back to a state the next record can start from. The order matters: the text
// object is ended and a half-built path dropped before the graphics states are restored, and the
// clip bookkeeping is corrected only once the restores have been written.
void TPdfEnum::RecoverFromRecord(size_t depth) {
    TPdfCanvas& c = *fCanvas;
    ++fFailedRecords;
    if (c.fInTextObject) c.EndText();
    // A path the record had started is dropped (only looked for a bounded
    // number of times: the check reads the stream back).
    if (fFailedRecords <= 64 && !c.FNewPath) {
        if (TPdfWrite* out = c.Out()) {
            const std::string tail = out->ToPDFString();
            if (EndsInPathConstruction(tail)) {
                c.NewPath();
                // NewPath marks the canvas as being inside a path bracket, which is not meant
                // here, so the mark is taken back.
                c.FNewPath = false;
            }
        }
    }
    bool restored = false;
    while (c.fStyleStack.size() > depth) {
        c.GRestore();
        restored = true;
    }
    // Clipping levels the record opened went with those restores.
    ForgetClipLevelsAbove(c.fStyleStack.size());
    if (restored) {
        // The restores brought back older colours and line settings in the output, so the
        // remembered ones no longer describe it and must be written again.
        fFillColor = fStrokeColor = -1;
        fPenStyle = -1;
        fPenWidth = -1;
    }
    // The failed record may have changed these for its own text; later text expects the neutral
    // values.
    c.SetHorizontalScaling(100);
    c.SetWordSpace(0);
    c.SetCharSpace(0);
}

bool TPdfEnum::EndsInPathConstruction(std::string_view stream) {
    while (!stream.empty() && (stream.back() == '\n' || stream.back() == ' ')) stream.remove_suffix(1);
    // Looks at the last token alone. A stream ending in "10 20 l" and a newline gives "l", an open
    // path; one ending in "S" was painted, and an empty stream gives no operator and returns
    // false.
    size_t start = stream.find_last_of(" \n");
    std::string_view op = start == std::string_view::npos ? stream : stream.substr(start + 1);
    return op == "m" || op == "l" || op == "c" || op == "v" || op == "y" || op == "re" || op == "h";
}

bool TPdfEnum::ChargeBitmapPixels(int64_t pixels) {
    TPdfDocument* doc = fCanvas->FDoc;
    if (!doc || pixels < 0) return doc != nullptr;
    // The budget belongs to the document, so the metafiles replayed into it draw on one sum. With
    // 1000 pixels left, a charge of 600 passes and leaves 400; a following 500 is refused and sets
    // the rest to 0, so a later 100 is refused too. A negative count costs nothing.
    const int64_t left = doc->MetafilePixelBudget();
    if (pixels > left) {
        doc->SetMetafilePixelBudget(0);
        return false;
    }
    doc->SetMetafilePixelBudget(left - pixels);
    return true;
}

// ------------------------------------------------------------ colours

void TPdfEnum::SetFillColor(int32_t color) {
    // While a path is captured nothing is written and fFillColor stays as it was, so the colour is
    // still due when the path is painted.
    if (color == fFillColor || Capturing()) return;
    fCanvas->SetRGBFillColor(color);
    fFillColor = color;
}

void TPdfEnum::SetStrokeColor(int32_t color) {
    if (color == fStrokeColor || Capturing()) return;
    fCanvas->SetRGBStrokeColor(color);
    fStrokeColor = color;
}

// ------------------------------------------------------------ state stack

// Saves beyond the stack are counted and otherwise ignored, as GDI's deeper
// stack would keep them: their restores only pop the count.
void TPdfEnum::SaveDC() {
    // The current state sits at index nDC, so the save that would go past the last index is
    // counted instead of stored.
    if (nDC >= kMaxDC - 1) {
        ++fExtraSaves;
        return;
    }
    // A restore lowers nDC without shrinking the stack, so the entry above may exist already and
    // is overwritten with a copy of the current state.
    if (DC.size() <= size_t(nDC) + 1) DC.emplace_back();
    DC[size_t(nDC) + 1] = DC[size_t(nDC)];
    ++nDC;
}

void TPdfEnum::RestoreDC() {
    // Saves beyond the stack were the most recent ones and are undone first. They stored nothing,
    // so changes made since such a save remain in force.
    if (fExtraSaves > 0) {
        --fExtraSaves;
        return;
    }
    Assert(nDC > 0, "RestoreDC: no saved device context");
    --nDC;
}

TEnumObjectEntry* TPdfEnum::Slot(uint32_t index) {
    // Handles start at 1: handle 1 is entry 0. A handle past the table gives null, and the callers
    // here ignore the record in that case.
    uint32_t i = index - 1;  // index 0 wraps around and is never a slot
    return i < obj.size() ? &obj[i] : nullptr;
}

// Outside a bracket the segments are painted as they come, so only a path
// left open (by a null pen) remains, and it is dropped; inside a bracket the
// path waits for its painting record.
void TPdfEnum::StrokePendingLine() {
    // Cleared before the early return as well, so a line is not taken as pending a second time.
    fInLined = false;
    if (fCanvas->FNewPath || Capturing()) return;
    if (Current().Pen.IsNull) {
        fCanvas->NewPath();
        fCanvas->FNewPath = false;
    } else {
        fCanvas->Stroke();
    }
}

void TPdfEnum::SelectPen(const TEnumPen& pen) {
    const TEnumPen& cur = Current().Pen;
    // A pending line belongs to the pen it was drawn with. It is stroked while that pen is still
    // in the state; after the assignment it would take the new one.
    if (fInLined && (pen.IsNull != cur.IsNull || pen.Color != cur.Color || pen.Width != cur.Width ||
                     pen.Style != cur.Style || !(pen.Shape == cur.Shape)))
        StrokePendingLine();
    Current().Pen = pen;
}

void TPdfEnum::SelectObjectFromIndex(uint32_t iObject) {
    TEnumDCState& s = Current();
    if (IsStockObject(iObject)) {
        uint32_t n = iObject & ~ENHMETA_STOCK_OBJECT;
        switch (n) {
            case WHITE_BRUSH: case LTGRAY_BRUSH: case GRAY_BRUSH: case DKGRAY_BRUSH: case BLACK_BRUSH:
                // Starts from a fresh brush, so the hatch or bitmap of the brush it replaces does
                // not show through the stock colour.
                s.Brush = TEnumBrush{};
                s.Brush.Color = StockObjectColors[n];
                break;
            case NULL_BRUSH:
                s.Brush.IsNull = true;
                break;
            // The stock pens are thin solid pens of their own: nothing of
            // the pen they replace carries over.
            case WHITE_PEN: case BLACK_PEN:
                SelectPen(TEnumPen{false, StockObjectColors[n], PS_SOLID, 0, {}});
                break;
            case NULL_PEN:
                SelectPen(TEnumPen{true, 0, PS_NULL, 0, {}});
                break;
            default:
                break;
        }
        return;
    }
    const TEnumObjectEntry* e = Slot(iObject);
    if (!e) return;
    switch (e->kind) {
        case OBJ_PEN:
            // A negative width or the null style makes a pen that draws nothing. OnExtCreatePen
            // relies on this when it stores PS_NULL for a hollow brush.
            SelectPen(TEnumPen{e->PenWidth < 0 || (uint32_t(e->PenStyle) & PS_STYLE_MASK) == PS_NULL,
                               e->PenColor, e->PenStyle, e->PenWidth, e->PenShape});
            break;
        case OBJ_BRUSH:
            // The state takes the fields and not a pointer to the slot, so deleting or reusing the
            // handle later leaves the selected brush as it is.
            s.Brush.IsNull = e->BrushNull;
            s.Brush.Color = e->BrushColor;
            s.Brush.Style = e->BrushStyle;
            s.Brush.Hatch = e->BrushHatch;
            s.Brush.Bitmap = e->BrushBitmap;
            s.Brush.Mono = e->BrushMono;
            break;
        case OBJ_FONT:
            s.Font.FontSpec = e->FontSpec;
            s.Font.LogFont = e->LogFont;
            break;
        default:
            break;
    }
}

// ------------------------------------------------------------ pens and brushes

// The stroke values are compared with what was last written, so an unchanged
// pen writes nothing; fPenStyle = -1 (no pen realised yet, or a null pen)
// forgets all of them.
void TPdfEnum::NeedPen() {
    TEnumDCState& s = Current();
    TPdfCanvas& c = *fCanvas;
    // Inside a path bracket the pen is written when the path is painted.
    if (Capturing()) return;
    if (s.Pen.IsNull) {
        ForgetPen();
        return;
    }
    SetStrokeColor(s.Pen.Color);
    if (fPenStyle == -1) {
        // After a null pen, a restore or a clip change the line settings in the output are
        // unknown. Values that cannot match are put in, and the comparisons below then write what
        // this pen needs.
        fPenDash.assign(1, -1.0);  // matches no pattern
        fPenCap = fPenJoin = -1;
        fMiterLimit = -1;
        fPenWidth = -1;
    }
    // PenStroke gets the scale from logical units to device pixels as well as that from pixels to
    // the page, since it has to tell whether the pen is wider than a pixel.
    const double pixelsPerUnit = double(c.CurrentWorldFactorX()) * c.FFactorX;
    const TPdfStroke k = PenStroke(s.Pen.Style, s.Pen.Width, s.Pen.Shape, pixelsPerUnit, c.FDevScaleX);
    if (k.Dash != fPenDash) {
        c.SetDashLengths(k.Dash, 0);
        fPenDash = k.Dash;
    }
    if (int(k.Cap) != fPenCap) {
        c.SetLineCap(k.Cap);
        fPenCap = int(k.Cap);
    }
    // Joins only show on a pen wider than a pixel.
    if (k.Wide && int(k.Join) != fPenJoin) {
        c.SetLineJoin(k.Join);
        fPenJoin = int(k.Join);
    }
    // A miter limit has an effect on mitred joins alone, so a change of limit waits here until a
    // wide mitred pen is used.
    if (k.Wide && k.Join == TLineJoinStyle::ljMiterJoin && s.MiterLimit != fMiterLimit) {
        c.SetMiterLimit(s.MiterLimit);
        fMiterLimit = s.MiterLimit;
    }
    // -1 is the mark for "no pen realised", so a pen whose own style is -1 is stored as 0;
    // otherwise its settings would be written again for each shape.
    fPenStyle = s.Pen.Style == -1 ? 0 : s.Pen.Style;
    const float w = float(k.Width);
    if (w == fPenWidth) return;
    fPenWidth = w;
    c.SetLineWidth(w);
}

void TPdfEnum::ForgetPen() {
    fStrokeColor = -1;
    // This one value is enough to make the next NeedPen forget the dash pattern, cap, join and
    // miter limit too.
    fPenStyle = -1;
    fPenWidth = -1;
}

void TPdfEnum::NeedBrushAndPen() {
    // Comes before the pen and brush are written, because a waiting line has to be painted with
    // the settings already in the output.
    if (fInLined) StrokePendingLine();
    NeedPen();
    const TEnumDCState& s = Current();
    if (!s.Brush.IsNull) SetBrushFill();
}

void TPdfEnum::FlushPenBrush() {
    // Inside a path bracket a shape only adds to the path.
    if (Capturing()) return;
    const TEnumDCState& s = Current();
    if (s.Brush.IsNull) {
        // With neither pen nor brush the path still has to be ended, or it would run on into the
        // next shape.
        if (s.Pen.IsNull) fCanvas->NewPath();
        else fCanvas->Stroke();
    } else {
        if (s.Pen.IsNull) fCanvas->Fill();
        else fCanvas->FillStroke();
    }
}

// ------------------------------------------------------------ mapping

void TPdfEnum::ScaleMatrix(const XForm* custom, uint32_t iMode) {
    // Rebuilds the canvas's mapping from the current state, after combining in a world transform
    // when one is given. Callers store their change in the state first and then call this; with a
    // null custom the world transform is kept, and iMode has no effect. The results are the full
    // matrix FLogToPage, the size factors for pens and text, and a per-axis mapping.
    TEnumDCState& s = Current();
    TPdfCanvas& c = *fCanvas;
    if (fInLined) StrokePendingLine();
    c.FViewSize = s.ViewportExt;
    c.FViewOrg = s.ViewportOrg;
    c.FWinSize = s.WindowExt;
    c.FWinOrg = s.WindowOrg;
    // Device units per page-space unit on each axis.
    double rx = 1, ry = 1;
    // A window extent of 0 gives the ratio 1 instead of a division by zero; a viewport extent of 0
    // gives 0 and is replaced by 1 further down.
    auto ratio = [](int32_t view, int32_t win) { return win == 0 ? 1.0 : double(view) / win; };
    // The metric modes count y upwards, hence the minus. On a device with 10 pixels per millimetre
    // MM_HIMETRIC gives rx = 0.1 and ry = -0.1, so y = 500 lies 50 pixels above the origin.
    auto metric = [&](double mm) {
        rx = mm * fDevPxPerMmX;
        ry = -mm * fDevPxPerMmY;
    };
    switch (s.MapMode) {
        case MM_TEXT: break;
        case MM_LOMETRIC: metric(0.1); break;
        case MM_HIMETRIC: metric(0.01); break;
        case MM_LOENGLISH: metric(0.254); break;
        case MM_HIENGLISH: metric(0.0254); break;
        case MM_TWIPS: metric(25.4 / 1440); break;
        case MM_ISOTROPIC:
        case MM_ANISOTROPIC:
            rx = ratio(s.ViewportExt.cx, s.WindowExt.cx);
            ry = ratio(s.ViewportExt.cy, s.WindowExt.cy);
            if (s.MapMode == MM_ISOTROPIC) {
                // Both axes take the smaller scale, each keeping its sign.
                const double m = std::fmin(std::fabs(rx), std::fabs(ry));
                rx = std::copysign(m, rx);
                ry = std::copysign(m, ry);
            }
            break;
        default:
            break;
    }
    if (!std::isfinite(rx) || rx == 0) rx = 1;
    if (!std::isfinite(ry) || ry == 0) ry = 1;
    const uint32_t mode = uint32_t(s.MapMode);
    // In the fixed and isotropic modes the scale is carried by FFactorX and FFactorY, and the
    // sizes keep just the signs. MM_ANISOTROPIC keeps its real extents; MM_TEXT and unknown modes
    // get 1 by 1.
    if (mode > MM_TEXT && mode <= MM_ISOTROPIC) {
        c.FViewSize = {rx < 0 ? -1 : 1, ry < 0 ? -1 : 1};
        c.FWinSize = {1, 1};
    } else if (mode != MM_ANISOTROPIC) {
        c.FViewSize = {1, 1};
        c.FWinSize = {1, 1};
    }
    c.FFactorX = float(std::fabs(rx));
    c.FFactorY = float(std::fabs(ry));

    // The product is kept in the device-context state, so SaveDC and RestoreDC carry it along with
    // the rest.
    if (custom) {
        switch (iMode) {
            case MWT_IDENTITY: s.WorldXForm = IdentityXForm(); break;
            case MWT_LEFTMULTIPLY: s.WorldXForm = MultiplyXForm(*custom, s.WorldXForm); break;
            case MWT_RIGHTMULTIPLY: s.WorldXForm = MultiplyXForm(s.WorldXForm, *custom); break;
            case MWT_SET: s.WorldXForm = *custom; break;
            default: break;
        }
    }
    // Works on a copy: a transform with an infinite or undefined term counts as identity for this
    // mapping, while the stored one is left alone.
    XForm x = s.WorldXForm;
    const float* terms[] = {&x.eM11, &x.eM12, &x.eM21, &x.eM22, &x.eDx, &x.eDy};
    for (const float* t : terms)
        if (!std::isfinite(*t)) x = IdentityXForm();
    const bool axes = x.eM12 == 0 && x.eM21 == 0;
    // Widths and sizes take the world's scale; a turn or shear scales them
    // by the square root of its area factor.
    const float area = float(std::sqrt(std::fabs(double(x.eM11) * x.eM22 - double(x.eM12) * x.eM21)));
    c.FWorldFactorX = axes ? std::fabs(x.eM11) : area;
    c.FWorldFactorY = axes ? std::fabs(x.eM22) : area;
    c.FWorldOffsetX = x.eDx;
    c.FWorldOffsetY = x.eDy;
    if (x.eM22 == x.eM11 && -x.eM12 == x.eM21) {
        // A scaled rotation has no arcsine: the sine is clamped.
        double sine = std::fmax(-1.0, std::fmin(1.0, double(x.eM12)));
        c.FAngle = float(std::asin(sine) * double(57.29578f));
        c.FWorldCos = x.eM11;
        c.FWorldSin = x.eM12;
    }

    // World to page space, page space to device (window and viewport), device
    // to the page of the PDF (y up).
    const double dsx = c.FDevScaleX, dsy = c.FDevScaleY;
    // The page counts y from the bottom, so y terms are negated and taken from the height. With a
    // height of 800, a device scale of 0.5, MM_TEXT and no offsets, logical y = 100 lands at 800 -
    // 50 = 750.
    const double height = c.FPage ? c.FPage->PageHeight() : 0;
    const double ex = dsx * (rx * (double(x.eDx) - s.WindowOrg.x) + s.ViewportOrg.x) + c.FOffsetXDef;
    const double ey = height - c.FOffsetYDef - dsy * (ry * (double(x.eDy) - s.WindowOrg.y) + s.ViewportOrg.y);
    TPdfCanvas::TAffine& m = c.FLogToPage;
    m.a = dsx * rx * x.eM11;
    m.c = dsx * rx * x.eM21;
    m.e = ex;
    m.b = -dsy * ry * x.eM12;
    m.d = -dsy * ry * x.eM22;
    m.f = ey;
    // A turn of the text's kind (see the text replay) leaves the world to it.
    const bool turn = x.eM11 == x.eM22 && -x.eM21 == x.eM12 &&
                      std::fabs(std::hypot(double(x.eM11), double(x.eM12)) - 1) <= 0.001 &&
                      std::fabs(std::atan2(double(x.eM12), double(x.eM11))) >= 0.0001;
    // A half turn has no cross terms and so passes the axes test, but it is a turn for the text;
    // the second condition keeps it out of the separable mapping.
    c.FSepFull = axes && !turn;
    if (c.FSepFull) {
        c.FSepAX = m.a, c.FSepEX = m.e;
        c.FSepAY = m.d, c.FSepEY = m.f;
    } else {
        // Text places itself through the world transform: the separable
        // mapping leaves it out.
        c.FSepAX = dsx * rx;
        c.FSepEX = dsx * (-rx * s.WindowOrg.x + s.ViewportOrg.x) + c.FOffsetXDef;
        c.FSepAY = -dsy * ry;
        c.FSepEY = height - c.FOffsetYDef - dsy * (-ry * s.WindowOrg.y + s.ViewportOrg.y);
    }
}

// ------------------------------------------------------------ clip boxes

void TPdfEnum::InitMetaRgn(const TPdfIntRect& clientRect) {
    // The meta box starts as the given rectangle in page units. Marking the clip box unset makes
    // GetClipRect answer with the meta box until a clip is selected.
    TPdfBox b = RectToBox(fCanvas->IntRectToPage(clientRect, true));
    fInitMetaRgn = b;
    TEnumDCState& s = Current();
    s.MetaBox = b;
    s.ClipBoxUnset = true;
}

void TPdfEnum::SetMetaRgn() {
    // The clip is kept in two forms, a simple box in page units and the exact layers in Clip. Both
    // have their part moved into the meta region here, and both clips then start anew.
    TEnumDCState& s = Current();
    TEnumClip& k = s.Clip;
    if (!k.Rects.empty()) {
        // The clip narrows the meta region and is whole again; a path part
        // of it stays in the clip.
        const TPdfRectRegion r = ClipRects();
        k.Meta = k.HasMeta ? TPdfRectRegion::Combine(k.Meta, r, TPdfRectRegion::TCombine::And) : r;
        k.HasMeta = true;
        k.Rects.clear();
        TouchClip();
    }
    if (s.ClipBoxUnset) return;
    s.MetaBox = IntersectClipRect(s.ClipBox, s.MetaBox);
    s.ClipBox = TPdfBox{};
    s.ClipBoxUnset = true;
}

void TPdfEnum::ExtSelectClipRgn(uint32_t iMode) {
    // Only a replacing selection touches the box, which then falls back to the meta box. The
    // region's exact shape is kept by CombineClip.
    if (iMode != RGN_COPY) return;
    TEnumDCState& s = Current();
    s.ClipBox = s.MetaBox;
    s.ClipBoxUnset = false;
}

TPdfBox TPdfEnum::IntersectClipRect(const TPdfBox& clp, const TPdfBox& curr) {
    TPdfBox r = curr;
    // A box without width and height stands for "no clip" and leaves the other one unchanged.
    if (clp.Width == 0 && clp.Height == 0) return r;
    if (clp.Left > r.Left) r.Left = clp.Left;
    if (clp.Top > r.Top) r.Top = clp.Top;
    if (r.Left + r.Width > clp.Left + clp.Width) r.Width = clp.Left + clp.Width - r.Left;
    if (r.Top + r.Height > clp.Top + clp.Height) r.Height = clp.Top + clp.Height - r.Top;
    if (r.Width < 0) r.Width = 0;
    if (r.Height < 0) r.Height = 0;
    return r;
}

TPdfBox TPdfEnum::GetClipRect() const {
    const TEnumDCState& s = Current();
    return s.ClipBoxUnset ? s.MetaBox : s.ClipBox;
}

// ------------------------------------------------------------ clipping

namespace {

TPdfRectRegion::TCombine CombineOf(uint32_t iMode) {
    switch (iMode) {
        case RGN_OR: return TPdfRectRegion::TCombine::Or;
        case RGN_XOR: return TPdfRectRegion::TCombine::Xor;
        case RGN_DIFF: return TPdfRectRegion::TCombine::Diff;
        default: return TPdfRectRegion::TCombine::And;
    }
}

}  // namespace

TRegionBox TPdfEnum::LogicalToDevice(const TPdfIntRect& r) const {
    // Device units are page units over the device scale, measured from the
    // drawing's origin with y down.
    const TPdfCanvas& c = *fCanvas;
    const double height = c.FPage ? c.FPage->PageHeight() : 0;
    const double sx = c.FDevScaleX == 0 ? 1 : c.FDevScaleX, sy = c.FDevScaleY == 0 ? 1 : c.FDevScaleY;
    // Starts inside out, so that the first corner sets every side. All four corners are mapped
    // because a turned rectangle may have its extremes at any of them; the result is the upright
    // box round it.
    TRegionBox b{1e300, 1e300, -1e300, -1e300};
    const double xs[2] = {double(r.left), double(r.right)}, ys[2] = {double(r.top), double(r.bottom)};
    for (double x : xs)
        for (double y : ys) {
            const TPdfCanvas::TAffine& m = c.FLogToPage;
            const double px = m.a * x + m.c * y + m.e, py = m.b * x + m.d * y + m.f;
            // Undoes the device-to-page step of ScaleMatrix. With a height of 800, a scale of 0.5
            // and no offsets, page y = 750 gives (800 - 750) / 0.5 = 100 device units.
            const double dx = (px - c.FOffsetXDef) / sx, dy = (height - c.FOffsetYDef - py) / sy;
            b.x0 = std::fmin(b.x0, dx), b.x1 = std::fmax(b.x1, dx);
            b.y0 = std::fmin(b.y0, dy), b.y1 = std::fmax(b.y1, dy);
        }
    return b;
}

TPdfBox TPdfEnum::DeviceBoxToPage(const TRegionBox& b) const {
    const TPdfCanvas& c = *fCanvas;
    const double height = c.FPage ? c.FPage->PageHeight() : 0;
    const double left = b.x0 * c.FDevScaleX + c.FOffsetXDef;
    // The larger device y is the lower edge on the page, and the box starts there. With a height
    // of 800 and a scale of 0.5, device rows 100 to 200 become a box from 700 with height 50.
    const double bottom = height - c.FOffsetYDef - b.y1 * c.FDevScaleY;
    return TPdfBox{float(left), float(bottom), float((b.x1 - b.x0) * c.FDevScaleX),
                   float((b.y1 - b.y0) * c.FDevScaleY)};
}

TPdfRectRegion TPdfEnum::Universe() const {
    const TPdfCanvas& c = *fCanvas;
    const double w = c.FPage ? c.FPage->PageWidth() : 0, h = c.FPage ? c.FPage->PageHeight() : 0;
    const double sx = c.FDevScaleX == 0 ? 1 : std::fabs(c.FDevScaleX);
    const double sy = c.FDevScaleY == 0 ? 1 : std::fabs(c.FDevScaleY);
    const double span = std::fmax(w / sx, h / sy) + std::fabs(c.FOffsetXDef / sx) +
                        std::fabs(c.FOffsetYDef / sy) + 16;
    return TPdfRectRegion::FromBox(-span, -span, 2 * span, 2 * span);
}

TPdfRectRegion TPdfEnum::ClipRects() const {
    const TEnumClip& k = Current().Clip;
    // No layers means no restriction by rectangles. Paths and the meta region are not part of the
    // result, and callers have to treat those themselves.
    if (k.Rects.empty()) return Universe();
    TPdfRectRegion r = k.Rects.front();
    for (size_t i = 1; i < k.Rects.size(); ++i)
        r = TPdfRectRegion::Combine(r, k.Rects[i], TPdfRectRegion::TCombine::And);
    return r;
}

void TPdfEnum::CombineClip(const TPdfRectRegion& region, uint32_t iMode) {
    // Layers beyond this many are merged into one.
    constexpr size_t kMaxLayers = 8;
    // The layers in Rects and the entries in Paths apply together, as one intersection. RGN_COPY
    // therefore replaces both lists, while the meta region stays and goes on limiting the new
    // clip.
    TEnumClip& k = Current().Clip;
    switch (iMode) {
        case RGN_COPY:
            k.Rects.assign(1, region);
            k.Paths.clear();
            break;
        case RGN_AND:
            k.Rects.push_back(region);
            break;
        case RGN_DIFF:
            // Removing a region is the same as intersecting with everything outside it, so it
            // becomes one more layer and clip paths need no change.
            k.Rects.push_back(TPdfRectRegion::Combine(Universe(), region, TPdfRectRegion::TCombine::Diff));
            break;
        case RGN_OR:
        case RGN_XOR: {
            if (!k.Paths.empty() && CombinePathClip(region, iMode)) break;
            // A union with a path is out of reach of one clip path (its
            // windings are not known): the path's part is taken as the
            // whole surface.
            const TPdfRectRegion r = TPdfRectRegion::Combine(ClipRects(), region, CombineOf(iMode));
            k.Rects.assign(1, r);
            k.Paths.clear();
            break;
        }
        default:
            // An unknown mode leaves the clip and its version alone, so nothing is written again
            // for it.
            return;
    }
    // Intersecting the layers gives the same clip as one layer; the ninth triggers this and keeps
    // the nesting on the page shallow.
    if (k.Rects.size() > kMaxLayers) k.Rects.assign(1, ClipRects());
    // ApplyClip goes by the version alone to see whether there is work to do, so a change without
    // this call would not reach the page.
    TouchClip();
}

std::string TPdfEnum::RegionOps(const TPdfRectRegion& region) const {
    TPdfStream ops(fCanvas->FDoc, true);
    for (const TRegionBox& b : region.Boxes()) {
        // The boxes are written in page units, like the operators held in the clip paths, so they
        // can be appended to those.
        const TPdfBox p = DeviceBoxToPage(b);
        ops.Writer().AddWithSpace(double(p.Left)).AddWithSpace(double(p.Top)).AddWithSpace(double(p.Width))
            .AddWithSpace(double(p.Height)).Add("re\n");
    }
    return ops.Writer().ToPDFString();
}

bool TPdfEnum::CombinePathClip(const TPdfRectRegion& region, uint32_t iMode) {
    TEnumClip& k = Current().Clip;
    // Handles the two cases in which one path and a region still combine exactly. False means
    // nothing was changed, and CombineClip then uses its rectangle approximation.
    if (k.Paths.size() != 1) return false;
    TEnumClipPath& path = k.Paths.front();
    const TPdfRectRegion rects = ClipRects();
    // Allowed only without rectangle layers: those would also cut the boxes added to the path,
    // which the combination should show in full.
    if (iMode == RGN_XOR && path.EvenOdd && k.Rects.empty()) {
        // Even-odd: the region's disjoint boxes flip the inside.
        path.Ops += RegionOps(region);
        return true;
    }
    if (iMode == RGN_OR) {
        // A region round the whole path (and its rectangles) is the union.
        double x0, y0, x1, y1;
        if (path.Outside || !PathBounds(path.Ops, x0, y0, x1, y1)) return false;
        const TPdfCanvas& c = *fCanvas;
        const double height = c.FPage ? c.FPage->PageHeight() : 0;
        const double sx = c.FDevScaleX == 0 ? 1 : c.FDevScaleX, sy = c.FDevScaleY == 0 ? 1 : c.FDevScaleY;
        const double dx0 = (x0 - c.FOffsetXDef) / sx, dx1 = (x1 - c.FOffsetXDef) / sx;
        const double dy0 = (height - c.FOffsetYDef - y1) / sy, dy1 = (height - c.FOffsetYDef - y0) / sy;
        // Rounded outwards to whole device units, so a doubtful fit counts as not covered. A path
        // from 10.2 to 49.7 becomes 10 to 50: a region from 0 to 60 covers it and replaces the
        // clip, one ending at 49.8 does not.
        TPdfRectRegion hull = TPdfRectRegion::FromBox(std::floor(std::fmin(dx0, dx1)), std::floor(std::fmin(dy0, dy1)),
                                                      std::ceil(std::fmax(dx0, dx1)), std::ceil(std::fmax(dy0, dy1)));
        // Parts of the path outside the rectangle layers are invisible already, so the region need
        // not cover them.
        hull = TPdfRectRegion::Combine(hull, rects, TPdfRectRegion::TCombine::And);
        if (!(TPdfRectRegion::Combine(hull, region, TPdfRectRegion::TCombine::Diff).Empty())) return false;
        k.Rects.assign(1, region);
        k.Paths.clear();
        return true;
    }
    return false;
}

std::vector<TPdfEnum::TClipLevel> TPdfEnum::ClipLevels() const {
    // The order is meta region, paths, rectangles. ApplyClip keeps the levels in front of the
    // first difference, so a changed rectangle layer leaves the levels of the meta region and the
    // paths in place.
    const TEnumClip& k = Current().Clip;
    std::vector<TClipLevel> levels;
    auto boxes = [&](const TPdfRectRegion& r) {
        TClipLevel l;
        for (const TRegionBox& b : r.Boxes()) l.Boxes.push_back(DeviceBoxToPage(b));
        levels.push_back(std::move(l));
    };
    if (k.HasMeta) boxes(k.Meta);
    for (const TEnumClipPath& p : k.Paths) {
        TClipLevel l;
        l.IsPath = true;
        l.Path = p;
        levels.push_back(std::move(l));
    }
    for (const TPdfRectRegion& r : k.Rects) boxes(r);
    return levels;
}

void TPdfEnum::InvalidateGraphicsCaches() {
    fStrokeColor = -1;
    fFillColor = -1;
    fPenStyle = -1;
    fPenWidth = -1;
}

void TPdfEnum::ApplyClip() {
    const TEnumClip& k = Current().Clip;
    // Brings the page's clipping in line with the current state. Clipping in PDF can only be
    // narrowed within a saved state, so each level has its own save and a level is undone by
    // restoring. With levels M, A, B written and M, A, C wanted, two are kept, one is restored and
    // one is opened.
    if (k.Version == fClipWrittenVersion) return;
    TPdfCanvas& c = *fCanvas;
    std::vector<TClipLevel> want = ClipLevels();
    size_t keep = 0;
    while (keep < want.size() && keep < fClipWritten.size() && want[keep] == fClipWritten[keep]) ++keep;
    if (keep < fClipWritten.size()) {
        while (fClipWritten.size() > keep) PopClipLevel();
        InvalidateGraphicsCaches();
    }
    for (size_t i = keep; i < want.size(); ++i) {
        const TClipLevel& l = want[i];
        PushClipLevel(l);
        if (l.IsPath) {
            // These operators go straight to the stream past the canvas, which is why FPathOpen is
            // set by hand below.
            if (TPdfWrite* out = c.Out()) out->Add(l.Path.Ops);
            if (l.Path.Outside) {
                // The large surrounding rectangle joins the path, so that the area between the two
                // becomes the inside.
                const TPdfBox u = DeviceBoxToPage(Universe().Bounds());
                c.Rectangle(u.Left, u.Top, u.Width, u.Height);
            }
            c.FPathOpen = true;
        } else if (l.Boxes.empty()) {
            // A region without boxes must hide everything. Writing no path would leave the clip as
            // it was, so a rectangle without area is used.
            c.Rectangle(0, 0, 0, 0);  // nothing is visible
        } else {
            for (const TPdfBox& b : l.Boxes) c.Rectangle(b.Left, b.Top, b.Width, b.Height);
        }
        if (l.IsPath && l.Path.EvenOdd) c.EoClip();
        else c.Clip();
        const bool bracket = c.FNewPath;
        // In PDF a clip operator takes effect with the painting operator that ends the path, here
        // the one that paints nothing. The bracket mark is saved round it, since NewPath sets it.
        c.NewPath();
        c.FNewPath = bracket;
    }
    fClipWrittenVersion = k.Version;
}

void TPdfEnum::PushClipLevel(const TClipLevel& level) {
    // A restore in PDF also brings back the text state, while the page object keeps its own record
    // of font and spacing. The values are noted here so that DropClipLevel can set the record to
    // what the output then holds.
    TTextState t;
    if (const TPdfPage* page = fCanvas->FPage) {
        t = TTextState{page->Font(), page->FontSize(), page->WordSpace(), page->CharSpace(),
                       page->HorizontalScaling(), page->Leading()};
    }
    // The depth before the save; ForgetClipLevelsAbove compares with it. The three lists grow and
    // shrink together, one entry for each level.
    fClipStyleDepths.push_back(fCanvas->fStyleStack.size());
    fCanvas->GSave();
    fClipWritten.push_back(level);
    fClipTextStates.push_back(t);
}

void TPdfEnum::ForgetClipLevelsAbove(size_t depth) {
    bool gone = false;
    // For restores that were already written elsewhere. A level opened at depth 3 raised the stack
    // to 4; once the stack is back at 3, its save is gone and 3 >= 3 drops the entry.
    while (!fClipWritten.empty() && fClipStyleDepths.back() >= depth) {
        DropClipLevel();
        gone = true;
    }
    // The remembered version no longer matches the page, so the next ApplyClip has to compare the
    // levels again.
    if (gone) fClipWrittenVersion = kNoClipVersion;
}

void TPdfEnum::DropClipLevel() {
    // Corrects the bookkeeping alone and writes nothing; PopClipLevel adds the restore. The list
    // must not be empty.
    const TTextState t = fClipTextStates.back();
    fClipWritten.pop_back();
    fClipTextStates.pop_back();
    fClipStyleDepths.pop_back();
    if (TPdfPage* page = fCanvas->FPage) {
        page->SetFont(t.Font);
        page->SetFontSize(t.FontSize);
        page->SetWordSpace(t.WordSpace);
        page->SetCharSpace(t.CharSpace);
        page->SetHorizontalScaling(t.HScale);
        page->SetLeading(t.Leading);
    }
}

void TPdfEnum::PopClipLevel() {
    // The restore comes before the page's text values are set back, so that they end up as the
    // state it left in force.
    fCanvas->GRestore();
    DropClipLevel();
}

void TPdfEnum::CloseClip() {
    // An open capture is ended and its operators are discarded. This comes first, so that the
    // restores below go to the page and not into the captured path.
    if (fPathCapture) EndPathCapture();
    if (fClipWritten.empty()) return;
    const bool bracket = fCanvas->FNewPath;
    fCanvas->NewPath();  // whatever path is left is dropped before "Q"
    fCanvas->FNewPath = bracket;
    while (!fClipWritten.empty()) PopClipLevel();
    fClipWrittenVersion = 0;
    InvalidateGraphicsCaches();
}

void TPdfEnum::BeginPathCapture() {
    // Sends the canvas's output to a scratch stream until EndPathCapture, so path operators
    // collect there instead of on the page. A second call during a capture does nothing; it would
    // otherwise save the scratch stream as the page's.
    if (fPathCapture || !fCanvas->FContents) return;
    fPathCapture = std::make_unique<TPdfStream>(fCanvas->FDoc, true);
    fCaptureSaved = fCanvas->FContents;
    fCanvas->FContents = fPathCapture.get();
}

void TPdfEnum::RestartPathCapture() {
    if (!fPathCapture) return;
    fPathCapture = std::make_unique<TPdfStream>(fCanvas->FDoc, true);
    // The old scratch stream is freed by the assignment above, so the canvas has to be pointed at
    // the new one. fCaptureSaved still names the page's stream.
    fCanvas->FContents = fPathCapture.get();
    fCaptureStartMove = -1;
}

std::string TPdfEnum::EndPathCapture() {
    if (!fPathCapture) return {};
    // Read out before the stream is freed. Without a capture the result is an empty string and the
    // canvas is not touched.
    std::string ops = fPathCapture->Writer().ToPDFString();
    fCanvas->FContents = fCaptureSaved;
    fCaptureSaved = nullptr;
    fPathCapture.reset();
    fCanvas->FPathOpen = false;  // the collected path is not on the page
    fCaptureStartMove = -1;
    return ops;
}

void TPdfEnum::OnExcludeClipRect(const TEmfRecord& rec) {
    const TRegionBox b = LogicalToDevice(ToIntRect(rec.As<EmrRect>().rcl));
    CombineClip(TPdfRectRegion({b}), RGN_DIFF);
}

void TPdfEnum::OnOffsetClipRgn(const TEmfRecord& rec) {
    const PointL p = rec.As<EmrPoint>().ptl;
    TEnumClip& k = Current().Clip;
    if (k.Rects.empty() && k.Paths.empty()) return;
    // The offset is logical: its device length is that of the mapping.
    const TPdfCanvas& c = *fCanvas;
    const TPdfCanvas::TAffine& m = c.FLogToPage;
    const double sx = c.FDevScaleX == 0 ? 1 : c.FDevScaleX, sy = c.FDevScaleY == 0 ? 1 : c.FDevScaleY;
    // An offset is a distance, so the translation terms e and f are left out. At a scale of 0.5 in
    // MM_TEXT an offset of (10, 20) moves the regions by 10 and 20 device units and the paths by
    // (5, -10) on the page, where y runs upwards.
    const double dx = (m.a * p.x + m.c * p.y) / sx, dy = -(m.b * p.x + m.d * p.y) / sy;
    if (!std::isfinite(dx) || !std::isfinite(dy)) return;
    for (TPdfRectRegion& r : k.Rects) r = r.Offset(dx, dy);
    // A clip path moves by the same length on the page.
    for (TEnumClipPath& path : k.Paths) {
        TPdfStream moved(c.FDoc, true);
        // A path that WriteMovedPath cannot read stays where it is; its operators are replaced
        // only on success.
        if (WriteMovedPath(path.Ops, m.a * p.x + m.c * p.y, m.b * p.x + m.d * p.y, moved.Writer()))
            path.Ops = moved.Writer().ToPDFString();
    }
    TouchClip();
}

void TPdfEnum::OnScaleExt(const TEmfRecord& rec) {
    if (rec.Size() < 24) return;
    const int32_t xNum = rec.I32(8), xDenom = rec.I32(12), yNum = rec.I32(16), yDenom = rec.I32(20);
    TEnumDCState& s = Current();
    // Only the scalable mapping modes have extents to scale.
    if (s.MapMode != MM_ISOTROPIC && s.MapMode != MM_ANISOTROPIC) return;
    if (xDenom == 0 || yDenom == 0) return;
    TPdfSize& e = rec.Type() == EMR_SCALEVIEWPORTEXTEX ? s.ViewportExt : s.WindowExt;
    // Multiplied in 64 bits before dividing, so 1000 scaled by 3/2 gives 1500 and large factors do
    // not overflow. A result of 0, as from 1 scaled by 1/2, or one beyond 32 bits leaves the
    // extent unchanged.
    const int64_t cx = int64_t(e.cx) * xNum / xDenom, cy = int64_t(e.cy) * yNum / yDenom;
    if (cx == 0 || cy == 0 || cx != int32_t(cx) || cy != int32_t(cy)) return;
    e = {int32_t(cx), int32_t(cy)};
    ScaleMatrix(nullptr, MWT_SET);
}

// ------------------------------------------------------------ dispatch

const std::array<TPdfEnum::THandler, EMR_MAX + 1>& TPdfEnum::Handlers() {
    // Built on first use; the language makes that initialisation safe when replays run on
    // different threads. Types not set here stay null, and EnumMetaRecordProc skips them.
    static const std::array<THandler, EMR_MAX + 1> table = [] {
        std::array<THandler, EMR_MAX + 1> t{};
        auto set = [&t](std::initializer_list<uint32_t> types, THandler h) {
            for (uint32_t type : types) t[type] = h;
        };
        set({EMR_HEADER}, &TPdfEnum::OnHeader);
        set({EMR_POLYBEZIER, EMR_POLYBEZIER16, EMR_POLYGON, EMR_POLYGON16, EMR_POLYLINE,
             EMR_POLYLINE16, EMR_POLYBEZIERTO, EMR_POLYBEZIERTO16, EMR_POLYLINETO, EMR_POLYLINETO16},
            &TPdfEnum::OnPoly);
        set({EMR_POLYPOLYLINE, EMR_POLYPOLYGON, EMR_POLYPOLYLINE16, EMR_POLYPOLYGON16},
            &TPdfEnum::OnPolyPoly);
        set({EMR_SETWINDOWEXTEX}, &TPdfEnum::OnSetWindowExt);
        set({EMR_SETWINDOWORGEX}, &TPdfEnum::OnSetWindowOrg);
        set({EMR_SETVIEWPORTEXTEX}, &TPdfEnum::OnSetViewportExt);
        set({EMR_SETVIEWPORTORGEX}, &TPdfEnum::OnSetViewportOrg);
        set({EMR_SETPIXELV}, &TPdfEnum::OnSetPixel);
        set({EMR_SETMAPMODE}, &TPdfEnum::OnSetMapMode);
        set({EMR_SETBKMODE}, &TPdfEnum::OnSetBkMode);
        set({EMR_SETPOLYFILLMODE}, &TPdfEnum::OnSetPolyFillMode);
        set({EMR_SETSTRETCHBLTMODE}, &TPdfEnum::OnSetStretchBltMode);
        set({EMR_SETTEXTALIGN}, &TPdfEnum::OnSetTextAlign);
        set({EMR_SETTEXTCOLOR}, &TPdfEnum::OnSetTextColor);
        set({EMR_SETBKCOLOR}, &TPdfEnum::OnSetBkColor);
        set({EMR_MOVETOEX}, &TPdfEnum::OnMoveTo);
        set({EMR_SETMETARGN}, &TPdfEnum::OnSetMetaRgn);
        set({EMR_INTERSECTCLIPRECT}, &TPdfEnum::OnIntersectClipRect);
        set({EMR_SAVEDC}, &TPdfEnum::OnSaveDC);
        set({EMR_RESTOREDC}, &TPdfEnum::OnRestoreDC);
        set({EMR_SETWORLDTRANSFORM}, &TPdfEnum::OnSetWorldTransform);
        set({EMR_MODIFYWORLDTRANSFORM}, &TPdfEnum::OnModifyWorldTransform);
        set({EMR_SELECTOBJECT}, &TPdfEnum::OnSelectObject);
        set({EMR_CREATEPEN}, &TPdfEnum::OnCreatePen);
        set({EMR_CREATEBRUSHINDIRECT}, &TPdfEnum::OnCreateBrushIndirect);
        set({EMR_DELETEOBJECT}, &TPdfEnum::OnDeleteObject);
        set({EMR_ELLIPSE, EMR_RECTANGLE}, &TPdfEnum::OnRectangle);
        set({EMR_ROUNDRECT}, &TPdfEnum::OnRoundRect);
        set({EMR_ARC, EMR_CHORD, EMR_PIE, EMR_ARCTO}, &TPdfEnum::OnArc);
        set({EMR_LINETO}, &TPdfEnum::OnLineTo);
        set({EMR_POLYDRAW, EMR_POLYDRAW16}, &TPdfEnum::OnPolyDraw);
        set({EMR_SETARCDIRECTION}, &TPdfEnum::OnSetArcDirection);
        set({EMR_SETMITERLIMIT}, &TPdfEnum::OnSetMiterLimit);
        set({EMR_BEGINPATH, EMR_ENDPATH, EMR_CLOSEFIGURE, EMR_FILLPATH, EMR_STROKEANDFILLPATH,
             EMR_STROKEPATH, EMR_ABORTPATH, EMR_SELECTCLIPPATH},
            &TPdfEnum::OnPath);
        set({EMR_GDICOMMENT}, &TPdfEnum::OnComment);
        set({EMR_FILLRGN}, &TPdfEnum::OnFillRgn);
        set({EMR_EXTSELECTCLIPRGN}, &TPdfEnum::OnExtSelectClipRgn);
        set({EMR_BITBLT, EMR_STRETCHBLT, EMR_STRETCHDIBITS, EMR_TRANSPARENTBLT}, &TPdfEnum::OnBitmap);
        set({EMR_EXTCREATEFONTINDIRECTW}, &TPdfEnum::OnExtCreateFont);
        set({EMR_EXTTEXTOUTA, EMR_EXTTEXTOUTW}, &TPdfEnum::OnExtTextOut);
        set({EMR_EXTCREATEPEN}, &TPdfEnum::OnExtCreatePen);
        set({EMR_GRADIENTFILL}, &TPdfEnum::OnGradientFill);
        set({EMR_EXCLUDECLIPRECT}, &TPdfEnum::OnExcludeClipRect);
        set({EMR_OFFSETCLIPRGN}, &TPdfEnum::OnOffsetClipRgn);
        set({EMR_SCALEVIEWPORTEXTEX, EMR_SCALEWINDOWEXTEX}, &TPdfEnum::OnScaleExt);
        set({EMR_ANGLEARC}, &TPdfEnum::OnAngleArc);
        set({EMR_WIDENPATH, EMR_FLATTENPATH}, &TPdfEnum::OnWidenPath);
        set({EMR_CREATEMONOBRUSH, EMR_CREATEDIBPATTERNBRUSHPT}, &TPdfEnum::OnCreatePatternBrush);
        set({EMR_ALPHABLEND}, &TPdfEnum::OnAlphaBlend);
        return t;
    }();
    return table;
}

namespace {

// Records that put marks on the page: the clipping in force is written
// before them.
bool Draws(uint32_t type) {
    // Some of these types, such as EMR_MASKBLT, have no handler; they are skipped before this
    // question is asked. A new handler that paints has to be listed here, or it would draw under
    // an outdated clip.
    switch (type) {
        case EMR_POLYBEZIER: case EMR_POLYGON: case EMR_POLYLINE: case EMR_POLYBEZIERTO:
        case EMR_POLYLINETO: case EMR_POLYPOLYLINE: case EMR_POLYPOLYGON: case EMR_SETPIXELV:
        case EMR_ANGLEARC: case EMR_ELLIPSE: case EMR_RECTANGLE: case EMR_ROUNDRECT:
        case EMR_ARC: case EMR_CHORD: case EMR_PIE: case EMR_LINETO: case EMR_ARCTO:
        case EMR_POLYDRAW: case EMR_FILLPATH: case EMR_STROKEANDFILLPATH:
        case EMR_STROKEPATH: case EMR_GDICOMMENT: case EMR_FILLRGN: case EMR_FRAMERGN:
        case EMR_INVERTRGN: case EMR_PAINTRGN: case EMR_BITBLT: case EMR_STRETCHBLT:
        case EMR_MASKBLT: case EMR_PLGBLT: case EMR_SETDIBITSTODEVICE: case EMR_STRETCHDIBITS:
        case EMR_EXTTEXTOUTA: case EMR_EXTTEXTOUTW: case EMR_POLYBEZIER16: case EMR_POLYGON16:
        case EMR_POLYLINE16: case EMR_POLYBEZIERTO16: case EMR_POLYLINETO16:
        case EMR_POLYPOLYLINE16: case EMR_POLYPOLYGON16: case EMR_POLYDRAW16:
        case EMR_POLYTEXTOUTA: case EMR_POLYTEXTOUTW: case EMR_SMALLTEXTOUT:
        case EMR_ALPHABLEND: case EMR_TRANSPARENTBLT: case EMR_GRADIENTFILL:
            return true;
        default:
            return false;
    }
}

bool PaintsApart(uint32_t type) {
    // What these records write is not path construction, so it must not land among the operators
    // being captured.
    switch (type) {
        case EMR_EXTTEXTOUTA: case EMR_EXTTEXTOUTW: case EMR_POLYTEXTOUTA: case EMR_POLYTEXTOUTW:
        case EMR_SMALLTEXTOUT: case EMR_BITBLT: case EMR_STRETCHBLT: case EMR_MASKBLT:
        case EMR_PLGBLT: case EMR_SETDIBITSTODEVICE: case EMR_STRETCHDIBITS: case EMR_ALPHABLEND:
        case EMR_TRANSPARENTBLT: case EMR_GDICOMMENT: case EMR_GRADIENTFILL:
            return true;
        default:
            return false;
    }
}

}  // namespace

void TPdfEnum::EnumMetaRecordProc(const TEmfRecord& rec) {
    const auto& table = Handlers();
    if (rec.Type() >= table.size()) return;
    THandler h = table[rec.Type()];
    if (!h) return;
    // Never between the construction of a path and its painting; outside a
    // bracket no path outlives its record (one a null pen left is dropped).
    if (Draws(rec.Type()) && !Capturing() && !fCanvas->FNewPath) {
        if (fCanvas->FPathOpen) {
            fCanvas->NewPath();
            fCanvas->FNewPath = false;
        }
        ApplyClip();
    }
    if (Capturing() && PaintsApart(rec.Type())) return OutsideCapture(h, rec);
    (this->*h)(rec);
}

// Text, images and pictures met inside a path bracket are drawn on the page
// as they come, outside the path being collected.
void TPdfEnum::OutsideCapture(THandler h, const TEmfRecord& rec) {
    TPdfCanvas& c = *fCanvas;
    // Taking the stream out of fPathCapture makes the handler run as if no bracket were open, so
    // colours, pens and clipping are written to the page again.
    std::unique_ptr<TPdfStream> held = std::move(fPathCapture);
    const bool bracket = c.FNewPath, open = c.FPathOpen;
    auto resume = [&] {
        fCaptureSaved = c.FContents;
        // The raw pointer is read before the next line moves the stream away. The page's stream is
        // saved anew, as a capture that is just beginning would do.
        c.FContents = held.get();
        fPathCapture = std::move(held);
        c.FNewPath = bracket;
        c.FPathOpen = open;
    };
    c.FContents = fCaptureSaved;
    c.FNewPath = false;
    c.FPathOpen = false;
    try {
        ApplyClip();
        (this->*h)(rec);
    } catch (...) {
        // The capture is put back before the exception travels on, so that RecoverFromRecord finds
        // the bracket as it was and the path can still be finished.
        resume();
        throw;
    }
    resume();
}

// ------------------------------------------------------------ state records

void TPdfEnum::OnHeader(const TEmfRecord& rec) {
    TEmfHeaderInfo info = ReadHeader(rec);
    // Sized once from the header; handles beyond this count have no slot, and records naming them
    // do nothing.
    obj.resize(info.header.nHandles);
    // The reference device's pixels per millimetre size the metric modes.
    const SizeL dev = info.header.szlDevice;
    const SizeL mm = info.header.szlMillimeters;
    if (info.hasMicrometers && info.szlMicrometers.cx > 0 && info.szlMicrometers.cy > 0 && dev.cx > 0 &&
        dev.cy > 0) {
        // Micrometres are preferred as the finer measure: 1920 pixels over 508000 micrometres give
        // about 3.78 pixels per millimetre. Without usable sizes in either unit the earlier values
        // stay.
        fDevPxPerMmX = double(dev.cx) * 1000 / info.szlMicrometers.cx;
        fDevPxPerMmY = double(dev.cy) * 1000 / info.szlMicrometers.cy;
    } else if (mm.cx > 0 && mm.cy > 0 && dev.cx > 0 && dev.cy > 0) {
        fDevPxPerMmX = double(dev.cx) / mm.cx;
        fDevPxPerMmY = double(dev.cy) / mm.cy;
    }
    TEnumDCState& s = Current();
    s.WindowOrg = {0, 0};
    s.ViewportOrg = {0, 0};
    s.MapMode = kRefDCMapMode;
    s.PolyFillMode = kRefDCPolyFillMode;
    s.StretchMode = kRefDCStretchMode;
    s.ArcDirection = AD_COUNTERCLOCKWISE;
    fInitTransformMatrix = IdentityXForm();
    XForm identity = IdentityXForm();
    ScaleMatrix(&identity, MWT_SET);
    // The bounds are converted to page units through the mapping, so this has to follow
    // ScaleMatrix.
    InitMetaRgn(ToIntRect(info.header.rclBounds));
}

void TPdfEnum::OnSetWindowExt(const TEmfRecord& rec) {
    SizeL e = rec.As<EmrSize>().szl;
    Current().WindowExt = {e.cx, e.cy};
    // The record's values are in the state before this call, which reads them from there; the
    // other mapping records follow the same order.
    ScaleMatrix(nullptr, MWT_SET);
}

void TPdfEnum::OnSetWindowOrg(const TEmfRecord& rec) {
    PointL p = rec.As<EmrPoint>().ptl;
    Current().WindowOrg = {p.x, p.y};
    ScaleMatrix(nullptr, MWT_SET);
}

void TPdfEnum::OnSetViewportExt(const TEmfRecord& rec) {
    SizeL e = rec.As<EmrSize>().szl;
    Current().ViewportExt = {e.cx, e.cy};
    ScaleMatrix(nullptr, MWT_SET);
}

void TPdfEnum::OnSetViewportOrg(const TEmfRecord& rec) {
    PointL p = rec.As<EmrPoint>().ptl;
    Current().ViewportOrg = {p.x, p.y};
    ScaleMatrix(nullptr, MWT_SET);
}

void TPdfEnum::OnSetMapMode(const TEmfRecord& rec) {
    Current().MapMode = int32_t(rec.As<EmrDWord>().value);
    ScaleMatrix(nullptr, MWT_SET);
}

void TPdfEnum::OnSetBkMode(const TEmfRecord& rec) { Current().BkMode = int32_t(rec.As<EmrDWord>().value); }

void TPdfEnum::OnSetPolyFillMode(const TEmfRecord& rec) {
    Current().PolyFillMode = int32_t(rec.As<EmrDWord>().value);
}

void TPdfEnum::OnSetStretchBltMode(const TEmfRecord& rec) {
    Current().StretchMode = int32_t(rec.As<EmrDWord>().value);
}

void TPdfEnum::OnSetTextAlign(const TEmfRecord& rec) {
    Current().TextAlign = int32_t(rec.As<EmrDWord>().value);
}

void TPdfEnum::OnSetTextColor(const TEmfRecord& rec) {
    Current().TextColor = ColorOrBlack(rec.As<EmrDWord>().value);
}

void TPdfEnum::OnSetBkColor(const TEmfRecord& rec) {
    Current().BkColor = ColorOrBlack(rec.As<EmrDWord>().value);
    Current().BkColorSet = true;
}

void TPdfEnum::OnSetMetaRgn(const TEmfRecord&) { SetMetaRgn(); }

void TPdfEnum::OnIntersectClipRect(const TEmfRecord& rec) {
    TPdfBox b = RectToBox(fCanvas->IntRectToPage(ToIntRect(rec.As<EmrRect>().rcl), true));
    TEnumDCState& s = Current();
    s.ClipBox = IntersectClipRect(b, s.ClipBox);
    // Adds the rectangle as a further layer in device units, where later changes of the mapping no
    // longer move it.
    CombineClip(TPdfRectRegion({LogicalToDevice(ToIntRect(rec.As<EmrRect>().rcl))}), RGN_AND);
}

void TPdfEnum::OnSaveDC(const TEmfRecord&) { SaveDC(); }

// A negative iRelative goes back that many levels, a positive one to the
// state of that save (1 the first); any other value restores nothing.
void TPdfEnum::OnRestoreDC(const TEmfRecord& rec) {
    const int32_t relative = int32_t(rec.As<EmrDWord>().value);
    const int64_t depth = int64_t(nDC) + fExtraSaves;
    // With three saves, -1 gives target 2 and undoes one, while 1 gives target 0 and undoes three.
    // A value of 0 gives -1, and 5 gives 4, which is not below the depth; both are ignored.
    int64_t target = relative < 0 ? depth + relative : int64_t(relative) - 1;
    if (depth == 0) RestoreDC();  // nothing saved: fails
    if (target < 0 || target >= depth) return;
    while (int64_t(nDC) + fExtraSaves > target) RestoreDC();
    // The canvas's mapping is not part of the saved state and is computed again from the restored
    // one. The clip needs no call here, since the next drawing record compares it.
    ScaleMatrix(nullptr, MWT_SET);
}

void TPdfEnum::OnSetWorldTransform(const TEmfRecord& rec) {
    XForm x = rec.As<EmrXForm>().xform;
    ScaleMatrix(&x, MWT_SET);
}

void TPdfEnum::OnModifyWorldTransform(const TEmfRecord& rec) {
    EmrModifyWorldTransform r = rec.As<EmrModifyWorldTransform>();
    ScaleMatrix(&r.xform, r.iMode);
}

void TPdfEnum::OnSelectObject(const TEmfRecord& rec) { SelectObjectFromIndex(rec.As<EmrDWord>().value); }

void TPdfEnum::OnCreatePen(const TEmfRecord& rec) {
    EmrCreatePen r = rec.As<EmrCreatePen>();
    TEnumObjectEntry* e = Slot(r.ihPen);
    if (!e) return;
    *e = TEnumObjectEntry{};
    e->kind = OBJ_PEN;
    e->PenColor = int32_t(r.lopn.lopnColor);
    e->PenStyle = int32_t(r.lopn.lopnStyle);
    e->PenWidth = float(r.lopn.lopnWidth.x);
    // The join bits go to the shape; an old-style pen otherwise keeps the default shape of a fresh
    // entry.
    e->PenShape.Join = r.lopn.lopnStyle & PS_JOIN_MASK;
}

void TPdfEnum::OnExtCreatePen(const TEmfRecord& rec) {
    TEmfExtPenRecord r = ReadExtCreatePen(rec);
    TEnumObjectEntry* e = Slot(r.ihPen);
    if (!e) return;
    *e = TEnumObjectEntry{};
    e->kind = OBJ_PEN;
    e->PenColor = int32_t(r.elp.elpColor);
    // The type and join bits are split off into the shape, so the stored style holds just the line
    // style and the end cap.
    e->PenStyle = int32_t(r.elp.elpPenStyle & (PS_STYLE_MASK | PS_ENDCAP_MASK));
    e->PenWidth = float(r.elp.elpWidth);
    // A pen with a hollow brush draws nothing.
    if (r.elp.elpBrushStyle == BS_NULL) e->PenStyle = PS_NULL;
    TPenShape& shape = e->PenShape;
    shape.Kind = (r.elp.elpPenStyle & PS_TYPE_MASK) == PS_GEOMETRIC ? TPenKind::Geometric
                                                                    : TPenKind::Cosmetic;
    shape.Join = r.elp.elpPenStyle & PS_JOIN_MASK;
    // GDI takes at most 16 style entries.
    const size_t n = std::min<size_t>(r.styleEntries.size(), TPenShape::kMaxDash);
    for (size_t i = 0; i < n; ++i) shape.Dash[i] = r.styleEntries[uint32_t(i)];
    shape.DashCount = uint8_t(n);
}

void TPdfEnum::OnCreateBrushIndirect(const TEmfRecord& rec) {
    EmrCreateBrushIndirect r = rec.As<EmrCreateBrushIndirect>();
    TEnumObjectEntry* e = Slot(r.ihBrush);
    if (!e) return;
    *e = TEnumObjectEntry{};
    e->kind = OBJ_BRUSH;
    e->BrushColor = int32_t(r.lb.lbColor);
    e->BrushNull = r.lb.lbStyle == BS_NULL;
    e->BrushStyle = int32_t(r.lb.lbStyle);
    // The field describes a hatch only in a hatched brush, so for other styles it is not taken
    // over.
    if (r.lb.lbStyle == BS_HATCHED) e->BrushHatch = int32_t(r.lb.lbHatch);
}

void TPdfEnum::OnDeleteObject(const TEmfRecord& rec) {
    if (TEnumObjectEntry* e = Slot(rec.As<EmrDWord>().value)) *e = TEnumObjectEntry{};
}

void TPdfEnum::OnSetArcDirection(const TEmfRecord& rec) {
    Current().ArcDirection = int32_t(rec.As<EmrDWord>().value);
}

void TPdfEnum::OnSetMiterLimit(const TEmfRecord& rec) {
    // Kept in the context and written with the next mitred pen; below 1 a
    // miter limit means "always bevel", which 1 gives on the page. Some
    // producers store the limit as an integer: a word that reads as a
    // subnormal real is taken as that integer.
    float limit = rec.As<EmrSetMiterLimit>().eMiterLimit;
    uint32_t bits = 0;
    std::memcpy(&bits, &limit, sizeof bits);
    // The stored word 10 has no exponent bits and reads as a number next to zero; it becomes 10.0.
    // A real 1.0 has exponent bits and is left alone.
    if (bits != 0 && (bits & 0x7F800000u) == 0 && bits <= 0xFFFFu) limit = float(bits);
    // A limit of 0.5 is raised to 1. Zero, negative, infinite and undefined values fail the test
    // and keep the earlier limit.
    if (limit > 0.1f && std::isfinite(limit)) Current().MiterLimit = std::max(limit, 1.0f);
}

void TPdfEnum::OnExtSelectClipRgn(const TEmfRecord& rec) {
    const TEmfRegionRecord g = ReadRegion(rec);
    ExtSelectClipRgn(g.mode);
    // Without a region the combining modes have nothing to work with and leave the clip as it was.
    if (!g.hasRegion) {
        // No region: RGN_COPY makes the whole surface the clip again.
        if (g.mode == RGN_COPY) {
            TEnumClip& k = Current().Clip;
            k.Rects.clear();
            k.Paths.clear();
            TouchClip();
        }
        return;
    }
    std::vector<TRegionBox> boxes;
    boxes.reserve(g.rects.size());
    for (uint32_t i = 0; i < g.rects.size(); ++i) {
        const RectL r = g.rects[i];
        // The region's rectangles are taken as device units, so unlike those of the clip rectangle
        // records they do not pass through LogicalToDevice.
        boxes.push_back(TRegionBox{double(r.left), double(r.top), double(r.right), double(r.bottom)});
    }
    CombineClip(TPdfRectRegion(boxes), g.mode);
}

void TPdfEnum::OnExtCreateFont(const TEmfRecord& rec) { CreateFont(ReadCreateFont(rec)); }

void TPdfEnum::OnExtTextOut(const TEmfRecord& rec) { TextOut(ReadTextOut(rec)); }

}  // namespace qel
