#include "textflow/FlowEntries.h"

namespace qel {

bool TFlowEntries::Next(std::u16string_view& entry) {
    if (fEmptyNext) {
        fEmptyNext = false;
        entry = {};
        return true;
    }
    const size_t n = fText.size();
    if (fPos >= n) return false;
    size_t end = fPos;
    while (end < n && fText[end] != u'\r' && fText[end] != u'\n') ++end;
    entry = fText.substr(fPos, end - fPos);
    fEmptyNext = fEmptyAfterLines;
    if (end == n) {
        fPos = n;
    } else if (fText[end] == u'\n') {
        fPos = end + 1;
    } else if (end + 1 < n && fText[end + 1] == u'\n') {
        fPos = end + 2;
    } else if (end + 2 < n && fText[end + 1] == u'\r' && fText[end + 2] == u'\n') {
        fPos = end + 3;
    } else {
        fPos = end + 1;
    }
    return true;
}

}  // namespace qel
