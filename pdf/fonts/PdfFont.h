// TPdfFont: a font dictionary with the metrics the engine needs.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>

#include "pdf/document/PdfDictionaryWrapper.h"

namespace qel {

class TPdfFont : public TPdfDictionaryWrapper {
public:
    ~TPdfFont() override = default;

    const std::string& Name() const { return fName; }
    const std::string& ShortCut() const { return fShortCut; }
    bool Unicode() const { return fUnicode; }
    int TrueTypeFontsIndex() const { return fTrueTypeFontsIndex; }

    // Records an 8-bit code shown with this font.
    void AddUsedWinAnsiChar(uint8_t c) { fWinAnsiUsed.set(c); }
    bool WinAnsiUsed(uint8_t c) const { return fWinAnsiUsed.test(c); }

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
};

}  // namespace qel
