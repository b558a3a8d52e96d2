#include "pdf/xobjects/PdfForm.h"

#include "pdf/file/PdfArray.h"
#include "pdf/file/PdfErrors.h"
#include "pdf/file/PdfFileDocument.h"
#include "pdf/file/PdfXref.h"

namespace qel {

TPdfForm::TPdfForm(TPdfFileDocument* aDoc) : TPdfXObject(aDoc, true) {
    if (!aDoc) throw EPdfInvalidValue("TPdfForm: no document");
    fResources = std::make_unique<TPdfDictionary>(aDoc->Xref());
    FFontList = new TPdfDictionary(aDoc->Xref());
    fResources->AddItem("Font", FFontList);
    fResources->AddItem("ProcSet", TPdfArray::CreateNames(aDoc->Xref(), {"PDF", "Text", "ImageC"}));
}

TPdfForm::~TPdfForm() = default;

void TPdfForm::Finish(int width, int height) {
    TPdfDictionary* attr = Attributes();
    attr->AddItem("Type", "XObject");
    attr->AddItem("Subtype", "Form");
    attr->AddItem("BBox", TPdfArray::CreateNumbers(nullptr, {0, 0, width, height}));
    attr->AddItem("Matrix", std::make_unique<TPdfRawText>("[1 0 0 1 0 0]"));
    attr->AddItem("Resources", std::move(fResources));
}

}  // namespace qel
