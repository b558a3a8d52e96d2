/*
 * Checks the answers that TPdfAProfile::Of gives for each PDF/A level. The first test compares the
 * plain level and the six archival ones with a table, the second asks that the archival levels
 * agree on one output intent, and the last that a value outside the enum throws.
 */
#include "pdf/file/PdfAProfile.h"

#include <gtest/gtest.h>

#include <string>

#include "pdf/file/PdfErrors.h"

namespace qel {
namespace {

TEST(PdfAProfile, AnswersPerLevel) {
    struct Case {
        TPdfALevel level;
        bool archival;
        const char* part;
        const char* conformance;
        // True for conformance A of each part, false for B and for the plain level.
        bool tagged;
    };
    const Case cases[] = {
        {TPdfALevel::pdfaNone, false, "", "", false}, {TPdfALevel::pdfa1A, true, "1", "A", true},
        {TPdfALevel::pdfa1B, true, "1", "B", false},  {TPdfALevel::pdfa2A, true, "2", "A", true},
        {TPdfALevel::pdfa2B, true, "2", "B", false},  {TPdfALevel::pdfa3A, true, "3", "A", true},
        {TPdfALevel::pdfa3B, true, "3", "B", false},
    };
    for (const Case& c : cases) {
        const TPdfAProfile& p = TPdfAProfile::Of(c.level);
        SCOPED_TRACE(std::string("part ") + c.part + c.conformance);
        EXPECT_EQ(p.Level(), c.level);
        EXPECT_EQ(p.WritesArchivalParts(), c.archival);
        EXPECT_STREQ(p.XmpPart(), c.part);
        EXPECT_STREQ(p.XmpConformance(), c.conformance);
        EXPECT_EQ(p.RequiresTaggedStructure(), c.tagged);
        // What every archival level asks and a plain file does not.
        EXPECT_EQ(p.FontsMustBeEmbedded(), c.archival);
        EXPECT_EQ(p.FontsDescribeEveryGlyph(), c.archival);
        EXPECT_EQ(p.RequiresEveryGlyph(), c.archival);
        EXPECT_EQ(p.ForbidsEncryption(), c.archival);
        EXPECT_EQ(p.ForbidsTransparency(), c.archival);
        EXPECT_EQ(p.MinimumFileFormat(), c.archival ? TPdfFileFormat::pdf14 : TPdfFileFormat::pdf13);
        // The plain level must return null here; the text itself is compared in the next test.
        EXPECT_EQ(p.OutputIntentSubtype() != nullptr, c.archival);
    }
}

// Switching between two archival levels keeps the parts already written, so
// every archival level must name the same output intent.
TEST(PdfAProfile, ArchivalLevelsShareTheOutputIntent) {
    // Walks the levels by number, which needs the enumerators to be consecutive from 0 with pdfa3B
    // as the last.
    for (int i = 0; i <= int(TPdfALevel::pdfa3B); ++i) {
        const TPdfAProfile& p = TPdfAProfile::Of(static_cast<TPdfALevel>(i));
        if (p.WritesArchivalParts()) {
            EXPECT_STREQ(p.OutputIntentSubtype(), "GTS_PDFA1") << i;
        }
    }
}

TEST(PdfAProfile, UnknownLevelIsRefused) {
    // The first number past pdfa3B. A level added behind it would make this value valid, so the
    // bound here and in the loop above would have to move.
    EXPECT_THROW(TPdfAProfile::Of(static_cast<TPdfALevel>(int(TPdfALevel::pdfa3B) + 1)), EPdfInvalidOperation);
}

}  // namespace
}  // namespace qel
