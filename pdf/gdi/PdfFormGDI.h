// Forms drawn by replaying a metafile on the document's canvas.
#pragma once

#include <memory>

namespace qel {

class TMetafile;
class TPdfDocumentGDI;
class TPdfForm;

// A form of aMetaFile replayed through the document's canvas, one unit per
// metafile pixel, with the top edge of the metafile at the top of the box
// [0 0 Width Height]. The canvas gets its page back also when the replay
// raises. The form is not registered: AddXObject or RegisterXObject does
// that. A metafile that draws bitmaps cannot be replayed into a form (the
// replay raises "DrawXObject: no XObject"). Raises EPdfInvalidValue
// without aDoc.
std::unique_ptr<TPdfForm> CreateMetafileForm(TPdfDocumentGDI* aDoc, const TMetafile& aMetaFile);

}  // namespace qel
