/*
 * Turns unscaled sfnt values and a logical font into Windows-style metric records. The requested
 * height is first resolved to an em size in pixels, and that becomes 16.16 factors for each axis.
 * The record builders pass font units through those factors, so they need the scale made from the
 * same metrics. The outline record embeds the text record, and character set and pitch are derived
 * separately from the OS/2 bits and PANOSE bytes. The functions keep no state between calls.
 */
#include "platform/fonts/FontMetrics.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdlib>

namespace qel {

namespace {

// Largest em height served; keeps every product inside 64 bits.
constexpr int64_t kMaxPpem = 1 << 20;

// Code page range bits of the OS/2 table and the character set of each.
struct TCodePageBit {
    int Bit;
    uint8_t CharSet;
};
// Ascending bit order matters: PrimaryCharSet returns the first match, so bits 17 and 18 together
// give SHIFTJIS_CHARSET.
constexpr TCodePageBit kCodePageBits[] = {
    {0, ANSI_CHARSET},       {1, EASTEUROPE_CHARSET},   {2, RUSSIAN_CHARSET},   {3, GREEK_CHARSET},
    {4, TURKISH_CHARSET},    {5, HEBREW_CHARSET},       {6, ARABIC_CHARSET},    {7, BALTIC_CHARSET},
    {8, VIETNAMESE_CHARSET}, {16, THAI_CHARSET},        {17, SHIFTJIS_CHARSET}, {18, GB2312_CHARSET},
    {19, HANGUL_CHARSET},    {20, CHINESEBIG5_CHARSET}, {21, JOHAB_CHARSET},    {29, MAC_CHARSET},
    {30, OEM_CHARSET},       {31, SYMBOL_CHARSET},
};

// winAscent and |winDescent|, or the hhea values when both are 0.
void CellOf(const TSfntMetrics& m, int32_t& ascent, int32_t& descent) {
    ascent = m.WinAscent;
    // Read as signed and made positive, so a descent stored as 65102 (-434) counts as 434.
    descent = std::abs(int32_t(int16_t(m.WinDescent)));
    if (ascent + descent == 0) {
        ascent = m.Ascender;
        // The hhea descender is normally negative below the baseline, hence the sign change.
        descent = -int32_t(m.Descender);
    }
}

// Saturates at the 32-bit limits instead of wrapping.
int32_t Clamp(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

}  // namespace

int32_t ScaleFontUnits(int64_t v, int64_t scale) { return Clamp(FT_MulFix(FT_Long(v), FT_Long(scale))); }

int32_t PpemForHeight(const TSfntMetrics& m, int32_t lfHeight) {
    // Widened before negation, because -INT32_MIN does not fit in 32 bits.
    if (lfHeight < 0) return int32_t(std::min<int64_t>(-int64_t(lfHeight), kMaxPpem));
    int64_t cellHeight = lfHeight == 0 ? 16 : lfHeight;
    int32_t ascent, descent;
    CellOf(m, ascent, descent);
    int64_t cell = int64_t(ascent) + descent;
    // Without a usable cell or em, the requested height itself serves as the em height.
    if (cell <= 0 || m.UnitsPerEm == 0) return int32_t(std::min(cellHeight, kMaxPpem));
    // With 2048 units per em and a cell of 1854 + 434 = 2288, height 16 gives 2048 × 16 / 2288 =
    // 14.3, so 14.
    int64_t ppem = MulDiv(m.UnitsPerEm, int(cellHeight), int(cell));
    if (ppem < 0) return int32_t(kMaxPpem);  // beyond 32 bits
    return int32_t(std::min(ppem, kMaxPpem));
}

TFontScale FontScaleFor(const TSfntMetrics& m, const TLogFont& lf) {
    TFontScale s;
    s.Ppem = PpemForHeight(m, lf.lfHeight);
    // Both factors stay 0 here, so every scaled metric comes out 0.
    if (m.UnitsPerEm == 0) return s;
    // 14 pixels over 2048 units gives 14 × 65536 / 2048 = 448.
    s.YScale = FT_MulDiv(s.Ppem, 0x10000, m.UnitsPerEm);
    s.XScale = s.YScale;
    if (lf.lfWidth != 0 && m.XAvgCharWidth > 0) {
        int64_t width = std::min<int64_t>(std::abs(int64_t(lf.lfWidth)), kMaxPpem);
        // Replaces only the horizontal factor; Ppem and YScale still follow the height. Width 10
        // with an average of 1024 units gives 640, which scales 1024 back to 10.
        s.XScale = FT_MulDiv(FT_Long(width), 0x10000, m.XAvgCharWidth);
    }
    return s;
}

uint8_t PitchAndFamilyOf(const TSfntMetrics& m) {
    bool monospaced = m.FixedWidth || m.Panose.bProportion == 9;
    uint8_t family = FF_DONTCARE;
    // Order decides: script and decorative win over monospaced, which wins over the serif style.
    if (m.Panose.bFamilyType == 3)
        family = FF_SCRIPT;
    else if (m.Panose.bFamilyType == 4)
        family = FF_DECORATIVE;
    else if (monospaced)
        family = FF_MODERN;
    else if (m.Panose.bSerifStyle >= 2 && m.Panose.bSerifStyle <= 10)
        family = FF_ROMAN;
    else if (m.Panose.bSerifStyle >= 11 && m.Panose.bSerifStyle <= 15)
        family = FF_SWISS;
    return uint8_t(family | TMPF_VECTOR | TMPF_TRUETYPE | (monospaced ? 0 : TMPF_FIXED_PITCH));
}

uint8_t PrimaryCharSet(uint32_t codePageRange1) {
    for (const TCodePageBit& b : kCodePageBits)
        if (codePageRange1 & (uint32_t(1) << b.Bit)) return b.CharSet;
    // Also reached when only bits outside the table are set.
    return ANSI_CHARSET;
}

bool SupportsCharSet(uint32_t codePageRange1, uint8_t charSet) {
    if (charSet == DEFAULT_CHARSET) return true;
    // A font declaring no code pages serves ANSI alone, matching the PrimaryCharSet fallback.
    if (codePageRange1 == 0) return charSet == ANSI_CHARSET;
    for (const TCodePageBit& b : kCodePageBits)
        if (b.CharSet == charSet && (codePageRange1 & (uint32_t(1) << b.Bit))) return true;
    return false;
}

TTextMetric MakeTextMetric(const TSfntMetrics& m, const TFontScale& scale, const TLogFont& lf, int logPixels) {
    auto sx = [&](int64_t v) { return ScaleFontUnits(v, scale.XScale); };
    auto sy = [&](int64_t v) { return ScaleFontUnits(v, scale.YScale); };
    int32_t ascent, descent;
    CellOf(m, ascent, descent);

    TTextMetric tm;
    tm.tmAscent = sy(ascent);
    tm.tmDescent = sy(descent);
    // Sums the rounded parts so that height always equals ascent plus descent; scaling the
    // unrounded sum could differ by one.
    tm.tmHeight = tm.tmAscent + tm.tmDescent;
    tm.tmInternalLeading = sy(int64_t(ascent) + descent - m.UnitsPerEm);
    int64_t hheaHeight = int64_t(m.Ascender) - m.Descender;
    // The line gap is reduced by whatever the cell already exceeds the hhea height, and never goes
    // below 0. A gap of 300 with cell 2288 and hhea height 2188 leaves 200 units.
    tm.tmExternalLeading = std::max(0, sy(int64_t(m.LineGap) - ((int64_t(ascent) + descent) - hheaHeight)));
    tm.tmAveCharWidth = std::max(1, sx(m.XAvgCharWidth));
    tm.tmMaxCharWidth = sx(int64_t(m.XMax) - m.XMin);
    tm.tmWeight = m.WeightClass != 0 ? m.WeightClass : int32_t(FW_NORMAL);
    tm.tmOverhang = 0;
    tm.tmDigitizedAspectX = logPixels;
    tm.tmDigitizedAspectY = logPixels;
    tm.tmFirstChar = m.FirstCharIndex;
    tm.tmLastChar = m.LastCharIndex;
    bool v2 = m.HasOS2 && m.OS2Version >= 2;
    tm.tmDefaultChar = v2 ? m.DefaultChar : 0;
    tm.tmBreakChar = v2 ? m.BreakChar : u' ';
    // Italic comes from the font's own selection bit, whereas underline and strikeout below come
    // from the request.
    tm.tmItalic = (m.FsSelection & 1) ? 255 : 0;
    tm.tmUnderlined = lf.lfUnderline ? 255 : 0;
    tm.tmStruckOut = lf.lfStrikeOut ? 255 : 0;
    tm.tmPitchAndFamily = PitchAndFamilyOf(m);
    uint8_t primary = PrimaryCharSet(m.CodePageRange1);
    // DEFAULT_CHARSET is excluded first because SupportsCharSet accepts it for any font; the
    // record then reports the primary set instead.
    tm.tmCharSet =
        lf.lfCharSet != DEFAULT_CHARSET && SupportsCharSet(m.CodePageRange1, lf.lfCharSet) ? lf.lfCharSet : primary;
    return tm;
}

TOutlineTextMetric MakeOutlineTextMetric(const TSfntMetrics& m, const TFontScale& scale, const TLogFont& lf,
                                         int logPixels) {
    auto sx = [&](int64_t v) { return ScaleFontUnits(v, scale.XScale); };
    auto sy = [&](int64_t v) { return ScaleFontUnits(v, scale.YScale); };
    // Negative values become 0 rather than wrapping to huge unsigned numbers.
    auto unsignedY = [&](int64_t v) { return uint32_t(std::max(0, sy(v))); };

    TOutlineTextMetric otm;
    otm.otmTextMetrics = MakeTextMetric(m, scale, lf, logPixels);
    otm.otmPanoseNumber = m.Panose;
    otm.otmfsSelection = m.FsSelection & 0x3F;
    otm.otmfsType = m.FsType;
    otm.otmsCharSlopeRise = m.CaretSlopeRise;
    otm.otmsCharSlopeRun = m.CaretSlopeRun;
    // 16.16 degrees times 10 gives tenths: -12.0 degrees becomes -120.
    otm.otmItalicAngle = Clamp(FT_MulFix(m.ItalicAngle, 10));
    otm.otmEMSquare = m.UnitsPerEm;
    otm.otmAscent = sy(m.TypoAscender);
    otm.otmDescent = sy(m.TypoDescender);
    otm.otmLineGap = unsignedY(m.TypoLineGap);
    bool v2 = m.HasOS2 && m.OS2Version >= 2;
    otm.otmsCapEmHeight = v2 ? unsignedY(m.CapHeight) : 0;
    otm.otmsXHeight = v2 ? unsignedY(m.XHeight) : 0;
    otm.otmrcFontBox = {sx(m.XMin), sy(m.YMax), sx(m.XMax), sy(m.YMin)};
    otm.otmMacAscent = sy(m.Ascender);
    otm.otmMacDescent = sy(m.Descender);
    otm.otmMacLineGap = unsignedY(m.LineGap);
    otm.otmusMinimumPPEM = m.LowestRecPPEM;
    otm.otmptSubscriptSize = {sx(m.SubscriptXSize), sy(m.SubscriptYSize)};
    otm.otmptSubscriptOffset = {sx(m.SubscriptXOffset), sy(m.SubscriptYOffset)};
    otm.otmptSuperscriptSize = {sx(m.SuperscriptXSize), sy(m.SuperscriptYSize)};
    otm.otmptSuperscriptOffset = {sx(m.SuperscriptXOffset), sy(m.SuperscriptYOffset)};
    otm.otmsStrikeoutSize = unsignedY(m.StrikeoutSize);
    otm.otmsStrikeoutPosition = sy(m.StrikeoutPosition);
    otm.otmsUnderscoreSize = sy(m.UnderlineThickness);
    otm.otmsUnderscorePosition = sy(m.UnderlinePosition);
    return otm;
}

}  // namespace qel
