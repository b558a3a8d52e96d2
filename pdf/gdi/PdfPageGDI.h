// TPdfPageGDI: a page drawn on a recording canvas. Its drawing is kept as a
// metafile while it is recorded, and compressed once the page is finished.
#pragma once

#include <memory>
#include <string>

#include "pdf/document/PdfPage.h"
#include "platform/fonts/DeviceContext.h"

namespace qel {

class TCanvas;
class TMetafile;
class TMetafileCanvas;

class TPdfPageGDI : public TPdfPage {
public:
    explicit TPdfPageGDI(TPdfDocument* doc);
    // Frees the canvas, then the metafile.
    ~TPdfPageGDI() override;

    // The finished drawing, compressed; empty until the page is finished.
    const std::string& VCLMetaFileCompressed() const { return fVCLMetaFileCompressed; }
    // The finished drawing's metafile bytes (empty when there is none).
    std::string VCLMetaFileBytes() const;
    // Size of the drawing surface in logical units; (0, 0) until opened.
    TSize VCLCanvasSize() const { return fVCLCanvasSize; }
    // The open recording canvas, else null.
    TCanvas* VCLCurrentCanvas() const;
    // The metafile being recorded or replayed, else null.
    TMetafile* VCLCurrentMetaFile() const { return fVCLCurrentMetaFile.get(); }

    // Used by the document.
    // Creates the metafile at the page's size and loads the stored drawing
    // into it. Raises EAssertionFailed when a metafile is present already.
    void LoadVCLMetaFile();
    // LoadVCLMetaFile, then a recording canvas on the metafile.
    void OpenVCLCanvas();
    // Ends the recording, stores the metafile compressed and frees it.
    // Nothing happens without an open canvas.
    void CloseVCLCanvas();
    // Ends the recording and keeps the metafile (no compressed copy).
    void FreeVCLCanvas();
    void FreeVCLMetaFile();

private:
    std::string fVCLMetaFileCompressed;
    TSize fVCLCanvasSize;
    std::unique_ptr<TMetafileCanvas> fVCLCurrentCanvas;
    std::unique_ptr<TMetafile> fVCLCurrentMetaFile;
};

}  // namespace qel
