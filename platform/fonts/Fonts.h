// The font services of the graphics interface, on fontconfig and FreeType:
// the installed outline families, logical fonts selected into a device
// context, their metrics and advance widths, and the raw tables of the font
// file behind them. A logical font always realises on some installed sfnt
// font with TrueType (glyf) or CFF outlines. Safe from several threads at
// once: handles are shared by all threads (a table under a lock), while a
// device context and the fonts selected into it serve one thread at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fonts/DeviceContext.h"
#include "platform/fonts/FontRecords.h"

namespace qel {

class TFontFace;

// ---- Installed families (EnumFontFamiliesExW)

// One enumerated family (ENUMLOGFONTEXW).
struct TEnumLogFont {
    TLogFont elfLogFont;  // face name, weight, italic, character set, pitch
    std::u16string elfFullName;
    std::u16string elfStyle;
    std::u16string elfScript;  // name of the character set, e.g. u"Western"
};

// Called once per family; returning 0 ends the enumeration.
using TFontEnumProc = std::function<int(const TEnumLogFont& font, uint32_t fontType)>;

// With an empty lfFaceName: every family name of the installed outline
// faces (each name fontconfig knows, Latin and localised alike) and every
// Windows alias whose target is installed, once each. With a face name: one
// entry per face of that family. DEFAULT_CHARSET lists every family; another
// character set only the families serving it. Font type TRUETYPE_FONTTYPE.
// Returns the last value the callback returned, 1 when it was never called.
int EnumFontFamiliesEx(const TDeviceContext& dc, const TLogFont& filter, const TFontEnumProc& proc);
std::vector<TEnumLogFont> EnumFontFamiliesEx(const TDeviceContext& dc, const TLogFont& filter);
// The entries of EnumFontFamiliesEx whose face names hold word (ASCII case
// ignored), in its order. Before the installed faces are listed in full,
// only the files of the families holding it are read.
std::vector<TEnumLogFont> EnumFontFamiliesHolding(const TDeviceContext& dc, const TLogFont& filter,
                                                  std::string_view word);

// Makes a font file available to this process (AddFontResourceEx with
// FR_PRIVATE). Returns the number of faces added, 0 when it is unusable.
int AddFontResource(const std::string& path);

// ---- Logical fonts

// Realises a logical font: a Windows alias name first (see FontAliases.h),
// else fontconfig's match for family, weight and slant; only glyf or CFF
// faces are taken, with DejaVu Sans or any installed such face as the last
// resort. Never 0.
HFONT CreateFontIndirect(const TLogFont& logFont);
// The font a new device context starts with (the System font: cell height
// 16, bold, the default sans-serif family). Deleting it does nothing.
HFONT GetStockFont();
// Selects a font; returns the previously selected one, or 0 (selecting
// nothing) when font is not a live handle.
HFONT SelectObject(TDeviceContext& dc, HFONT font);
// Frees a font. False for an unknown handle or a font still selected.
bool DeleteObject(HFONT font);
// The logical font a handle was created from.
bool GetObject(HFONT font, TLogFont& logFont);

// ---- Metrics of the selected font
// Every query answers for the font selected into dc (the stock font when
// none is). They fail (false, GDI_ERROR) only when no outline font is
// installed at all.

bool GetTextMetrics(const TDeviceContext& dc, TTextMetric& metrics);
// otmSize is left as the caller set it.
bool GetOutlineTextMetrics(const TDeviceContext& dc, TOutlineTextMetric& metrics);
// Advance widths of the characters first..last into widths[0..last-first],
// from the unscaled hmtx advances; a missing character has the advance of
// glyph 0. False when first > last.
bool GetCharWidth32(const TDeviceContext& dc, uint32_t first, uint32_t last, int32_t* widths);
// A, B and C widths of first..last; A + B + C is the advance.
bool GetCharABCWidths(const TDeviceContext& dc, uint32_t first, uint32_t last, TABC* widths);
// The extent of a string: the sum of the advances rounded per character
// (a surrogate pair is one character; characters the font lacks measured as
// GetCharAdvance does), cy = tmHeight.
bool GetTextExtentPoint32(const TDeviceContext& dc, const char16_t* text, int count, TSize& size);
// The family name of the face the selected font realised on.
std::u16string GetTextFace(const TDeviceContext& dc);

// ---- Glyphs

constexpr uint32_t GGI_MARK_NONEXISTING_GLYPHS = 1;
// Glyph index of every UTF-16 code unit; a missing one gives 0, or 0xFFFF
// with GGI_MARK_NONEXISTING_GLYPHS. Returns count, GDI_ERROR on failure.
uint32_t GetGlyphIndices(const TDeviceContext& dc, const char16_t* text, int count, uint16_t* glyphs,
                         uint32_t flags = 0);
// Glyph index of a code point; 0 when the font lacks it.
uint32_t GetGlyphIndex(const TDeviceContext& dc, char32_t codePoint);
// How strongly a glyph of the selected font may be emboldened by simulation,
// 1 for most: a glyph of very many strokes (more than 16 contours, such as
// 𪚥) takes less, in proportion, down to 0.25, so that its counters stay
// open.
double GetGlyphBoldStrength(const TDeviceContext& dc, uint32_t glyph);
// The advance of a glyph of the selected font in logical units (GDI's
// GetCharWidthI for one glyph); 0 for an unknown glyph.
int32_t GetGlyphAdvance(const TDeviceContext& dc, uint32_t glyph);

// ---- Per-character fallback
// A font that lacks a character draws it with another installed face, the
// first that has the character of: for a pictograph, fontconfig's emoji
// faces; the context's fall-back family (TDeviceContext::FallbackFamily)
// when it has the font's style (serif or sans); fontconfig's sorted list for
// that style, the font's weight and slant; the fall-back family of the other
// style. Symbol fonts never fall back, nor does anything when the context's
// FontFallback is off.

// The face that draws c with the font selected in dc.
struct TCharacterFace {
    std::u16string Family;  // a family name of the face, as installed
    std::string Path;
    uint32_t FaceIndex = 0;
    uint32_t Glyph = 0;     // 0: no installed face has c
    bool Fallback = false;  // not the selected font's own face
};
bool GetCharacterFace(const TDeviceContext& dc, char32_t c, TCharacterFace& face);

// A face of the selected font's style (serif or sans, with its weight and
// slant) that has every character of chars: for a word the selected face
// cannot set whole; an emoji face when chars are all pictographs. False when
// no installed face has them all, or fallback is off.
bool GetStyleFace(const TDeviceContext& dc, std::u32string_view chars, TCharacterFace& face);

// The advance of c in an installed face at the selected font's size.
int32_t GetCharAdvanceInFace(const TDeviceContext& dc, const std::string& path, uint32_t faceIndex, char32_t c);

// The advance of c in logical units: the selected font's, or the advance in
// the face that draws it, at the selected font's size. A character no face
// has takes the selected font's missing glyph.
int32_t GetCharAdvance(const TDeviceContext& dc, char32_t c);

// ---- Raw font data (GetFontData)

constexpr uint32_t GDI_ERROR = 0xFFFFFFFF;

// The table argument of GetFontData for a four-letter tag ("cmap"; a shorter
// tag is padded with spaces): the tag's bytes in memory order, i.e. the
// byte-swapped big-endian tag.
constexpr uint32_t FontTableTag(std::string_view tag) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i) v |= uint32_t(uint8_t(i < tag.size() ? tag[i] : ' ')) << (8 * i);
    return v;
}

// Reads size bytes of a table from offset into buffer and returns the
// number read (fewer at the end of the table). Table 0 is the whole file; for
// a member of a collection it and FontTableTag("ttcf") give the whole
// collection ("ttcf" is absent from a single font). A null buffer or size 0
// returns the size from offset to the end. GDI_ERROR when the table is
// absent or offset lies beyond it.
uint32_t GetFontData(const TDeviceContext& dc, uint32_t table, uint32_t offset, void* buffer, uint32_t size);

// The font file behind the selected font.
struct TFontFileInfo {
    std::string Path;
    uint32_t FaceIndex = 0;  // face of a collection, 0 for a single font
    uint32_t FaceCount = 1;  // faces in the file
    bool IsCollection = false;
    std::string PostScriptName;  // empty when the face has none
    std::u16string Family;       // as GetTextFace
    bool CffOutlines = false;    // OpenType with a 'CFF ' table instead of glyf
};
bool GetFontFileInfo(const TDeviceContext& dc, TFontFileInfo& info);
// The opened face of the font selected in dc (the one GetFontFileInfo
// describes); null when the font has none.
const TFontFace* SelectedFontFace(const TDeviceContext& dc);

// Drops the pages of the font files that fonts are read from out of the
// process's memory; they are read again when needed. Before a step that
// needs much memory for a while (subsetting a font).
void ReleaseFontFilePages();

// The styles the selected font asks for that its face lacks, to be drawn by
// simulation: bold when lfWeight is FW_SEMIBOLD or more and the face's
// weight class (OS/2, else head macStyle) is below FW_SEMIBOLD; italic when
// lfItalic is set and the face is neither italic nor oblique (OS/2
// fsSelection bits 0 and 9, head macStyle bit 1, post italic angle).
struct TFontSimulations {
    bool Bold = false;
    bool Italic = false;
};
TFontSimulations GetFontSimulations(const TDeviceContext& dc);

}  // namespace qel
