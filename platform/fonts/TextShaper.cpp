/*
 * Turns text into glyph runs and per-unit advances for the font selected in a device context.
 * ChooseTextFaces gives each code point a face, ShapingFontOf opens that face through a
 * process-wide cache, and the shaper receives the fonts in the order of the face list, so one
 * index serves both. ShapedAdvances takes this path and scales its result to logical units.
 */
#include "platform/fonts/TextShaper.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

#include "platform/fonts/DeviceContext.h"
#include "platform/fonts/Fonts.h"
#include "platform/fonts/TextFaces.h"
#include "platform/sys/Utf16.h"

namespace qel {
namespace {

// Chinese, Japanese and Korean: their fonts' local forms join a doubled dash
// or ellipsis into one mark.
bool IsCjkLanguage(std::string_view language) {
    auto is = [&](std::string_view code) {
        // The code must end the tag or be followed by a separator: "ja-JP" matches "ja", "jav"
        // does not.
        return language.substr(0, code.size()) == code &&
               (language.size() == code.size() || language[code.size()] == '-' || language[code.size()] == '_');
    };
    return is("zh") || is("ja") || is("ko");
}

// Marks that a font joins into one glyph when doubled (em dash, horizontal
// bar, ellipsis); each keeps an equal share of the joined advance.
bool IsDoubledMark(char16_t c) { return c == 0x2014 || c == 0x2015 || c == 0x2026; }

bool HasDoubledMark(std::u16string_view text) {
    for (size_t i = 0; i + 1 < text.size(); ++i)
        if (IsDoubledMark(text[i]) && text[i + 1] == text[i]) return true;
    return false;
}

}  // namespace

const TShapingFont* ShapingFontOf(const std::string& path, uint32_t faceIndex) {
    static std::mutex lock;
    static std::map<std::pair<std::string, uint32_t>, std::unique_ptr<TShapingFont>> cache;
    // Held during the load as well, so two threads asking for the same face cannot load it twice.
    std::lock_guard<std::mutex> guard(lock);
    auto key = std::make_pair(path, faceIndex);
    auto it = cache.find(key);
    if (it == cache.end()) {
        std::unique_ptr<TShapingFont> font;
        try {
            font = TShapingFont::FromFile(path, faceIndex);
        } catch (const std::exception&) {}
        // A failed load is stored as null, so a bad file is not tried again. Entries are not
        // removed, which keeps the returned pointers valid.
        it = cache.emplace(key, std::move(font)).first;
    }
    return it->second.get();
}

bool TextNeedsShaping(std::u16string_view text, TParagraphDirection direction) {
    // An explicit right-to-left direction skips this shortcut: even plain text then goes on to
    // NeedsShaping.
    if (direction != TParagraphDirection::RightToLeft && PlainText(text)) return false;
    for (const TCodePoint& cp : DecodeUtf16(text))
        if (IsCombiningMark(cp.Value)) return true;
    return NeedsShaping(text, direction);
}

bool TextNeedsShaping(const TDeviceContext& dc, std::u16string_view text, TParagraphDirection direction) {
    return TextNeedsShaping(text, direction) || (IsCjkLanguage(dc.TextLanguage()) && HasDoubledMark(text));
}

TFontShapedText ShapeWithFallback(const TDeviceContext& dc, std::u16string_view text, TParagraphDirection direction) {
    TFontShapedText result;
    TTextFaces faces = ChooseTextFaces(dc, text);
    if (faces.Faces.empty()) return result;
    result.Faces = std::move(faces.Faces);
    std::vector<const TShapingFont*> fonts;
    // A null font keeps its place in the list; dropping it would shift the indices in FaceOf.
    for (const TShapingFace& f : result.Faces) fonts.push_back(ShapingFontOf(f.Path, f.FaceIndex));
    result.Text = ShapeTextWithFonts(text, fonts, faces.FaceOf, direction, dc.TextLanguage());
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
                // The second unit of a surrogate pair keeps its 0.
                dx[size_t(u)] = GetCharAdvance(dc, c);
                u += units;
            }
            continue;
        }
        for (const TShapedGlyph& g : run.Glyphs) {
            int cluster = std::clamp(g.Cluster, 0, int(text.size()) - 1);
            // Glyphs of one cluster add up. Half the divisor is added with the advance's sign, as
            // division truncates towards zero: 500 at an em of 13 gives 14000 / 2000 = 7, and -500
            // gives -7.
            dx[size_t(cluster)] += int32_t((int64_t(g.Advance) * em * 2 + (g.Advance >= 0 ? 1000 : -1000)) / 2000);
        }
    }
    // A joined dash or ellipsis: each of its marks takes its share.
    for (size_t i = 0; i < text.size();) {
        // A mark with an advance of its own was not joined, so it ends the group.
        size_t j = i + 1;
        while (IsDoubledMark(text[i]) && j < text.size() && text[j] == text[i] && dx[j] == 0) ++j;
        if (j - i > 1) {
            const int32_t total = dx[i];
            // Differences of running totals lose no unit to rounding: 25 over two marks gives 12
            // and 13.
            for (size_t k = i; k < j; ++k)
                dx[k] = int32_t(total * int64_t(k - i + 1) / int64_t(j - i)) -
                        int32_t(total * int64_t(k - i) / int64_t(j - i));
        }
        i = j;
    }
    return dx;
}

}  // namespace qel
