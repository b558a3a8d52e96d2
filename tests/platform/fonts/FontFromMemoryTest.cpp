// Faces opened from bytes in memory share the library's cache with the
// faces of files: found again under their name, replaced, forgotten.
#include <gtest/gtest.h>

#include <string>

#include "platform/fonts/FontLibrary.h"
#include "tests/support/TinyFont.h"

namespace qel {
namespace {

std::string FontOf(std::vector<uint16_t> advances, char32_t c, uint16_t glyph) {
    qeltest::TTinyFont font;
    font.Advances = std::move(advances);
    font.Cmaps.push_back({3, 1, 4, {{c, glyph}}});
    return qeltest::BuildTinyFont(font);
}

TEST(FontFromMemory, IsCachedUnderItsNameAndReplacedAndForgotten) {
    TFontLibrary& lib = TFontLibrary::Instance();
    const std::string name = "memory:FontFromMemory";
    TFontFace* face = lib.FaceFromMemory(name, FontOf({500, 700}, U'A', 1), 0);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->Path(), name);
    EXPECT_EQ(face->GlyphCount(), 2u);
    EXPECT_EQ(face->GlyphIndex(U'A'), 1u);
    EXPECT_EQ(face->Advance(1), 700);
    EXPECT_EQ(lib.Face(name, 0), face);

    // New bytes under the same name replace the face.
    TFontFace* other = lib.FaceFromMemory(name, FontOf({500, 600, 900}, U'B', 2), 0);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(lib.Face(name, 0), other);
    EXPECT_EQ(other->GlyphIndex(U'A'), 0u);
    EXPECT_EQ(other->GlyphIndex(U'B'), 2u);
    EXPECT_EQ(other->Advance(2), 900);

    lib.ForgetFaces(name);
    // No such file: the name now opens nothing.
    EXPECT_EQ(lib.Face(name, 0), nullptr);
    lib.ForgetFaces(name);
}

TEST(FontFromMemory, BytesThatAreNoFontOpenNothing) {
    TFontLibrary& lib = TFontLibrary::Instance();
    const std::string name = "memory:NoFont";
    const std::string good = FontOf({500, 700}, U'A', 1);
    for (const std::string& bytes :
         {std::string(), std::string("not a font at all"), good.substr(0, 40), std::string(good.size(), '\xFF')}) {
        EXPECT_EQ(lib.FaceFromMemory(name, bytes, 0), nullptr) << bytes.size();
    }
    // A face beyond the single font's first.
    EXPECT_EQ(lib.FaceFromMemory(name, good, 3), nullptr);
    lib.ForgetFaces(name);
}

}  // namespace
}  // namespace qel
