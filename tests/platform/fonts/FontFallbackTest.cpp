// Characters a font lacks are drawn and measured with another installed face.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/fonts/FontLibrary.h"
#include "platform/fonts/Fonts.h"
#include "platform/text/CodePages.h"
#include "tests/support/SelectedFont.h"

namespace qel {
namespace {

TCharacterFace FaceOf(TDeviceContext& dc, char32_t c) {
    TCharacterFace face;
    EXPECT_TRUE(GetCharacterFace(dc, c, face));
    return face;
}

// The unscaled advance of c in the face that drew it, at 1000 ppem.
int32_t AdvanceIn(const TCharacterFace& face) {
    TFontFace* f = TFontLibrary::Instance().Face(face.Path, face.FaceIndex);
    EXPECT_NE(f, nullptr);
    if (!f) return -1;
    return int32_t(std::lround(double(f->Advance(face.Glyph)) * 1000 / f->Metrics().UnitsPerEm));
}

TEST(FontFallback, CharactersTheFontLacksComeFromAFaceThatHasThem) {
    TSelectedFont uming(u"AR PL UMing CN", -1000);
    // Hebrew, Arabic, a ligature character, currency signs, an emoji and a
    // mathematical letter: none is in the font, every one is installed.
    for (char32_t c : {U'א', U'ب', U'ﬁ', U'₹', U'₿', U'😀', U'𝐀'}) {
        EXPECT_EQ(GetGlyphIndex(uming.DC(), c), 0u) << uint32_t(c);
        TCharacterFace face = FaceOf(uming.DC(), c);
        EXPECT_TRUE(face.Fallback) << uint32_t(c);
        EXPECT_NE(face.Glyph, 0u) << uint32_t(c);
        EXPECT_FALSE(face.Family.empty());
        EXPECT_EQ(GetCharAdvance(uming.DC(), c), AdvanceIn(face)) << uint32_t(c);
    }
    // The font's own characters are its own.
    TCharacterFace own = FaceOf(uming.DC(), U'中');
    EXPECT_FALSE(own.Fallback);
    EXPECT_EQ(own.Glyph, GetGlyphIndex(uming.DC(), U'中'));
}

TEST(FontFallback, ExtentsUseTheFallbackAdvances) {
    TSelectedFont uming(u"AR PL UMing CN", -1000);
    const int32_t alef = GetCharAdvance(uming.DC(), U'א');
    const int32_t grin = GetCharAdvance(uming.DC(), U'😀');
    EXPECT_GT(alef, 0);
    EXPECT_GT(grin, 0);
    EXPECT_EQ(uming.Extent(u"中א\U0001F600"), 1000 + alef + grin);
}

TEST(FontFallback, TheContextsFallbackFamilyComesFirstWhenItHasTheFontsStyle) {
    // A sans font takes the sans fallback family.
    TSelectedFont hei(u"WenQuanYi Zen Hei", -1000);
    hei.DC().SetFallbackFamily(u"DejaVu Sans");
    EXPECT_EQ(FaceOf(hei.DC(), U'א').Family, u"DejaVu Sans");
    // A serif (Ming) font takes a serif face before the sans fallback family.
    TSelectedFont uming(u"AR PL UMing CN", -1000);
    uming.DC().SetFallbackFamily(u"DejaVu Sans");
    TCharacterFace serif = FaceOf(uming.DC(), U'א');
    EXPECT_NE(serif.Family.find(u"Serif"), std::u16string::npos) << Utf16ToUtf8(serif.Family);
    // A fallback family without the character is passed over.
    uming.DC().SetFallbackFamily(u"AR PL UKai CN");
    TCharacterFace face = FaceOf(uming.DC(), U'א');
    EXPECT_NE(face.Family, u"AR PL UKai CN");
    EXPECT_NE(face.Glyph, 0u);
}

TEST(FontFallback, NothingFallsBackWhenOffOrWhenNoFaceHasTheCharacter) {
    TSelectedFont uming(u"AR PL UMing CN", -1000);
    const int32_t missing = uming.Width(0xFFFF);
    // A private-use character of plane 16 that no installed font has.
    TCharacterFace none = FaceOf(uming.DC(), U'\U0010FFFD');
    EXPECT_FALSE(none.Fallback);
    EXPECT_EQ(none.Glyph, 0u);
    EXPECT_EQ(GetCharAdvance(uming.DC(), U'\U0010FFFD'), missing);

    uming.DC().SetFontFallback(false);
    TCharacterFace off = FaceOf(uming.DC(), U'א');
    EXPECT_FALSE(off.Fallback);
    EXPECT_EQ(off.Glyph, 0u);
    EXPECT_EQ(uming.Extent(u"א"), missing);
}

TEST(FontFallback, BoldRequestsPreferABoldFallbackFace) {
    TSelectedFont regular(u"AR PL UMing CN", -1000);
    TSelectedFont bold(u"AR PL UMing CN", -1000, FW_BOLD);
    TCharacterFace r = FaceOf(regular.DC(), U'א'), b = FaceOf(bold.DC(), U'א');
    ASSERT_NE(r.Glyph, 0u);
    ASSERT_NE(b.Glyph, 0u);
    TFontFace* rf = TFontLibrary::Instance().Face(r.Path, r.FaceIndex);
    TFontFace* bf = TFontLibrary::Instance().Face(b.Path, b.FaceIndex);
    ASSERT_TRUE(rf && bf);
    EXPECT_LT(rf->Metrics().WeightClass, 600);
    EXPECT_GE(bf->Metrics().WeightClass, 600);
}

}  // namespace
}  // namespace qel
