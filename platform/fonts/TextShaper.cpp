#include "platform/fonts/TextShaper.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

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

bool IsSpaceOrPunctuation(char32_t c) {
    return (c >= 0x20 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
           (c >= 0x7B && c <= 0x7E) || c == 0xA0 || (c >= 0x2000 && c <= 0x206F);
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
        // The library is asked once per face, not once per character.
        if (fOpened.size() < fFaces.size()) fOpened.resize(fFaces.size(), nullptr);
        TFontFace*& ff = fOpened[size_t(face)];
        if (!ff) {
            const TShapingFace& f = fFaces[size_t(face)];
            ff = TFontLibrary::Instance().Face(f.Path, f.FaceIndex);
        }
        return ff && ff->GlyphIndex(c) != 0;
    }

private:
    std::vector<TShapingFace>& fFaces;
    std::vector<TFontFace*> fOpened;
};

}  // namespace

const TShapingFont* ShapingFontOf(const std::string& path, uint32_t faceIndex) {
    static std::mutex lock;
    static std::map<std::pair<std::string, uint32_t>, std::unique_ptr<TShapingFont>> cache;
    std::lock_guard<std::mutex> guard(lock);
    auto key = std::make_pair(path, faceIndex);
    auto it = cache.find(key);
    if (it == cache.end()) {
        std::unique_ptr<TShapingFont> font;
        try {
            font = TShapingFont::FromFile(path, faceIndex);
        } catch (const std::exception&) {}
        it = cache.emplace(key, std::move(font)).first;
    }
    return it->second.get();
}

bool TextNeedsShaping(std::u16string_view text, TParagraphDirection direction) {
    if (direction != TParagraphDirection::RightToLeft && PlainText(text)) return false;
    for (const TCodePoint& cp : DecodeUtf16(text))
        if (IsCombiningMark(cp.Value)) return true;
    return NeedsShaping(text, direction);
}

TFontShapedText ShapeWithFallback(const TDeviceContext& dc, std::u16string_view text, TParagraphDirection direction) {
    TFontShapedText result;
    TFontFileInfo info;
    if (!GetFontFileInfo(dc, info)) return result;
    TFaceList faces(result.Faces);
    faces.IndexOf(info.Path, info.FaceIndex, info.Family, false);

    auto faceOf = [&](char32_t c) {
        TCharacterFace face;
        if (!GetCharacterFace(dc, c, face) || !face.Fallback) return 0;
        return faces.IndexOf(face.Path, face.FaceIndex, face.Family, true);
    };

    std::vector<TCodePoint> cps = DecodeUtf16(text);
    std::vector<int> fontOf(cps.size(), 0);
    for (size_t a = 0; a < cps.size();) {
        size_t b = a + 1;
        while (b < cps.size() && ExtendsCluster(cps[b].Value)) ++b;
        // Variation selectors and joiners are not asked of a face.
        auto allIn = [&](int face) {
            for (size_t i = a; i < b; ++i)
                if (!IsSelectorOrJoiner(cps[i].Value) && !faces.Has(face, cps[i].Value)) return false;
            return true;
        };
        int chosen = -1;
        // Spaces and punctuation stay in the fall-back face of the text
        // before them, so that a phrase in that face is one run.
        bool neutral = true;
        for (size_t i = a; i < b && neutral; ++i) neutral = IsSpaceOrPunctuation(cps[i].Value);
        if (neutral && a > 0 && fontOf[a - 1] != 0 && allIn(fontOf[a - 1])) {
            chosen = fontOf[a - 1];
        } else if (allIn(0)) {
            chosen = 0;
        } else {
            // The face of the first character the selected font lacks.
            for (size_t i = a; i < b && chosen < 0; ++i)
                if (!faces.Has(0, cps[i].Value)) {
                    int face = faceOf(cps[i].Value);
                    if (face != 0 && allIn(face)) chosen = face;
                }
        }
        for (size_t i = a; i < b; ++i) {
            if (chosen >= 0)
                fontOf[i] = chosen;
            else if (faces.Has(0, cps[i].Value))
                fontOf[i] = 0;
            else if (i > a && ExtendsCluster(cps[i].Value))
                fontOf[i] = fontOf[i - 1];
            else
                fontOf[i] = faceOf(cps[i].Value);
        }
        a = b;
    }

    std::vector<const TShapingFont*> fonts;
    for (const TShapingFace& f : result.Faces) fonts.push_back(ShapingFontOf(f.Path, f.FaceIndex));
    result.Text = ShapeTextWithFonts(text, fonts, fontOf, direction);
    return result;
}

std::vector<int32_t> ShapedAdvances(const TDeviceContext& dc, std::u16string_view text, TParagraphDirection direction) {
    std::vector<int32_t> dx(text.size(), 0);
    TTextMetric tm;
    if (text.empty() || !GetTextMetrics(dc, tm)) return dx;
    TFontShapedText shaped = ShapeWithFallback(dc, text, direction);
    // Em size in logical units: the character height.
    const int64_t em = int64_t(tm.tmHeight) - tm.tmInternalLeading;
    for (const TTextRun& run : shaped.Text.Runs) {
        if (run.Glyphs.empty()) {
            // Not shaped: each character's own advance.
            for (int u = run.Start; u < run.Start + run.Length;) {
                char32_t c;
                int units = CodePointAt(text, size_t(u), c);
                dx[size_t(u)] = GetCharAdvance(dc, c);
                u += units;
            }
            continue;
        }
        for (const TShapedGlyph& g : run.Glyphs) {
            int cluster = std::clamp(g.Cluster, 0, int(text.size()) - 1);
            dx[size_t(cluster)] += int32_t((int64_t(g.Advance) * em * 2 + (g.Advance >= 0 ? 1000 : -1000)) / 2000);
        }
    }
    return dx;
}

}  // namespace qel
