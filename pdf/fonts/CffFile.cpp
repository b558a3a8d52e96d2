/*
 * Reads the structure of a CFF font program held in memory and can patch one offset in a copy of
 * it. ParseTop goes through the header, the names and the top dictionary to find the charstrings;
 * Parse continues to the glyph count and charset, for ParseCff and CffWithIdentityCharset, while
 * CffCharStringRanges stops after ParseTop. Two index readers serve these paths: ReadIndex checks
 * every offset up front, TCffIndex checks an item when it is asked for. Index items and dictionary
 * entries are views into the caller's data, which must outlive them.
 */
#include "pdf/fonts/CffFile.h"

#include <algorithm>
#include <functional>

namespace qel {
namespace {

// An INDEX with all its offsets read and checked: they start at 1 and never
// run backwards, and the last item ends inside the data.
struct TIndex {
    size_t DataStart = 0;
    std::vector<uint32_t> Offsets;
    size_t End = 0;

    // There is one offset more than there are items, the extra one marking the end of the last
    // item.
    size_t Count() const { return Offsets.empty() ? 0 : Offsets.size() - 1; }
    std::string_view Item(std::string_view d, size_t i) const {
        return d.substr(DataStart + Offsets[i], Offsets[i + 1] - Offsets[i]);
    }
};

bool ReadIndex(std::string_view d, size_t at, TIndex& index) {
    TCffIndex view;
    if (!view.Read(d, at)) return false;
    if (view.Count == 0) {
        // An empty index is its two count bytes alone, with no offset size and no offsets, so the
        // next structure follows at once.
        index = TIndex{view.End, {}, view.End};
        return true;
    }
    const size_t count = view.Count, offSize = view.OffSize;
    index.Offsets.resize(count + 1);
    // One loop per offset size: a CID font's glyph index has tens of
    // thousands of offsets.
    const auto* p = reinterpret_cast<const uint8_t*>(d.data()) + at + 3;
    auto readAll = [&](auto read) {
        for (size_t i = 0; i <= count; ++i, p += offSize) index.Offsets[i] = read(p);
    };
    switch (offSize) {
        case 1: readAll([](const uint8_t* q) { return uint32_t(q[0]); }); break;
        case 2: readAll([](const uint8_t* q) { return uint32_t(q[0]) << 8 | q[1]; }); break;
        case 3: readAll([](const uint8_t* q) { return uint32_t(q[0]) << 16 | uint32_t(q[1]) << 8 | q[2]; }); break;
        default:
            readAll([](const uint8_t* q) {
                return uint32_t(q[0]) << 24 | uint32_t(q[1]) << 16 | uint32_t(q[2]) << 8 | q[3];
            });
    }
    index.DataStart = view.DataStart;
    // These three checks together keep Item inside the data, which is why Item itself has none.
    // DataStart cannot exceed d.size() here, because Read has already made sure that the offset
    // array fits.
    if (index.Offsets[0] != 1) return false;
    if (std::adjacent_find(index.Offsets.begin(), index.Offsets.end(), std::greater<uint32_t>()) != index.Offsets.end())
        return false;
    if (index.Offsets[count] > d.size() - index.DataStart) return false;
    index.End = index.DataStart + index.Offsets[count];
    return true;
}

// The entries of a top dictionary that matter here.
struct TTopDict {
    bool Ros = false;
    int64_t Charset = 0;
    // Stays -1 when the dictionary has no such entry, which ParseTop then rejects.
    int64_t CharStrings = -1;
    size_t CharsetOperandAt = 0;  // where the charset operand is encoded
    size_t CharsetOperandSize = 0;
};

bool ReadTopDict(std::string_view dict, TTopDict& top) {
    std::vector<TCffDictEntry> entries;
    if (!ReadCffDict(dict, entries)) return false;
    for (const TCffDictEntry& e : entries) {
        if (e.Op == kCffOpRos) top.Ros = true;
        // An operator without operands leaves the default in place; ROS is tested before this
        // because its presence alone counts. When an operator is repeated, the last one with
        // operands wins.
        if (e.Operands == 0) continue;
        if (e.Op == kCffOpCharset) {
            top.Charset = e.Last;
            top.CharsetOperandAt = e.LastAt;
            top.CharsetOperandSize = e.LastSize;
        }
        if (e.Op == kCffOpCharStrings) top.CharStrings = e.Last;
    }
    return true;
}

struct TParsed {
    TCffInfo Info;
    TTopDict Top;
    size_t TopDictAt = 0;  // offset of the first top dictionary in the data
};

// The header and the first top dictionary.
bool ParseTop(std::string_view d, TParsed& p) {
    if (d.size() < 4 || uint8_t(d[0]) != 1) return false;
    size_t headerSize = uint8_t(d[2]);
    if (headerSize < 4 || headerSize > d.size()) return false;
    TIndex names, tops;
    if (!ReadIndex(d, headerSize, names) || !ReadIndex(d, names.End, tops) || tops.Count() == 0) return false;
    // Operand positions from ReadCffDict are relative to the dictionary, so this base is needed to
    // turn them into positions in the file.
    p.TopDictAt = tops.DataStart + tops.Offsets[0];
    if (!ReadTopDict(tops.Item(d, 0), p.Top)) return false;
    return p.Top.CharStrings > 0 && size_t(p.Top.CharStrings) < d.size();
}

bool Parse(std::string_view d, TParsed& p) {
    if (!ParseTop(d, p)) return false;
    TIndex charStrings;
    if (!ReadIndex(d, size_t(p.Top.CharStrings), charStrings) || charStrings.Count() == 0) return false;

    TCffInfo& info = p.Info;
    info.CidKeyed = p.Top.Ros;
    info.GlyphCount = uint32_t(charStrings.Count());
    info.Charset.clear();
    int64_t at = p.Top.Charset;
    // A missing charset entry reads as 0 and ends here too, leaving Charset empty. A CID-keyed
    // font fails, since the predefined charsets give it no CIDs.
    if (at <= 2) return !info.CidKeyed;  // a predefined charset, names only
    if (size_t(at) >= d.size()) return false;
    info.Charset.assign(info.GlyphCount, 0);
    size_t pos = size_t(at);
    int format = uint8_t(d[pos++]);
    // The stored charset leaves out glyph 0, so filling starts at 1 and entry 0 keeps the 0
    // assigned above.
    uint32_t gid = 1;
    if (format == 0) {
        if ((d.size() - pos) / 2 < info.GlyphCount - 1) return false;
        for (; gid < info.GlyphCount; ++gid, pos += 2) info.Charset[gid] = uint16_t(CffBigEndian(d, pos, 2));
        return true;
    }
    if (format != 1 && format != 2) return false;
    size_t countSize = format == 1 ? 1 : 2;
    while (gid < info.GlyphCount) {
        if (d.size() - pos < 2 + countSize) return false;
        uint32_t first = CffBigEndian(d, pos, 2);
        uint32_t left = CffBigEndian(d, pos + 2, countSize);
        pos += 2 + countSize;
        // left counts the glyphs after the first: first 10 with left 2 gives CIDs 10, 11 and 12. A
        // range reaching past the last glyph is cut short, not refused.
        for (uint32_t k = 0; k <= left && gid < info.GlyphCount; ++k, ++gid) info.Charset[gid] = uint16_t(first + k);
    }
    return true;
}

}  // namespace

// Does no bounds check: callers must have made sure that at + n lies within d.
uint32_t CffBigEndian(std::string_view d, size_t at, size_t n) {
    uint32_t v = 0;
    for (size_t i = 0; i < n; ++i) v = v << 8 | uint8_t(d[at + i]);
    return v;
}

bool TCffIndex::Read(std::string_view d, size_t at) {
    At = at;
    if (at > d.size() || d.size() - at < 2) return false;
    Count = CffBigEndian(d, at, 2);
    if (Count == 0) {
        OffSize = 0;
        DataStart = End = at + 2;
        return true;
    }
    if (d.size() - at < 3) return false;
    OffSize = uint8_t(d[at + 2]);
    // Dividing the space left by the offset size keeps the test free of overflow. Once it passes,
    // the whole offset array can be read without further checks.
    if (OffSize < 1 || OffSize > 4 || (d.size() - at - 3) / OffSize < Count + 1) return false;
    // For Count 2 and OffSize 1 at position 0, the offsets fill bytes 3 to 5 and DataStart is 5,
    // so offset 1 leads to byte 6, the first item.
    DataStart = at + 3 + (Count + 1) * OffSize - 1;
    End = DataStart + Offset(d, Count);
    return true;
}

uint32_t TCffIndex::Offset(std::string_view d, size_t k) const {
    return CffBigEndian(d, At + 3 + k * OffSize, OffSize);
}

bool TCffIndex::Item(std::string_view d, size_t i, std::string_view& item) const {
    if (i >= Count) return false;
    const size_t from = Offset(d, i), to = Offset(d, i + 1);
    if (from < 1 || to < from || to > d.size() - DataStart) return false;
    item = d.substr(DataStart + from, to - from);
    return true;
}

// Operands gather in e until an operator closes the entry; then e starts afresh. Bytes runs from
// the first operand through the operator, so an entry can be copied verbatim into another
// dictionary.
bool ReadCffDict(std::string_view dict, std::vector<TCffDictEntry>& entries) {
    TCffDictEntry e;
    size_t start = 0, i = 0;
    while (i < dict.size()) {
        const int b0 = uint8_t(dict[i]);
        if (b0 <= 21) {
            e.Op = b0;
            ++i;
            if (b0 == 12) {
                if (i >= dict.size()) return false;
                e.Op = 0x0C00 | uint8_t(dict[i++]);
            }
            e.Bytes = dict.substr(start, i - start);
            entries.push_back(e);
            e = TCffDictEntry();
            start = i;
            continue;
        }
        const size_t at = i;
        int64_t v = 0;
        if (b0 == 28) {
            if (dict.size() - i < 3) return false;
            // The cast restores the sign: the bytes FF 9C are 65436 unsigned and become -100.
            v = int16_t(CffBigEndian(dict, i + 1, 2));
            i += 3;
        } else if (b0 == 29) {
            if (dict.size() - i < 5) return false;
            v = int32_t(CffBigEndian(dict, i + 1, 4));
            i += 5;
        } else if (b0 == 30) {
            // A real number: nibbles up to the end marker 0xF.
            ++i;
            bool done = false;
            while (i < dict.size() && !done) {
                const uint8_t b = uint8_t(dict[i++]);
                // The end marker may sit in either half of a byte. The digits are skipped and v
                // stays 0.
                done = (b >> 4) == 0xF || (b & 0xF) == 0xF;
            }
            if (!done) return false;
        } else if (b0 >= 32 && b0 <= 246) {
            v = b0 - 139;
            ++i;
        } else if (b0 >= 247 && b0 <= 254) {
            if (dict.size() - i < 2) return false;
            const int b1 = uint8_t(dict[i + 1]);
            // The two halves continue the one-byte range of -107 to 107: 247 0 is 108, 250 255 is
            // 1131, 251 0 is -108 and 254 255 is -1131.
            v = b0 <= 250 ? (b0 - 247) * 256 + b1 + 108 : -(b0 - 251) * 256 - b1 - 108;
            i += 2;
        } else {
            return false;  // reserved byte
        }
        e.BeforeLast = e.Last;
        e.Last = v;
        e.LastAt = at;
        e.LastSize = i - at;
        ++e.Operands;
    }
    return true;
}

bool ParseCff(std::string_view cff, TCffInfo& info) {
    TParsed p;
    if (!Parse(cff, p)) return false;
    // info is assigned only after a full parse, so a failure leaves the caller's value as it was.
    info = std::move(p.Info);
    return true;
}

std::vector<std::pair<size_t, size_t>> CffCharStringRanges(std::string_view cff, const std::vector<uint32_t>& glyphs) {
    // Only the offsets of these glyphs are read from the CharStrings index.
    TParsed p;
    TCffIndex index;
    if (!ParseTop(cff, p) || !index.Read(cff, size_t(p.Top.CharStrings)) || index.Count == 0) return {};
    std::vector<std::pair<size_t, size_t>> ranges;
    ranges.reserve(glyphs.size());
    for (uint32_t g : glyphs) {
        std::string_view item;
        // Skipped glyphs leave no gap, so a pair's position in the result need not match its
        // position in glyphs.
        if (index.Item(cff, g, item)) ranges.emplace_back(size_t(item.data() - cff.data()), item.size());
    }
    return ranges;
}

bool CidsAreGlyphIds(const TCffInfo& info) {
    if (!info.CidKeyed || info.Charset.size() != info.GlyphCount) return false;
    for (uint32_t g = 0; g < info.GlyphCount; ++g)
        if (info.Charset[g] != g) return false;
    return true;
}

std::string CffWithIdentityCharset(std::string_view cff) {
    TParsed p;
    // Five bytes means a prefix and a full 32-bit value, so any new offset fits without moving
    // other data. A five-byte real number reads as 0 and has already failed in Parse.
    if (!Parse(cff, p) || !p.Info.CidKeyed || p.Top.CharsetOperandSize != 5) return {};
    if (cff.size() > 0x7FFFFFF0u) return {};
    std::string out(cff);
    uint32_t at = uint32_t(out.size());
    uint32_t n = p.Info.GlyphCount;
    if (n <= 1) {
        out.push_back(char(0));  // format 0, no glyph after .notdef
    } else {
        // Format 2: one range from CID 1 covering every glyph after .notdef.
        uint32_t left = n - 2;
        // For 300 glyphs left is 298, giving the bytes 02 00 01 01 2A, which cover CIDs 1 to 299.
        for (uint32_t b : {2u, 0u, 1u, left >> 8, left & 0xFF}) out.push_back(char(b));
    }
    // The extra 1 skips the operand's prefix byte; only the four value bytes after it are
    // replaced.
    size_t operand = p.TopDictAt + p.Top.CharsetOperandAt + 1;
    for (int k = 0; k < 4; ++k) out[operand + size_t(k)] = char(at >> (24 - 8 * k));
    return out;
}

}  // namespace qel
