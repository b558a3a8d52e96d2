// TPdfCatalog: the document catalog.
#pragma once

#include <cstdint>

#include "pdf/document/PdfDictionaryWrapper.h"

namespace qel {

class TPdfDocument;

enum class TPdfPageLayout { plSinglePage, plOneColumn, plTwoColumnLeft, plTwoColumnRight };
enum class TPdfPageMode { pmUseNone, pmUseOutlines, pmUseThumbs, pmFullScreen };
enum class TPdfViewerPreference {
    vpHideToolbar, vpHideMenubar, vpHideWindowUI, vpFitWindow, vpCenterWindow, vpEnforcePrintScaling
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
    // Raises EPdfInvalidOperation "GetPages" without a page tree.
    TPdfDictionary* Pages() const;
    // Ignored unless the dictionary is a page-tree node.
    void SetPages(TPdfDictionary* pages);

private:
    TPdfDictionary* ViewerPreferences(bool create);
    TPdfDocument* FOwner;
};

}  // namespace qel
