/*
 * Finds the CIDs held by an embedded TrueType or bare CFF program and packs them into a bit
 * string. Both collectors return an ascending list without duplicates, the first by way of a
 * presence table, the second by sorting at the end, and an empty list when the program cannot be
 * read. The packer accepts CIDs in any order.
 */
#include "pdf/fonts/CidSet.h"

#include <algorithm>

#include "pdf/fonts/CffFile.h"
#include "pdf/fonts/TrueTypeFile.h"

namespace qel {
namespace {

// Big-endian read of up to four bytes; the range is not checked here, so callers compare sizes
// first.
uint32_t Big(std::string_view s, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v = v << 8 | uint8_t(s[at + size_t(i)]);
    return v;
}

}  // namespace

std::vector<uint32_t> TrueTypeProgramCids(std::string_view program, const std::vector<uint32_t>& kept) {
    std::string_view maxp = SfntTable(program, 0, "maxp");
    if (maxp.size() < 6) return {};
    const uint32_t count = Big(maxp, 4, 2);
    std::vector<bool> present(count, false);
    if (count) present[0] = true;
    for (uint32_t g : kept)
        if (g < count) present[g] = true;
    std::string_view head = SfntTable(program, 0, "head");
    std::string_view loca = SfntTable(program, 0, "loca");
    if (head.size() >= 54) {
        const bool longOffsets = Big(head, 50, 2) != 0;
        const size_t step = longOffsets ? 4 : 2;
        // An outline's length is the next offset minus its own, so glyph g needs g + 2 entries:
        // glyph 0 needs four bytes of short offsets. A truncated table leaves the later glyphs to
        // the kept list.
        for (uint32_t g = 0; g < count && (size_t(g) + 2) * step <= loca.size(); ++g)
            if (Big(loca, size_t(g + 1) * step, int(step)) > Big(loca, size_t(g) * step, int(step))) present[g] = true;
    }
    std::vector<uint32_t> cids;
    for (uint32_t g = 0; g < count; ++g)
        if (present[g]) cids.push_back(g);
    return cids;
}

std::vector<uint32_t> CffProgramCids(std::string_view program, const std::vector<uint32_t>& kept, bool subset) {
    TCffInfo info;
    if (!ParseCff(program, info)) return {};
    std::vector<uint32_t> cids;
    if (info.CidKeyed && !info.Charset.empty()) {
        cids.assign(info.Charset.begin(), info.Charset.end());
        if (subset && CidsAreGlyphIds(info)) {
            // Ids were retained: the glyphs between the kept ones are empty.
            cids = {0};
            for (uint32_t g : kept)
                if (g < info.GlyphCount) cids.push_back(g);
        }
    } else if (subset) {
        cids = {0};
        for (uint32_t g : kept)
            if (g < info.GlyphCount) cids.push_back(g);
    } else {
        for (uint32_t g = 0; g < info.GlyphCount; ++g) cids.push_back(g);
    }
    // The kept list may repeat glyph 0, already put in above.
    std::sort(cids.begin(), cids.end());
    cids.erase(std::unique(cids.begin(), cids.end()), cids.end());
    return cids;
}

std::string CidSetBits(const std::vector<uint32_t>& cids) {
    std::string bits;
    for (uint32_t c : cids) {
        if (bits.size() <= c / 8) bits.resize(c / 8 + 1, '\0');
        // CID 10 sets bit 0x20 of byte 1.
        bits[c / 8] = char(uint8_t(bits[c / 8]) | (0x80u >> (c % 8)));
    }
    return bits;
}

}  // namespace qel
