#include "pdf/fonts/CffFile.h"

#include <algorithm>
#include <functional>

namespace qel {
namespace {

constexpr int kOpCharset = 15;
constexpr int kOpCharStrings = 17;
constexpr int kOpRos = 0x0C1E;  // escape 30

uint32_t Get(std::string_view d, size_t at, size_t n) {
    uint32_t v = 0;
    for (size_t i = 0; i < n; ++i) v = v << 8 | uint8_t(d[at + i]);
    return v;
}

// An INDEX at some position: its items and where the next structure begins.
struct TIndex {
    size_t DataStart = 0;  // byte before the first item (offsets count from 1)
    std::vector<uint32_t> Offsets;
    size_t End = 0;

    size_t Count() const { return Offsets.empty() ? 0 : Offsets.size() - 1; }
    std::string_view Item(std::string_view d, size_t i) const {
        return d.substr(DataStart + Offsets[i], Offsets[i + 1] - Offsets[i]);
    }
};

bool ReadIndex(std::string_view d, size_t at, TIndex& index) {
    if (at > d.size() || d.size() - at < 2) return false;
    size_t count = Get(d, at, 2);
    if (count == 0) {
        index = TIndex{at + 2, {}, at + 2};
        return true;
    }
    if (d.size() - at < 3) return false;
    size_t offSize = uint8_t(d[at + 2]);
    if (offSize < 1 || offSize > 4) return false;
    size_t offsetsAt = at + 3;
    if ((d.size() - offsetsAt) / offSize < count + 1) return false;
    index.Offsets.resize(count + 1);
    // One loop per offset size: a CID font's glyph index has tens of
    // thousands of offsets.
    const auto* p = reinterpret_cast<const uint8_t*>(d.data()) + offsetsAt;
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
    index.DataStart = offsetsAt + (count + 1) * offSize - 1;
    if (index.Offsets[0] != 1) return false;
    if (std::adjacent_find(index.Offsets.begin(), index.Offsets.end(), std::greater<uint32_t>()) !=
        index.Offsets.end())
        return false;
    if (index.Offsets[count] > d.size() - index.DataStart) return false;
    index.End = index.DataStart + index.Offsets[count];
    return true;
}

// The entries of a top dictionary that matter here.
struct TTopDict {
    bool Ros = false;
    int64_t Charset = 0;
    int64_t CharStrings = -1;
    size_t CharsetOperandAt = 0;   // where the charset operand is encoded
    size_t CharsetOperandSize = 0;
};

bool ReadTopDict(std::string_view dict, TTopDict& top) {
    std::vector<int64_t> operands;
    size_t lastOperandAt = 0, lastOperandSize = 0;
    size_t i = 0;
    while (i < dict.size()) {
        int b0 = uint8_t(dict[i]);
        size_t start = i;
        if (b0 <= 21) {
            int op = b0;
            ++i;
            if (b0 == 12) {
                if (i >= dict.size()) return false;
                op = 0x0C00 | uint8_t(dict[i++]);
            }
            if (op == kOpRos) top.Ros = true;
            if (op == kOpCharset && !operands.empty()) {
                top.Charset = operands.back();
                top.CharsetOperandAt = lastOperandAt;
                top.CharsetOperandSize = lastOperandSize;
            }
            if (op == kOpCharStrings && !operands.empty()) top.CharStrings = operands.back();
            operands.clear();
            continue;
        }
        int64_t v = 0;
        if (b0 == 28) {
            if (dict.size() - i < 3) return false;
            v = int16_t(Get(dict, i + 1, 2));
            i += 3;
        } else if (b0 == 29) {
            if (dict.size() - i < 5) return false;
            v = int32_t(Get(dict, i + 1, 4));
            i += 5;
        } else if (b0 == 30) {
            // A real number: nibbles up to the end marker 0xF.
            ++i;
            bool done = false;
            while (i < dict.size() && !done) {
                uint8_t b = uint8_t(dict[i++]);
                done = (b >> 4) == 0xF || (b & 0xF) == 0xF;
            }
            if (!done) return false;
        } else if (b0 >= 32 && b0 <= 246) {
            v = b0 - 139;
            ++i;
        } else if (b0 >= 247 && b0 <= 254) {
            if (dict.size() - i < 2) return false;
            int b1 = uint8_t(dict[i + 1]);
            v = b0 <= 250 ? (b0 - 247) * 256 + b1 + 108 : -(b0 - 251) * 256 - b1 - 108;
            i += 2;
        } else {
            return false;  // reserved byte
        }
        operands.push_back(v);
        lastOperandAt = start;
        lastOperandSize = i - start;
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
    if (!ReadIndex(d, headerSize, names) || !ReadIndex(d, names.End, tops) || tops.Count() == 0)
        return false;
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
    if (at <= 2) return !info.CidKeyed;  // a predefined charset, names only
    if (size_t(at) >= d.size()) return false;
    info.Charset.assign(info.GlyphCount, 0);
    size_t pos = size_t(at);
    int format = uint8_t(d[pos++]);
    uint32_t gid = 1;
    if (format == 0) {
        if ((d.size() - pos) / 2 < info.GlyphCount - 1) return false;
        for (; gid < info.GlyphCount; ++gid, pos += 2) info.Charset[gid] = uint16_t(Get(d, pos, 2));
        return true;
    }
    if (format != 1 && format != 2) return false;
    size_t countSize = format == 1 ? 1 : 2;
    while (gid < info.GlyphCount) {
        if (d.size() - pos < 2 + countSize) return false;
        uint32_t first = Get(d, pos, 2);
        uint32_t left = Get(d, pos + 2, countSize);
        pos += 2 + countSize;
        for (uint32_t k = 0; k <= left && gid < info.GlyphCount; ++k, ++gid)
            info.Charset[gid] = uint16_t(first + k);
    }
    return true;
}

}  // namespace

bool ParseCff(std::string_view cff, TCffInfo& info) {
    TParsed p;
    if (!Parse(cff, p)) return false;
    info = std::move(p.Info);
    return true;
}

std::vector<std::pair<size_t, size_t>> CffCharStringRanges(std::string_view cff,
                                                           const std::vector<uint32_t>& glyphs) {
    // Only the offsets of these glyphs are read from the CharStrings index.
    TParsed p;
    if (!ParseTop(cff, p)) return {};
    const size_t at = size_t(p.Top.CharStrings);
    if (cff.size() - at < 3) return {};
    const size_t count = Get(cff, at, 2);
    const size_t offSize = uint8_t(cff[at + 2]);
    if (count == 0 || offSize < 1 || offSize > 4 || (cff.size() - at - 3) / offSize < count + 1) return {};
    const size_t dataStart = at + 3 + (count + 1) * offSize - 1;
    std::vector<std::pair<size_t, size_t>> ranges;
    ranges.reserve(glyphs.size());
    for (uint32_t g : glyphs) {
        if (g >= count) continue;
        const size_t from = Get(cff, at + 3 + g * offSize, offSize);
        const size_t to = Get(cff, at + 3 + (g + 1) * offSize, offSize);
        if (from < 1 || to < from || to > cff.size() - dataStart) continue;
        ranges.emplace_back(dataStart + from, to - from);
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
        for (uint32_t b : {2u, 0u, 1u, left >> 8, left & 0xFF}) out.push_back(char(b));
    }
    size_t operand = p.TopDictAt + p.Top.CharsetOperandAt + 1;
    for (int k = 0; k < 4; ++k) out[operand + size_t(k)] = char(at >> (24 - 8 * k));
    return out;
}

}  // namespace qel
