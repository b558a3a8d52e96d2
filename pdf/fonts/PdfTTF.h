// TPdfTTF: the character table of a Unicode sibling, read from the cmap
// (format 12 for characters beyond U+FFFF, else format 4), head, hhea and
// hmtx tables of its font. A subtable whose ranges are in order is looked up
// where it lies; the whole list of characters is only made when asked for
// (or when the ranges overlap or are out of order).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pdf/fonts/PdfFontTrueType.h"

namespace qel {

class TDeviceContext;

class TPdfTTF {
public:
    // Reads the tables of the font selected in dc and sets unicodeFont's
    // symbol flag. The table is empty (or width-less) when a table is
    // missing or unusable.
    TPdfTTF(TPdfFontTrueType* unicodeFont, const TDeviceContext& dc);
    TPdfTTF(const TPdfTTF&) = delete;
    TPdfTTF& operator=(const TPdfTTF&) = delete;

    // The record of c (its glyph and width, zero when the table maps c to
    // no glyph); false when the table lacks c.
    bool Find(char32_t c, TUsedWide& record);
    // The whole table: the characters ascending, and their records.
    const std::vector<char32_t>& Chars();
    const std::vector<TUsedWide>& Records();

private:
    // A font table's big-endian words, read in place from byte `from` on as
    // if copied into host order: size()/2 + 1 words, the last one padding
    // (an odd last byte as its low byte, as such a copy leaves it).
    class TTableWords {
    public:
        TTableWords() = default;
        TTableWords(const std::string* bytes, size_t from);
        size_t size() const { return fCount; }
        bool empty() const { return fCount == 0; }
        uint16_t operator[](size_t i) const {
            if (i < fFull) return uint16_t(fBytes[2 * i] << 8 | fBytes[2 * i + 1]);
            return fPad;
        }

    private:
        const uint8_t* fBytes = nullptr;
        size_t fFull = 0, fCount = 0;
        uint16_t fPad = 0;
    };

    // Word offsets of a format 4 subtable's arrays; no segments when they
    // do not fit in the table.
    struct TFormat4 {
        size_t SegCount = 0, EndCode = 0, StartCode = 0, IdDelta = 0, IdRangeOffset = 0;
    };

    uint32_t Word32(size_t at) const { return uint32_t(fcmap[at]) << 16 | fcmap[at + 1]; }
    TFormat4 Format4Layout() const;
    uint16_t Format4Glyph(const TFormat4& f, size_t segment, uint32_t c) const;
    size_t Format12Groups() const;
    bool Format12Range(size_t group, uint32_t& start, uint32_t& end) const;
    uint16_t Format12Glyph(size_t group, uint32_t start, uint32_t c) const;
    uint32_t Advance(size_t glyph) const;
    uint16_t Scaled(uint32_t v) const;
    uint16_t WidthOf(uint16_t glyph) const;
    bool SubtableInOrder() const;
    bool FindInSubtable(char32_t c, uint16_t& glyph) const;
    void Expand();

    std::string fCmapBytes, fHmtxBytes;
    TTableWords fcmap, fhmtx;
    size_t fWords = 0;  // words of fcmap, without the padding
    size_t fSub = 0;    // the chosen subtable, in words
    int fFormat = 0;    // 4 or 12; 0 for an empty table
    bool fInOrder = false;
    // Widths: none when the em has no bit from 14 down to 4.
    bool fWidths = false;
    bool fFixedWidth = false;
    uint16_t fUnitsPerEm = 0;
    int fShift = 0;
    size_t fMetrics = 0;  // numberOfHMetrics
    uint16_t fFirstWidth = 0;
    bool fExpanded = false;
    std::vector<char32_t> fChars;
    std::vector<TUsedWide> fRecords;
};

}  // namespace qel
