#include "pdf/document/PdfCatalog.h"

#include "pdf/document/PdfDestination.h"
#include "pdf/document/PdfDocument.h"
#include "pdf/file/PdfArray.h"
#include "pdf/file/PdfErrors.h"

namespace qel {
namespace {

const char* const kLayoutNames[] = {"SinglePage", "OneColumn", "TwoColumnLeft", "TwoColumnRight"};
const char* const kModeNames[] = {"UseNone", "UseOutlines", "UseThumbs", "FullScreen"};
const char* const kPreferenceNames[] = {"HideToolbar", "HideMenubar",  "HideWindowUI",
                                        "FitWindow",   "CenterWindow", "PrintScaling"};

// Index of the name under key among names, or -1.
int NameIndex(const TPdfDictionary* d, std::string_view key, const char* const* names, int count) {
    TPdfName* n = d ? d->PdfNameByName(key) : nullptr;
    if (!n) return -1;
    for (int i = 0; i < count; ++i)
        if (n->Value() == names[i]) return i;
    return -1;
}

// Replaces the text of an existing name entry, else adds one.
void SetName(TPdfDictionary* d, std::string_view key, const char* name) {
    if (TPdfName* n = d->PdfNameByName(key))
        n->SetValue(name);
    else
        d->AddItem(key, name);
}

}  // namespace

TPdfPageLayout TPdfCatalog::PageLayout() const {
    int i = NameIndex(FData, "PageLayout", kLayoutNames, 4);
    return i < 0 ? TPdfPageLayout::plSinglePage : TPdfPageLayout(i);
}

void TPdfCatalog::SetPageLayout(TPdfPageLayout v) { SetName(FData, "PageLayout", kLayoutNames[int(v)]); }

TPdfPageMode TPdfCatalog::PageMode() const {
    int i = NameIndex(FData, "PageMode", kModeNames, 4);
    return i < 0 ? TPdfPageMode::pmUseNone : TPdfPageMode(i);
}

void TPdfCatalog::SetPageMode(TPdfPageMode v) {
    if (TPdfObject* o = FData->ValueByName("PageMode"); o && !dynamic_cast<TPdfName*>(o)) FData->RemoveItem("PageMode");
    SetName(FData, "PageMode", kModeNames[int(v)]);
}

TPdfDictionary* TPdfCatalog::ViewerPreferences(bool create) {
    TPdfDictionary* vp = FData->PdfDictionaryByName("ViewerPreferences");
    if (!vp && create) {
        vp = new TPdfDictionary(FData->ObjectMgr());
        FData->AddItem("ViewerPreferences", vp);
    }
    return vp;
}

TPdfPageMode TPdfCatalog::NonFullScreenPageMode() const {
    TPdfDictionary* vp = FData ? FData->PdfDictionaryByName("ViewerPreferences") : nullptr;
    int i = NameIndex(vp, "NonFullScreenPageMode", kModeNames, 4);
    return i < 0 ? TPdfPageMode::pmUseNone : TPdfPageMode(i);
}

void TPdfCatalog::SetNonFullScreenPageMode(TPdfPageMode v) {
    TPdfDictionary* vp = ViewerPreferences(true);
    // Only these two modes are stored. Any other value removes the entry, which
    // NonFullScreenPageMode then reads as pmUseNone.
    if (v == TPdfPageMode::pmUseOutlines || v == TPdfPageMode::pmUseThumbs)
        SetName(vp, "NonFullScreenPageMode", kModeNames[int(v)]);
    else
        vp->RemoveItem("NonFullScreenPageMode");
}

TPdfViewerPreferences TPdfCatalog::ViewerPreference() const {
    TPdfDictionary* vp = FData ? FData->PdfDictionaryByName("ViewerPreferences") : nullptr;
    TPdfViewerPreferences result = 0;
    if (!vp) return result;
    for (int i = 0; i < 6; ++i)
        if (vp->ValueByName(kPreferenceNames[i])) result |= TPdfViewerPreferences(1u << i);
    return result;
}

void TPdfCatalog::SetViewerPreference(TPdfViewerPreferences v) {
    TPdfDictionary* vp = ViewerPreferences(false);
    if (!vp) {
        if (v == 0) return;
        vp = ViewerPreferences(true);
    }
    for (int i = 0; i < 6; ++i) {
        if (v & (1u << i)) {
            if (i == int(TPdfViewerPreference::vpEnforcePrintScaling))
                vp->AddItem(kPreferenceNames[i], "None");
            else
                vp->AddItem(kPreferenceNames[i], std::make_unique<TPdfBoolean>(true));
        } else {
            vp->RemoveItem(kPreferenceNames[i]);
        }
    }
    if (v & PreferenceBit(TPdfViewerPreference::vpEnforcePrintScaling)) {
        vp->AddItem("Enforce", TPdfArray::CreateNames(vp->ObjectMgr(), {"PrintScaling"}));
        if (FOwner) FOwner->SetFileFormat(TPdfFileFormat::pdf16);
    } else {
        vp->RemoveItem("Enforce");
    }
}

TPdfDictionary* TPdfCatalog::Pages() const {
    TPdfDictionary* p = FData ? FData->PdfDictionaryByName("Pages") : nullptr;
    if (!p) throw EPdfInvalidOperation("Pages: the catalog has no page tree");
    return p;
}

void TPdfCatalog::SetPages(TPdfDictionary* pages) {
    if (pages && pages->TypeOf() == "Pages") FData->AddItem("Pages", pages);
}

}  // namespace qel

namespace qel {

void TPdfCatalog::PrepareOpenAction() {
    if (FOpenAction)
        FData->AddItem("OpenAction", FOpenAction->GetValue());
    else
        FData->RemoveItem("OpenAction");
}

}  // namespace qel
