// PDF/A output: the output intent and the XMP metadata.
#include "pdf/document/IccProfile.h"
#include "pdf/document/PdfCatalog.h"
#include "pdf/document/PdfDocument.h"
#include "pdf/document/PdfInfo.h"
#include "pdf/file/PdfArray.h"
#include "pdf/file/PdfStream.h"
#include "pdf/file/PdfWrite.h"
#include "pdf/file/PdfXref.h"
#include "platform/text/CodePages.h"

namespace qel {
namespace {

// Text content of an XML element: markup characters escaped so that any
// information text keeps the packet well formed.
std::string XmlText(const std::u16string& s) {
    // Working byte by byte is enough, because the bytes of a multi-byte UTF-8 character are 0x80
    // or above and never equal these ASCII signs. R&D becomes R&amp;D. Quotes stay as they are, so
    // the result fits element content, not attribute values.
    std::string out;
    for (char c : Utf16ToUtf8(s)) {
        switch (c) {
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '&': out += "&amp;"; break;
            default: out += c;
        }
    }
    return out;
}

}  // namespace

void TPdfDocument::AddPdfAParts(const TPdfAProfile& pdfa) {
    TPdfXref* x = FXref.get();
    // Marks where the PDF/A objects begin. RemovePdfAParts cuts the table back to this count, so
    // the profile and metadata streams must still be the last ones registered when it runs.
    fPdfAFirstObject = x->ItemCount();
    FOutputIntents = new TPdfArray(x);
    auto intent = std::make_unique<TPdfDictionary>(x);
    intent->AddItem("Type", "OutputIntent");
    intent->AddItem("S", pdfa.OutputIntentSubtype());
    intent->AddItemText("OutputConditionIdentifier", "sRGB");
    intent->AddItemText("RegistryName", "http://www.color.org");
    auto* profile = new TPdfStream(this);
    // Three colour components, as an RGB profile has.
    profile->Attributes()->AddItem("N", 3);
    profile->Writer().Add(BuiltInRgbProfile());
    intent->AddItem("DestOutputProfile", profile);
    FOutputIntents->AddItem(std::move(intent));
    FRoot->Data()->AddItem("OutputIntents", FOutputIntents);

    FMetaData = new TPdfStream(this);
    FMetaData->Attributes()->AddItem("Subtype", "XML");
    FMetaData->Attributes()->AddItem("Type", "Metadata");
    FMetaData->SetFilter("");
    // Conformance level B asks for no structure: no mark information or
    // structure tree root claims a tagged file.
    FRoot->Data()->AddItem("Metadata", FMetaData);
}

void TPdfDocument::RemovePdfAParts() {
    TPdfDictionary* catalog = FRoot->Data();
    // The catalog entries go first, so that the catalog holds no reference to the streams when
    // these are dropped. ChangePDFA also calls this method after a failed switch, when only some
    // of the parts may exist.
    for (const char* key : {"OutputIntents", "Metadata"}) catalog->RemoveItem(key);
    // The profile and metadata streams: nothing refers to them any more.
    FXref->TruncateTo(fPdfAFirstObject);
    // Cleared so that no pointer to the dropped parts remains.
    FOutputIntents = nullptr;
    FMetaData = nullptr;
    FStructTree = nullptr;
}

// Copies the information dictionary into the metadata stream as XMP, so changes made to Info after
// this call do not reach the packet. FMetaData has to exist, which means that AddPdfAParts must
// have run.
void TPdfDocument::WriteXmpPacket() {
    const TPdfAProfile& pdfa = PdfAProfile();
    TPdfInfo* info = Info();
    // The date writer works on a stream, so each date goes through a temporary one. Save has to
    // come before Data is read, so that the written text has reached the stream.
    auto iso = [](TDateTime d) {
        TMemoryStream ms;
        TPdfWrite w(nullptr, &ms);
        w.AddIso8601(d).Save();
        return ms.Data();
    };
    TPdfWrite& w = FMetaData->Writer();
    // The begin attribute holds the UTF-8 byte order mark, from which a reader that scans the raw
    // file can tell the packet's encoding.
    w.Add("<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>")
        .Add("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\" x:xmptk=\"QelPdf\">")
        .Add("<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">")
        .Add("<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">")
        .Add("<xmp:CreateDate>")
        .Add(iso(info->CreationDate()))
        .Add("</xmp:CreateDate>")
        .Add("<xmp:ModifyDate>")
        .Add(iso(info->ModDate()))
        .Add("</xmp:ModifyDate>")
        .Add("<xmp:CreatorTool>")
        .Add(XmlText(info->Creator()))
        .Add("</xmp:CreatorTool>")
        .Add("</rdf:Description>")
        .Add("<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">")
        .Add("<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">")
        .Add(XmlText(info->Title()))
        .Add("</rdf:li></rdf:Alt></dc:title>")
        .Add("<dc:creator><rdf:Seq><rdf:li xml:lang=\"x-default\">")
        .Add(XmlText(info->Author()))
        .Add("</rdf:li></rdf:Seq></dc:creator>")
        .Add("<dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">")
        .Add(XmlText(info->Subject()))
        .Add("</rdf:li></rdf:Alt></dc:description>")
        .Add("</rdf:Description>")
        .Add("<rdf:Description rdf:about=\"\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\">")
        .Add("<pdf:Keywords>")
        .Add(XmlText(info->Keywords()))
        .Add("</pdf:Keywords>")
        .Add("<pdf:Producer>")
        .Add(kPdfProducer)
        .Add("</pdf:Producer>")
        .Add("</rdf:Description>")
        .Add("<rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\">")
        .Add("<pdfaid:part>")
        .Add(pdfa.XmpPart())
        .Add("</pdfaid:part>")
        .Add("<pdfaid:conformance>")
        .Add(pdfa.XmpConformance())
        .Add("</pdfaid:conformance>")
        .Add("</rdf:Description>")
        .Add("</rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>");
}

}  // namespace qel
