// TPdfDocumentGDI: a document whose pages are drawn on recording canvases.
// Each page's drawing is kept as a metafile, compressed once the page is
// finished, and replayed onto the page canvas when the document is saved.
#pragma once

#include <memory>

#include "pdf/canvas/PdfCanvas.h"
#include "pdf/document/PdfDocument.h"
#include "pdf/gdi/PdfPageGDI.h"
#include "platform/fonts/DeviceContext.h"

namespace qel {

class TCanvas;
class TPdfReplayAhead;

class TPdfDocumentGDI : public TPdfDocument {
public:
    explicit TPdfDocumentGDI(bool aUseOutlines = false, int aCodePage = 0, bool aPDFA1 = false,
                             TPdfEncryption* aEncryption = nullptr);
    ~TPdfDocumentGDI() override;

    // Finishes the current page's recording, then adds a page whose content
    // stream is written only by a page flush of this class or at the end.
    // In a direct save the current page is flushed too (its recording
    // replayed, or its empty content written when it was never drawn).
    // With more than one thread (ThreadCount()), a recorded page replays
    // on a worker while the caller records the next one: the document's
    // next call waits for it, and raises what it raised.
    TPdfPageGDI* AddPage() override;
    // Replays every recorded page; a document without pages saves too.
    void SaveToStream(TStream& stream, TDateTime forceModDate = 0) override;
    // Replays the last page when it is being recorded, then flushes what is
    // final. flushCurrentPageNow is not used: page dictionaries are written
    // at the end.
    void SaveToStreamDirectPageFlush(bool flushCurrentPageNow = false) override;
    // Flushes the page being recorded and replays every recorded page not
    // yet in the output, then completes the file.
    void SaveToStreamDirectEnd() override;

    // The current page's recording canvas, opened on first use. Raises
    // EPdfInvalidOperation without a current page.
    TCanvas* VCLCanvas();
    // The current page's drawing-surface size in logical units (opening its
    // canvas); (0, 0) without a current page.
    TSize VCLCanvasSize();

    TPdfCanvasRenderMetaFileTextPositioning UseMetaFileTextPositioning() const { return fUseMetaFileTextPositioning; }
    void SetUseMetaFileTextPositioning(TPdfCanvasRenderMetaFileTextPositioning v) { fUseMetaFileTextPositioning = v; }
    TPdfCanvasRenderMetaFileTextClipping UseMetaFileTextClipping() const { return fUseMetaFileTextClipping; }
    void SetUseMetaFileTextClipping(TPdfCanvasRenderMetaFileTextClipping v) { fUseMetaFileTextClipping = v; }
    float KerningHScaleBottom() const { return fKerningHScaleBottom; }
    void SetKerningHScaleBottom(float v) { fKerningHScaleBottom = v; }
    float KerningHScaleTop() const { return fKerningHScaleTop; }
    void SetKerningHScaleTop(float v) { fKerningHScaleTop = v; }

private:
    // The canvas's current page as a page of this class, or null; does not
    // wait for a replay on a worker.
    TPdfPageGDI* CurrentPageGDI() const;
    // Replays the page's metafile onto it on the replay canvas.
    void ReplayMetaFile(TPdfPageGDI* page);
    // ReplayMetaFile, then frees the metafile whatever happens.
    void RenderPage(TPdfPageGDI* page);
    // Direct save: the last page, being recorded, is replayed (at once or on
    // a worker) and flushed, and a new page follows it.
    TPdfPageGDI* ReplayAndAddPage(TPdfPageGDI* page);
    // What follows a page's replay in a direct save: its flush.
    void CompleteReplayedPage(TPdfPageGDI* page);
    // The last page, drawn on, is still being recorded.
    bool IsLastPageRecording(TPdfPageGDI* page) const;
    // Makes the replay canvas, with the document canvas's settings.
    void PrepareReplayCanvas();
    // Direct save: the current page's content into the output, before the
    // next page or the end.
    void FlushCurrentPage(TPdfPageGDI* page);
    // Replays every recorded page whose content stream is not written yet.
    void ReplayRecordedPages();

    TPdfCanvasRenderMetaFileTextPositioning fUseMetaFileTextPositioning =
        TPdfCanvasRenderMetaFileTextPositioning::tpSetTextJustification;
    TPdfCanvasRenderMetaFileTextClipping fUseMetaFileTextClipping =
        TPdfCanvasRenderMetaFileTextClipping::tcClipReference;
    float fKerningHScaleTop = 101.0f;
    float fKerningHScaleBottom = 99.0f;
    // Recorded pages replay on this canvas, not on the document's, which
    // stays on the page being recorded.
    std::unique_ptr<TPdfCanvas> fReplayCanvas;
    std::unique_ptr<TPdfReplayAhead> fReplayAhead;
    int fPagesReplayedAtOnce = 0;  // by AddPage, before the worker starts
};

}  // namespace qel
