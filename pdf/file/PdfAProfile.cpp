#include "pdf/file/PdfAProfile.h"

#include <iterator>

#include "pdf/file/PdfErrors.h"

namespace qel {
namespace {

using F = TPdfFileFormat;
using L = TPdfALevel;

// One row per level, in the order of TPdfALevel; the columns are those of
// TPdfAProfile::Facts: level, archival parts, output intent, part,
// conformance, minimum format, embed fonts, describe glyphs, every glyph,
// no encryption, no transparency, tagged.
constexpr TPdfAProfile kProfiles[] = {
    TPdfAProfile({L::pdfaNone, false, nullptr, "", "", F::pdf13, false, false, false, false, false, false}),
    TPdfAProfile({L::pdfa1A, true, "GTS_PDFA1", "1", "A", F::pdf14, true, true, true, true, true, true}),
    TPdfAProfile({L::pdfa1B, true, "GTS_PDFA1", "1", "B", F::pdf14, true, true, true, true, true, false}),
    TPdfAProfile({L::pdfa2A, true, "GTS_PDFA1", "2", "A", F::pdf14, true, true, true, true, true, true}),
    TPdfAProfile({L::pdfa2B, true, "GTS_PDFA1", "2", "B", F::pdf14, true, true, true, true, true, false}),
    TPdfAProfile({L::pdfa3A, true, "GTS_PDFA1", "3", "A", F::pdf14, true, true, true, true, true, true}),
    TPdfAProfile({L::pdfa3B, true, "GTS_PDFA1", "3", "B", F::pdf14, true, true, true, true, true, false}),
};

}  // namespace

const TPdfAProfile& TPdfAProfile::Of(TPdfALevel level) {
    const auto i = static_cast<size_t>(level);
    if (i >= std::size(kProfiles) || kProfiles[i].Level() != level)
        throw EPdfInvalidOperation("TPdfAProfile: unknown PDF/A level");
    return kProfiles[i];
}

}  // namespace qel
