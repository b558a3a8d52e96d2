// Faces chosen per word: a word the main face cannot set whole takes one
// face of the main font's style, emoji one face, a doubled dash or ellipsis
// joins in a CJK text language, and every advance is the drawn one.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "platform/fonts/FontLibrary.h"
#include "platform/fonts/Fonts.h"
#include "platform/fonts/TextFaces.h"
#include "platform/fonts/TextShaper.h"
#include "platform/text/CodePages.h"
#include "tests/support/SelectedFont.h"

namespace qel {
namespace {

constexpr int32_t kEm = 1000;

// The face of each code point of text.
std::vector<TShapingFace> FacesOf(TDeviceContext& dc, std::u16string_view text) {
    TTextFaces faces = ChooseTextFaces(dc, text);
    std::vector<TShapingFace> out;
    for (int f : faces.FaceOf) out.push_back(faces.Faces[size_t(f)]);
    return out;
}

// The advance of c, in 1/1000 em, in the face that draws it.
int32_t AdvanceIn(TDeviceContext& dc, const TShapingFace& face, char32_t c) {
    return GetCharAdvanceInFace(dc, face.Path, face.FaceIndex, c);
}

enum class TWant { Own, OneSerifFace, OneSansFace, OneFace };

struct TFaceCase {
    const char16_t* Font;
    const char16_t* Text;
    TWant Want;
};

TEST(TextFaces, WordsKeepOneFaceOfTheFontsStyle) {
    const TFaceCase cases[] = {
        // Plain CJK and ASCII the main face covers stay in it.
        {u"宋体", u"中文文本", TWant::Own},
        {u"宋体", u"ASCII", TWant::Own},
        {u"宋体", u"café", TWant::Own},
        // A curly apostrophe between CJK characters keeps the CJK form.
        {u"宋体", u"中’文", TWant::Own},
        // Letters the CJK face lacks: the whole word in one serif face for a
        // Song face, one sans face for a Hei face, no sans letter mixed in.
        {u"宋体", u"Łódź", TWant::OneSerifFace},
        {u"宋体", u"Żółć", TWant::OneSerifFace},
        {u"黑体", u"Łódź", TWant::OneSansFace},
        // The CJK face's apostrophe is full width: the word goes to the
        // Latin face, apostrophe and all.
        {u"宋体", u"L’été", TWant::OneSerifFace},
        {u"黑体", u"L’été", TWant::OneSansFace},
        // The emoji of a text share one face.
        {u"宋体", u"😀😃👍🎉🚀", TWant::OneFace},
        {u"宋体", u"😀❤\uFE0F👍", TWant::OneFace},
        // A star of the CJK face stays its own unless asked for as an emoji.
        {u"宋体", u"★☆", TWant::Own},
        {u"黑体", u"😀😃👍", TWant::OneFace},
    };
    for (const TFaceCase& k : cases) {
        SCOPED_TRACE(Utf16ToUtf8(k.Font) + " " + Utf16ToUtf8(k.Text));
        TSelectedFont font(k.Font, -kEm);
        const std::vector<TShapingFace> faces = FacesOf(font.DC(), k.Text);
        ASSERT_FALSE(faces.empty());
        std::set<std::pair<std::string, uint32_t>> distinct;
        for (const TShapingFace& f : faces) distinct.insert({f.Path, f.FaceIndex});
        if (k.Want == TWant::Own) {
            for (const TShapingFace& f : faces) EXPECT_FALSE(f.Fallback) << Utf16ToUtf8(f.Family);
            continue;
        }
        EXPECT_EQ(distinct.size(), 1u);
        const std::string family = Utf16ToUtf8(faces[0].Family);
        if (k.Want == TWant::OneSerifFace) {
            EXPECT_NE(family.find("Serif"), std::string::npos) << family;
        }
        if (k.Want == TWant::OneSansFace) {
            EXPECT_NE(family.find("Sans"), std::string::npos) << family;
        }
    }
}

// The quick test for text of the selected face alone says yes for plain
// text of that face, and only where the whole choice gives every character
// that face; the rest it leaves to the whole choice.
TEST(TextFaces, AllInSelectedFaceOnlyWhereTheChoiceKeepsIt) {
    const struct {
        const char16_t* Font;
        std::u16string Text;
        bool Fallback;
        bool Quick;
    } cases[] = {
        {u"宋体", u"中文文本，标点。", true, true},
        {u"宋体", u"ASCII and café", true, true},
        {u"黑体", u"中文文本", true, true},
        {u"宋体", u"Łódź 😀", false, true},
        {u"宋体", u"中’文", true, false},
        {u"宋体", u"L’été", true, false},
        {u"黑体", u"中文 L’été", true, false},
        {u"宋体", u"Łódź", true, false},
        {u"宋体", u"中文😀", true, false},
        {u"宋体", u"★☆", true, false},
        {u"宋体", u"★\uFE0F", true, false},
        {u"宋体", u"\U0002FFFD", true, false},
        {u"宋体", std::u16string(u"中") + char16_t(0xD800), true, false},
        {u"宋体", std::u16string(1, char16_t(0xDC00)) + u"中", true, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(Utf16ToUtf8(k.Font) + " " + Utf16ToUtf8(k.Text));
        TSelectedFont font(k.Font, -kEm);
        font.DC().SetFontFallback(k.Fallback);
        const TTextFaces faces = ChooseTextFaces(font.DC(), k.Text);
        const bool own = faces.Faces.size() == 1 &&
                         std::all_of(faces.FaceOf.begin(), faces.FaceOf.end(), [](int f) { return f == 0; });
        const bool quick = TextAllInSelectedFace(font.DC(), k.Text);
        EXPECT_EQ(quick, k.Quick);
        if (quick) {
            EXPECT_TRUE(own);
        }
    }
}

TEST(TextFaces, ApostropheInsideALatinWordIsProportional) {
    TSelectedFont song(u"宋体", -kEm);
    // The CJK face alone would set it full width.
    ASSERT_GE(GetCharAdvance(song.DC(), U'’'), kEm * 9 / 10);
    const std::vector<TShapingFace> faces = FacesOf(song.DC(), u"L’été");
    EXPECT_LT(AdvanceIn(song.DC(), faces[1], U'’'), kEm / 2);
}

TEST(TextFaces, FallbackOffKeepsTheSelectedFace) {
    TSelectedFont song(u"宋体", -kEm);
    song.DC().SetFontFallback(false);
    for (const TShapingFace& f : FacesOf(song.DC(), u"Łódź 😀 L’été")) EXPECT_FALSE(f.Fallback);
}

TEST(TextFaces, MissingCharacterAdvancesByTheMissingGlyph) {
    TSelectedFont song(u"宋体", -kEm);
    for (char32_t c : {U'\U0010FFFD', U'\U0002FFFD'}) {
        TCharacterFace face;
        ASSERT_TRUE(GetCharacterFace(song.DC(), c, face));
        EXPECT_EQ(face.Glyph, 0u);
        // The missing glyph is the box of the selected face: its advance.
        EXPECT_EQ(GetCharAdvance(song.DC(), c), GetGlyphAdvance(song.DC(), 0)) << uint32_t(c);
        EXPECT_GT(GetCharAdvance(song.DC(), c), kEm / 2);
    }
}

TEST(TextFaces, DoubledDashAndEllipsisJoinInAChineseText) {
    TSelectedFont song(u"宋体", -kEm);
    const std::u16string text = u"他——好……";
    // Without a CJK language the pair is left to the plain path.
    EXPECT_FALSE(TextNeedsShaping(song.DC(), text));
    song.DC().SetTextLanguage("zh-Hans");
    ASSERT_TRUE(TextNeedsShaping(song.DC(), text));
    // Each mark measures one em.
    EXPECT_EQ(ShapedAdvances(song.DC(), text), (std::vector<int32_t>{kEm, kEm, kEm, kEm, kEm, kEm}));
    // The dash pair is one glyph two em wide whose ink runs almost edge to
    // edge; the ellipses are full-width glyphs with their dots centred.
    TFontShapedText shaped = ShapeWithFallback(song.DC(), text);
    std::vector<TShapedGlyph> glyphs;
    for (const TTextRun& run : shaped.Text.Runs) glyphs.insert(glyphs.end(), run.Glyphs.begin(), run.Glyphs.end());
    ASSERT_EQ(glyphs.size(), 5u);
    EXPECT_EQ(glyphs[1].Advance, 2000);
    EXPECT_EQ(glyphs[1].Cluster, 1);
    const TShapingFace& face = shaped.Faces[0];
    const TFontFace* ff = TFontLibrary::Instance().Face(face.Path, face.FaceIndex);
    ASSERT_NE(ff, nullptr);
    int32_t bearing = 0, width = 0;
    ASSERT_TRUE(ff->HorizontalExtent(glyphs[1].Glyph, bearing, width));
    const int32_t upem = int32_t(ff->Metrics().UnitsPerEm);
    EXPECT_GT(width, upem * 18 / 10);
    for (int g : {3, 4}) {
        EXPECT_EQ(glyphs[size_t(g)].Advance, 1000);
        ASSERT_TRUE(ff->HorizontalExtent(glyphs[size_t(g)].Glyph, bearing, width));
        // Centred: as much room on the left as on the right, within 5 %.
        EXPECT_NEAR(bearing, upem - bearing - width, upem / 20);
    }
}

}  // namespace
}  // namespace qel
