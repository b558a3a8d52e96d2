/*
 * Writes the basic PDF objects as text, either in place or as a reference to a numbered object.
 * WriteTo makes that choice, while WriteValueTo writes the numbered definition; both rely on the
 * WriteBodyTo of the concrete type. The text types also choose between a literal string and a
 * hexadecimal UTF-16 string.
 */
#include "pdf/file/PdfObject.h"

#include "pdf/file/PdfEncryption.h"
#include "pdf/file/PdfErrors.h"
#include "pdf/file/PdfFileDocument.h"
#include "pdf/file/PdfWrite.h"
#include "platform/crypto/Md5.h"
#include "platform/text/CodePages.h"

namespace qel {

void TPdfObject::SetObjectNumber(int value) {
    FObjectNumber = value;
    // Zero or a negative number makes the object direct again, so WriteTo puts its body in place.
    FObjectType = value > 0 ? TPdfObjectType::otIndirectObject : TPdfObjectType::otDirectObject;
}

void TPdfObject::WriteBodyTo(TPdfWrite& W) {
    // Records the object whose numbers the RC4 handler mixes into its key. A direct object leaves
    // the record alone, so its strings use the key of the object recorded last.
    if (FObjectNumber > 0 && W.Doc()) W.Doc()->SetCurrentObject(FObjectNumber, FGenerationNumber);
}

void TPdfObject::WriteTo(TPdfWrite& W) {
    if (FObjectType == TPdfObjectType::otDirectObject) {
        WriteBodyTo(W);
    } else {
        // Indirect and virtual objects both end up here and leave just a reference, such as 12 0
        // R.
        W.AddWithSpace(FObjectNumber).AddWithSpace(FGenerationNumber).Add('R');
    }
}

void TPdfObject::WriteValueTo(TPdfWrite& W) {
    if (FObjectType != TPdfObjectType::otIndirectObject)
        throw EPdfInvalidOperation("WriteValueTo: the object is not registered as an indirect object");
    W.AddWithSpace(FObjectNumber).AddWithSpace(FGenerationNumber).Add("obj\n");
    WriteBodyTo(W);
    W.Add("\nendobj\n");
}

TPdfVirtualObject::TPdfVirtualObject(int objectId) {
    FObjectNumber = objectId;
    FObjectType = TPdfObjectType::otVirtualObject;
}

void TPdfNull::WriteBodyTo(TPdfWrite& W) { W.Add("null"); }

void TPdfBoolean::WriteBodyTo(TPdfWrite& W) { W.Add(FValue ? "true" : "false"); }

void TPdfNumber::WriteBodyTo(TPdfWrite& W) { W.Add(FValue); }

void TPdfReal::WriteBodyTo(TPdfWrite& W) { W.Add(FValue); }

void WriteUnicodeHexString(TPdfWrite& W, std::u16string_view text) {
    TPdfEncryption* enc = W.Encryption();
    if (!enc) {
        W.Add("<FEFF").AddUnicodeHex(text.data(), int(text.size())).Add('>');
        return;
    }
    std::string bytes;
    bytes.reserve(2 + text.size() * 2);
    // The byte order mark is encrypted with the text, so that it reappears on decryption. The
    // letter A gives FE FF 00 41 before encryption.
    bytes += "\xFE\xFF";
    for (char16_t u : text) {
        bytes.push_back(char(u >> 8));
        bytes.push_back(char(u & 0xFF));
    }
    W.Add('<').AddHex(enc->Encrypt(bytes)).Add('>');
}

void TPdfText::WriteBodyTo(TPdfWrite& W) {
    if (HasLeadByte(W.CodePage(), FValue)) {
        WriteUnicodeHexString(W, AnsiToUnicode(W.CodePage(), FValue));
    } else {
        W.Add('(').AddEscapeContent(FValue).Add(')');
    }
}

void TPdfTextUTF8::WriteBodyTo(TPdfWrite& W) {
    std::u16string u = Utf8ToUtf16(FValue);
    bool latin = IsValidUtf8(FValue);
    for (char16_t c : u) {
        if (!latin) break;
        latin = c < 0x80 || (c >= 0xA0 && c <= 0xFF);
    }
    if (latin) {
        // Characters here are at most 0xFF, so narrowing them to one byte loses nothing: U+00E9
        // becomes E9.
        std::string bytes(u.begin(), u.end());
        W.Add('(').AddEscapeContent(bytes).Add(')');
    } else {
        WriteUnicodeHexString(W, u);
    }
}

TPdfTextString::TPdfTextString(std::u16string_view value) : TPdfTextUTF8(Utf16ToUtf8(value)) {}

std::u16string TPdfTextString::Value() const { return Utf8ToUtf16(FValue); }

void TPdfTextString::SetValue(std::u16string_view v) { FValue = Utf16ToUtf8(v); }

void TPdfRawText::WriteBodyTo(TPdfWrite& W) { W.Add(FValue); }

// A negative length counts as zero. The explicit length lets the buffer contain zero bytes, as
// binary key values may.
TPdfClearText::TPdfClearText(const void* buffer, int len)
    : TPdfText(std::string(static_cast<const char*>(buffer), size_t(len > 0 ? len : 0))) {}

void TPdfClearText::WriteBodyTo(TPdfWrite& W) { W.Add('(').AddEscape(FValue.data(), int(FValue.size())).Add(')'); }

void TPdfName::WriteBodyTo(TPdfWrite& W) { W.Add('/').AddEscapeName(FValue.c_str()); }

std::string TPdfName::AppendPrefix(std::string_view content) {
    std::string keyed = FValue;
    // The zero byte keeps name and content apart; without it, AB with C and A with BC would give
    // the same digest.
    keyed.push_back('\0');
    keyed.append(content);
    const TMd5Digest digest = Md5(keyed);
    std::string tag;
    // The low four bits select a letter from A to P: 0x3C gives 12, which is M. The result
    // replaces the stored name, so a second call would put another tag in front.
    for (int i = 0; i < 6; ++i) tag.push_back(char('A' + (digest[size_t(i)] & 15)));
    FValue = tag + "+" + FValue;
    return FValue;
}

}  // namespace qel
