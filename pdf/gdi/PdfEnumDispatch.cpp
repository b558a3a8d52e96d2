// The replay's walk over the records: each record to its handler, the
// clipping written before drawing records, recovery from a failed record.
#include "pdf/gdi/PdfEnum.h"

#include <exception>
#include <string>

#include "pdf/document/PdfDocument.h"
#include "pdf/file/PdfStream.h"
#include "pdf/file/PdfWrite.h"
#include "pdf/gdi/PdfRenderGeometry.h"
#include "platform/emf/EmfReader.h"

namespace qel {

using namespace emf;

// Replays a metafile record by record, finding each handler in a table indexed by record type.
// BeginRender places the mapping and the base extents before Play starts its loop. For each record
// EnumMetaRecordProc settles any left-over path and the clipping, then calls the handler;
// OutsideCapture wraps handlers that must paint on the page while a path is being collected. A
// record that throws a standard exception does not end the replay: RecoverFromRecord tidies the
// canvas and the loop goes on. The handlers share the current state, the object table and the
// cached colour and pen values.
TPdfEnum::TPdfEnum(TPdfCanvas* canvas)
    : fCanvas(canvas), fPort(canvas), fMap(std::make_unique<TPdfReplayMapping>(canvas)) {
    fInitTransformMatrix = IdentityXForm();
    TEnumDCState& s = DC[0];
    s.WorldXForm = IdentityXForm();
    // Until a brush is selected, shapes are stroked and not filled.
    s.Brush.IsNull = true;
    s.ClipBoxUnset = true;
    s.MapMode = MM_TEXT;
    s.PolyFillMode = ALTERNATE;
    s.StretchMode = COLORONCOLOR;
}

TPdfEnum::~TPdfEnum() {
    // If the replay ends inside a path bracket, the port still writes to the capture stream this
    // object owns, so the saved contents go back before that stream is destroyed.
    if (fPathCapture) fPort.SetContents(fCaptureSaved);
    fPort.SetCleanPaths(false);
}

void TPdfEnum::BeginRender(int32_t width, int32_t height, float scaleX, float scaleY, float xOff, float yOff) {
    fMap->Place(scaleX, scaleY, xOff, yOff);
    fPort.SetCleanPaths(true);
    fPort.SetPathOpen(false);
    // Equal window and viewport extents start the scalable mapping modes at one to one, until a
    // record changes either.
    DC[0].WindowExt = {width, height};
    DC[0].ViewportExt = {width, height};
}

void TPdfEnum::Play(std::string_view emf) {
    TEmfReader reader(emf);
    TEmfRecord rec;
    try {
        while (reader.Next(rec)) {
            // Taken before the record runs, so that recovery closes just the graphics states this
            // record opened and keeps those of earlier records.
            const size_t depth = fPort.SavedStates();
            try {
                // When PlayRasterIdiom returns true the record counts as played and is not
                // dispatched again.
                if (!PlayRasterIdiom(rec, reader)) EnumMetaRecordProc(rec);
            } catch (const std::exception&) {
                RecoverFromRecord(depth);
            }
        }
    } catch (...) {
        // Reached when the reader itself throws, which the inner handler does not cover, or when
        // something other than a std::exception escapes a record. The clip is closed here too
        // before the exception goes on.
        CloseClip();
        throw;
    }
    CloseClip();
}

// The order follows PDF's nesting rules: the text object ends first, then an unfinished path is
// dropped, and only then are graphics states restored, since a restore is not allowed inside
// either.
void TPdfEnum::RecoverFromRecord(size_t depth) {
    TPdfCanvas& c = *fCanvas;
    ++fFailedRecords;
    if (fPort.InTextObject()) c.EndText();
    // A path the record had started is dropped (only looked for a bounded
    // number of times: the check reads the stream back).
    if (fFailedRecords <= 64 && !c.NewPathFlag()) {
        if (TPdfWrite* out = fPort.Out()) {
            const std::string tail = out->ToPDFString();
            if (EndsInPathConstruction(tail)) {
                c.NewPath();
                // A flag left set would make EnumMetaRecordProc skip the clipping and
                // StrokePendingLine return early.
                c.SetNewPathFlag(false);
            }
        }
    }
    bool restored = false;
    while (fPort.SavedStates() > depth) {
        c.GRestore();
        restored = true;
    }
    // Clipping levels the record opened went with those restores.
    ForgetClipLevelsAbove(fPort.SavedStates());
    if (restored) {
        // The restores brought back older colours and line settings in the page, so the cached
        // values no longer match it. With -1 in them the next pen or brush is written again.
        fFillColor = fStrokeColor = -1;
        fPenStyle = -1;
        fPenWidth = -1;
    }
    // These text settings outlive a text object in PDF, so values left by a failed text record
    // would distort the text that follows.
    c.SetHorizontalScaling(100);
    c.SetWordSpace(0);
    c.SetCharSpace(0);
}

// Looks at the last operator alone, after trimming trailing blanks and newlines. "10 20 m" ends in
// m and gives true; "0 0 5 5 re f" ends in f, so the path is already painted and the result is
// false. An empty stream gives false.
bool TPdfEnum::EndsInPathConstruction(std::string_view stream) {
    while (!stream.empty() && (stream.back() == '\n' || stream.back() == ' ')) stream.remove_suffix(1);
    size_t start = stream.find_last_of(" \n");
    std::string_view op = start == std::string_view::npos ? stream : stream.substr(start + 1);
    return op == "m" || op == "l" || op == "c" || op == "v" || op == "y" || op == "re" || op == "h";
}

// The budget lives in the document, so it carries over from one call to the next. With 100 left, a
// charge of 60 passes and leaves 40; a further 50 is refused and sets the budget to 0, which
// refuses later positive charges as well. A negative count returns early, as subtracting it would
// enlarge the budget.
bool TPdfEnum::ChargeBitmapPixels(int64_t pixels) {
    TPdfDocument* doc = fCanvas->Doc();
    if (!doc || pixels < 0) return doc != nullptr;
    const int64_t left = doc->MetafilePixelBudget();
    if (pixels > left) {
        doc->SetMetafilePixelBudget(0);
        return false;
    }
    doc->SetMetafilePixelBudget(left - pixels);
    return true;
}

// ------------------------------------------------------------ dispatch

const std::array<TPdfEnum::THandler, EMR_MAX + 1>& TPdfEnum::Handlers() {
    // Built once, on the first call. Types not set below keep a null handler, which
    // EnumMetaRecordProc skips.
    static const std::array<THandler, EMR_MAX + 1> table = [] {
        std::array<THandler, EMR_MAX + 1> t{};
        auto set = [&t](std::initializer_list<uint32_t> types, THandler h) {
            for (uint32_t type : types) t[type] = h;
        };
        set({EMR_HEADER}, &TPdfEnum::OnHeader);
        set({EMR_POLYBEZIER, EMR_POLYBEZIER16, EMR_POLYGON, EMR_POLYGON16, EMR_POLYLINE, EMR_POLYLINE16,
             EMR_POLYBEZIERTO, EMR_POLYBEZIERTO16, EMR_POLYLINETO, EMR_POLYLINETO16},
            &TPdfEnum::OnPoly);
        set({EMR_POLYPOLYLINE, EMR_POLYPOLYGON, EMR_POLYPOLYLINE16, EMR_POLYPOLYGON16}, &TPdfEnum::OnPolyPoly);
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
        set({EMR_BEGINPATH, EMR_ENDPATH, EMR_CLOSEFIGURE, EMR_FILLPATH, EMR_STROKEANDFILLPATH, EMR_STROKEPATH,
             EMR_ABORTPATH, EMR_SELECTCLIPPATH},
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
    // A type with no facts counts as making no marks, so no clipping is written for it.
    const TEmfRecordFacts* f = EmfRecordFacts(type);
    return f && f->Marks != TEmfMarks::None;
}

// Such a record also satisfies Draws, but inside a bracket the dispatcher writes no clipping, so
// OutsideCapture has to do it.
bool PaintsApart(uint32_t type) {
    const TEmfRecordFacts* f = EmfRecordFacts(type);
    return f && f->Marks == TEmfMarks::Apart;
}

}  // namespace

void TPdfEnum::EnumMetaRecordProc(const TEmfRecord& rec) {
    const auto& table = Handlers();
    // Unknown types and types without a handler leave before the pending path or the clipping is
    // touched.
    if (rec.Type() >= table.size()) return;
    THandler h = table[rec.Type()];
    if (!h) return;
    // Never between the construction of a path and its painting; outside a
    // bracket no path outlives its record (one a null pen left is dropped).
    if (Draws(rec.Type()) && !Capturing() && !fCanvas->NewPathFlag()) {
        if (fPort.PathOpen()) {
            fCanvas->NewPath();
            fCanvas->SetNewPathFlag(false);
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
    std::unique_ptr<TPdfStream> held = std::move(fPathCapture);
    const bool bracket = c.NewPathFlag(), open = fPort.PathOpen();
    // Runs on both ways out. It reads the port's contents afresh, so a stream the handler put in
    // place is the one kept for the end of the bracket. The port must get the raw pointer before
    // held is moved from, as held is null afterwards.
    auto resume = [&] {
        fCaptureSaved = fPort.Contents();
        fPort.SetContents(held.get());
        fPathCapture = std::move(held);
        c.SetNewPathFlag(bracket);
        fPort.SetPathOpen(open);
    };
    fPort.SetContents(fCaptureSaved);
    c.SetNewPathFlag(false);
    fPort.SetPathOpen(false);
    try {
        ApplyClip();
        (this->*h)(rec);
    } catch (...) {
        // Without this, unwinding would destroy held and with it the path collected so far.
        resume();
        throw;
    }
    resume();
}

// ------------------------------------------------------------ header and text records

void TPdfEnum::OnHeader(const TEmfRecord& rec) {
    TEmfHeaderInfo info = ReadHeader(rec);
    // Slot maps handle n to entry n - 1, so 3 handles make 1 to 3 usable; records naming a higher
    // one are ignored.
    obj.resize(info.header.nHandles);
    // The reference device's pixels per millimetre size the metric modes.
    const SizeL dev = info.header.szlDevice;
    const SizeL mm = info.header.szlMillimeters;
    // Micrometres are preferred for their precision: 1024 pixels over 270933 micrometres give
    // 3.7795 per millimetre, over a rounded 271 millimetres 3.7786. If neither size is usable the
    // earlier values stay.
    if (info.hasMicrometers && info.szlMicrometers.cx > 0 && info.szlMicrometers.cy > 0 && dev.cx > 0 && dev.cy > 0) {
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
    // Comes after the origins and the map mode are reset, because ScaleMatrix reads them from the
    // state. The extents stay as they were.
    ScaleMatrix(&identity, MWT_SET);
    InitMetaRgn(ToIntRect(info.header.rclBounds));
}

void TPdfEnum::OnExtCreateFont(const TEmfRecord& rec) { CreateFont(ReadCreateFont(rec)); }

void TPdfEnum::OnExtTextOut(const TEmfRecord& rec) { TextOut(ReadTextOut(rec)); }

}  // namespace qel
