/*
 * Records a page's drawing in a metafile and keeps it LZ4-compressed between recordings. Opening
 * loads a stored drawing into a new metafile and sets a recording canvas on it; closing ends that
 * canvas, saves the metafile and replaces the compressed copy. The canvas is built on the
 * metafile, so it has to go first. A page may have no document, and is then sized at 96 dpi.
 */
#include "pdf/gdi/PdfPageGDI.h"

#include "pdf/document/PdfDocument.h"
#include "platform/canvas/MetafileCanvas.h"
#include "platform/compress/Lz4.h"
#include "platform/emf/TMetafile.h"
#include "platform/sys/Streams.h"
#include "platform/sys/SysUtils.h"

namespace qel {

TPdfPageGDI::TPdfPageGDI(TPdfDocument* doc) : TPdfPage(doc) {}

TPdfPageGDI::~TPdfPageGDI() {
    fVCLCurrentCanvas.reset();
    fVCLCurrentMetaFile.reset();
}

TCanvas* TPdfPageGDI::VCLCurrentCanvas() const { return fVCLCurrentCanvas.get(); }

std::string TPdfPageGDI::VCLMetaFileBytes() const {
    if (fVCLMetaFileCompressed.empty()) return {};
    return Lz4Decompress(fVCLMetaFileCompressed);
}

void TPdfPageGDI::LoadVCLMetaFile() {
    // FreeVCLCanvas leaves the metafile in place, so FreeVCLMetaFile has to run before the next
    // load.
    Assert(!fVCLCurrentMetaFile, "LoadVCLMetaFile: the page has a metafile already");
    auto mf = std::make_unique<TMetafile>();
    int dpi = Doc() ? Doc()->ScreenLogPixels() : 96;
    // Points become pixels of the screen: a page 612 wide at 96 dpi gives 816.
    fVCLCanvasSize.cx = MulDiv(PageWidth(), dpi, 72);
    fVCLCanvasSize.cy = MulDiv(PageHeight(), dpi, 72);
    mf->SetWidth(fVCLCanvasSize.cx);
    mf->SetHeight(fVCLCanvasSize.cy);
    if (!fVCLMetaFileCompressed.empty()) {
        TMemoryStream stream;
        stream.Data() = Lz4Decompress(fVCLMetaFileCompressed);
        mf->LoadFromStream(stream);
    }
    fVCLCurrentMetaFile = std::move(mf);
}

void TPdfPageGDI::OpenVCLCanvas() {
    LoadVCLMetaFile();
    TDeviceContext* dc = Doc() ? Doc()->DC() : nullptr;
    int dpi = Doc() ? Doc()->ScreenLogPixels() : 0;
    fVCLCurrentCanvas = std::make_unique<TMetafileCanvas>(*fVCLCurrentMetaFile, dc, dpi);
    fVCLCurrentCanvas->SetShaping(Doc() && Doc()->UseUniscribe());
    if (Doc() && dc) fVCLCurrentCanvas->SetMeasureFonts(Doc()->MeasureFonts());
}

void TPdfPageGDI::FreeVCLCanvas() {
    // Moved out before closing, so the page no longer reports an open canvas even if Close raises.
    std::unique_ptr<TMetafileCanvas> canvas = std::move(fVCLCurrentCanvas);
    if (canvas) canvas->Close();
}

void TPdfPageGDI::FreeVCLMetaFile() { fVCLCurrentMetaFile.reset(); }

void TPdfPageGDI::CloseVCLCanvas() {
    if (!fVCLCurrentCanvas) return;
    // The recording has to end before the metafile is saved below.
    FreeVCLCanvas();
    Assert(fVCLCurrentMetaFile != nullptr, "CloseVCLCanvas: the page has no metafile");
    TMemoryStream stream;
    fVCLCurrentMetaFile->SaveToStream(stream);
    const std::string& bytes = stream.Data();
    // Sized to the bound once, then cut to the real length.
    fVCLMetaFileCompressed.assign(Lz4CompressBound(bytes.size()), '\0');
    // Compression runs while the argument is worked out, so the buffer still has its full bound
    // size when it is written.
    fVCLMetaFileCompressed.resize(
        Lz4Compress(bytes.data(), bytes.size(), fVCLMetaFileCompressed.data(), fVCLMetaFileCompressed.size()));
    fVCLMetaFileCompressed.shrink_to_fit();
    fVCLCurrentMetaFile.reset();
}

}  // namespace qel
