// TLineFitter: cuts one entry of the text flow into lines that fit a width,
// from the advances of its UTF-16 units (each character's advance on its
// first unit, 0 on the second unit of a surrogate pair). A line's width is
// the sum of its units' advances, so each unit is measured once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/text/LineBreaks.h"

namespace qel {

// How a line wider than the room is broken:
// lbUnicode at the Unicode line break opportunities (strict rules: closing
// punctuation never starts a line, opening punctuation never ends one, a
// word or number is cut only when it is longer than a line, and then at a
// character boundary), lbSimple at the last space, else after the last
// character that fits.
enum class TPdfLineBreaking { lbUnicode, lbSimple };

struct TFittedLine {
    size_t Start = 0, End = 0;  // the text drawn: [Start, End)
    int64_t Width = 0;          // advance sum of the text drawn
    // The rest of the entry fitted: this is the paragraph's last line. Not
    // set for a first character wider than the room placed alone.
    bool Last = false;
    // A mandatory break inside the entry (a line separator, VT, FF) ends it.
    bool Forced = false;
    // The advance of a punctuation mark at the end that hangs past the
    // room (included in Width); 0 when none hangs.
    int64_t Hung = 0;
};

class TLineFitter {
public:
    // text must outlive the fitter; advances has one entry per unit.
    TLineFitter(std::u16string_view text, const std::vector<int32_t>& advances, TPdfLineBreaking mode);
    // The Unicode mode with the text's opportunities already worked out
    // (LineBreakOpportunities(text)).
    TLineFitter(std::u16string_view text, const std::vector<int32_t>& advances,
                const std::vector<TBreakOpportunity>& opportunities);
    ~TLineFitter();

    // Offset where the next line starts.
    size_t Position() const { return fPos; }
    bool Done() const { return fPos >= fText.size(); }
    // Measures again (the font changed); the lines already cut stay.
    void SetAdvances(const std::vector<int32_t>& advances);
    // One full stop or comma (。，、．,.) that does not fit may end a line,
    // hanging past the room. Off by default.
    void SetHanging(bool on) { fHanging = on; }

    // Goes back to pos, the start of a line already taken, to take it again.
    void Rewind(size_t pos) {
        if (pos < fPos) fPos = pos;
    }
    // The next line for room units; always moves on. In the Unicode mode
    // its text is empty only when just spaces or a line separator come
    // before the break.
    TFittedLine Next(int64_t room);

private:
    int64_t Sum(size_t from, size_t to) const { return fPrefix[to] - fPrefix[from]; }
    // The end of the longest text from fPos whose advances fit room.
    size_t FitEnd(int64_t room) const;
    TFittedLine NextSimple(int64_t room);
    TFittedLine NextUnicode(int64_t room);
    TFittedLine Take(size_t end, size_t next, bool last, size_t hangEnd = 0, bool forced = false);
    // fit, or the end of a hanging mark just after it.
    size_t HangEnd(size_t fit) const;
    void SetOpportunities(const std::vector<TBreakOpportunity>& opportunities);
    bool IsClusterEnd(size_t i);

    std::u16string_view fText;
    TPdfLineBreaking fMode;
    size_t fPos = 0;
    std::vector<int64_t> fPrefix;  // advance sums of the first i units
    std::vector<uint8_t> fFlags;   // per offset: break opportunity, mandatory, cluster end
    bool fHaveClusters = false;
    bool fHanging = false;
    size_t fSpaceRunStart = 0, fSpaceRunEnd = 0;  // the last run of spaces looked at
};

}  // namespace qel
