// Drawing registered external objects on the page.
#include "pdf/canvas/PdfCanvas.h"
#include "pdf/document/PdfDocument.h"
#include "pdf/document/PdfPage.h"
#include "pdf/file/PdfErrors.h"
#include "pdf/file/PdfStream.h"
#include "pdf/file/PdfWrite.h"
#include "pdf/xobjects/PdfForm.h"

namespace qel {

namespace {

bool HasKey(const TPdfDictionary& d, std::string_view key) {
    for (const auto& e : d.List())
        if (e->Key() == key) return true;
    return false;
}

}  // namespace

// Both draw methods call this before GSave, so an unknown name throws without leaving a "q" open
// in the stream.
void TPdfCanvas::AddXObjectToResources(std::string_view aKey) {
    TPdfXObject* v = FDoc ? FDoc->GetXObject(aKey) : nullptr;
    if (!v) throw EPdfInvalidValue("DrawXObject: no external object named " + std::string(aKey));
    TPdfDictionary* resources = FPage ? FPage->PdfDictionaryByName("Resources") : nullptr;
    TPdfDictionary* d = resources ? resources->PdfDictionaryByName("XObject") : nullptr;
    if (!d) throw EPdfInvalidValue("DrawXObject: the page has no external-object resources");
    // An object drawn twice is listed once.
    if (!HasKey(*d, aKey)) d->AddItem(aKey, static_cast<TPdfObject*>(v));
    auto* form = dynamic_cast<TPdfForm*>(v);
    if (!form || !FPageFontList) return;
    // Fonts the form refers to are also listed in the current font list, as new references to the
    // same object numbers; a key already there keeps its entry.
    for (const auto& e : form->FontList()->List()) {
        // Font dictionaries are indirect: the form holds references.
        const TPdfObject* font = e->Value();
        if (font->ObjectType() != TPdfObjectType::otVirtualObject || HasKey(*FPageFontList, e->Key())) continue;
        FPageFontList->AddItem(e->Key(), std::make_unique<TPdfVirtualObject>(font->ObjectNumber()));
    }
}

void TPdfCanvas::ExecuteXObject(std::string_view xObject) {
    if (TPdfWrite* w = Out()) w->Add('/').AddEscapeName(std::string(xObject).c_str()).Add(" Do\n");
}

void TPdfCanvas::DrawXObject(float x, float y, float aWidth, float aHeight, std::string_view aXObjectName) {
    AddXObjectToResources(aXObjectName);
    GSave();
    // The matrix scales and moves the unit square: width 200 and height 100 at (50, 700) take its
    // corner (1, 1) to (250, 800).
    ConcatToCTM(aWidth, 0, 0, aHeight, x, y, 6);
    ExecuteXObject(aXObjectName);
    GRestore();
}

void TPdfCanvas::DrawXObjectEx(float x, float y, float aWidth, float aHeight, float clipX, float clipY, float clipWidth,
                               float clipHeight, std::string_view aXObjectName) {
    AddXObjectToResources(aXObjectName);
    GSave();
    // The clip rectangle comes before the matrix, so it is measured in the caller's coordinates
    // and not in units of the object.
    Rectangle(clipX, clipY, clipWidth, clipHeight);
    Clip();
    // The clip takes effect only once the path is ended, which this does without painting it.
    NewPath();
    FNewPath = false;
    ConcatToCTM(aWidth, 0, 0, aHeight, x, y, 6);
    ExecuteXObject(aXObjectName);
    GRestore();
}

}  // namespace qel
