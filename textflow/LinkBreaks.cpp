#include "textflow/LinkBreaks.h"

#include <algorithm>

namespace qel {
namespace {

bool IsAddressChar(char16_t c) { return c > u' ' && c < 0x7F; }

// A line may start with one of these inside an address; not with a dot,
// which breaks after itself instead.
bool IsMark(char16_t c) { return std::u16string_view(u"/?#&=_-~@").find(c) != std::u16string_view::npos; }
bool IsAlnum(char16_t c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool IsMarkOrDot(char16_t c) { return c == u'.' || IsMark(c); }

bool IsAddress(std::u16string_view run) {
    if (run.find(u"://") != std::u16string_view::npos || run.substr(0, 4) == u"www.") return true;
    const size_t at = run.find(u'@');
    return at != std::u16string_view::npos && at > 0 && run.find(u'.', at) != std::u16string_view::npos;
}

}  // namespace

std::vector<TBreakOpportunity> WithLinkBreaks(std::u16string_view text, std::vector<TBreakOpportunity> opportunities) {
    std::vector<size_t> added;
    for (size_t i = 0; i < text.size();) {
        if (!IsAddressChar(text[i])) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < text.size() && IsAddressChar(text[end])) ++end;
        const std::u16string_view run = text.substr(i, end - i);
        if (IsAddress(run)) {
            const size_t scheme = run.find(u"://");
            for (size_t k = 1; k + 1 < run.size(); ++k) {
                // Nothing inside "scheme://".
                if (scheme != std::u16string_view::npos && k <= scheme + 2) continue;
                if (run.substr(0, 4) == u"www." && k <= 4) continue;  // nor inside or after "www."
                if (IsMark(run[k]) && !IsMarkOrDot(run[k - 1])) added.push_back(i + k);
                // After a dot between two letters or digits of a host name.
                if (run[k - 1] == u'.' && k >= 2 && IsAlnum(run[k - 2]) && IsAlnum(run[k])) added.push_back(i + k);
            }
            if (scheme != std::u16string_view::npos && scheme + 3 < run.size()) added.push_back(i + scheme + 3);
        }
        i = end;
    }
    if (added.empty()) return opportunities;
    for (size_t p : added) opportunities.push_back({p, false});
    std::sort(opportunities.begin(), opportunities.end(),
              [](const TBreakOpportunity& a, const TBreakOpportunity& b) { return a.Position < b.Position; });
    // One entry per position; a mandatory break wins.
    std::vector<TBreakOpportunity> out;
    for (const TBreakOpportunity& b : opportunities) {
        if (!out.empty() && out.back().Position == b.Position)
            out.back().Mandatory = out.back().Mandatory || b.Mandatory;
        else
            out.push_back(b);
    }
    return out;
}

}  // namespace qel
