// Metric records of a realised TrueType font computed from the unscaled
// values of its sfnt tables. Font units become logical units through
// S(v) = v × ppem / unitsPerEm, rounded half away from zero in 16.16 steps
// as the font engine scales.
#pragma once

#include <cstdint>

#include "platform/fonts/FontRecords.h"

namespace qel {

// The values of the head, hhea, OS/2 and post tables the metrics use. A
// missing table leaves its values 0.
struct TSfntMetrics {
    // head
    uint16_t UnitsPerEm = 0;
    int16_t XMin = 0, YMin = 0, XMax = 0, YMax = 0;
    uint16_t LowestRecPPEM = 0;
    // hhea
    int16_t Ascender = 0, Descender = 0, LineGap = 0;
    int16_t CaretSlopeRise = 0, CaretSlopeRun = 0;
    // OS/2
    bool HasOS2 = false;
    uint16_t OS2Version = 0;
    int16_t XAvgCharWidth = 0;
    uint16_t WeightClass = 0;
    uint16_t FsType = 0;
    int16_t SubscriptXSize = 0, SubscriptYSize = 0, SubscriptXOffset = 0, SubscriptYOffset = 0;
    int16_t SuperscriptXSize = 0, SuperscriptYSize = 0, SuperscriptXOffset = 0, SuperscriptYOffset = 0;
    int16_t StrikeoutSize = 0, StrikeoutPosition = 0;
    TPanose Panose;
    uint16_t FsSelection = 0;
    uint16_t FirstCharIndex = 0, LastCharIndex = 0;
    int16_t TypoAscender = 0, TypoDescender = 0, TypoLineGap = 0;
    uint16_t WinAscent = 0, WinDescent = 0;
    uint32_t CodePageRange1 = 0;
    int16_t XHeight = 0, CapHeight = 0;       // version 2 and later
    uint16_t DefaultChar = 0, BreakChar = 0;  // version 2 and later
    // post
    int32_t ItalicAngle = 0;  // 16.16 degrees
    int16_t UnderlinePosition = 0, UnderlineThickness = 0;
    // Every glyph has the same advance (the font engine's fixed-width flag).
    bool FixedWidth = false;
};

// 16.16 factors from font units to logical units.
struct TFontScale {
    int32_t Ppem = 0;
    int64_t XScale = 0;
    int64_t YScale = 0;
};

// v in font units scaled by a 16.16 factor, rounded half away from zero.
int32_t ScaleFontUnits(int64_t v, int64_t scale);

// The em height in pixels of a logical font height: -h for h < 0; for h > 0
// the cell (winAscent + winDescent, else the hhea ascender - descender) is h
// pixels high; 0 asks for the default cell of 16 pixels.
int32_t PpemForHeight(const TSfntMetrics& m, int32_t lfHeight);

// Scales for a logical font. A non-zero lfWidth stretches the font
// horizontally so that its average character width becomes |lfWidth|.
TFontScale FontScaleFor(const TSfntMetrics& m, const TLogFont& lf);

// tmPitchAndFamily: TMPF_FIXED_PITCH unless monospaced, the family from the
// PANOSE bytes, TMPF_VECTOR and TMPF_TRUETYPE.
uint8_t PitchAndFamilyOf(const TSfntMetrics& m);

// The character set a font serves first (from its OS/2 code page ranges;
// ANSI when it declares none), and whether it serves a given one.
uint8_t PrimaryCharSet(uint32_t codePageRange1);
bool SupportsCharSet(uint32_t codePageRange1, uint8_t charSet);

// The records; logPixels gives tmDigitizedAspectX/Y. The names of the
// outline record are left empty.
TTextMetric MakeTextMetric(const TSfntMetrics& m, const TFontScale& scale, const TLogFont& lf, int logPixels);
TOutlineTextMetric MakeOutlineTextMetric(const TSfntMetrics& m, const TFontScale& scale, const TLogFont& lf,
                                         int logPixels);

}  // namespace qel
