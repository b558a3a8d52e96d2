/*
 * Holds a target page with a view of it and turns the two into the array a PDF file stores for a
 * destination. The constructor takes the page the canvas has at that moment; the setters then fill
 * in type, edges and zoom, and GetValue builds a fresh array from them on each call.
 */
#include "pdf/document/PdfDestination.h"

#include "pdf/document/PdfDocument.h"
#include "pdf/document/PdfPage.h"
#include "pdf/document/PdfPageCanvas.h"
#include "pdf/file/PdfArray.h"
#include "pdf/file/PdfErrors.h"
#include "pdf/file/PdfXref.h"

namespace qel {
namespace {

// Indexed by TPdfDestinationType, so the order must follow the enum: dtFitBH is 6 and gives
// "FitBH".
const char* const kTypeNames[] = {"XYZ", "Fit", "FitH", "FitV", "FitR", "FitB", "FitBH", "FitBV"};

}  // namespace

TPdfDestination::TPdfDestination(TPdfDocument* doc) : FDoc(doc) {
    if (!doc) throw EPdfInvalidOperation("TPdfDestination: no document");
    FPage = doc->PageCanvas()->Page();
}

int TPdfDestination::PageWidth() const {
    // A page without a MediaBox takes the document's default size instead.
    return FPage->MediaBox() ? FPage->PageWidth() : int(FDoc->DefaultPageWidth());
}

int TPdfDestination::PageHeight() const {
    return FPage->MediaBox() ? FPage->PageHeight() : int(FDoc->DefaultPageHeight());
}

void TPdfDestination::SetZoom(float zoom) {
    if (zoom == FZoom) return;
    // The negated comparison refuses NaN as well, since NaN >= 0 is false.
    if (!(zoom >= 0)) throw EPdfInvalidValue("SetZoom: the zoom is negative or not a number");
    if (zoom > 10) throw EPdfInvalidValue("SetZoom: the zoom is above 10");
    FZoom = zoom;
}

std::unique_ptr<TPdfArray> TPdfDestination::GetValue() {
    auto a = std::make_unique<TPdfArray>(FDoc->Xref());
    a->AddItem(FPage);
    a->AddItem(std::make_unique<TPdfName>(kTypeNames[int(FType)]));
    switch (FType) {
        case TPdfDestinationType::dtXYZ:
            if (!(FZoom >= 0)) FZoom = 0;
            a->AddItem(std::make_unique<TPdfNumber>(Left()));
            a->AddItem(std::make_unique<TPdfNumber>(Top()));
            a->AddItem(std::make_unique<TPdfReal>(FZoom));
            break;
        case TPdfDestinationType::dtFit:
        case TPdfDestinationType::dtFitB: break;
        case TPdfDestinationType::dtFitH:
        case TPdfDestinationType::dtFitBH: a->AddItem(std::make_unique<TPdfNumber>(Top())); break;
        case TPdfDestinationType::dtFitV:
        case TPdfDestinationType::dtFitBV: a->AddItem(std::make_unique<TPdfNumber>(Left())); break;
        case TPdfDestinationType::dtFitR:
            a->AddItem(std::make_unique<TPdfNumber>(Left()));
            a->AddItem(std::make_unique<TPdfNumber>(Bottom()));
            // SetRight stores every negative value as -1, which becomes null here; 0 is still
            // written as a number.
            if (Right() < 0)
                a->AddItem(std::make_unique<TPdfNull>());
            else
                a->AddItem(std::make_unique<TPdfNumber>(Right()));
            a->AddItem(std::make_unique<TPdfNumber>(Top()));
            break;
    }
    return a;
}

}  // namespace qel
