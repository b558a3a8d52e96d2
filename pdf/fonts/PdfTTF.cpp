/*
 * The constructor loads the cmap, head, hmtx and hhea tables, picks one cmap subtable and stores
 * where it lies and how widths are scaled. Until all of that has succeeded fFormat stays 0, and
 * every lookup then finds nothing. Find bisects the raw subtable when its ranges are in order;
 * otherwise it calls Expand, which lists the mappings once in fChars and fRecords and serves later
 * lookups from there. Both paths get glyphs from Format4Glyph or Format12Glyph and widths from
 * WidthOf, so they must stay in agreement.
 */
#include "pdf/fonts/PdfTTF.h"

#include <algorithm>
#include <string>
#include <utility>

#include "pdf/fonts/PdfFontTrueType.h"
#include "platform/fonts/Fonts.h"

namespace qel {
namespace {

constexpr uint32_t kLastCodePoint = 0x10FFFF;
// More entries than code points can only come from overlapping groups.
constexpr size_t kMaxEntries = size_t(kLastCodePoint) + 1;

using TEntries = std::vector<std::pair<char32_t, uint16_t>>;

}  // namespace

// The view points into the string, which must stay alive and unchanged while the view is used.
// Five bytes from offset 0 give fFull 2 and fCount 3, with the fifth byte as word 2. An empty
// string still gives one padding word, so empty() is true just for a view that was not set up.
TPdfTTF::TTableWords::TTableWords(const std::string* bytes, size_t from) {
    if (!bytes || from > bytes->size()) return;
    fBytes = reinterpret_cast<const uint8_t*>(bytes->data()) + from;
    const size_t n = bytes->size() - from;
    fFull = n / 2;
    fCount = fFull + 1;
    fPad = n & 1 ? fBytes[n - 1] : 0;
}

// An early return leaves an empty table, but the symbol flag of font may already have been changed
// by then.
TPdfTTF::TPdfTTF(TPdfFontTrueType* font, const TDeviceContext& dc) {
    if (!ReadFontTable(dc, "cmap", fCmapBytes)) return;
    fcmap = TTableWords(&fCmapBytes, 0);
    // Three words with the padding mean two real ones: the version and the number of subtables
    // read below.
    if (fcmap.size() < 3) return;
    // fcmap holds size/2 + 1 words; the last one is padding.
    size_t words = fcmap.size() - 1;
    uint32_t bytes = uint32_t(words * 2);
    // Reads the format word at any byte offset, or gives -1 when it does not fit. At the odd
    // offset 5 it joins the low byte of word 2 with the high byte of word 3.
    auto formatAt = [&](uint32_t off) -> int {
        if (uint64_t(off) + 2 > bytes) return -1;
        if (!(off & 1)) return fcmap[off / 2];
        return (fcmap[off / 2] & 0xFF) << 8 | fcmap[off / 2 + 1] >> 8;
    };
    // The BMP table (3/1, or a symbol 3/0) and a full-repertoire format 12
    // table (3/10, else Unicode platform 0), which wins when present.
    uint32_t offset = 0, offset12 = 0;
    bool found = false, unicode31 = false, found12 = false, windows12 = false;
    uint16_t numTables = fcmap[1];
    // An encoding record is four words, from word 2 on: platform, encoding and a 32-bit offset.
    // The scan stops at the first record that is cut off, whatever numTables says.
    for (uint32_t i = 0; i < numTables && 2 + i * 4 + 3 < words; ++i) {
        uint16_t platform = fcmap[2 + i * 4];
        uint16_t encoding = fcmap[3 + i * 4];
        uint32_t off = uint32_t(fcmap[4 + i * 4]) << 16 | fcmap[5 + i * 4];
        // The scan for the BMP table ends at 3/1.
        if (!unicode31 && platform == 3 && encoding == 0) {
            font->fIsSymbolFont = true;
            offset = off;
            found = true;
        } else if (!unicode31 && platform == 3 && encoding == 1) {
            font->fIsSymbolFont = false;
            offset = off;
            found = true;
            unicode31 = true;
        }
        // The first platform 0 table is kept, but a later 3/10 table still replaces it and ends
        // this search.
        if (!windows12 && formatAt(off) == 12) {
            if (platform == 3 && encoding == 10) {
                offset12 = off;
                found12 = windows12 = true;
            } else if (platform == 0 && !found12) {
                offset12 = off;
                found12 = true;
            }
        }
    }
    // A subtable at an odd offset (Noto CJK has one) is read from the table
    // one byte on, where it is word-aligned.
    uint32_t& chosen = found12 ? offset12 : offset;
    // Starting the view at byte 1 moves every odd offset to an even one: byte 21 becomes byte 20
    // of the new view, which is word 10. The word and byte counts must be taken again, as the view
    // is now shorter.
    if ((found12 || found) && chosen & 1) {
        fcmap = TTableWords(&fCmapBytes, 1);
        if (fcmap.size() < 3) return;
        words = fcmap.size() - 1;
        bytes = uint32_t(words * 2);
        chosen -= 1;
    }
    size_t sub = 0;
    int format = 0;
    if (found12) {
        font->fIsSymbolFont = false;
        sub = offset12 / 2;
        format = 12;
    } else {
        // Fourteen bytes are the fixed part of a format 4 subtable, up to its first end code.
        if (!found || offset & 1 || uint64_t(offset) + 14 > bytes) return;
        sub = offset / 2;
        if (fcmap[sub] != 4) return;
        format = 4;
    }

    // The head and hhea bytes are needed only during construction, so they are local. The hmtx
    // bytes are a member because fhmtx keeps pointing into them.
    std::string headBytes, hheaBytes;
    TTableWords fhead, fhhea;
    if (ReadFontTable(dc, "head", headBytes)) fhead = TTableWords(&headBytes, 0);
    if (ReadFontTable(dc, "hmtx", fHmtxBytes)) fhmtx = TTableWords(&fHmtxBytes, 0);
    if (ReadFontTable(dc, "hhea", hheaBytes)) fhhea = TTableWords(&hheaBytes, 0);
    if (fhead.size() < 10 || fhmtx.empty() || fhhea.size() < 18) return;
    // Setting fFormat is what makes the table usable, so it waits until all the tables have been
    // read.
    fWords = words;
    fSub = sub;
    fFormat = format;

    // unitsPerEm is at byte 18 of head.
    fUnitsPerEm = fhead[9];
    // Finds the highest set bit from 14 down to 4. An em of 2048 gives shift 11; an em of 1000
    // gives 9, which Scaled then ignores because 512 is not 1000.
    for (int bit = 14; bit >= 4 && !fWidths; --bit)
        if (fUnitsPerEm & (1u << bit)) {
            fShift = bit;
            fWidths = true;
        }
    fMetrics = fhhea[17];  // numberOfHMetrics, byte 34
    fFixedWidth = font->fFixedWidth;
    // Scaled needs the em and the shift, and SubtableInOrder needs the format, position and word
    // count, so both calls come after those fields are set.
    if (fWidths) fFirstWidth = Scaled(Advance(0));
    fInOrder = SubtableInOrder();
}

// An hmtx entry is two words, advance and side bearing, hence the doubling. The padding word is
// not taken for an advance; a glyph past the end gets 0.
uint32_t TPdfTTF::Advance(size_t glyph) const {
    size_t at = glyph * 2;
    return at < fhmtx.size() - 1 ? fhmtx[at] : 0;
}

// The shift divides exactly for the power-of-two em of TrueType outlines;
// another em (1000 units for CFF outlines) is divided, rounding.
uint16_t TPdfTTF::Scaled(uint32_t v) const {
    // With em 2048 an advance of 1229 gives 1229000 >> 11 = 600. With em 1200 an advance of 500
    // gives 500600 / 1200 = 417. Callers must check fWidths first: it guarantees an em of at least
    // 16, so the division cannot meet zero.
    if (fUnitsPerEm == (1u << fShift)) return uint16_t((v * 1000) >> fShift);
    if (fUnitsPerEm == 1000) return uint16_t(v);  // what the rounded division gives
    return uint16_t((v * 1000 + fUnitsPerEm / 2) / fUnitsPerEm);
}

// The fixed-width test comes first, so in such a font even glyph 0 gets the common width. In other
// fonts glyphs from fMetrics on share the last advance: with 3 metrics, glyph 10 uses entry 2.
uint16_t TPdfTTF::WidthOf(uint16_t glyph) const {
    if (!fWidths) return 0;
    if (fFixedWidth) return fFirstWidth;
    if (glyph == 0 || fMetrics == 0) return 0;
    return Scaled(Advance(glyph < fMetrics ? glyph : fMetrics - 1));
}

// Seven header words come first, then the four arrays, with one reserved word after the end codes.
// For fSub 10 and 3 segments they start at words 17, 21, 24 and 27, and fWords must be at least
// 30.
TPdfTTF::TFormat4 TPdfTTF::Format4Layout() const {
    TFormat4 f;
    if (fSub + 7 > fWords) return f;
    const size_t segCount = fcmap[fSub + 3] / 2;
    const size_t endCode = fSub + 7;
    const size_t startCode = endCode + segCount + 1;
    const size_t idDelta = startCode + segCount;
    const size_t idRangeOffset = idDelta + segCount;
    if (idRangeOffset + segCount > fWords) return f;
    return {segCount, endCode, startCode, idDelta, idRangeOffset};
}

// With range 0 the delta is added modulo 65536: 0x41 + 0xFFE3 gives glyph 36. Otherwise range is a
// byte distance from its own word: at word 29 with range 6, the third character of the segment
// reads word 29 + 3 + 2 = 34. A glyph of 0 there means no glyph, so the delta is not added. c must
// not lie before the segment's start.
uint16_t TPdfTTF::Format4Glyph(const TFormat4& f, size_t s, uint32_t c) const {
    const uint16_t delta = fcmap[f.IdDelta + s];
    const uint16_t range = fcmap[f.IdRangeOffset + s];
    if (range == 0) return uint16_t(c + delta);
    const size_t at = f.IdRangeOffset + s + range / 2 + (c - fcmap[f.StartCode + s]);
    const uint16_t g = at < fWords ? fcmap[at] : 0;
    return g ? uint16_t(g + delta) : 0;
}

// The stored count is capped by the six-word groups that really fit after the eight header words:
// 20 words left hold 3 groups.
size_t TPdfTTF::Format12Groups() const {
    if (fSub + 8 > fWords) return 0;
    return std::min<size_t>(Word32(fSub + 6), (fWords - fSub - 8) / 6);
}

// Clamping the end also keeps loops up to end from wrapping at 0xFFFFFFFF. A group that is
// reversed, or starts past the last code point, gives false.
bool TPdfTTF::Format12Range(size_t group, uint32_t& start, uint32_t& end) const {
    const size_t at = fSub + 8 + group * 6;
    start = Word32(at);
    end = std::min(Word32(at + 2), kLastCodePoint);
    return start <= end;
}

uint16_t TPdfTTF::Format12Glyph(size_t group, uint32_t start, uint32_t c) const {
    // The sum is made in 64 bits so that a huge first glyph cannot wrap round to a valid number:
    // 0xFFFFFFFF + 2 gives 0 here, not glyph 1.
    const uint64_t glyph = uint64_t(Word32(fSub + 8 + group * 6 + 4)) + (c - start);
    return glyph <= 0xFFFF ? uint16_t(glyph) : uint16_t(0);
}

// True when the subtable's segments or groups each hold a character and
// follow one another without overlapping: a character is then in at most
// one of them, found by bisection.
bool TPdfTTF::SubtableInOrder() const {
    uint32_t previousEnd = 0;
    if (fFormat == 12) {
        for (size_t g = 0, groups = Format12Groups(); g < groups; ++g) {
            uint32_t start, end;
            // The first group has no predecessor, so it may start at character 0.
            if (!Format12Range(g, start, end) || (g > 0 && start <= previousEnd)) return false;
            previousEnd = end;
        }
        return true;
    }
    const TFormat4 f = Format4Layout();
    if (fFormat != 4 || f.SegCount == 0) return false;
    for (size_t s = 0; s < f.SegCount; ++s) {
        const uint32_t start = fcmap[f.StartCode + s], end = fcmap[f.EndCode + s];
        if (end < start || (s > 0 && start <= previousEnd)) return false;
        previousEnd = end;
    }
    return true;
}

bool TPdfTTF::FindInSubtable(char32_t c, uint16_t& glyph) const {
    if (fFormat == 12) {
        // The last group starting at or before c.
        size_t lo = 0, hi = Format12Groups();
        uint32_t start = 0, end = 0;
        while (lo < hi) {
            const size_t mid = lo + (hi - lo) / 2;
            // The result can be ignored because FindInSubtable runs only after SubtableInOrder has
            // accepted every group.
            Format12Range(mid, start, end);
            if (start <= c)
                lo = mid + 1;
            else
                hi = mid;
        }
        // With groups 0x20-0x7E and 0xA0-0xFF, the character 0x80 selects the first group, whose
        // end rejects it.
        if (lo == 0 || !Format12Range(lo - 1, start, end) || c > end) return false;
        glyph = Format12Glyph(lo - 1, start, c);
        return true;
    }
    const TFormat4 f = Format4Layout();
    if (c > 0xFFFF) return false;
    // The first segment ending at or after c.
    size_t lo = 0, hi = f.SegCount;
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        if (fcmap[f.EndCode + mid] < c)
            lo = mid + 1;
        else
            hi = mid;
    }
    // The segment found ends at or after c but may start after it, in which case c lies in a gap.
    if (lo == f.SegCount || fcmap[f.StartCode + lo] > c) return false;
    glyph = Format4Glyph(f, lo, c);
    return true;
}

// A false result leaves record untouched. This is not const because a table out of order is
// expanded on the first call.
bool TPdfTTF::Find(char32_t c, TUsedWide& record) {
    if (fFormat == 0) return false;
    if (fInOrder && !fExpanded) {
        uint16_t glyph = 0;
        if (!FindInSubtable(c, glyph)) return false;
        record = {WidthOf(glyph), glyph};
        return true;
    }
    Expand();
    auto it = std::lower_bound(fChars.begin(), fChars.end(), c);
    if (it == fChars.end() || *it != c) return false;
    record = fRecords[size_t(it - fChars.begin())];
    return true;
}

const std::vector<char32_t>& TPdfTTF::Chars() {
    Expand();
    return fChars;
}

const std::vector<TUsedWide>& TPdfTTF::Records() {
    Expand();
    return fRecords;
}

// The flag is set before the work, so an empty table is also handled once and the returned
// references keep their contents afterwards.
void TPdfTTF::Expand() {
    if (fExpanded) return;
    fExpanded = true;
    if (fFormat == 0) return;
    TEntries entries;
    if (fFormat == 12) {
        const size_t groups = Format12Groups();
        size_t total = 0;
        for (size_t g = 0; g < groups && total < kMaxEntries; ++g) {
            uint32_t start, end;
            if (Format12Range(g, start, end)) total += size_t(end - start) + 1;
        }
        entries.reserve(std::min(total, kMaxEntries));
        for (size_t g = 0; g < groups; ++g) {
            uint32_t start, end;
            if (!Format12Range(g, start, end)) continue;
            // The cap bounds memory when many groups repeat the same large range; mappings past it
            // are dropped.
            for (uint32_t c = start; c <= end && entries.size() < kMaxEntries; ++c)
                entries.emplace_back(char32_t(c), Format12Glyph(g, start, c));
        }
    } else {
        const TFormat4 f = Format4Layout();
        size_t total = 0;
        for (size_t s = 0; s < f.SegCount; ++s)
            if (fcmap[f.EndCode + s] >= fcmap[f.StartCode + s])
                total += size_t(fcmap[f.EndCode + s]) - fcmap[f.StartCode + s] + 1;
        entries.reserve(total);
        for (size_t s = 0; s < f.SegCount; ++s) {
            const uint32_t start = fcmap[f.StartCode + s], end = fcmap[f.EndCode + s];
            // c is wider than 16 bits so that a segment ending at 0xFFFF can finish the loop.
            for (uint32_t c = start; c <= end && end >= start; ++c)
                entries.emplace_back(char32_t(c), Format4Glyph(f, s, c));
        }
    }
    // The lookups bisect: a table out of order is sorted, the first mapping
    // of a character kept.
    auto byChar = [](const auto& a, const auto& b) { return a.first < b.first; };
    auto sameChar = [](const auto& a, const auto& b) { return a.first == b.first; };
    if (!fInOrder) {
        // The sort must be stable for the first mapping to win: (0x41, 5), (0x30, 9), (0x41, 7)
        // becomes (0x30, 9), (0x41, 5).
        std::stable_sort(entries.begin(), entries.end(), byChar);
        entries.erase(std::unique(entries.begin(), entries.end(), sameChar), entries.end());
    }
    fChars.resize(entries.size());
    fRecords.resize(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        fChars[i] = entries[i].first;
        fRecords[i] = {WidthOf(entries[i].second), entries[i].second};
    }
}

}  // namespace qel
