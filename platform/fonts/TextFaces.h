// The face that draws each character of a text with the font selected in a
// device context, chosen per run rather than per character, so that
// measuring and drawing agree and the faces of a text harmonise:
// - a word of Latin, Greek or Cyrillic letters (with the apostrophes and
//   hyphens inside it) that the selected face cannot set whole, or only with
//   a full-width punctuation mark (the curly apostrophe of a CJK face), is
//   set in one face of the selected font's style (serif or sans);
// - pictographs come from one emoji face, even those the selected face has
//   (of the BMP's symbols only those asked for as emoji with U+FE0F);
// - everything else is drawn by the selected face when it has it, else by
//   the face GetCharacterFace gives, a base character and its marks kept in
//   one face.
#pragma once

#include <string_view>
#include <vector>

#include "platform/fonts/TextShaper.h"

namespace qel {

class TDeviceContext;

enum class TCharClass {
    Letter,      // Latin, Greek and Cyrillic letters, digits
    Pictograph,  // emoji and other pictographic symbols
    Neutral,     // spaces and punctuation
    Other,       // CJK, Hangul, kana, the other scripts
};
TCharClass ClassOfCharacter(char32_t c);
bool IsPictograph(char32_t c);

struct TTextFaces {
    std::vector<TShapingFace> Faces;  // Faces[0] is the selected font's face; empty without a font
    std::vector<int> FaceOf;          // the face of each code point of DecodeUtf16(text)
};

// Punctuation stays in the fall-back face of the text before it, and so do
// spaces when the text after them goes on in that face: a phrase in that
// face is one run.
TTextFaces ChooseTextFaces(const TDeviceContext& dc, std::u16string_view text);

// True only when ChooseTextFaces gives every character of text the
// selected face: each one in that face, no pictograph (not even a symbol of
// the BMP), no full-width mark joining a word, no unpaired surrogate. Found
// without decoding the text; false says nothing (ask ChooseTextFaces).
bool TextAllInSelectedFace(const TDeviceContext& dc, std::u16string_view text);

}  // namespace qel
