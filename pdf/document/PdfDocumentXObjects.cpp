// The document's registry of external objects.
#include "pdf/document/PdfDocument.h"
#include "pdf/file/PdfArray.h"
#include "pdf/file/PdfErrors.h"
#include "pdf/file/PdfStream.h"
#include "pdf/file/PdfXref.h"
#include "pdf/xobjects/PdfImage.h"

namespace qel {

namespace {

// Null when the element is not an external object, so callers have to test the result.
TPdfXObject* EntryAt(const TPdfArray& list, int index) { return dynamic_cast<TPdfXObject*>(list.Items(index)); }

std::string NameOf(const TPdfXObject& x) {
    TPdfName* n = x.Attributes()->PdfNameByName("Name");
    return n ? n->Value() : std::string();
}

// Tells a missing name from an empty one, for which NameOf returns the same string.
bool HasName(const TPdfXObject& x) { return x.Attributes()->PdfNameByName("Name") != nullptr; }

}  // namespace

// Finds the first entry with exactly this name by a linear scan; -1 when there is none or the list
// does not exist.
int TPdfDocument::GetXObjectIndex(std::string_view aName) const {
    Settle();
    if (!FXObjectList) return -1;
    for (int i = 0; i < FXObjectList->ItemCount(); ++i) {
        TPdfXObject* x = EntryAt(*FXObjectList, i);
        if (x && HasName(*x) && NameOf(*x) == aName) return i;
    }
    return -1;
}

TPdfXObject* TPdfDocument::GetXObject(std::string_view aName) const {
    Settle();
    const int i = GetXObjectIndex(aName);
    return i < 0 ? nullptr : EntryAt(*FXObjectList, i);
}

// A match needs the same hash, width and height. A zero hash never matches, neither as the
// argument nor in a listed image. An empty result means that no image was found or that the match
// has no name.
std::string TPdfDocument::GetXObjectImageName(const THash128Rec& hash, int width, int height) const {
    Settle();
    if (!FXObjectList || hash.IsZero()) return {};
    for (int i = 0; i < FXObjectList->ItemCount(); ++i) {
        auto* image = dynamic_cast<TPdfImage*>(EntryAt(*FXObjectList, i));
        if (image && image->PixelWidth() == width && image->PixelHeight() == height && !image->Hash().IsZero() &&
            image->Hash() == hash)
            return NameOf(*image);
    }
    return {};
}

int TPdfDocument::RegisterXObject(TPdfXObject* aObject, const std::string& aName) {
    Settle();
    if (!aObject) throw EPdfInvalidValue("RegisterXObject: no object");
    if (aObject->Attributes()->TypeOf() != "XObject")
        throw EPdfInvalidValue("RegisterXObject: the object is not an external object");
    // An object that is already indirect is not added to the table a second time.
    if (aObject->ObjectType() != TPdfObjectType::otIndirectObject) {
        FXref->AddObject(aObject);
        if (!aObject->Attributes()->ObjectMgr()) aObject->Attributes()->SetObjectMgr(FXref.get());
    }
    // The Name entry doubles as the mark of a registered object: registering it again returns -1
    // and leaves FXObjectList unchanged.
    if (HasName(*aObject)) return -1;
    if (GetXObject(aName)) throw EPdfInvalidValue("RegisterXObject: the name " + aName + " is already taken");
    const int index = FXObjectList->AddItem(aObject);
    // From here on HasName is true for the object and GetXObjectIndex can find it.
    aObject->Attributes()->AddItem("Name", std::string_view(aName));
    return index;
}

int TPdfDocument::AddXObject(const std::string& aName, TPdfXObject* aXObject) {
    Settle();
    // Checked before the object enters FXref, so a name already taken leaves nothing behind there.
    // RegisterXObject repeats the test for its direct callers.
    if (GetXObject(aName)) throw EPdfInvalidValue("AddXObject: the name " + aName + " is already taken");
    if (!aXObject || !aXObject->Attributes() || aXObject->Attributes()->TypeOf() != "XObject" ||
        !aXObject->Attributes()->ValueByName("Subtype"))
        throw EPdfInvalidValue("AddXObject: " + aName + " is not an external object");
    if (aXObject->ObjectType() != TPdfObjectType::otIndirectObject) {
        FXref->AddObject(aXObject);
        if (!aXObject->Attributes()->ObjectMgr()) aXObject->Attributes()->SetObjectMgr(FXref.get());
    }
    return RegisterXObject(aXObject, aName);
}

}  // namespace qel
