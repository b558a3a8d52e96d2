// The table of record facts: one row per known type, found by its number,
// and the reader's size check taken from it.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tests/platform/emf/EmfTestSupport.h"

namespace qel {
namespace {

using namespace emf;
using namespace emftest;

// The table of record facts is checked here from three sides: by walking its rows, by comparing
// chosen rows with literal values, and by feeding short records to the reader. The walk holds the
// rules for the whole table: the pointer found by number is the row itself, names are unique and
// start with EMR_, and sizes are multiples of 4 from 8 bytes up. Numbers without a row must give
// null from both lookups. The last test ties the table to the reader, whose size check must name
// the record type it skipped.
TEST(EmfRecordTable, EveryRowIsFoundByItsNumberAndNamed) {
    std::set<std::string> names;
    for (const TEmfRecordFacts& f : EmfRecordTable()) {
        SCOPED_TRACE(f.Type);
        ASSERT_NE(f.Name, nullptr);
        EXPECT_EQ(std::string(f.Name).rfind("EMR_", 0), 0u) << f.Name;
        EXPECT_TRUE(names.insert(f.Name).second) << f.Name << " twice";
        EXPECT_EQ(EmfRecordFacts(f.Type), &f);
        EXPECT_EQ(EmfRecordName(f.Type), f.Name);
        EXPECT_GE(f.MinSize, 8u);
        EXPECT_EQ(f.MinSize % 4, 0u);
    }
    for (uint32_t unknown : {0u, 69u, 107u, 117u, uint32_t(EMR_MAX) + 1, 0xFFFFFFFFu}) {
        EXPECT_EQ(EmfRecordFacts(unknown), nullptr) << unknown;
        EXPECT_EQ(EmfRecordName(unknown), nullptr) << unknown;
    }
}

// Literal copies of chosen rows, so a changed size, mark or layout in the table fails here even
// when the table stays consistent with itself.
TEST(EmfRecordTable, Rows) {
    struct Case {
        uint32_t Type;
        const char* Name;
        uint32_t MinSize;
        TEmfMarks Marks;
        TEmfLayout Layout;
    } cases[] = {
        {EMR_HEADER, "EMR_HEADER", sizeof(EmrHeader), TEmfMarks::None, TEmfLayout::Header},
        {EMR_SAVEDC, "EMR_SAVEDC", 8, TEmfMarks::None, TEmfLayout::None},
        {EMR_BEGINPATH, "EMR_BEGINPATH", 8, TEmfMarks::None, TEmfLayout::None},
        {EMR_SETMAPMODE, "EMR_SETMAPMODE", 12, TEmfMarks::None, TEmfLayout::Mode},
        {EMR_MODIFYWORLDTRANSFORM, "EMR_MODIFYWORLDTRANSFORM", sizeof(EmrModifyWorldTransform), TEmfMarks::None,
         TEmfLayout::XForm},
        {EMR_LINETO, "EMR_LINETO", sizeof(EmrPoint), TEmfMarks::Drawn, TEmfLayout::Point},
        {EMR_SETPIXELV, "EMR_SETPIXELV", 20, TEmfMarks::Drawn, TEmfLayout::None},
        {EMR_POLYGON16, "EMR_POLYGON16", sizeof(EmrPoly), TEmfMarks::Drawn, TEmfLayout::Poly},
        {EMR_STROKEPATH, "EMR_STROKEPATH", sizeof(EmrRect), TEmfMarks::Drawn, TEmfLayout::Rect},
        {EMR_FILLRGN, "EMR_FILLRGN", 32, TEmfMarks::Drawn, TEmfLayout::Region},
        {EMR_EXTSELECTCLIPRGN, "EMR_EXTSELECTCLIPRGN", sizeof(EmrExtSelectClipRgn), TEmfMarks::None,
         TEmfLayout::Region},
        {EMR_EXTTEXTOUTW, "EMR_EXTTEXTOUTW", 60, TEmfMarks::Apart, TEmfLayout::Text},
        {EMR_STRETCHDIBITS, "EMR_STRETCHDIBITS", sizeof(EmrStretchDIBits), TEmfMarks::Apart, TEmfLayout::Bitmap},
        {EMR_GDICOMMENT, "EMR_GDICOMMENT", 12, TEmfMarks::Apart, TEmfLayout::Comment},
        {EMR_GRADIENTFILL, "EMR_GRADIENTFILL", sizeof(EmrGradientFill), TEmfMarks::Apart, TEmfLayout::Gradient},
        {EMR_CREATECOLORSPACEW, "EMR_CREATECOLORSPACEW", 8, TEmfMarks::None, TEmfLayout::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const TEmfRecordFacts* f = EmfRecordFacts(c.Type);
        // The assert leaves the whole test at a missing row, since the checks below read through
        // the pointer.
        ASSERT_NE(f, nullptr);
        EXPECT_STREQ(f->Name, c.Name);
        EXPECT_EQ(f->MinSize, c.MinSize);
        EXPECT_EQ(f->Marks, c.Marks);
        EXPECT_EQ(f->Layout, c.Layout);
    }
}

// Every type with a fixed part: a record 4 bytes short of it is skipped for
// that (the header and end record have walks of their own).
TEST(EmfRecordTable, TheReaderRefusesRecordsShorterThanTheirFixedPart) {
    for (const TEmfRecordFacts& f : EmfRecordTable()) {
        // An 8-byte minimum leaves nothing to cut: the unsigned MinSize - 12 below would go under
        // zero.
        if (f.MinSize <= 8 || f.Type == EMR_HEADER || f.Type == EMR_EOF) continue;
        SCOPED_TRACE(f.Name);
        TEmfWriter w(10, 10);
        // The record adds 8 bytes of type and size to this payload, so it ends 4 bytes short. A
        // minimum of 60 gives 48 zero bytes and a 56-byte record.
        w.Record(f.Type, std::string(f.MinSize - 12, '\0'));
        TWalk walk = Walk(w.Finish());
        // The header and the end record are still handed out, so the walk went on after the skip.
        ASSERT_EQ(walk.types.size(), 2u);
        ASSERT_FALSE(walk.skips.empty());
        EXPECT_EQ(walk.skips.front().type, f.Type);
        EXPECT_NE(walk.skips.front().reason.find("fixed part"), std::string::npos) << walk.skips.front().reason;
    }
}

}  // namespace
}  // namespace qel
