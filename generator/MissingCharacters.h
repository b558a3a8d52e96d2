// The characters of a text that no installed font can draw, found before
// the text is laid out, and the words that name them and the font packages
// that have them.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "generator/TextPdfGenerator.h"

namespace qel {

class TDeviceContext;

class TMissingCharacterCheck {
public:
    TMissingCharacterCheck();
    ~TMissingCharacterCheck();

    // Adds the characters of text that neither font nor any other installed
    // face has; spaces, controls, invisible format characters and unpaired
    // surrogates are not asked. Each character is asked once per font.
    void Check(const TGeneratorFont& font, std::u16string_view text);
    // Adds a character found missing otherwise (drawn as the missing
    // glyph), unless it is one that is never asked.
    void Add(char32_t c);
    // Sorted, each once.
    const std::u32string& Missing() const { return fMissing; }

private:
    void Select(const TGeneratorFont& font);

    std::unique_ptr<TDeviceContext> fDC;
    std::u16string fFont;  // the font selected in fDC, as its key
    std::vector<bool> fAsked;
    std::u32string fMissing;
};

// Each character with its code point, the first few only:
// "中" (U+4E2D), "文" (U+6587) and 3 more.
std::string MissingCharactersList(std::u32string_view chars, size_t shown = 5);

// The Debian font packages that have such characters: fonts-noto-cjk for
// Chinese, Japanese and Korean, fonts-noto-color-emoji and fonts-symbola
// for pictographs, fonts-noto-core for the other scripts; none for
// private-use characters and noncharacters, which no package has.
std::vector<std::string> FontPackagesFor(std::u32string_view chars);

// The whole sentence: which characters no installed font has and which
// packages would draw them.
std::string MissingCharactersMessage(std::u32string_view chars);

}  // namespace qel
