// TPdfForm: a form external object whose content is a replayed metafile.
#pragma once

#include "pdf/file/PdfStream.h"

namespace qel {

class TPdfDictionary;
class TPdfDocumentGDI;
class TMetafile;

class TPdfForm : public TPdfXObject {
public:
    // Replays aMetaFile into the form through the document's canvas, one
    // unit per metafile pixel, with the top edge of the metafile at the top
    // of the box [0 0 Width Height]. The canvas gets its page back also when
    // the replay raises. The form is not registered: AddXObject or
    // RegisterXObject does that, and until then the caller owns it. A
    // metafile that draws bitmaps cannot be replayed into a form (the
    // replay raises "DrawXObject: no XObject").
    TPdfForm(TPdfDocumentGDI* aDoc, const TMetafile& aMetaFile);

    // The fonts its text used: resource names to font dictionaries.
    TPdfDictionary* FontList() const { return FFontList; }

private:
    TPdfDictionary* FFontList = nullptr;  // owned by the Resources dictionary
};

}  // namespace qel
