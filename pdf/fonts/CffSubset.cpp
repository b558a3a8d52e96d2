/*
 * Builds a smaller CID-keyed CFF program that holds only the wanted glyphs and glyph 0.
 * SubsetCidCff reads the source's indexes and font dictionaries, has a TFlattener expand each
 * glyph's subroutine calls so that no subroutines need to be kept, then writes new tables around
 * the outlines. The new CIDs are the glyphs' numbers in the source, so text that uses those
 * numbers still finds its glyphs after renumbering. Offsets are settled by building the
 * dictionaries twice, first with zeros to measure them. A structure that cannot be read or an
 * outline that cannot be flattened gives an empty string, not a partial font.
 */
#include "pdf/fonts/CffSubset.h"

#include <algorithm>
#include <map>

#include "pdf/fonts/CffFile.h"

namespace qel {
namespace {

// Also what stops a subroutine that calls itself.
constexpr int kMaxCallDepth = 10;

// Type 2 calls store the subroutine number minus this bias, so that small numbers reach more
// subroutines. With up to 1239 subroutines the bias is 107, and a call with -107 reaches number 0.
int SubrBias(size_t count) { return count < 1240 ? 107 : count < 33900 ? 1131 : 32768; }

// A Type 2 charstring with every subroutine call replaced by the
// subroutine's body: the bytes are copied token by token, the number before
// a call and the call itself are left out, and the hint masks keep their
// length, which follows from the stems declared so far.
class TFlattener {
public:
    // Keeps references to both indexes, so they must outlive the object. The stack, stem and end
    // state is not reset by Flatten, so each charstring needs a new object.
    TFlattener(std::string_view cff, const TCffIndex& global, const TCffIndex& local)
        : fCff(cff),
          fGlobal(global),
          fLocal(local),
          fGlobalBias(SubrBias(global.Count)),
          fLocalBias(SubrBias(local.Count)) {}

    bool Flatten(std::string_view charString, std::string& out) {
        fOut = &out;
        return Run(charString, 0);
    }

private:
    // Copies cs in spans: from the last call (or the start) to the next
    // call's number, or to the end.
    bool Run(std::string_view cs, int depth) {
        size_t i = 0, copied = 0, numberAt = 0;
        while (i < cs.size() && !fEnded) {
            const int b0 = uint8_t(cs[i]);
            if (b0 == 28 || b0 >= 32) {
                const size_t n = b0 == 28 ? 3 : b0 <= 246 ? 1 : b0 <= 254 ? 2 : 5;
                if (cs.size() - i < n) return false;
                numberAt = i;
                // The five-byte form is a 16.16 fixed-point number; its value is not decoded, so a
                // call right after one is refused.
                fNumberKnown = n != 5;
                if (b0 == 28)
                    fNumber = int16_t(uint8_t(cs[i + 1]) << 8 | uint8_t(cs[i + 2]));
                else if (b0 <= 246)
                    fNumber = b0 - 139;
                else if (b0 <= 250)
                    fNumber = (b0 - 247) * 256 + uint8_t(cs[i + 1]) + 108;
                else if (b0 <= 254)
                    fNumber = -(b0 - 251) * 256 - uint8_t(cs[i + 1]) - 108;
                fLastWasNumber = true;
                ++fStack;
                i += n;
                continue;
            }
            const size_t opAt = i;
            int op = b0;
            ++i;
            if (b0 == 12) {
                if (i >= cs.size()) return false;
                op = 0x0C00 | uint8_t(cs[i++]);
            }
            // A call's number must be the token just before it. Every operator clears the flag,
            // return included, so a number that a subroutine leaves behind before its return
            // cannot select the next call.
            const bool afterNumber = fLastWasNumber;
            fLastWasNumber = false;
            switch (op) {
                case 10:    // callsubr
                case 29: {  // callgsubr
                    if (!afterNumber || !fNumberKnown || depth >= kMaxCallDepth) return false;
                    const TCffIndex& subrs = op == 10 ? fLocal : fGlobal;
                    const int64_t index = fNumber + (op == 10 ? fLocalBias : fGlobalBias);
                    std::string_view body;
                    if (index < 0 || !subrs.Item(fCff, size_t(index), body)) return false;
                    // Copies up to the call's number, and copied then moves past the call,
                    // dropping both. With bias 107, the charstring "50 -107 callsubr endchar" and
                    // a subroutine 0 of "hmoveto return" give "50 hmoveto endchar".
                    fOut->append(cs.substr(copied, numberAt - copied));
                    copied = i;
                    // The call consumes its number, which would otherwise be counted as an operand
                    // of the next operator and upset the stem count.
                    --fStack;
                    if (!Run(body, depth + 1)) return false;
                    // Skips the reset of fStack after the switch: operands pushed before or inside
                    // the subroutine still belong to the operator that follows the call.
                    continue;
                }
                case 11:  // return
                    if (depth == 0) return false;
                    // Stops short of the return itself, which has no place in the caller's inlined
                    // bytes. Leaving here also keeps fStack for the caller.
                    fOut->append(cs.substr(copied, opAt - copied));
                    return true;
                case 14:  // endchar; four more operands would be an accented glyph
                    if (fStack >= 4) return false;
                    // Stops the loops of all callers as well, so whatever follows the endchar at
                    // any level is not copied.
                    fEnded = true;
                    break;
                case 1:
                case 3:
                case 18:
                case 23:  // stems
                    // Each stem takes two operands. An odd one is the glyph width, which the
                    // division drops: 5 operands are 2 stems.
                    fStems += fStack / 2;
                    break;
                case 19:
                case 20: {  // hintmask, cntrmask
                    // Operands still waiting before a mask are stems declared without their own
                    // operator, and they must be counted before the mask is measured.
                    fStems += fStack / 2;
                    // One bit per stem, rounded up to whole bytes: 9 stems take 2 bytes. A wrong
                    // count would make mask bytes be read as operators or numbers.
                    const size_t mask = (size_t(fStems) + 7) / 8;
                    if (cs.size() - i < mask) return false;
                    i += mask;
                    break;
                }
                case 4:
                case 5:
                case 6:
                case 7:
                case 8:
                case 21:
                case 22:
                case 24:
                case 25:
                case 26:
                case 27:
                case 30:
                case 31:
                case 0x0C00:  // dotsection
                case 0x0C22:
                case 0x0C23:
                case 0x0C24:
                case 0x0C25:  // flex
                    break;
                // Arithmetic could compute operands or a call's number, which this class does not
                // follow, so such a glyph fails.
                default: return false;  // arithmetic, storage or reserved
            }
            fStack = 0;
        }
        fOut->append(cs.substr(copied, i - copied));
        return true;
    }

    std::string_view fCff;
    const TCffIndex& fGlobal;
    const TCffIndex& fLocal;
    int fGlobalBias, fLocalBias;
    std::string* fOut = nullptr;
    int fStack = 0, fStems = 0;
    int64_t fNumber = 0;
    bool fNumberKnown = false, fLastWasNumber = false, fEnded = false;
};

void PutNumber(std::string& out, uint32_t v, size_t bytes) {
    for (size_t k = bytes; k-- > 0;) out.push_back(char(v >> (8 * k)));
}

// A DICT operand in five bytes, whatever its value: offsets can then be
// written before they are known.
void PutDictInt(std::string& out, uint32_t v) {
    out.push_back(char(29));
    PutNumber(out, v, 4);
}

void PutOperator(std::string& out, int op) {
    // Operators above 0xFF are the escaped ones: 0x0C24 is written as 0C 24.
    if (op > 0xFF) out.push_back(char(12));
    out.push_back(char(op & 0xFF));
}

std::string IndexOf(const std::vector<std::string>& items) {
    std::string out;
    PutNumber(out, uint32_t(items.size()), 2);
    if (items.empty()) return out;
    // The last offset is one more than the sum of the lengths, and the offset size must hold it.
    // Items of 3 and 4 bytes give the offsets 1, 4 and 8 in one byte each.
    size_t total = 1;
    for (const std::string& item : items) total += item.size();
    const size_t offSize = total <= 0xFF ? 1 : total <= 0xFFFF ? 2 : total <= 0xFFFFFF ? 3 : 4;
    out.push_back(char(offSize));
    size_t offset = 1;
    PutNumber(out, uint32_t(offset), offSize);
    for (const std::string& item : items) PutNumber(out, uint32_t(offset += item.size()), offSize);
    for (const std::string& item : items) out += item;
    return out;
}

// The font dictionary of each glyph, from an FDSelect of format 0 or 3.
bool ReadFdSelect(std::string_view d, size_t at, size_t glyphs, std::vector<uint8_t>& fdOf) {
    if (at >= d.size()) return false;
    fdOf.assign(glyphs, 0);
    const int format = uint8_t(d[at]);
    if (format == 0) {
        if (d.size() - at - 1 < glyphs) return false;
        for (size_t g = 0; g < glyphs; ++g) fdOf[g] = uint8_t(d[at + 1 + g]);
        return true;
    }
    if (format != 3 || d.size() - at < 3) return false;
    const size_t ranges = CffBigEndian(d, at + 1, 2);
    // Ensures at least one range, three bytes for each and the two-byte end marker after them,
    // before any of these are read.
    if ((d.size() - at - 3) / 3 < ranges || d.size() - at - 3 - 3 * ranges < 2 || ranges == 0) return false;
    const size_t sentinel = CffBigEndian(d, at + 3 + 3 * ranges, 2);
    // A first range at glyph 0 and an end marker at or past the glyph count leave no glyph without
    // a dictionary, as each range runs up to the next one's start.
    if (CffBigEndian(d, at + 3, 2) != 0 || sentinel < glyphs) return false;
    for (size_t r = 0; r < ranges; ++r) {
        const size_t first = CffBigEndian(d, at + 3 + 3 * r, 2);
        const size_t end = r + 1 < ranges ? CffBigEndian(d, at + 3 + 3 * (r + 1), 2) : sentinel;
        if (end < first) return false;
        std::fill(fdOf.begin() + long(std::min(first, glyphs)), fdOf.begin() + long(std::min(end, glyphs)),
                  uint8_t(d[at + 5 + 3 * r]));
    }
    return true;
}

// A font dictionary of the FDArray and its private dictionary.
struct TFontDict {
    // The entries' Bytes point into the source program, which has to stay alive until the subset
    // is written.
    std::vector<TCffDictEntry> Entries;
    std::vector<TCffDictEntry> Private;
    TCffIndex LocalSubrs;
};

bool ReadFontDict(std::string_view d, std::string_view dict, TFontDict& fd) {
    if (!ReadCffDict(dict, fd.Entries)) return false;
    for (const TCffDictEntry& e : fd.Entries) {
        if (e.Op != kCffOpPrivate) continue;
        // Private has two operands, the size and then the offset. Testing the offset first keeps
        // the subtraction for the size from wrapping.
        if (e.Operands < 2 || e.Last < 0 || e.BeforeLast < 0 || size_t(e.Last) > d.size() ||
            size_t(e.BeforeLast) > d.size() - size_t(e.Last))
            return false;
        const size_t at = size_t(e.Last);
        if (!ReadCffDict(d.substr(at, size_t(e.BeforeLast)), fd.Private)) return false;
        // The Subrs offset counts from the start of the private dictionary, not of the file.
        // Without this entry LocalSubrs stays empty and any local call fails.
        for (const TCffDictEntry& p : fd.Private)
            if (p.Op == kCffOpSubrs && (p.Operands < 1 || p.Last < 0 || !fd.LocalSubrs.Read(d, at + size_t(p.Last))))
                return false;
    }
    return true;
}

}  // namespace

std::string SubsetCidCff(std::string_view d, const std::vector<uint32_t>& wanted) {
    if (d.size() < 4 || uint8_t(d[0]) != 1 || d.size() > 0x7FFFFFF0u) return {};
    const size_t headerSize = uint8_t(d[2]);
    TCffIndex names, tops, strings, global;
    // The four indexes lie back to back, each starting where the one before ends. Read refuses a
    // start beyond the data, so an end that runs too far is caught by the next call.
    if (headerSize < 4 || !names.Read(d, headerSize) || !tops.Read(d, names.End) || tops.Count != 1 ||
        !strings.Read(d, tops.End) || !global.Read(d, strings.End))
        return {};
    std::string_view topDict;
    std::vector<TCffDictEntry> top;
    if (!tops.Item(d, 0, topDict) || !ReadCffDict(topDict, top)) return {};
    int64_t charStringsAt = -1, fdArrayAt = -1, fdSelectAt = -1;
    bool ros = false;
    for (const TCffDictEntry& e : top) {
        if (e.Op == kCffOpRos) ros = true;
        if (e.Operands == 0) continue;
        if (e.Op == kCffOpCharStrings) charStringsAt = e.Last;
        if (e.Op == kCffOpFdArray) fdArrayAt = e.Last;
        if (e.Op == kCffOpFdSelect) fdSelectAt = e.Last;
    }
    TCffIndex charStrings, fdArray;
    std::vector<uint8_t> fdOf;
    if (!ros || charStringsAt < 0 || fdArrayAt < 0 || fdSelectAt < 0 || !charStrings.Read(d, size_t(charStringsAt)) ||
        charStrings.Count == 0 || !fdArray.Read(d, size_t(fdArrayAt)) || fdArray.Count == 0 || fdArray.Count > 256 ||
        !ReadFdSelect(d, size_t(fdSelectAt), charStrings.Count, fdOf))
        return {};

    // Glyph 0 must come first in any font. Sorting and removing duplicates makes a glyph's
    // position its new number: wanted 7, 3, 7 becomes 0, 3, 7. Numbers past the last glyph are
    // dropped silently.
    std::vector<uint32_t> glyphs{0};
    for (uint32_t g : wanted)
        if (g < charStrings.Count) glyphs.push_back(g);
    std::sort(glyphs.begin(), glyphs.end());
    glyphs.erase(std::unique(glyphs.begin(), glyphs.end()), glyphs.end());

    // The font dictionaries the glyphs use, in their old order.
    std::map<uint8_t, TFontDict> fonts;
    for (uint32_t g : glyphs) fonts.emplace(fdOf[g], TFontDict());
    std::map<uint8_t, uint8_t> newFd;
    for (auto& [index, fd] : fonts) {
        std::string_view dict;
        if (index >= fdArray.Count || !fdArray.Item(d, index, dict) || !ReadFontDict(d, dict, fd)) return {};
        // The right side is evaluated before the subscript inserts the key, so numbering starts at
        // 0: dictionaries 2 and 5 become 0 and 1.
        newFd[index] = uint8_t(newFd.size());
    }

    std::vector<std::string> outlines(glyphs.size());
    for (size_t k = 0; k < glyphs.size(); ++k) {
        std::string_view cs;
        if (!charStrings.Item(d, glyphs[k], cs)) return {};
        TFlattener flat(d, global, fonts[fdOf[glyphs[k]]].LocalSubrs);
        outlines[k].reserve(4 * cs.size());
        // One glyph that cannot be flattened gives up the whole subset.
        if (!flat.Flatten(cs, outlines[k])) return {};
    }

    // charset: format 0, or format 2 when the CIDs run in fewer ranges.
    std::string charset;
    size_t runs = 0;
    // Glyph 0 is not stored in a charset, so glyph 1 of the subset starts a run even when its CID
    // is 1.
    for (size_t k = 1; k < glyphs.size(); ++k)
        if (k == 1 || glyphs[k] != glyphs[k - 1] + 1) ++runs;
    // A format 2 range takes 4 bytes, a format 0 entry 2. CIDs 3, 4, 5, 6, 9 make 2 runs, 8 bytes
    // against 10, and are written as the pairs (3, 3) and (9, 0).
    if (4 * runs < 2 * (glyphs.size() - 1)) {
        charset.push_back(char(2));
        for (size_t k = 1; k < glyphs.size();) {
            size_t end = k + 1;
            while (end < glyphs.size() && glyphs[end] == glyphs[end - 1] + 1) ++end;
            PutNumber(charset, glyphs[k], 2);
            PutNumber(charset, uint32_t(end - k - 1), 2);
            k = end;
        }
    } else {
        charset.push_back(char(0));
        for (size_t k = 1; k < glyphs.size(); ++k) PutNumber(charset, glyphs[k], 2);
    }
    // FDSelect: format 3.
    std::string fdSelect(1, char(3));
    std::string ranges;
    size_t rangeCount = 0;
    for (size_t k = 0; k < glyphs.size(); ++k) {
        const uint8_t fd = newFd[fdOf[glyphs[k]]];
        // A range is written only where the dictionary changes. Three glyphs using dictionaries 0,
        // 0, 1 give the ranges (0, 0) and (2, 1), then the end marker 3.
        if (k > 0 && fd == newFd[fdOf[glyphs[k - 1]]]) continue;
        PutNumber(ranges, uint32_t(k), 2);
        ranges.push_back(char(fd));
        ++rangeCount;
    }
    PutNumber(fdSelect, uint32_t(rangeCount), 2);
    fdSelect += ranges;
    PutNumber(fdSelect, uint32_t(glyphs.size()), 2);

    // Private dictionaries without their subroutines.
    std::vector<std::string> privates;
    // The map's order is also the order of the new dictionary numbers, so privates[k] belongs to
    // font dictionary k.
    for (const auto& [index, fd] : fonts) {
        std::string p;
        // Subrs is left out because the flattened outlines make no calls and its offset would no
        // longer lead to an index.
        for (const TCffDictEntry& e : fd.Private)
            if (e.Op != kCffOpSubrs) p += e.Bytes;
        privates.push_back(std::move(p));
    }
    const std::string charStringIndex = IndexOf(outlines);

    // The layout: header, names, top dictionary, strings, no global
    // subroutines, then charset, FDSelect, CharStrings, FDArray, privates.
    auto topWith = [&](uint32_t charsetAt, uint32_t fdSelectPos, uint32_t charStringsPos, uint32_t fdArrayPos) {
        std::string t;
        // Entries that hold file offsets are dropped and the needed ones rewritten at the end. The
        // rest keep their order, so a leading ROS entry stays in front.
        for (const TCffDictEntry& e : top)
            if (e.Op != kCffOpCharset && e.Op != kCffOpCharStrings && e.Op != kCffOpFdArray && e.Op != kCffOpFdSelect &&
                e.Op != kCffOpPrivate)
                t += e.Bytes;
        PutDictInt(t, charsetAt);
        PutOperator(t, kCffOpCharset);
        PutDictInt(t, fdSelectPos);
        PutOperator(t, kCffOpFdSelect);
        PutDictInt(t, charStringsPos);
        PutOperator(t, kCffOpCharStrings);
        PutDictInt(t, fdArrayPos);
        PutOperator(t, kCffOpFdArray);
        return IndexOf({t});
    };
    auto fontDictsWith = [&](uint32_t privateAt) {
        std::vector<std::string> dicts;
        size_t k = 0;
        for (const auto& [index, fd] : fonts) {
            std::string t;
            for (const TCffDictEntry& e : fd.Entries)
                if (e.Op != kCffOpPrivate) t += e.Bytes;
            PutDictInt(t, uint32_t(privates[k].size()));
            PutDictInt(t, privateAt);
            PutOperator(t, kCffOpPrivate);
            // Moves on by each size in turn, so the private dictionaries must later be written in
            // this same order without gaps.
            privateAt += uint32_t(privates[k++].size());
            dicts.push_back(std::move(t));
        }
        return IndexOf(dicts);
    };
    const std::string_view nameIndex = d.substr(names.At, names.End - names.At);
    // The strings are copied whole, so the string ids in the copied dictionary entries keep their
    // meaning.
    const std::string_view stringIndex = d.substr(strings.At, strings.End - strings.At);
    // Offsets always take five bytes, so the size measured with zeros is also the size of the
    // final dictionary. The same holds for fontDictsWith(0) below.
    const size_t topSize = topWith(0, 0, 0, 0).size();
    // The 4 is the new header and the 2 the empty global subroutine index. The sums from here on
    // must follow the order of the appends below exactly.
    const size_t charsetAt = 4 + nameIndex.size() + topSize + stringIndex.size() + 2;
    const size_t fdSelectPos = charsetAt + charset.size();
    const size_t charStringsPos = fdSelectPos + fdSelect.size();
    const size_t fdArrayPos = charStringsPos + charStringIndex.size();
    const size_t privateAt = fdArrayPos + fontDictsWith(0).size();

    // Version 1.0, a header size of 4 and an offset size of 4. A longer source header is not
    // carried over.
    std::string out{char(1), char(0), char(4), char(4)};
    out += nameIndex;
    out += topWith(uint32_t(charsetAt), uint32_t(fdSelectPos), uint32_t(charStringsPos), uint32_t(fdArrayPos));
    out += stringIndex;
    out.append(2, char(0));
    out += charset;
    out += fdSelect;
    out += charStringIndex;
    out += fontDictsWith(uint32_t(privateAt));
    for (const std::string& p : privates) out += p;
    return out;
}

}  // namespace qel
