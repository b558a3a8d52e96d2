// The records and constants of the font services: a logical font and the two
// metric records, with the fields and values of the Windows graphics
// interface. Text is UTF-16; sizes are in logical units of the context.
#pragma once

#include <cstdint>
#include <string>

#include "platform/fonts/DeviceContext.h"

namespace qel {

// Character sets (lfCharSet, tmCharSet).
inline constexpr uint8_t ANSI_CHARSET = 0;
inline constexpr uint8_t DEFAULT_CHARSET = 1;
inline constexpr uint8_t SYMBOL_CHARSET = 2;
inline constexpr uint8_t MAC_CHARSET = 77;
inline constexpr uint8_t SHIFTJIS_CHARSET = 128;
inline constexpr uint8_t HANGEUL_CHARSET = 129;
inline constexpr uint8_t HANGUL_CHARSET = 129;
inline constexpr uint8_t JOHAB_CHARSET = 130;
inline constexpr uint8_t GB2312_CHARSET = 134;
inline constexpr uint8_t CHINESEBIG5_CHARSET = 136;
inline constexpr uint8_t GREEK_CHARSET = 161;
inline constexpr uint8_t TURKISH_CHARSET = 162;
inline constexpr uint8_t VIETNAMESE_CHARSET = 163;
inline constexpr uint8_t HEBREW_CHARSET = 177;
inline constexpr uint8_t ARABIC_CHARSET = 178;
inline constexpr uint8_t BALTIC_CHARSET = 186;
inline constexpr uint8_t RUSSIAN_CHARSET = 204;
inline constexpr uint8_t THAI_CHARSET = 222;
inline constexpr uint8_t EASTEUROPE_CHARSET = 238;
inline constexpr uint8_t OEM_CHARSET = 255;

// Weights (lfWeight, tmWeight).
inline constexpr int32_t FW_DONTCARE = 0;
inline constexpr int32_t FW_THIN = 100;
inline constexpr int32_t FW_EXTRALIGHT = 200;
inline constexpr int32_t FW_ULTRALIGHT = 200;
inline constexpr int32_t FW_LIGHT = 300;
inline constexpr int32_t FW_NORMAL = 400;
inline constexpr int32_t FW_REGULAR = 400;
inline constexpr int32_t FW_MEDIUM = 500;
inline constexpr int32_t FW_SEMIBOLD = 600;
inline constexpr int32_t FW_DEMIBOLD = 600;
inline constexpr int32_t FW_BOLD = 700;
inline constexpr int32_t FW_EXTRABOLD = 800;
inline constexpr int32_t FW_ULTRABOLD = 800;
inline constexpr int32_t FW_HEAVY = 900;
inline constexpr int32_t FW_BLACK = 900;

// lfPitchAndFamily: pitch in bits 0-1, family in bits 4-7.
inline constexpr uint8_t DEFAULT_PITCH = 0;
inline constexpr uint8_t FIXED_PITCH = 1;
inline constexpr uint8_t VARIABLE_PITCH = 2;
inline constexpr uint8_t FF_DONTCARE = 0x00;
inline constexpr uint8_t FF_ROMAN = 0x10;
inline constexpr uint8_t FF_SWISS = 0x20;
inline constexpr uint8_t FF_MODERN = 0x30;
inline constexpr uint8_t FF_SCRIPT = 0x40;
inline constexpr uint8_t FF_DECORATIVE = 0x50;

// tmPitchAndFamily bits. TMPF_FIXED_PITCH set means a variable-pitch font.
inline constexpr uint8_t TMPF_FIXED_PITCH = 0x01;
inline constexpr uint8_t TMPF_VECTOR = 0x02;
inline constexpr uint8_t TMPF_TRUETYPE = 0x04;
inline constexpr uint8_t TMPF_DEVICE = 0x08;

// lfOutPrecision, lfClipPrecision, lfQuality.
inline constexpr uint8_t OUT_DEFAULT_PRECIS = 0;
inline constexpr uint8_t OUT_STRING_PRECIS = 1;
inline constexpr uint8_t OUT_CHARACTER_PRECIS = 2;
inline constexpr uint8_t OUT_STROKE_PRECIS = 3;
inline constexpr uint8_t OUT_TT_PRECIS = 4;
inline constexpr uint8_t OUT_DEVICE_PRECIS = 5;
inline constexpr uint8_t OUT_RASTER_PRECIS = 6;
inline constexpr uint8_t OUT_TT_ONLY_PRECIS = 7;
inline constexpr uint8_t OUT_OUTLINE_PRECIS = 8;
inline constexpr uint8_t CLIP_DEFAULT_PRECIS = 0;
inline constexpr uint8_t CLIP_CHARACTER_PRECIS = 1;
inline constexpr uint8_t CLIP_STROKE_PRECIS = 2;
inline constexpr uint8_t DEFAULT_QUALITY = 0;
inline constexpr uint8_t DRAFT_QUALITY = 1;
inline constexpr uint8_t PROOF_QUALITY = 2;
inline constexpr uint8_t NONANTIALIASED_QUALITY = 3;
inline constexpr uint8_t ANTIALIASED_QUALITY = 4;
inline constexpr uint8_t CLEARTYPE_QUALITY = 5;

// Font types reported by the enumeration.
inline constexpr uint32_t RASTER_FONTTYPE = 1;
inline constexpr uint32_t DEVICE_FONTTYPE = 2;
inline constexpr uint32_t TRUETYPE_FONTTYPE = 4;

// A logical font (LOGFONTW).
struct TLogFont {
    int32_t lfHeight = 0;       // < 0: em height; > 0: cell height; 0: default
    int32_t lfWidth = 0;        // average character width; 0: natural
    int32_t lfEscapement = 0;   // tenths of a degree
    int32_t lfOrientation = 0;  // tenths of a degree
    int32_t lfWeight = 0;       // FW_*; 0 is FW_NORMAL
    uint8_t lfItalic = 0;
    uint8_t lfUnderline = 0;
    uint8_t lfStrikeOut = 0;
    uint8_t lfCharSet = 0;
    uint8_t lfOutPrecision = 0;
    uint8_t lfClipPrecision = 0;
    uint8_t lfQuality = 0;
    uint8_t lfPitchAndFamily = 0;
    std::u16string lfFaceName;  // family name; text after a U+0000 is ignored
};

// Text metrics of a realised font (TEXTMETRICW).
struct TTextMetric {
    int32_t tmHeight = 0;
    int32_t tmAscent = 0;
    int32_t tmDescent = 0;
    int32_t tmInternalLeading = 0;
    int32_t tmExternalLeading = 0;
    int32_t tmAveCharWidth = 0;
    int32_t tmMaxCharWidth = 0;
    int32_t tmWeight = 0;
    int32_t tmOverhang = 0;
    int32_t tmDigitizedAspectX = 0;
    int32_t tmDigitizedAspectY = 0;
    char16_t tmFirstChar = 0;
    char16_t tmLastChar = 0;
    char16_t tmDefaultChar = 0;
    char16_t tmBreakChar = 0;
    uint8_t tmItalic = 0;
    uint8_t tmUnderlined = 0;
    uint8_t tmStruckOut = 0;
    uint8_t tmPitchAndFamily = 0;
    uint8_t tmCharSet = 0;
};

// The ten PANOSE classification bytes of the OS/2 table.
struct TPanose {
    uint8_t bFamilyType = 0;
    uint8_t bSerifStyle = 0;
    uint8_t bWeight = 0;
    uint8_t bProportion = 0;
    uint8_t bContrast = 0;
    uint8_t bStrokeVariation = 0;
    uint8_t bArmStyle = 0;
    uint8_t bLetterform = 0;
    uint8_t bMidline = 0;
    uint8_t bXHeight = 0;
};

// Outline metrics of a realised TrueType font (OUTLINETEXTMETRICW). The
// four names are the name table's family (1), full (4), subfamily (2) and
// unique (3) names, as the Windows record reports them.
struct TOutlineTextMetric {
    uint32_t otmSize = 0;  // left as the caller set it
    TTextMetric otmTextMetrics;
    uint8_t otmFiller = 0;
    TPanose otmPanoseNumber;
    uint32_t otmfsSelection = 0;  // bits 0-5 of OS/2 fsSelection
    uint32_t otmfsType = 0;       // OS/2 fsType (embedding rights)
    int32_t otmsCharSlopeRise = 0;
    int32_t otmsCharSlopeRun = 0;
    int32_t otmItalicAngle = 0;  // tenths of a degree, counter-clockwise
    uint32_t otmEMSquare = 0;
    int32_t otmAscent = 0;
    int32_t otmDescent = 0;
    uint32_t otmLineGap = 0;
    uint32_t otmsCapEmHeight = 0;
    uint32_t otmsXHeight = 0;
    TRect otmrcFontBox;  // left, top (yMax), right, bottom (yMin)
    int32_t otmMacAscent = 0;
    int32_t otmMacDescent = 0;
    uint32_t otmMacLineGap = 0;
    uint32_t otmusMinimumPPEM = 0;
    TPoint otmptSubscriptSize;
    TPoint otmptSubscriptOffset;
    TPoint otmptSuperscriptSize;
    TPoint otmptSuperscriptOffset;
    uint32_t otmsStrikeoutSize = 0;
    int32_t otmsStrikeoutPosition = 0;
    int32_t otmsUnderscoreSize = 0;
    int32_t otmsUnderscorePosition = 0;
    std::u16string otmpFamilyName;
    std::u16string otmpFaceName;
    std::u16string otmpStyleName;
    std::u16string otmpFullName;
};

// Widths of a character (ABC): A + B + C is its advance.
struct TABC {
    int32_t abcA = 0;
    uint32_t abcB = 0;
    int32_t abcC = 0;
};

}  // namespace qel
