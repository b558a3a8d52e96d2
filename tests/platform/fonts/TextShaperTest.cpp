// Shaping with the font of a device context and the faces that have what it
// lacks.
#include <gtest/gtest.h>

#include <numeric>

#include "platform/fonts/FontLibrary.h"
#include "platform/fonts/Fonts.h"
#include "platform/fonts/TextShaper.h"
#include "platform/text/CodePages.h"
#include "tests/support/SelectedFont.h"

namespace qel {
namespace {

// The face of every run, in logical order, as "family:glyphs".
std::vector<const TShapingFace*> RunFaces(const TFontShapedText& s) {
    std::vector<const TShapingFace*> out;
    for (const TTextRun& r : s.Text.Runs) out.push_back(&s.Faces[size_t(r.Font)]);
    return out;
}

TEST(TextShaper, ABaseAndItsMarksStayInOneFace) {
    TSelectedFont hei(u"WenQuanYi Zen Hei", -1000);
    // The font has "e" and "u" but not the combining marks: each cluster
    // moves whole to a face that has all of it, where the marks can attach.
    for (std::u16string text : {std::u16string(u"e\u0301"), std::u16string(u"u\u0308\u0304")}) {
        TFontShapedText s = ShapeWithFallback(hei.DC(), text);
        ASSERT_EQ(s.Text.Runs.size(), 1u) << Utf16ToUtf8(text);
        const TShapingFace& face = s.Faces[size_t(s.Text.Runs[0].Font)];
        EXPECT_TRUE(face.Fallback);
        TFontFace* f = TFontLibrary::Instance().Face(face.Path, face.FaceIndex);
        ASSERT_NE(f, nullptr);
        for (char16_t c : text) EXPECT_NE(f->GlyphIndex(c), 0u) << Utf16ToUtf8(face.Family);
        for (const TShapedGlyph& g : s.Text.Runs[0].Glyphs) EXPECT_NE(g.Glyph, 0) << Utf16ToUtf8(text);
    }
}

TEST(TextShaper, RunsSplitWhereTheFaceChanges) {
    TSelectedFont uming(u"AR PL UMing CN", -1000);
    std::u16string text = u"中文שלום文";
    TFontShapedText s = ShapeWithFallback(uming.DC(), text);
    std::vector<const TShapingFace*> faces = RunFaces(s);
    ASSERT_EQ(faces.size(), 3u);
    EXPECT_FALSE(faces[0]->Fallback);
    EXPECT_TRUE(faces[1]->Fallback);
    EXPECT_FALSE(faces[2]->Fallback);
    EXPECT_TRUE(s.Text.Runs[1].RightToLeft);
    // Visual order: the Hebrew run stays between the Chinese ones.
    EXPECT_EQ(s.Text.VisualOrder, (std::vector<int>{0, 1, 2}));
    for (const TTextRun& r : s.Text.Runs)
        for (const TShapedGlyph& g : r.Glyphs) EXPECT_NE(g.Glyph, 0);
}

TEST(TextShaper, AdvancesSitOnTheFirstUnitOfEachCluster) {
    TSelectedFont uming(u"AR PL UMing CN", -100);
    std::u16string text = u"中e\u0301";
    std::vector<int32_t> dx = ShapedAdvances(uming.DC(), text);
    ASSERT_EQ(dx.size(), 3u);
    EXPECT_EQ(dx[0], 100);
    EXPECT_GT(dx[1], 0);
    EXPECT_EQ(dx[2], 0);
    EXPECT_TRUE(TextNeedsShaping(u"e\u0301"));
    EXPECT_TRUE(TextNeedsShaping(u"שלום"));
    EXPECT_FALSE(TextNeedsShaping(u"中文 Latin 123"));
}

}  // namespace
}  // namespace qel
