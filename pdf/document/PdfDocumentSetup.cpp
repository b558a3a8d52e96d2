// The settings that shape the document itself (optional content, PDF/A, the
// cross-reference form): changed in place while the document is empty,
// refused afterwards, and never left half done.
#include "pdf/document/PdfCatalog.h"
#include "pdf/document/PdfDocument.h"
#include "pdf/document/PdfOutline.h"
#include "pdf/file/PdfArray.h"
#include "pdf/file/PdfErrors.h"
#include "pdf/file/PdfTrailer.h"
#include "pdf/file/PdfXref.h"

namespace qel {

// Takes the baseline that ContentCause compares with. It has to run again after a setting adds or
// drops registered objects in an empty document, or the document would count as filled.
void TPdfDocument::RecordBuiltDocument() {
    fBuiltObjectCount = FXref->ItemCount();
    fBuiltWrapperCount = FObjectList.size();
}

const char* TPdfDocument::ContentCause() const {
    if (fSaveToStreamWriter) return "a direct save is open";
    if (!fRawPages.empty()) return "the document already has pages";
    if (!FFontList.empty()) return "the document already has fonts";
    if (FXObjectList && FXObjectList->ItemCount() > 0) return "the document already has images";
    if (fLastOutline) return "the document already has outline entries";
    // Catches content that none of the tests above sees: with a baseline of 5 objects, one
    // optional content group makes 6.
    if (FXref->ItemCount() != fBuiltObjectCount || FObjectList.size() != fBuiltWrapperCount)
        return "the document already has content";
    return nullptr;
}

void TPdfDocument::CheckDocumentIsEmpty(const char* operation) const {
    if (const char* cause = ContentCause())
        throw EPdfInvalidOperation(std::string(operation) + ": " + cause + "; set it before adding content");
}

void TPdfDocument::SetUseOptionalContent(bool v) {
    Settle();
    if (v == FUseOptionalContent) return;
    CheckDocumentIsEmpty("SetUseOptionalContent");
    if (v) {
        // Kept so that a failure while adding the properties can undo the format change.
        TPdfFileFormat oldFormat = fFileFormat;
        SetFileFormat(TPdfFileFormat::pdf15);
        try {
            AddOptionalContentProperties();
        } catch (...) {
            fFileFormat = oldFormat;
            throw;
        }
    } else {
        // The properties are a direct dictionary of the catalog; the file
        // format stays, as a rebuilt document keeps it.
        FRoot->Data()->RemoveItem("OCProperties");
    }
    // Set last, so a throw above leaves the old value in place.
    FUseOptionalContent = v;
}

void TPdfDocument::SetPDFA(TPdfALevel v) { ChangePDFA(v, "SetPDFA"); }

void TPdfDocument::SetPDFA1(bool v) {
    Settle();
    ChangePDFA(v ? TPdfALevel::pdfa1B : TPdfALevel::pdfaNone, "SetPDFA1");
}

void TPdfDocument::ChangePDFA(TPdfALevel v, const char* operation) {
    // Setting the current level again is accepted even on a filled document, since this test comes
    // before the checks.
    if (v == fPDFA) return;
    const TPdfAProfile& next = TPdfAProfile::Of(v);
    bool wasOn = PdfAProfile().WritesArchivalParts();
    bool on = next.WritesArchivalParts();
    if (next.ForbidsEncryption() && fEncryption)
        throw EPdfInvalidOperation(std::string(operation) + ": PDF/A not allowed when encryption is enabled");
    CheckDocumentIsEmpty(operation);
    if (wasOn == on) {
        // Another level: the parts are the same (every level names the same
        // output intent), the packet is written at save.
        fPDFA = v;
        return;
    }
    // Switching off cuts the object table back to fPdfAFirstObject, so the two streams must be its
    // tail: a start of 7 needs a count of 9.
    if (!on) {
        // An empty document registered the profile and metadata streams last.
        if (fPdfAFirstObject + 2 != FXref->ItemCount())
            throw EPdfInvalidOperation(std::string(operation) +
                                       ": the document already has content; set it before adding content");
        RemovePdfAParts();
        // The standard PDF encryption key is derived from the ID as well, so the entry stays while
        // encryption is on.
        if (!fEncryption) FTrailer->Attributes()->RemoveItem("ID");
        fPDFA = v;
        RecordBuiltDocument();
        return;
    }
    TPdfFileFormat oldFormat = fFileFormat;
    bool oldFallBack = fUseFontFallBack;
    // An ID that was there before the switch is neither added again nor removed by the rollback.
    bool hadID = FTrailer->Attributes()->ValueByName("ID") != nullptr;
    int firstObject = FXref->ItemCount();
    try {
        SetFileFormat(next.MinimumFileFormat());
        if (next.RequiresEveryGlyph()) {
            fUseFontFallBack = true;
            UpdateDCFallback();
        }
        AddPdfAParts(next);
        if (!hadID) AddFileIdentifier();
    } catch (...) {
        // The failure may come before AddPdfAParts has set this mark. A stale, smaller value would
        // make RemovePdfAParts truncate objects that were there before the switch.
        fPdfAFirstObject = firstObject;
        RemovePdfAParts();
        if (!hadID) FTrailer->Attributes()->RemoveItem("ID");
        fFileFormat = oldFormat;
        fUseFontFallBack = oldFallBack;
        UpdateDCFallback();
        throw;
    }
    fPDFA = v;
    RecordBuiltDocument();
}

void TPdfDocument::SetUseOutlines(bool v) {
    Settle();
    if (v == FUseOutlines) return;
    // Switching off only clears the flag; an existing root is kept and used again when outlines
    // are switched back on.
    if (!v) {
        if (fLastOutline || (FOutlineRoot && FOutlineRoot->First()))
            throw EPdfInvalidOperation(
                "SetUseOutlines: the document already has outline entries; set it before adding content");
        FUseOutlines = false;
        return;
    }
    if (!FOutlineRoot) {
        if (fSaveToStreamWriter)
            throw EPdfInvalidOperation("SetUseOutlines: a direct save is open; set it before adding content");
        // Read before any object moves, since adding the root changes the object count.
        bool empty = ContentCause() == nullptr;
        // An empty document keeps its PDF/A streams last, so that switching
        // PDF/A off can drop them again.
        bool movePdfA = empty && PdfAProfile().WritesArchivalParts();
        // With the streams at 7 and 8, for example, they are removed, the outline root takes 7,
        // and they come back as 8 and 9.
        if (movePdfA) RemovePdfAParts();
        AddOutlineRoot();
        if (movePdfA) AddPdfAParts(PdfAProfile());
        if (empty) RecordBuiltDocument();
    }
    FUseOutlines = true;
}

void TPdfDocument::SetGeneratePDF15File(bool v) {
    Settle();
    // A PDF 1.6 document keeps its format whatever v is.
    if (fFileFormat == TPdfFileFormat::pdf16) return;
    TPdfFileFormat format = v ? TPdfFileFormat::pdf15 : TPdfFileFormat::pdf14;
    if (format == fFileFormat) return;
    // Existing pages do not block this change, unlike a change of the PDF/A level; only a header
    // already written does.
    if (fSaveToStreamWriter)
        throw EPdfInvalidOperation(
            "SetGeneratePDF15File: a direct save is open and its header is written; "
            "set it before SaveToStreamDirectBegin");
    fFileFormat = format;
}

}  // namespace qel
