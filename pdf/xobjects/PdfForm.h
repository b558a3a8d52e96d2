// TPdfForm: a form external object: a content stream drawn in the box
// [0 0 Width Height], with the resources its content uses.
#pragma once

#include <memory>

#include "pdf/file/PdfStream.h"

namespace qel {

class TPdfDictionary;
class TPdfFileDocument;

class TPdfForm : public TPdfXObject {
public:
    // An empty form of aDoc whose resources hold an empty font list. The
    // form is not registered: AddXObject or RegisterXObject does that, and
    // until then the caller owns it. Raises EPdfInvalidValue without aDoc.
    // CreateMetafileForm (pdf/gdi) fills one from a metafile.
    explicit TPdfForm(TPdfFileDocument* aDoc);
    ~TPdfForm() override;

    // The fonts its text used: resource names to font dictionaries.
    TPdfDictionary* FontList() const { return FFontList; }
    // The resources its content uses, until Finish gives them to the form.
    TPdfDictionary* Resources() const { return fResources.get(); }
    // Ends the content: the form becomes an XObject of the box
    // [0 0 width height] with its resources.
    void Finish(int width, int height);

private:
    TPdfDictionary* FFontList = nullptr;  // owned by the Resources dictionary
    std::unique_ptr<TPdfDictionary> fResources;
};

}  // namespace qel
