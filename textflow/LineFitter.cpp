#include "textflow/LineFitter.h"

#include "platform/text/LineBreaks.h"
#include "textflow/LineAdjust.h"

namespace qel {
namespace {

enum : uint8_t { kBreak = 1, kMandatory = 2, kClusterEnd = 4 };

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c < 0xDC00; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c < 0xE000; }

// Not drawn at the end of a line: spaces and the characters that force a
// line break.
bool IsTrailingBlank(char16_t c) {
    return c == u' ' || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028 || c == 0x2029;
}

}  // namespace

TLineFitter::TLineFitter(std::u16string_view text, const std::vector<int32_t>& advances, TPdfLineBreaking mode)
    : fText(text), fMode(mode) {
    SetAdvances(advances);
    if (fMode == TPdfLineBreaking::lbUnicode) SetOpportunities(LineBreakOpportunities(text));
}

TLineFitter::TLineFitter(std::u16string_view text, const std::vector<int32_t>& advances,
                         const std::vector<TBreakOpportunity>& opportunities)
    : fText(text), fMode(TPdfLineBreaking::lbUnicode) {
    SetAdvances(advances);
    SetOpportunities(opportunities);
}

void TLineFitter::SetOpportunities(const std::vector<TBreakOpportunity>& opportunities) {
    fFlags.assign(fText.size() + 1, 0);
    for (const TBreakOpportunity& b : opportunities)
        if (b.Position <= fText.size()) fFlags[b.Position] |= b.Mandatory ? kBreak | kMandatory : kBreak;
}

TLineFitter::~TLineFitter() = default;

void TLineFitter::SetAdvances(const std::vector<int32_t>& advances) {
    fPrefix.assign(fText.size() + 1, 0);
    for (size_t i = 0; i < fText.size(); ++i) fPrefix[i + 1] = fPrefix[i] + (i < advances.size() ? advances[i] : 0);
}

size_t TLineFitter::FitEnd(int64_t room) const {
    size_t j = fPos;
    while (j < fText.size() && Sum(fPos, j + 1) <= room) ++j;
    return j;
}

TFittedLine TLineFitter::Take(size_t end, size_t next, bool last, size_t hangEnd, bool forced) {
    TFittedLine line{fPos, end, Sum(fPos, end), last, forced && !last};
    if (hangEnd != 0 && end == hangEnd) line.Hung = Sum(end - 1, end);
    fPos = next;
    return line;
}

size_t TLineFitter::HangEnd(size_t fit) const {
    if (fHanging && fit > fPos && fit < fText.size() && IsHangingPunctuation(fText[fit])) return fit + 1;
    return fit;
}

TFittedLine TLineFitter::Next(int64_t room) {
    return fMode == TPdfLineBreaking::lbSimple ? NextSimple(room) : NextUnicode(room);
}

TFittedLine TLineFitter::NextSimple(int64_t room) {
    const size_t p = fPos, n = fText.size();
    size_t j = FitEnd(room);
    if (j == n) return Take(n, n, true);
    if (const size_t h = HangEnd(j); h != j) return Take(h, h < n && fText[h] == u' ' ? h + 1 : h, h == n, h);
    if (j == p) {
        // The first character alone is too wide: it goes on its own.
        size_t end = p + 1;
        if (end < n && IsHighSurrogate(fText[p]) && IsLowSurrogate(fText[end])) ++end;
        return Take(end, end, false);
    }
    for (size_t k = j - 1; k > p; --k)
        if (fText[k] == u' ') return Take(k, k + 1, false);  // the space is dropped
    if (j - 1 > p && IsHighSurrogate(fText[j - 1]) && IsLowSurrogate(fText[j])) --j;
    return Take(j, j, false);
}

bool TLineFitter::IsClusterEnd(size_t i) {
    if (!fHaveClusters) {
        for (size_t g : GraphemeBoundaries(fText)) fFlags[g] |= kClusterEnd;
        fHaveClusters = true;
    }
    return (fFlags[i] & kClusterEnd) != 0;
}

TFittedLine TLineFitter::NextUnicode(int64_t room) {
    const size_t p = fPos, n = fText.size();
    const size_t fits = FitEnd(room), fit = HangEnd(fits);
    const size_t hang = fit != fits ? fit : 0;
    // The last opportunity whose text fits; the first mandatory one ends the line.
    size_t end = 0;
    for (size_t b = p + 1; b <= fit; ++b) {
        if (!(fFlags[b] & kBreak)) continue;
        end = b;
        if (fFlags[b] & kMandatory) break;
    }
    // Spaces before an opportunity do not count against the width.
    if (!(end != 0 && (fFlags[end] & kMandatory)) && fit < n && fText[fit] == u' ') {
        if (fit < fSpaceRunStart || fit >= fSpaceRunEnd) {
            fSpaceRunStart = fit;
            fSpaceRunEnd = fit;
            while (fSpaceRunEnd < n && fText[fSpaceRunEnd] == u' ') ++fSpaceRunEnd;
        }
        if (fFlags[fSpaceRunEnd] & kBreak) end = fSpaceRunEnd;
    }
    if (end != 0) {
        size_t drawn = end;
        while (drawn > p && IsTrailingBlank(fText[drawn - 1])) --drawn;
        // Leading spaces alone make no line when a word follows them.
        if (drawn > p || end == n || (fFlags[end] & kMandatory))
            return Take(drawn, end, end == n, hang, (fFlags[end] & kMandatory) != 0);
    }
    // A word longer than the room: cut after the last whole cluster that
    // fits, or put a cluster wider than the room alone on the line.
    for (size_t g = fit; g > p; --g)
        if (IsClusterEnd(g)) return Take(g, g, false, hang);
    size_t g = p + 1;
    while (g < n && !IsClusterEnd(g)) ++g;
    return Take(g, g, false);
}

}  // namespace qel
