/*
 * Reads and writes a wrapped dictionary's text and date entries by key; a read without a
 * dictionary gives an empty string or 0, and a date that fails to parse gives 0 rather than an
 * exception.
 */
#include "pdf/document/PdfInfo.h"

#include "pdf/file/PdfWrite.h"
#include "platform/text/CodePages.h"

namespace qel {

std::u16string TPdfInfo::Text(std::string_view key) const {
    return FData ? FData->PdfTextStringValueByName(key) : std::u16string();
}

void TPdfInfo::SetText(std::string_view key, std::u16string_view v) { FData->AddItemTextString(key, v); }

// Converted first, so both overloads store through the same call.
void TPdfInfo::SetText(std::string_view key, std::u8string_view v) { SetText(key, Utf8ToUtf16(v)); }

TDateTime TPdfInfo::Date(std::string_view key) const {
    if (!FData || !FData->PdfTextByName(key)) return 0;
    try {
        return PdfDateToDateTime(FData->PdfTextValueByName(key));
    } catch (const std::exception&) {
        return 0;
    }
}

void TPdfInfo::SetDate(std::string_view key, TDateTime v) { FData->AddItemText(key, DateTimeToPdfDate(v)); }

}  // namespace qel
