// Compact Font Format programs, as the 'CFF ' table of an OpenType font
// holds them: what embedding needs to know (CID-keyed or not, the glyph to
// CID or string id charset) and the one change it makes (an identity
// charset, so that a CID-keyed font's CIDs equal its glyph ids).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qel {

struct TCffInfo {
    bool CidKeyed = false;    // the top dictionary has a ROS entry
    uint32_t GlyphCount = 0;  // entries of the CharStrings index
    // Per glyph: its CID (CID-keyed) or string id (name-keyed); [0] is 0.
    // Empty for a name-keyed font using a predefined charset.
    std::vector<uint16_t> Charset;
};

// The big-endian unsigned number of n (1 to 4) bytes at d[at].
uint32_t CffBigEndian(std::string_view d, size_t at, size_t n);

// An INDEX read in place: its header and offset array are checked when it
// is read, each item's offsets when the item is asked for.
struct TCffIndex {
    size_t At = 0, Count = 0, OffSize = 0;
    size_t DataStart = 0;  // byte before the first item (offsets count from 1)
    size_t End = 0;        // after the last item, as its offset says

    // False when the count, the offset size or the offset array lie outside
    // d; End is not checked, so that the items before a cut-off last one stay
    // readable.
    bool Read(std::string_view d, size_t at);
    // False when item i is past the last, or its offsets run backwards or
    // outside d.
    bool Item(std::string_view d, size_t i, std::string_view& item) const;
    // Offset k (0 to Count) of the array.
    uint32_t Offset(std::string_view d, size_t k) const;
};

// DICT operators read and written here.
constexpr int kCffOpCharset = 15;
constexpr int kCffOpCharStrings = 17;
constexpr int kCffOpPrivate = 18;
constexpr int kCffOpSubrs = 19;
constexpr int kCffOpRos = 0x0C1E;  // escape 30
constexpr int kCffOpFdArray = 0x0C24;
constexpr int kCffOpFdSelect = 0x0C25;

// One entry of a DICT: its operator (an escaped one as 0x0C00 | its second
// byte), how many operands it has, the last two and where the last one is
// encoded, and the entry's bytes.
struct TCffDictEntry {
    int Op = 0;
    size_t Operands = 0;
    int64_t Last = 0, BeforeLast = 0;  // real numbers read as 0
    size_t LastAt = 0, LastSize = 0;   // in the dictionary
    std::string_view Bytes;
};

// The entries of a DICT, in order; operands after the last operator are
// left out. False on a reserved byte or an operand cut off.
bool ReadCffDict(std::string_view dict, std::vector<TCffDictEntry>& entries);

// Parses the header, the first top dictionary, the CharStrings count and
// the charset. False when the data is not a CFF program or any offset,
// index or charset lies outside it.
bool ParseCff(std::string_view cff, TCffInfo& info);

// Where the charstrings of some glyphs lie in the program, as (offset,
// length) pairs in the order of glyphs; glyphs past the last one, and those
// whose offsets are out of order or outside the data, are left out. Empty
// when the header, the top dictionary or the CharStrings index header
// cannot be read. Only the offsets of these glyphs are read.
std::vector<std::pair<size_t, size_t>> CffCharStringRanges(std::string_view cff, const std::vector<uint32_t>& glyphs);

// True when every glyph's CID equals its glyph id (a CID-keyed font only).
bool CidsAreGlyphIds(const TCffInfo& info);

// A CID-keyed program whose charset is replaced by the identity (glyph g is
// CID g): the new charset is appended and the top dictionary's charset
// offset rewritten in place. Empty when the program cannot be parsed, is
// not CID-keyed, or stores the charset offset in fewer than five bytes.
std::string CffWithIdentityCharset(std::string_view cff);

}  // namespace qel
