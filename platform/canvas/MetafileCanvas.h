// A canvas that records onto a metafile.
#pragma once

#include <memory>

#include "platform/canvas/Canvas.h"

namespace qel {

class TEmfWriter;
class TMetafile;

// Records a new drawing for a metafile, of the metafile's size (Width x
// Height pixels of the reference device), in logical units of
// pixelsPerInch per inch (0: the reference device's resolution). The
// drawing replaces what the metafile held once Close() is called or the
// canvas is destroyed; until then the metafile is unchanged.
class TMetafileCanvas : public TCanvas {
public:
    TMetafileCanvas(TMetafile& metafile, TDeviceContext* referenceDevice, int pixelsPerInch = 0);
    ~TMetafileCanvas() override;

    // Ends the recording and hands the finished metafile to the TMetafile.
    // Later calls do nothing; drawing afterwards raises ECanvasError.
    void Close();
    bool Recording() const { return fRecorder != nullptr; }
    TMetafile& Metafile() const { return *fMetafile; }

private:
    TMetafile* fMetafile;
    std::unique_ptr<TEmfWriter> fRecorder;
};

}  // namespace qel
