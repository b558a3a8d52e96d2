// TPdfCatalog: the document catalog.
#pragma once

#include <cstdint>

#include "pdf/file/PdfDictionaryWrapper.h"

namespace qel {

class TPdfDocument;
class TPdfDestination;

enum class TPdfPageLayout { plSinglePage, plOneColumn, plTwoColumnLeft, plTwoColumnRight };
enum class TPdfPageMode { pmUseNone, pmUseOutlines, pmUseThumbs, pmFullScreen };
enum class TPdfViewerPreference {
    vpHideToolbar,
    vpHideMenubar,
    vpHideWindowUI,
    vpFitWindow,
    vpCenterWindow,
    vpEnforcePrintScaling
};
// A set of TPdfViewerPreference: bit n stands for the value of index n.
using TPdfViewerPreferences = uint8_t;

constexpr TPdfViewerPreferences PreferenceBit(TPdfViewerPreference p) {
    return TPdfViewerPreferences(1u << unsigned(p));
}

class TPdfCatalog : public TPdfDictionaryWrapper {
public:
    explicit TPdfCatalog(TPdfDocument* owner) : FOwner(owner) {}

    TPdfPageLayout PageLayout() const;
    void SetPageLayout(TPdfPageLayout v);
    TPdfPageMode PageMode() const;
    void SetPageMode(TPdfPageMode v);
    TPdfPageMode NonFullScreenPageMode() const;
    void SetNonFullScreenPageMode(TPdfPageMode v);
    TPdfViewerPreferences ViewerPreference() const;
    void SetViewerPreference(TPdfViewerPreferences v);
    // The destination shown when the document opens (not owned), or null.
    TPdfDestination* OpenAction() const { return FOpenAction; }
    void SetOpenAction(TPdfDestination* d) { FOpenAction = d; }
    // Brings the OpenAction entry up to date; run at the start of a save.
    void PrepareOpenAction();
    // Raises EPdfInvalidOperation without a page tree.
    TPdfDictionary* Pages() const;
    // Ignored unless the dictionary is a page-tree node.
    void SetPages(TPdfDictionary* pages);

private:
    TPdfDictionary* ViewerPreferences(bool create);
    TPdfDestination* FOpenAction = nullptr;
    TPdfDocument* FOwner;
};

}  // namespace qel
