#include "platform/fonts/TextFaces.h"

#include <string>

#include "platform/fonts/DeviceContext.h"
#include "platform/fonts/FontLibrary.h"
#include "platform/fonts/Fonts.h"
#include "platform/sys/Utf16.h"

namespace qel {
namespace {

// Characters that join the cluster of the character before them.
bool ExtendsCluster(char32_t c) {
    return IsCombiningMark(c) || c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF) ||
           (c >= 0x1F3FB && c <= 0x1F3FF);
}

bool IsSelectorOrJoiner(char32_t c) {
    return c == 0x200C || c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF);
}

// Punctuation that stays inside a word: apostrophes, hyphens, the middle
// dot, the full stop of an abbreviation.
bool JoinsWord(char32_t c) {
    return c == U'\'' || c == U'-' || c == U'.' || c == 0x00AD || c == 0x00B7 || c == 0x2010 || c == 0x2011 ||
           c == 0x2018 || c == 0x2019;
}

bool IsSpace(char32_t c) {
    return c == U' ' || c == 0xA0 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x3000;
}

class TFaceList {
public:
    explicit TFaceList(std::vector<TShapingFace>& faces) : fFaces(faces) {}

    int IndexOf(const std::string& path, uint32_t index, const std::u16string& family, bool fallback) {
        for (size_t i = 0; i < fFaces.size(); ++i)
            if (fFaces[i].Path == path && fFaces[i].FaceIndex == index) return int(i);
        fFaces.push_back({path, index, family, fallback});
        return int(fFaces.size() - 1);
    }
    bool Has(int face, char32_t c) {
        const TFontFace* ff = Opened(face);
        return ff && ff->GlyphIndex(c) != 0;
    }
    // The face sets c full width (advance of 0.9 em or more).
    bool Wide(int face, char32_t c) {
        const TFontFace* ff = Opened(face);
        return ff && int64_t(ff->Advance(ff->GlyphIndex(c))) * 10 >= int64_t(ff->Metrics().UnitsPerEm) * 9;
    }

private:
    const TFontFace* Opened(int face) {
        // The library is asked once per face, not once per character.
        if (fOpened.size() < fFaces.size()) fOpened.resize(fFaces.size(), nullptr);
        TFontFace*& ff = fOpened[size_t(face)];
        if (!ff) {
            const TShapingFace& f = fFaces[size_t(face)];
            ff = TFontLibrary::Instance().Face(f.Path, f.FaceIndex);
        }
        return ff;
    }

    std::vector<TShapingFace>& fFaces;
    std::vector<TFontFace*> fOpened;
};

struct TCluster {
    size_t Start, End;  // code points
    TCharClass Class;
};

}  // namespace

bool IsPictograph(char32_t c) {
    return (c >= 0x1F000 && c <= 0x1FAFF) || (c >= 0x2600 && c <= 0x27BF) || (c >= 0x2B00 && c <= 0x2BFF) ||
           (c >= 0x2300 && c <= 0x23FF);
}

TCharClass ClassOfCharacter(char32_t c) {
    // CJK and the other scripts between the letters below: the common case.
    if (c >= 0x2C80 && c < 0xA720) return TCharClass::Other;
    if ((c >= U'0' && c <= U'9') || (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') || c == 0xAA || c == 0xB5 ||
        c == 0xBA || (c >= 0xC0 && c <= 0x2AF && c != 0xD7 && c != 0xF7) || (c >= 0x370 && c <= 0x52F) ||
        (c >= 0x1E00 && c <= 0x1FFF) || (c >= 0x2C60 && c <= 0x2C7F) || (c >= 0xA720 && c <= 0xA7FF) ||
        (c >= 0xAB30 && c <= 0xAB6F))
        return TCharClass::Letter;
    if (IsPictograph(c)) return TCharClass::Pictograph;
    if ((c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xBF) || c == 0xD7 || c == 0xF7 || (c >= 0x2000 && c <= 0x206F))
        return TCharClass::Neutral;
    return TCharClass::Other;
}

namespace {

// The selected face has c and sets it as the word choice keeps it: no
// pictograph, no full-width mark joining a word.
bool OwnCharacter(const TFontFace& face, char32_t c) {
    const TCharClass cls = ClassOfCharacter(c);
    if (cls == TCharClass::Pictograph) return false;
    const uint32_t glyph = face.GlyphIndex(c);
    if (glyph == 0) return false;
    return !(cls == TCharClass::Neutral && JoinsWord(c) &&
             int64_t(face.Advance(glyph)) * 10 >= int64_t(face.Metrics().UnitsPerEm) * 9);
}

}  // namespace

bool TextAllInSelectedFace(const TDeviceContext& dc, std::u16string_view text) {
    const TFontFace* face = SelectedFontFace(dc);
    if (!face) return false;
    if (!dc.FontFallback()) return true;
    for (size_t i = 0; i < text.size();) {
        char32_t c;
        const int units = CodePointAt(text, i, c);
        if (units == 1 && (IsHighSurrogate(c) || IsLowSurrogate(c))) return false;
        if (!OwnCharacter(*face, c)) return false;
        i += size_t(units);
    }
    return true;
}

TTextFaces ChooseTextFaces(const TDeviceContext& dc, std::u16string_view text) {
    TTextFaces result;
    TFontFileInfo info;
    if (!GetFontFileInfo(dc, info)) return result;
    TFaceList faces(result.Faces);
    faces.IndexOf(info.Path, info.FaceIndex, info.Family, false);
    const std::vector<TCodePoint> cps = DecodeUtf16(text);
    std::vector<int>& fontOf = result.FaceOf;
    fontOf.assign(cps.size(), 0);
    if (!dc.FontFallback()) return result;
    // Most text is the selected face's alone: every character in it, no
    // pictograph, no full-width mark joining a word.
    bool own = true;
    for (size_t i = 0; i < cps.size() && own; ++i) {
        const char32_t c = cps[i].Value;
        const TCharClass cls = ClassOfCharacter(c);
        own = cls != TCharClass::Pictograph && faces.Has(0, c) &&
              !(cls == TCharClass::Neutral && JoinsWord(c) && faces.Wide(0, c));
    }
    if (own) return result;

    std::vector<TCluster> clusters;
    for (size_t a = 0; a < cps.size();) {
        size_t b = a + 1;
        while (b < cps.size() && ExtendsCluster(cps[b].Value)) ++b;
        TCharClass cls = ClassOfCharacter(cps[a].Value);
        // A symbol of the BMP (a star, a check mark) is the selected face's
        // unless asked for as an emoji (U+FE0F); the pictographs beyond it
        // are emoji in any case.
        if (cls == TCharClass::Pictograph && cps[a].Value < 0x10000) {
            bool emoji = false;
            for (size_t i = a + 1; i < b; ++i) emoji = emoji || cps[i].Value == 0xFE0F;
            if (!emoji) cls = TCharClass::Other;
        }
        clusters.push_back({a, b, cls});
        a = b;
    }
    std::vector<bool> chosen(clusters.size(), false);
    auto faceOf = [&](const TCharacterFace& face) {
        return faces.IndexOf(face.Path, face.FaceIndex, face.Family, true);
    };

    // Words and pictographs the selected face does not set are given one
    // face of the font's style, or an emoji face, as a whole.
    for (size_t k = 0; k < clusters.size();) {
        const TCharClass cls = clusters[k].Class;
        if (cls != TCharClass::Letter && cls != TCharClass::Pictograph) {
            ++k;
            continue;
        }
        size_t end = k + 1;
        if (cls == TCharClass::Letter) {
            while (end < clusters.size()) {
                if (clusters[end].Class == TCharClass::Letter) {
                    ++end;
                } else if (end + 1 < clusters.size() && clusters[end + 1].Class == TCharClass::Letter &&
                           JoinsWord(cps[clusters[end].Start].Value)) {
                    end += 2;
                } else {
                    break;
                }
            }
        }
        std::u32string chars;
        bool own = cls == TCharClass::Letter;
        for (size_t i = clusters[k].Start; i < clusters[end - 1].End; ++i) {
            const char32_t c = cps[i].Value;
            if (IsSelectorOrJoiner(c)) continue;
            chars.push_back(c);
            if (own && (!faces.Has(0, c) || (ClassOfCharacter(c) == TCharClass::Neutral && faces.Wide(0, c))))
                own = false;
        }
        TCharacterFace face;
        if (!own && !chars.empty() && GetStyleFace(dc, chars, face)) {
            const int index = face.Fallback ? faceOf(face) : 0;
            for (size_t i = clusters[k].Start; i < clusters[end - 1].End; ++i) fontOf[i] = index;
            for (size_t j = k; j < end; ++j) chosen[j] = true;
        } else if (own) {
            for (size_t j = k; j < end; ++j) chosen[j] = true;
        }
        k = end;
    }

    auto fallbackOf = [&](char32_t c) {
        TCharacterFace face;
        if (!GetCharacterFace(dc, c, face) || !face.Fallback) return 0;
        return faceOf(face);
    };
    // The text after the spaces at cluster k goes on in face, the selected
    // face lacking it.
    auto phraseGoesOn = [&](size_t k, int face) {
        while (k < clusters.size() && IsSpace(cps[clusters[k].Start].Value)) ++k;
        if (k == clusters.size()) return false;
        if (chosen[k]) return fontOf[clusters[k].Start] == face;
        const char32_t c = cps[clusters[k].Start].Value;
        return !faces.Has(0, c) && fallbackOf(c) == face;
    };
    for (size_t k = 0; k < clusters.size(); ++k) {
        if (chosen[k]) continue;
        const size_t a = clusters[k].Start, b = clusters[k].End;
        // Variation selectors and joiners are not asked of a face.
        auto allIn = [&](int face) {
            for (size_t i = a; i < b; ++i)
                if (!IsSelectorOrJoiner(cps[i].Value) && !faces.Has(face, cps[i].Value)) return false;
            return true;
        };
        int pick = -1;
        if (clusters[k].Class == TCharClass::Neutral && a > 0 && fontOf[a - 1] != 0 && allIn(fontOf[a - 1]) &&
            (!IsSpace(cps[a].Value) || phraseGoesOn(k, fontOf[a - 1]))) {
            pick = fontOf[a - 1];
        } else if (allIn(0)) {
            pick = 0;
        } else {
            // The face of the first character the selected font lacks.
            for (size_t i = a; i < b && pick < 0; ++i)
                if (!faces.Has(0, cps[i].Value)) {
                    int face = fallbackOf(cps[i].Value);
                    if (face != 0 && allIn(face)) pick = face;
                }
        }
        for (size_t i = a; i < b; ++i) {
            if (pick >= 0)
                fontOf[i] = pick;
            else if (faces.Has(0, cps[i].Value))
                fontOf[i] = 0;
            else if (i > a && ExtendsCluster(cps[i].Value))
                fontOf[i] = fontOf[i - 1];
            else
                fontOf[i] = fallbackOf(cps[i].Value);
        }
    }
    return result;
}

}  // namespace qel
