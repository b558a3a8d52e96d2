/*
 * Gives a font its dictionary, and the WinAnsi fonts an in-memory width table for codes 32 to 255.
 * The Type1 constructor first writes its entries, then reads FirstChar, LastChar and Widths back
 * from the dictionary to fill the table, so text is measured with the numbers the dictionary
 * holds.
 */
#include "pdf/fonts/PdfFont.h"

#include "pdf/file/PdfArray.h"
#include "pdf/file/PdfXref.h"

namespace qel {

TPdfFont::TPdfFont(TPdfXref* xref, std::string name) : fName(std::move(name)) {
    auto* dict = new TPdfDictionary(xref);
    if (xref) xref->AddObject(dict);
    SetData(dict);
    // Without a registry the font itself must free the dictionary.
    if (!xref) fOwnedData.reset(dict);
}

int TPdfFontWinAnsi::CodeWidth(uint8_t c) const {
    // Control codes, and any code while there is no table, get the default width.
    if (fWinAnsiWidth && c >= 32) return (*fWinAnsiWidth)[c - 32];
    return fDefaultWidth;
}

int TPdfFontWinAnsi::GetAnsiCharWidth(const std::string& text, int pos) const {
    if (pos < 1 || pos > int(text.size())) return fDefaultWidth;
    return CodeWidth(uint8_t(text[size_t(pos - 1)]));
}

TPdfFontType1::TPdfFontType1(TPdfXref* xref, const std::string& name, const int16_t* widthArray)
    : TPdfFontWinAnsi(xref, name) {
    FData->AddItem("Type", "Font");
    FData->AddItem("Subtype", "Type1");
    FData->AddItem("Encoding", "WinAnsiEncoding");
    FData->AddItem("FirstChar", 32);
    FData->AddItem("LastChar", 255);
    FData->AddItem("BaseFont", std::string_view(name));
    if (widthArray) {
        fAscent = widthArray[0];
        fDescent = widthArray[1];
        auto widths = std::make_unique<TPdfArray>(xref);
        // Code 32 + i sits at index 2 + i, after ascent and descent: 'A' (65) is at 35.
        for (int i = 0; i < 224; ++i) widths->AddItem(std::make_unique<TPdfNumber>(widthArray[2 + i]));
        FData->AddItem("Widths", std::move(widths), true);
    } else {
        fDefaultWidth = 600;
        fAscent = 833;
        fDescent = -300;
    }
    TPdfNumber* missing = FData->PdfNumberByName("MissingWidth");
    fWinAnsiWidth = std::make_unique<std::array<uint16_t, 224>>();
    fWinAnsiWidth->fill(uint16_t(missing ? missing->Value() : fDefaultWidth));
    fFirstChar = FData->PdfNumberByName("FirstChar")->Value();
    fLastChar = FData->PdfNumberByName("LastChar")->Value();
    if (TPdfArray* widths = FData->PdfArrayByName("Widths")) {
        for (int i = 0; i < widths->ItemCount(); ++i) {
            int code = i + fFirstChar;
            auto* n = dynamic_cast<TPdfNumber*>(widths->Items(i));
            // Entry 0 belongs to FirstChar; codes the array leaves out keep the fill value.
            if (code >= 32 && code <= 255 && n) (*fWinAnsiWidth)[size_t(code - 32)] = uint16_t(n->Value());
        }
    }
}

}  // namespace qel
