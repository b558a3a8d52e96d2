// The font model: a font dictionary with the metrics the engine needs to
// measure and encode text, and the WinAnsi and standard Type1 fonts.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <string>

#include "pdf/file/PdfDictionary.h"
#include "pdf/file/PdfDictionaryWrapper.h"
#include "pdf/file/PdfWinAnsiUse.h"

namespace qel {

class TPdfXref;

// A set of font styles: bits 0 to 3.
using TPdfFontStyles = uint8_t;
enum TPdfFontStyle : uint8_t { pfsBold = 1, pfsItalic = 2, pfsUnderline = 4, pfsStrikeOut = 8 };

class TPdfFont : public TPdfDictionaryWrapper, public TPdfWinAnsiUse {
public:
    // A registered, empty font dictionary; null xref makes an unregistered font.
    TPdfFont(TPdfXref* xref, std::string name);
    TPdfFont() = default;
    ~TPdfFont() override = default;

    const std::string& Name() const { return fName; }
    const std::string& ShortCut() const { return fShortCut; }
    void SetShortCut(std::string s) { fShortCut = std::move(s); }
    bool Unicode() const { return fUnicode; }
    int TrueTypeFontsIndex() const { return fTrueTypeFontsIndex; }
    int Ascent() const { return fAscent; }
    int Descent() const { return fDescent; }
    uint16_t DefaultWidth() const { return fDefaultWidth; }
    int FirstChar() const { return fFirstChar; }
    int LastChar() const { return fLastChar; }

    // Records an 8-bit code shown with this font.
    void AddUsedWinAnsiChar(uint8_t c) override { fWinAnsiUsed.set(c); }
    bool WinAnsiUsed(uint8_t c) const { return fWinAnsiUsed.test(c); }
    // Width in 1/1000 em of the byte at 1-based position pos of text.
    virtual int GetAnsiCharWidth(const std::string& /*text*/, int /*pos*/) const { return 0; }
    // Completes the font before the end of a save (TrueType fonts).
    virtual void PrepareForSaving() {}

protected:
    std::string fName;
    std::string fShortCut;
    int fFirstChar = 32;
    int fLastChar = 255;
    uint16_t fDefaultWidth = 0;
    int fAscent = 0;
    int fDescent = 0;
    bool fUnicode = false;
    int fTrueTypeFontsIndex = 0;
    std::bitset<256> fWinAnsiUsed;

private:
    std::unique_ptr<TPdfDictionary> fOwnedData;  // only without a registry
};

// A font with a width table for the 8-bit codes 32..255.
class TPdfFontWinAnsi : public TPdfFont {
public:
    using TPdfFont::TPdfFont;
    int GetAnsiCharWidth(const std::string& text, int pos) const override;
    // The width of code c (32..255) from the table, else the default width.
    int CodeWidth(uint8_t c) const;

protected:
    std::unique_ptr<std::array<uint16_t, 224>> fWinAnsiWidth;
};

// One of the twelve standard Type1 fonts.
class TPdfFontType1 : public TPdfFontWinAnsi {
public:
    // widthArray: ascent, descent and 224 widths; null for 600 everywhere.
    TPdfFontType1(TPdfXref* xref, const std::string& name, const int16_t* widthArray);
};

}  // namespace qel
