#include "pdf/fonts/PdfTTF.h"

#include "pdf/fonts/PdfFontTrueType.h"
#include "platform/Fonts.h"

namespace qel {
namespace {

// The cmap table from its second byte, as GetTTFData reads a whole table.
std::vector<uint16_t> CMapFromSecondByte(const TDeviceContext& dc) {
    const uint32_t tag = FontTableTag("cmap");
    uint32_t size = GetFontData(dc, tag, 1, nullptr, 0);
    if (size == GDI_ERROR) return {};
    std::vector<uint16_t> words(size / 2 + 1, 0);
    if (GetFontData(dc, tag, 1, words.data(), size) == GDI_ERROR) return {};
    for (size_t i = 0; i < size / 2; ++i) words[i] = uint16_t(words[i] >> 8 | words[i] << 8);
    return words;
}

}  // namespace

TPdfTTF::TPdfTTF(TPdfFontTrueType* font, const TDeviceContext& dc) {
    fcmap = GetTTFData(dc, "cmap");
    if (fcmap.size() < 3) return;
    // fcmap holds size/2 + 1 words; the last one is padding.
    size_t words = fcmap.size() - 1;
    uint32_t bytes = uint32_t(words * 2);
    uint32_t offset = 0;
    bool found = false;
    uint16_t numTables = fcmap[1];
    for (uint32_t i = 0; i < numTables && 2 + i * 4 + 3 < words; ++i) {
        uint16_t platform = fcmap[2 + i * 4];
        uint16_t encoding = fcmap[3 + i * 4];
        uint32_t off = uint32_t(fcmap[4 + i * 4]) << 16 | fcmap[5 + i * 4];
        if (platform == 3 && encoding == 0) {
            font->fIsSymbolFont = true;
            offset = off;
            found = true;
        } else if (platform == 3 && encoding == 1) {
            font->fIsSymbolFont = false;
            offset = off;
            found = true;
            break;
        }
    }
    if (found && offset & 1) {
        // A subtable at an odd offset (Noto CJK has one) is read from a copy
        // of the table that starts one byte on, where it is word-aligned.
        fcmap = CMapFromSecondByte(dc);
        if (fcmap.size() < 3) return;
        words = fcmap.size() - 1;
        bytes = uint32_t(words * 2);
        offset -= 1;
    }
    if (!found || offset + 14 > bytes) return;
    const size_t sub = offset / 2;
    if (fcmap[sub] != 4) return;
    const size_t segCount = fcmap[sub + 3] / 2;
    const size_t endCode = sub + 7;
    const size_t startCode = endCode + segCount + 1;
    const size_t idDelta = startCode + segCount;
    const size_t idRangeOffset = idDelta + segCount;
    if (idRangeOffset + segCount > words) return;

    fhead = GetTTFData(dc, "head");
    fhmtx = GetTTFData(dc, "hmtx");
    fhhea = GetTTFData(dc, "hhea");
    if (fhead.size() < 10 || fhmtx.empty() || fhhea.size() < 18) return;

    size_t total = 0;
    for (size_t s = 0; s < segCount; ++s)
        if (fcmap[endCode + s] >= fcmap[startCode + s])
            total += size_t(fcmap[endCode + s]) - fcmap[startCode + s] + 1;
    font->fUsedWideChar.reserve(total);
    font->fUsedWide.reserve(total);
    for (size_t s = 0; s < segCount; ++s) {
        uint32_t start = fcmap[startCode + s], end = fcmap[endCode + s];
        uint16_t delta = fcmap[idDelta + s];
        uint16_t range = fcmap[idRangeOffset + s];
        for (uint32_t c = start; c <= end && end >= start; ++c) {
            uint16_t glyph = 0;
            if (range == 0) {
                glyph = uint16_t(c + delta);
            } else {
                size_t at = idRangeOffset + s + range / 2 + (c - start);
                uint16_t g = at < words ? fcmap[at] : 0;
                glyph = g ? uint16_t(g + delta) : 0;
            }
            font->fUsedWideChar.push_back(uint16_t(c));
            font->fUsedWide.push_back({0, glyph});
        }
    }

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
