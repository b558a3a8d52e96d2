/*
 * Turns the size and device facts of a metafile header into a scale and an origin, then replays
 * the metafile on the document's canvas with them. The header is read first, FrameMm brings it to
 * millimetres, Place fits that frame to a rectangle and Render hands the result to the canvas.
 * AddPage makes the rectangle from the frame itself, while DrawInRect takes the caller's and clips
 * to it. Positions count from the top-left corner of the page until DrawInRect flips its clip
 * rectangle for the canvas.
 */
#include "pdf/gdi/PdfMetafileDrawer.h"

#include <algorithm>
#include <cmath>

#include "pdf/document/PdfDocument.h"
#include "pdf/document/PdfPage.h"
#include "pdf/file/PdfErrors.h"
#include "platform/emf/EmfReader.h"
#include "platform/emf/TMetafile.h"

namespace qel {
namespace {

constexpr double kPointsPerMm = 72.0 / 25.4;

// Millimetres per device unit along one axis: micrometres when the header
// has them, else millimetres, over the device's pixels; 96 per inch when
// the header gives no usable device.
double MmPerDeviceUnit(int32_t pixels, int32_t mm, bool hasMicrometers, int32_t micrometers) {
    // A device of 1920 pixels and 508000 micrometres gives 508 / 1920 = 0.2646 mm per unit, the
    // same as the 96 per inch fallback.
    if (pixels > 0 && hasMicrometers && micrometers > 0) return micrometers / 1000.0 / pixels;
    if (pixels > 0 && mm > 0) return double(mm) / pixels;
    return 25.4 / 96;
}

// Left and top need not be 0: a picture may start anywhere in device space, and Place subtracts
// that offset.
struct TFrameMm {
    double left, top, width, height;  // mm
    double mmPerUnitX, mmPerUnitY;
};

// The frame in millimetres. Both rectangles count their right and bottom
// edges in (a frame of 0..7999 is 80 mm wide); the bounds, device units,
// stand in for a frame without a size.
TFrameMm FrameMm(const TEmfHeaderInfo& info) {
    const emf::EmrHeader& h = info.header;
    TFrameMm f{};
    f.mmPerUnitX = MmPerDeviceUnit(h.szlDevice.cx, h.szlMillimeters.cx, info.hasMicrometers, info.szlMicrometers.cx);
    f.mmPerUnitY = MmPerDeviceUnit(h.szlDevice.cy, h.szlMillimeters.cy, info.hasMicrometers, info.szlMicrometers.cy);
    // The edges are widened to double before subtracting, so extreme 32-bit coordinates cannot
    // overflow.
    const double fw = double(h.rclFrame.right) - h.rclFrame.left + 1;
    const double fh = double(h.rclFrame.bottom) - h.rclFrame.top + 1;
    // An all-zero frame measures 1 by 1 after the inclusive count, so a size of 1 means no frame
    // here. The bounds below are accepted from one unit upwards.
    if (fw > 1 && fh > 1) {
        f.left = h.rclFrame.left / 100.0;
        f.top = h.rclFrame.top / 100.0;
        f.width = fw / 100.0;
        f.height = fh / 100.0;
        return f;
    }
    const double bw = double(h.rclBounds.right) - h.rclBounds.left + 1;
    const double bh = double(h.rclBounds.bottom) - h.rclBounds.top + 1;
    if (bw > 0 && bh > 0) {
        f.left = h.rclBounds.left * f.mmPerUnitX;
        f.top = h.rclBounds.top * f.mmPerUnitY;
        f.width = bw * f.mmPerUnitX;
        f.height = bh * f.mmPerUnitY;
        return f;
    }
    throw EPdfInvalidValue("Metafile has an empty frame");
}

double RoundToHundredths(double v) { return std::round(v * 100) / 100; }

// Sets what picture comments may read for the life of the guard.
class TFileAccessGuard {
public:
    // The old settings are copied by the initializers before the body replaces them, and the
    // destructor puts them back also when the replay raises.
    TFileAccessGuard(TPdfCanvas& c, const std::string& folder)
        : fCanvas(c), fAccess(c.MetaFileFileAccess()), fFolder(c.MetaFileFolder()) {
        c.SetMetaFileFileAccess(folder.empty() ? TPdfMetaFileFileAccess::faNone : TPdfMetaFileFileAccess::faFolder);
        c.SetMetaFileFolder(folder);
    }
    ~TFileAccessGuard() {
        fCanvas.SetMetaFileFileAccess(fAccess);
        fCanvas.SetMetaFileFolder(std::move(fFolder));
    }
    TFileAccessGuard(const TFileAccessGuard&) = delete;
    TFileAccessGuard& operator=(const TFileAccessGuard&) = delete;

private:
    TPdfCanvas& fCanvas;
    TPdfMetaFileFileAccess fAccess;
    std::string fFolder;
};

// A parse error leaves here as EPdfInvalidValue, the type the other checks in this class raise.
TMetafile MetafileOf(std::string_view emf) {
    TMetafile mf;
    try {
        mf.SetBytes(std::string(emf));
    } catch (const EEmfError& e) {
        throw EPdfInvalidValue(e.what());
    }
    return mf;
}

}  // namespace

TPdfMetafileDrawer::TPdfMetafileDrawer(TPdfDocument* doc) : fDoc(doc) {
    if (!doc) throw EPdfInvalidValue("TPdfMetafileDrawer: no document");
}

TEmfHeaderInfo TPdfMetafileDrawer::ReadHeaderOf(std::string_view emf) {
    TEmfReader reader(emf);
    TEmfRecord rec;
    TEmfSkip skip;
    // One step is enough: the first record must be readable and must give the reader its header. A
    // skip reason, when there is one, goes into the message.
    if (reader.Step(rec, skip) != TEmfReader::TStep::Record || !reader.HasHeader())
        throw EPdfInvalidValue("Not an enhanced metafile" + (skip.reason.empty() ? std::string() : ": " + skip.reason));
    return reader.Header();
}

TPdfBox TPdfMetafileDrawer::FrameBox(const TEmfHeaderInfo& header) {
    const TFrameMm f = FrameMm(header);
    return TPdfBox{float(f.left * kPointsPerMm), float(f.top * kPointsPerMm), float(f.width * kPointsPerMm),
                   float(f.height * kPointsPerMm)};
}

TPdfMetafilePlacement TPdfMetafileDrawer::Place(const TEmfHeaderInfo& header, const TPdfBox& rect,
                                                TPdfMetafileFit fit) {
    const TFrameMm f = FrameMm(header);
    const double w = f.width * kPointsPerMm, h = f.height * kPointsPerMm;
    double sx = rect.Width / w, sy = rect.Height / h;
    double left = rect.Left, top = rect.Top;
    if (fit == TPdfMetafileFit::mfKeepAspect) {
        // The smaller scale fits both ways. A frame of 720 x 360 points in a 360 x 360 rectangle
        // has scales 0.5 and 1; 0.5 is kept, the picture becomes 360 x 180 and top moves down by
        // 90.
        sx = sy = std::min(sx, sy);
        left += (rect.Width - w * sx) / 2;
        top += (rect.Height - h * sy) / 2;
    }
    TPdfMetafilePlacement p;
    p.ScaleX = f.mmPerUnitX * kPointsPerMm * sx;
    p.ScaleY = f.mmPerUnitY * kPointsPerMm * sy;
    // The origin is where device coordinate 0 lands, not the frame's corner. Taking off the scaled
    // frame offset makes the frame's own left edge fall exactly on left.
    p.OriginX = left - f.left * kPointsPerMm * sx;
    p.OriginY = top - f.top * kPointsPerMm * sy;
    p.Frame = TPdfBox{float(left), float(top), float(w * sx), float(h * sy)};
    return p;
}

void TPdfMetafileDrawer::Render(const TMetafile& mf, const TPdfMetafilePlacement& p) {
    TPdfCanvas& c = *fDoc->Canvas();
    TFileAccessGuard guard(c, fFileFolder);
    const double factor = c.Factor();
    // The scales are passed divided by the canvas's factor, the origins as plain points: at a
    // factor of 0.75, a ScaleX of 0.75 goes in as 1.
    c.RenderMetaFile(mf, float(p.ScaleX / factor), float(p.ScaleY / factor), float(p.OriginX), float(p.OriginY),
                     fTextPositioning, 99.0f, 101.0f, fTextClipping);
}

TPdfPage* TPdfMetafileDrawer::AddPage(const TMetafile& mf) {
    const TEmfHeaderInfo header = ReadHeaderOf(mf.Bytes());
    const TPdfBox frame = FrameBox(header);
    // The lower limit keeps a tiny frame from rounding to a page side of 0.
    const double w = std::max(0.01, RoundToHundredths(frame.Width));
    const double h = std::max(0.01, RoundToHundredths(frame.Height));
    // Written as a negated test so that a NaN side is refused as well.
    if (!(w <= kMaxPageSide && h <= kMaxPageSide)) throw EPdfInvalidValue("Metafile frame too large for a page");
    // The page is set up in whole points, rounded up so the frame fits: a width of 595.28 gives
    // 596, and x0 below becomes 0.72.
    const int cw = int(std::ceil(w)), ch = int(std::ceil(h));
    TPdfPage* page = fDoc->AddPage();
    page->SetPageWidth(cw);
    page->SetPageHeight(ch);
    // The visible box is the upper-right w x h of the whole-point page.
    const double x0 = RoundToHundredths(cw - w), y0 = RoundToHundredths(ch - h);
    if (x0 > 0 || y0 > 0) page->SetMediaBoxOrigin(x0, y0);
    // The picture starts at x0 because the visible box does; its top stays 0, since the box
    // reaches the page's upper edge.
    Render(mf, Place(header, TPdfBox{float(x0), 0, float(w), float(h)}, TPdfMetafileFit::mfStretch));
    return page;
}

TPdfPage* TPdfMetafileDrawer::AddPage(std::string_view emf) { return AddPage(MetafileOf(emf)); }

void TPdfMetafileDrawer::DrawInRect(const TMetafile& mf, const TPdfBox& rect) {
    const TEmfHeaderInfo header = ReadHeaderOf(mf.Bytes());
    if (!(rect.Width > 0 && rect.Height > 0)) throw EPdfInvalidValue("DrawInRect: empty rectangle");
    const TPdfMetafilePlacement p = Place(header, rect, fFit);
    TPdfCanvas& c = *fDoc->Canvas();
    const double pageHeight = c.Page()->PageHeight();
    c.GSave();
    // The canvas counts y upwards: on a page 842 high, a rectangle with top 100 and height 50 has
    // its lower edge at 692.
    c.Rectangle(rect.Left, pageHeight - rect.Top - rect.Height, rect.Width, rect.Height);
    c.Clip();
    // The rectangle has served as clip; without this it would still be the current path when the
    // replay begins.
    c.NewPath();
    try {
        Render(mf, p);
    } catch (...) {
        // The saved state must be restored on this way out too, or the clip would stay on the page
        // for later drawing.
        c.GRestore();
        throw;
    }
    c.GRestore();
}

void TPdfMetafileDrawer::DrawInRect(std::string_view emf, const TPdfBox& rect) { DrawInRect(MetafileOf(emf), rect); }

}  // namespace qel
