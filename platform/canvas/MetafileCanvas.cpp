#include "platform/canvas/MetafileCanvas.h"

#include "platform/emf/EmfWriter.h"
#include "platform/emf/TMetafile.h"

namespace qel {

TMetafileCanvas::TMetafileCanvas(TMetafile& metafile, TDeviceContext* referenceDevice, int pixelsPerInch)
    : TCanvas(referenceDevice, pixelsPerInch), fMetafile(&metafile) {
    TEmfDevice device;
    device.pixelsPerInchX = GetDeviceCaps(*ReferenceDevice(), LOGPIXELSX);
    device.pixelsPerInchY = GetDeviceCaps(*ReferenceDevice(), LOGPIXELSY);
    fRecorder = std::make_unique<TEmfWriter>(metafile.Width(), metafile.Height(), device);
    // The frame keeps the metafile's size exactly, without a round trip through pixels.
    fRecorder->SetFrame(emf::RectL{0, 0, metafile.MMWidth(), metafile.MMHeight()});
    SetWriter(fRecorder.get());
}

TMetafileCanvas::~TMetafileCanvas() {
    try {
        Close();
    } catch (...) {
        // A recording that cannot be finished leaves the metafile as it was.
    }
}

void TMetafileCanvas::Close() {
    if (!fRecorder) return;
    std::unique_ptr<TEmfWriter> writer = std::move(fRecorder);
    ReleaseObjects();
    SetWriter(nullptr);
    int mmWidth = fMetafile->MMWidth(), mmHeight = fMetafile->MMHeight();
    fMetafile->SetBytes(writer->Finish());
    fMetafile->SetMMWidth(mmWidth);
    fMetafile->SetMMHeight(mmHeight);
}

}  // namespace qel
