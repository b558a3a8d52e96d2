// TFlowEntries: the entries of a text flow, read in place: every input line
// followed by an empty entry (or, when asked, the input lines alone). Lines end at CR LF, lone CR and lone LF (a
// CR CR LF counts as one break); a break at the very end starts no line.
#pragma once

#include <string_view>

namespace qel {

class TFlowEntries {
public:
    // text must outlive the cursor.
    // emptyAfterLines false: the input lines only, a blank line as one
    // empty entry.
    explicit TFlowEntries(std::u16string_view text, bool emptyAfterLines = true)
        : fText(text), fEmptyAfterLines(emptyAfterLines) {}

    // The next entry (a view into the text); false once all are read.
    bool Next(std::u16string_view& entry);
    // True when Next has no more entries.
    bool Done() const { return !fEmptyNext && fPos >= fText.size(); }

private:
    std::u16string_view fText;
    size_t fPos = 0;
    bool fEmptyNext = false;
    bool fEmptyAfterLines;
};

}  // namespace qel
