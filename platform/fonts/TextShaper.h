// Text shaped with the font selected in a device context and its text
// language, each character in the face ChooseTextFaces gives it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/Shaping.h"

namespace qel {

class TDeviceContext;

struct TShapingFace {
    std::string Path;
    uint32_t FaceIndex = 0;
    std::u16string Family;
    bool Fallback = false;  // not the selected font's own face
};

struct TFontShapedText {
    TShapedText Text;                 // each run's Font indexes Faces
    std::vector<TShapingFace> Faces;  // Faces[0] is the selected font's face
};

// Runs whose face cannot be loaded for shaping have no glyphs.
TFontShapedText ShapeWithFallback(const TDeviceContext& dc, std::u16string_view text,
                                  TParagraphDirection direction = TParagraphDirection::Auto);

// Text that shaping changes: complex or right-to-left runs, or combining marks.
bool TextNeedsShaping(std::u16string_view text, TParagraphDirection direction = TParagraphDirection::Auto);
// The same in the context's text language: a doubled em dash or ellipsis is
// also shaped in Chinese, Japanese or Korean, whose fonts join it into one
// mark. Measuring and drawing both ask this.
bool TextNeedsShaping(const TDeviceContext& dc, std::u16string_view text,
                      TParagraphDirection direction = TParagraphDirection::Auto);

// Advances of shaped text in the selected font's logical units, one per
// UTF-16 unit: a cluster's advance on its first unit, 0 on the others; a
// doubled dash or ellipsis joined into one glyph shares its advance equally.
std::vector<int32_t> ShapedAdvances(const TDeviceContext& dc, std::u16string_view text,
                                    TParagraphDirection direction = TParagraphDirection::Auto);

// The shaping face of a font file, loaded once per process; null when the
// file cannot be shaped with.
const TShapingFont* ShapingFontOf(const std::string& path, uint32_t faceIndex);

}  // namespace qel
