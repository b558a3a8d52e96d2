// TPdfDestination: a page and a view, for bookmarks, links and outlines.
#pragma once

#include <array>
#include <memory>

#include "platform/sys/SysUtils.h"

namespace qel {

class TPdfArray;
class TPdfDocument;
class TPdfPage;

enum class TPdfDestinationType { dtXYZ, dtFit, dtFitH, dtFitV, dtFitR, dtFitB, dtFitBH, dtFitBV };

class TPdfDestination : public TPersistent {
public:
    // On the document's current page; raises EPdfInvalidOperation
    // without a document or without a page.
    explicit TPdfDestination(TPdfDocument* doc);

    // A new direct array describing the destination.
    std::unique_ptr<TPdfArray> GetValue();

    TPdfDestinationType DestinationType() const { return FType; }
    void SetDestinationType(TPdfDestinationType t) { FType = t; }
    TPdfDocument* Doc() const { return FDoc; }
    TPdfPage* Page() const { return FPage; }
    // Negative values are stored as -1.
    int Left() const { return FValues[0]; }
    void SetLeft(int v) { FValues[0] = v < 0 ? -1 : v; }
    int Top() const { return FValues[1]; }
    void SetTop(int v) { FValues[1] = v < 0 ? -1 : v; }
    int Right() const { return FValues[2]; }
    void SetRight(int v) { FValues[2] = v < 0 ? -1 : v; }
    int Bottom() const { return FValues[3]; }
    void SetBottom(int v) { FValues[3] = v < 0 ? -1 : v; }
    int PageWidth() const;
    int PageHeight() const;
    float Zoom() const { return FZoom; }
    // Raises EPdfInvalidValue below 0, above 10 or for NaN.
    void SetZoom(float zoom);
    TPersistent* Reference() const { return FReference.get(); }
    void SetReference(std::unique_ptr<TPersistent> r) { FReference = std::move(r); }

private:
    TPdfDocument* FDoc;
    TPdfPage* FPage;
    TPdfDestinationType FType = TPdfDestinationType::dtXYZ;
    std::array<int, 4> FValues{};
    float FZoom = 1;
    std::unique_ptr<TPersistent> FReference;
};

}  // namespace qel
