// TPdfImageDocument: what an image asks of the document it is made for.
#pragma once

#include "pdf/file/PdfFileDocument.h"

namespace qel {

class TPdfImageDocument : public virtual TPdfFileDocument {
public:
    // The JPEG quality every image is stored at, 0 for lossless.
    virtual int ForceJPEGCompression() const = 0;

protected:
    ~TPdfImageDocument() = default;
};

}  // namespace qel
