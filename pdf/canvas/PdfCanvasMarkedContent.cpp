// Marked content naming optional content groups.
#include "pdf/canvas/PdfCanvas.h"

#include "pdf/document/PdfDocument.h"
#include "pdf/document/PdfOptionalContent.h"
#include "pdf/document/PdfPage.h"
#include "pdf/file/PdfStream.h"
#include "pdf/file/PdfWrite.h"

namespace qel {

// Brackets page content with optional content marks: the group is entered in the page's Properties
// resources under a name built from its object number, and BDC refers to it by that name.
void TPdfCanvas::BeginMarkedContent(TPdfOptionalContentGroup* group) {
    TPdfWrite* w = Out();
    if (!w || !FDoc->UseOptionalContent()) return;
    if (!group) {
        w->Add("/OC BMC\n");
        return;
    }
    std::string name = "oc" + std::to_string(group->ObjectNumber());
    if (TPdfDictionary* res = FPage->PdfDictionaryByName("Resources")) {
        TPdfDictionary* props = res->PdfDictionaryByName("Properties");
        if (!props) {
            props = new TPdfDictionary(res->ObjectMgr());
            res->AddItem("Properties", props);
        }
        props->AddItem(name, group);
    }
    w->Add("/OC /").Add(name).Add(" BDC\n");
}

void TPdfCanvas::EndMarkedContent() {
    TPdfWrite* w = Out();
    // Same test as BeginMarkedContent, so the two stay paired while the option is unchanged.
    if (w && FDoc->UseOptionalContent()) w->Add("EMC\n");
}

}  // namespace qel
