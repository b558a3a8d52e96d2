// The advances of a flow entry beyond its glyphs' own widths: what tabs
// and control characters draw, a quarter em between CJK and Latin,
// compressed punctuation pairs, tab stops, hanging punctuation and the
// spreading of a justified line. Advances are per UTF-16 unit, each
// character's on its first unit; "extra" vectors are added to them, and
// what they add after a character or cluster is on its last unit.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qel {

// The text drawn for an entry, unit for unit: a tab as a space (its
// advance is set to reach the tab stop), every other C0 control and DEL as
// U+FFFD; the line breaks VT and FF are kept (they end a line, undrawn).
std::u16string DrawnFlowText(std::u16string_view entry);

// Set on the em grid of CJK text: ideographs, kana, bopomofo, CJK symbols
// and punctuation, full-width and half-width forms.
bool IsCjkCharacter(char32_t c);
// Letters and digits of the Latin, Greek and Cyrillic scripts.
bool IsWesternAlphanumeric(char32_t c);
// Full stops and commas that may hang into the right margin: 。，、．,.
bool IsHangingPunctuation(char16_t c);

// Adds space to the advance of (the last unit of) the left character of every adjacent pair
// of a CJK character (not a punctuation mark) and a Western letter or digit
// (either order).
void AddCjkLatinSpace(std::u16string_view text, int32_t space, std::vector<int32_t>& extra);

// In a run of adjacent full-width punctuation, each pair whose first mark
// closes (。，、．」』）】〉》〕］｝〗〙) or whose second opens (「『（【〈《〔［｛〖〘)
// gives up the blank half between them: half the first mark's advance.
void CompressPunctuation(std::u16string_view text, const std::vector<int32_t>& advances, std::vector<int32_t>& extra);

// Sets the extra of every tab of text from unit from on so that it ends on
// the next stop (a multiple of stop from the margin; a tab on a stop goes
// to the following one), the unit at from starting x units from the margin.
void SetTabStops(std::u16string_view text, const std::vector<int32_t>& advances, std::vector<int32_t>& extra,
                 size_t from, int64_t x, int32_t stop);

// What spreads a line by room units, one entry per unit of line (the
// entry's own text, tabs included): shared out evenly at word spaces and at
// the boundaries of a CJK character with its neighbours, after the line's
// last tab; never inside a Latin word or a cluster, between the two marks
// of a —— or …… pair, or after the last character. All zero when room is
// not positive or the line has no such place. With em (the font's em in
// the same units) a CJK gap grows by at most 0.08 em and a word space by at
// most 0.55 em, so that readers do not see word breaks in the gaps: word
// spaces take what the CJK gaps cannot, and what neither can is left over.
std::vector<int32_t> JustifySpread(std::u16string_view line, int64_t room, int32_t em = 0);

}  // namespace qel
