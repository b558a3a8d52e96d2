// Script shaping: UTF-16 text split into runs of one script and one
// bidirectional level, the runs put in visual order, and each run shaped into
// glyphs of a TrueType font.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sys/SysUtils.h"

namespace qel {

// A font file could not be loaded for shaping.
class EShapingError : public Exception {
public:
    using Exception::Exception;
};

class TShapingFont;

// A code point of UTF-16 text with the code units it came from. An unpaired
// surrogate becomes U+FFFD of one code unit; every other unit, U+FFFF and
// the other noncharacters included, is passed through.
struct TCodePoint {
    char32_t Value;
    int Offset;  // index of its first code unit
    int Units;   // 1 or 2
};
std::vector<TCodePoint> DecodeUtf16(std::u16string_view text);

// ISO 15924 script tags, e.g. ScriptTag("Arab").
constexpr uint32_t ScriptTag(const char (&name)[5]) {
    return uint32_t(uint8_t(name[0])) << 24 | uint32_t(uint8_t(name[1])) << 16 | uint32_t(uint8_t(name[2])) << 8 |
           uint32_t(uint8_t(name[3]));
}
// "Arab" for ScriptTag("Arab").
std::string ScriptTagName(uint32_t tag);
// True for scripts whose text needs shaping (Arabic, Hebrew, the Indic
// scripts, Thai, ...).
bool IsComplexScript(uint32_t tag);

enum class TParagraphDirection {
    Auto,  // from the first strong character, left-to-right without one
    LeftToRight,
    RightToLeft,
};

struct TShapedGlyph {
    uint16_t Glyph;   // glyph id of the font
    int Advance;      // horizontal advance in 1/1000 em
    int XOffset = 0;  // placement relative to the pen, 1/1000 em
    int YOffset = 0;  // (y up), as for a mark on its base
    int Cluster;      // offset in the whole text of the first code unit of its cluster
    bool ZeroWidth;   // advance 0
    bool Diacritic;   // a mark glyph
};

struct TTextRun {
    int Start = 0;             // first code unit in the text
    int Length = 0;            // code units
    uint32_t Script = 0;       // ISO 15924 tag ("Zyyy" for text of common characters only)
    int Level = 0;             // bidirectional embedding level
    bool RightToLeft = false;  // odd level
    bool Complex = false;      // the script needs shaping
    int Font = 0;              // which of the fonts shaped it (ShapeTextWithFonts)
    // Shaped glyphs from left to right (so reversed for right-to-left runs);
    // empty from ItemizeText.
    std::vector<TShapedGlyph> Glyphs;
};

struct TShapedText {
    int ParagraphLevel = 0;        // 0 or 1
    std::vector<TTextRun> Runs;    // logical order, covering the whole text
    std::vector<int> VisualOrder;  // indices into Runs, from left to right
};

// Runs are the maximal spans of equal level and script. Common and inherited
// characters (spaces, digits, punctuation, combining marks) take the script
// of their neighbours at the same level, preferring the preceding one.
TShapedText ItemizeText(std::u16string_view text, TParagraphDirection direction = TParagraphDirection::Auto);

// ItemizeText, then every run shaped with font with the whole text as
// context. language is a BCP 47 tag; empty means the process locale's.
TShapedText ShapeText(std::u16string_view text, const TShapingFont& font,
                      TParagraphDirection direction = TParagraphDirection::Auto, std::string_view language = {});

// ShapeText with a font chosen per code point: fontOfCodePoint[i] indexes
// fonts for the i-th code point of DecodeUtf16(text). Runs are also split
// where the font changes, and each is shaped with its own font.
TShapedText ShapeTextWithFonts(std::u16string_view text, const std::vector<const TShapingFont*>& fonts,
                               const std::vector<int>& fontOfCodePoint,
                               TParagraphDirection direction = TParagraphDirection::Auto,
                               std::string_view language = {});

// True when some run of the text is complex or right-to-left; text without
// such runs needs no shaping.
bool NeedsShaping(std::u16string_view text, TParagraphDirection direction = TParagraphDirection::Auto);

// True when no character of the text can make it need shaping in a
// paragraph that is not right-to-left (no mark, no right-to-left or shaping
// script, no bidirectional control): NeedsShaping and TextNeedsShaping are
// then false without itemizing. Answered from a table for the BMP.
bool PlainText(std::u16string_view text);

// True for a combining mark (general category Mn or Me).
bool IsCombiningMark(char32_t c);

// One face of a font file, loaded once and reusable for any number of
// ShapeText calls (also from several threads).
class TShapingFont {
public:
    // Raise EShapingError when the file cannot be read, the face index is
    // out of range or the face has no glyphs.
    static std::unique_ptr<TShapingFont> FromFile(const std::string& path, uint32_t faceIndex = 0);
    static std::unique_ptr<TShapingFont> FromData(std::string data, uint32_t faceIndex = 0);
    ~TShapingFont();
    TShapingFont(const TShapingFont&) = delete;
    TShapingFont& operator=(const TShapingFont&) = delete;

    unsigned GlyphCount() const;
    unsigned UnitsPerEm() const;

private:
    struct TImpl;
    friend TShapedText ShapeTextWithFonts(std::u16string_view, const std::vector<const TShapingFont*>&,
                                          const std::vector<int>&, TParagraphDirection, std::string_view);
    explicit TShapingFont(std::unique_ptr<TImpl> impl);
    std::unique_ptr<TImpl> fImpl;
};

}  // namespace qel
