/*
 * Lists line break and grapheme boundaries by running ICU break iterators over the caller's text.
 * Both public functions go through EachBoundary, which lends the text to a cached iterator,
 * reports each boundary and detaches the text again. Offsets are UTF-16 code units.
 */
#include "platform/text/LineBreaks.h"

#include <memory>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/ubrk.h>
#include <unicode/utext.h>

namespace qel {
namespace {

enum class TIteratorKind { Line, Character };

// One iterator of each kind per thread, built on first use.
icu::BreakIterator& Iterator(TIteratorKind kind) {
    // A break iterator holds its text and position, so threads cannot share one.
    thread_local std::unique_ptr<icu::BreakIterator> line, character;
    std::unique_ptr<icu::BreakIterator>& slot = kind == TIteratorKind::Line ? line : character;
    if (!slot) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> it(
            kind == TIteratorKind::Line ? icu::BreakIterator::createLineInstance(icu::Locale("zh@lb=strict"), status)
                                        : icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status) || !it)
            throw ELineBreakError(std::string("break iterator unavailable: ") + u_errorName(status));
        // The slot is filled only after the check, so a failed creation is tried again on the next
        // call.
        slot = std::move(it);
    }
    return *slot;
}

// Walks the boundaries after the start of text, calling fn(offset, iterator).
template <class Fn>
void EachBoundary(TIteratorKind kind, std::u16string_view text, Fn fn) {
    if (text.empty()) return;
    icu::BreakIterator& it = Iterator(kind);
    UErrorCode status = U_ZERO_ERROR;
    // The UText refers to the caller's memory without copying it, hence the detaching below.
    UText* ut = utext_openUChars(nullptr, text.data(), int64_t(text.size()), &status);
    if (U_SUCCESS(status)) it.setText(ut, status);
    if (U_FAILURE(status)) {
        utext_close(ut);
        throw ELineBreakError(std::string("break iterator rejected the text: ") + u_errorName(status));
    }
    // setText leaves the iterator at 0, so the first next() gives the first boundary after the
    // start.
    for (int32_t b = it.next(); b != icu::BreakIterator::DONE; b = it.next()) fn(size_t(b), it);
    // Leave the cached iterator holding no reference to the caller's text.
    UText* empty = utext_openUChars(ut, u"", 0, &status);
    it.setText(empty, status);
    utext_close(empty);
}

}  // namespace

std::vector<TBreakOpportunity> LineBreakOpportunities(std::u16string_view text) {
    std::vector<TBreakOpportunity> out;
    EachBoundary(TIteratorKind::Line, text, [&](size_t b, icu::BreakIterator& it) {
        int32_t status = it.getRuleStatus();
        // Hard breaks are a half-open range of statuses: "a\nb" has a mandatory break at 2.
        out.push_back({b, status >= UBRK_LINE_HARD && status < UBRK_LINE_HARD_LIMIT});
    });
    return out;
}

std::vector<size_t> GraphemeBoundaries(std::u16string_view text) {
    std::vector<size_t> out;
    // For "e", U+0301, "x" the offsets are 2 and 3.
    EachBoundary(TIteratorKind::Character, text, [&](size_t b, icu::BreakIterator&) { out.push_back(b); });
    return out;
}

}  // namespace qel
