#include "pdf/fonts/PdfTTF.h"

#include <algorithm>
#include <string>
#include <utility>

#include "pdf/fonts/PdfFontTrueType.h"
#include "platform/Fonts.h"

namespace qel {
namespace {

constexpr uint32_t kLastCodePoint = 0x10FFFF;
// More entries than code points can only come from overlapping groups.
constexpr size_t kMaxEntries = size_t(kLastCodePoint) + 1;

using TEntries = std::vector<std::pair<char32_t, uint16_t>>;

// A font table's big-endian words, read in place from byte `from` on as if
// copied into host order: size()/2 + 1 words, the last one padding (an odd
// last byte as its low byte, as such a copy leaves it).
class TTableWords {
public:
    TTableWords() = default;
    TTableWords(const std::string* bytes, size_t from) {
        if (!bytes || from > bytes->size()) return;
        fBytes = reinterpret_cast<const uint8_t*>(bytes->data()) + from;
        const size_t n = bytes->size() - from;
        fFull = n / 2;
        fCount = fFull + 1;
        fPad = n & 1 ? fBytes[n - 1] : 0;
    }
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

// Format 4 at word sub: segments of 16-bit characters.
void ReadFormat4(const TTableWords& cmap, size_t words, size_t sub, TEntries& out) {
    if (sub + 7 > words) return;
    const size_t segCount = cmap[sub + 3] / 2;
    const size_t endCode = sub + 7;
    const size_t startCode = endCode + segCount + 1;
    const size_t idDelta = startCode + segCount;
    const size_t idRangeOffset = idDelta + segCount;
    if (idRangeOffset + segCount > words) return;
    size_t total = 0;
    for (size_t s = 0; s < segCount; ++s)
        if (cmap[endCode + s] >= cmap[startCode + s])
            total += size_t(cmap[endCode + s]) - cmap[startCode + s] + 1;
    out.reserve(total);
    for (size_t s = 0; s < segCount; ++s) {
        uint32_t start = cmap[startCode + s], end = cmap[endCode + s];
        uint16_t delta = cmap[idDelta + s];
        uint16_t range = cmap[idRangeOffset + s];
        for (uint32_t c = start; c <= end && end >= start; ++c) {
            uint16_t glyph = 0;
            if (range == 0) {
                glyph = uint16_t(c + delta);
            } else {
                size_t at = idRangeOffset + s + range / 2 + (c - start);
                uint16_t g = at < words ? cmap[at] : 0;
                glyph = g ? uint16_t(g + delta) : 0;
            }
            out.emplace_back(char32_t(c), glyph);
        }
    }
}

// Format 12 at word sub: groups of consecutive characters and glyphs, 32-bit
// fields read as high word then low word.
void ReadFormat12(const TTableWords& cmap, size_t words, size_t sub, TEntries& out) {
    if (sub + 8 > words) return;
    auto at32 = [&](size_t w) { return uint32_t(cmap[w]) << 16 | cmap[w + 1]; };
    const size_t groups = std::min<size_t>(at32(sub + 6), (words - sub - 8) / 6);
    const size_t first = sub + 8;
    auto range = [&](size_t g, uint32_t& start, uint32_t& end) {
        start = at32(first + g * 6);
        end = std::min(at32(first + g * 6 + 2), kLastCodePoint);
        return start <= end;
    };
    size_t total = 0;
    for (size_t g = 0; g < groups && total < kMaxEntries; ++g) {
        uint32_t start, end;
        if (range(g, start, end)) total += size_t(end - start) + 1;
    }
    out.reserve(std::min(total, kMaxEntries));
    for (size_t g = 0; g < groups; ++g) {
        uint32_t start, end;
        if (!range(g, start, end)) continue;
        const uint32_t glyph0 = at32(first + g * 6 + 4);
        for (uint32_t c = start; c <= end && out.size() < kMaxEntries; ++c) {
            uint64_t glyph = uint64_t(glyph0) + (c - start);
            out.emplace_back(char32_t(c), glyph <= 0xFFFF ? uint16_t(glyph) : uint16_t(0));
        }
    }
}

}  // namespace

TPdfTTF::TPdfTTF(TPdfFontTrueType* font, const TDeviceContext& dc) {
    std::string cmapBytes, headBytes, hmtxBytes, hheaBytes;
    if (!ReadFontTable(dc, "cmap", cmapBytes)) return;
    TTableWords fcmap(&cmapBytes, 0);
    if (fcmap.size() < 3) return;
    // fcmap holds size/2 + 1 words; the last one is padding.
    size_t words = fcmap.size() - 1;
    uint32_t bytes = uint32_t(words * 2);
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
    if ((found12 || found) && chosen & 1) {
        fcmap = TTableWords(&cmapBytes, 1);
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
        if (!found || offset & 1 || uint64_t(offset) + 14 > bytes) return;
        sub = offset / 2;
        if (fcmap[sub] != 4) return;
        format = 4;
    }

    TTableWords fhead, fhmtx, fhhea;
    if (ReadFontTable(dc, "head", headBytes)) fhead = TTableWords(&headBytes, 0);
    if (ReadFontTable(dc, "hmtx", hmtxBytes)) fhmtx = TTableWords(&hmtxBytes, 0);
    if (ReadFontTable(dc, "hhea", hheaBytes)) fhhea = TTableWords(&hheaBytes, 0);
    if (fhead.size() < 10 || fhmtx.empty() || fhhea.size() < 18) return;

    TEntries entries;
    if (format == 12) ReadFormat12(fcmap, words, sub, entries);
    else ReadFormat4(fcmap, words, sub, entries);
    // The lookups bisect: a table out of order is sorted, the first mapping
    // of a character kept.
    auto byChar = [](const auto& a, const auto& b) { return a.first < b.first; };
    auto sameChar = [](const auto& a, const auto& b) { return a.first == b.first; };
    if (std::adjacent_find(entries.begin(), entries.end(),
                           [](const auto& a, const auto& b) { return a.first >= b.first; }) !=
        entries.end()) {
        std::stable_sort(entries.begin(), entries.end(), byChar);
        entries.erase(std::unique(entries.begin(), entries.end(), sameChar), entries.end());
    }
    font->fUsedWideChar.resize(entries.size());
    font->fUsedWide.resize(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        font->fUsedWideChar[i] = entries[i].first;
        font->fUsedWide[i] = {0, entries[i].second};
    }
    entries = TEntries();

    // unitsPerEm is at byte 18 of head.
    uint16_t upem = fhead[9];
    int n = -1;
    for (int bit = 14; bit >= 4; --bit)
        if (upem & (1u << bit)) {
            n = bit;
            break;
        }
    if (n < 0) return;
    const size_t metrics = fhhea[17];  // numberOfHMetrics, byte 34
    auto advance = [&](size_t g) -> uint32_t {
        size_t at = g * 2;
        return at < fhmtx.size() - 1 ? fhmtx[at] : 0;
    };
    // The shift divides exactly for the power-of-two em of TrueType outlines;
    // another em (1000 units for CFF outlines) is divided, rounding.
    auto scale = [&](uint32_t v) -> uint16_t {
        if (upem == (1u << n)) return uint16_t((v * 1000) >> n);
        if (upem == 1000) return uint16_t(v);  // what the rounded division gives
        return uint16_t((v * 1000 + upem / 2) / upem);
    };
    uint16_t firstWidth = scale(advance(0));
    for (TUsedWide& u : font->fUsedWide) {
        if (font->fFixedWidth) {
            u.Width = firstWidth;
        } else if (u.Glyph != 0 && metrics > 0) {
            size_t g = u.Glyph < metrics ? u.Glyph : metrics - 1;
            u.Width = scale(advance(g));
        }
    }
}

}  // namespace qel
