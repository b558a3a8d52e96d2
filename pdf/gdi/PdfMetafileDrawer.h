// TPdfMetafileDrawer: puts enhanced metafiles on the pages of a document,
// sized by their headers. The frame (rclFrame, .01 mm) is the picture's
// size; the reference device (szlDevice over szlMicrometers, or over
// szlMillimeters without them) says how long one device unit is.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "pdf/canvas/PdfCanvas.h"

namespace qel {

class TPdfDocument;
class TPdfPage;
class TMetafile;
struct TEmfHeaderInfo;

// How a picture fills a rectangle.
enum class TPdfMetafileFit {
    mfKeepAspect,  // as large as fits, centred, the frame's aspect kept
    mfStretch      // the whole rectangle, each axis scaled on its own
};

// Where a metafile's device units land: page point (from the top-left
// corner) = Origin + device coordinate * Scale.
struct TPdfMetafilePlacement {
    double ScaleX = 0, ScaleY = 0;    // points per device unit
    double OriginX = 0, OriginY = 0;  // points
    TPdfBox Frame;                    // the frame on the page, points
};

class TPdfMetafileDrawer {
public:
    // The largest page side AddPage makes, in points.
    static constexpr double kMaxPageSide = 14400;

    explicit TPdfMetafileDrawer(TPdfDocument* doc);

    // The frame's size in points (fractional). Raises EPdfInvalidValue when
    // the header has neither a frame nor bounds with a size.
    static TPdfBox FrameBox(const TEmfHeaderInfo& header);
    // The placement of the header's picture in rect (points from the
    // top-left corner of the page).
    static TPdfMetafilePlacement Place(const TEmfHeaderInfo& header, const TPdfBox& rect, TPdfMetafileFit fit);
    // The header of a metafile's bytes; raises EPdfInvalidValue when they
    // are not an enhanced metafile.
    static TEmfHeaderInfo ReadHeaderOf(std::string_view emf);

    // Adds a page exactly the size of the frame (to 0.01 pt) and draws the
    // picture filling it. Raises EPdfInvalidValue for a non-metafile or a
    // frame larger than kMaxPageSide.
    TPdfPage* AddPage(const TMetafile& mf);
    TPdfPage* AddPage(std::string_view emf);
    // Draws the picture into rect (points from the top-left corner) of the
    // canvas's current page, as Fit says, clipped to rect.
    void DrawInRect(const TMetafile& mf, const TPdfBox& rect);
    void DrawInRect(std::string_view emf, const TPdfBox& rect);

    TPdfMetafileFit Fit() const { return fFit; }
    void SetFit(TPdfMetafileFit v) { fFit = v; }
    // Text placement: by default each glyph where the metafile's advances put it.
    TPdfCanvasRenderMetaFileTextPositioning TextPositioning() const { return fTextPositioning; }
    void SetTextPositioning(TPdfCanvasRenderMetaFileTextPositioning v) { fTextPositioning = v; }
    TPdfCanvasRenderMetaFileTextClipping TextClipping() const { return fTextClipping; }
    void SetTextClipping(TPdfCanvasRenderMetaFileTextClipping v) { fTextClipping = v; }
    // The folder whose files picture comments may draw (relative names are
    // taken from it); empty, the default: comments naming files are ignored.
    const std::string& FileFolder() const { return fFileFolder; }
    void SetFileFolder(std::string v) { fFileFolder = std::move(v); }

private:
    // Replays mf with placement p on the current page.
    void Render(const TMetafile& mf, const TPdfMetafilePlacement& p);

    TPdfDocument* fDoc;
    TPdfMetafileFit fFit = TPdfMetafileFit::mfKeepAspect;
    TPdfCanvasRenderMetaFileTextPositioning fTextPositioning =
        TPdfCanvasRenderMetaFileTextPositioning::tpExactTextCharacterPositining;
    TPdfCanvasRenderMetaFileTextClipping fTextClipping = TPdfCanvasRenderMetaFileTextClipping::tcClipReference;
    std::string fFileFolder;
};

}  // namespace qel
