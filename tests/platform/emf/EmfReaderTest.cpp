// The reader on damaged and hostile input: what it hands out, what it skips
// and why, and that it never reads outside the data.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>

#include "tests/platform/emf/EmfTestSupport.h"

namespace qel {
namespace {

using namespace emf;
using namespace emftest;

// Bytes in a heap block of exactly their size, so that a read one byte past
// the end is caught by the address sanitizer.
class TExactBuffer {
public:
    // An empty string still gets a block of one byte, while fSize stays 0, so View has a non-null
    // pointer and no bytes to read.
    explicit TExactBuffer(const std::string& s) : fSize(s.size()), fData(new char[s.size() ? s.size() : 1]) {
        std::memcpy(fData.get(), s.data(), s.size());
    }
    std::string_view View() const { return std::string_view(fData.get(), fSize); }

private:
    size_t fSize;
    std::unique_ptr<char[]> fData;
};

// The block is freed on return, so TWalk has to own what it reports; a view into the data would
// dangle in the callers.
TWalk WalkExact(const std::string& s) {
    TExactBuffer b(s);
    return Walk(b.View());
}

// Sample page record order (see SamplePage).
enum SampleIndex {
    // The values index both the offsets from RecordOffsets and the types taken from the sample. A
    // record added to SamplePage shifts the ones after it and needs a new value here, or the cases
    // damage the wrong record.
    kHeader = 0,
    kFont = 1,
    kPen = 2,
    kBrush = 3,
    kSelectFont = 4,
    kSelectPen = 5,
    kSelectBrush = 6,
    kTextColor = 7,
    kBkMode = 8,
    kTextAlign = 9,
    kText = 10,
    kMoveTo = 11,
    kLineTo = 12,
    kRectangle = 13,
    kPolygon = 14,
    kBitmap = 15,
    kComment = 16,
    kSelectStock = 17,
    kDelete = 18,
    kEof = 19,
    kSampleCount = 20
};

// Steps from record to record by the size word at offset 4. It trusts that word, and a size of 0
// would keep it at the same place for ever, so give it only the undamaged sample. A tail of less
// than 8 bytes is left out.
std::vector<size_t> RecordOffsets(const std::string& emf) {
    std::vector<size_t> out;
    size_t pos = 0;
    while (pos + 8 <= emf.size()) {
        out.push_back(pos);
        pos += Get32(emf, pos + 4);
    }
    return out;
}

// One way to damage the sample page and what the walk must then report. The missing records are
// given as SampleIndex values; eof defaults to true, so cases that still reach the end record can
// leave it out.
struct MalformedCase {
    const char* name;
    std::function<void(std::string& data, const std::vector<size_t>& at)> make;  // damages data
    std::vector<int> missing;  // sample records not handed out (the rest are, in order)
    const char* reason;        // expected in the first skip's reason; nullptr: no skip
    bool fatal;                // the walk ended at that skip
    bool eof = true;           // the walk reached EMR_EOF
};

const std::vector<MalformedCase>& MalformedCases() {
    // For damage that ends the walk, the damaged record and the rest are lost: from(kText) gives
    // 10 to 19.
    auto from = [](int first) {
        std::vector<int> v;
        for (int i = first; i < kSampleCount; ++i) v.push_back(i);
        return v;
    };
    static const std::vector<MalformedCase> cases = {
        {"truncated in a record", [](std::string& s, const std::vector<size_t>& at) { s.resize(at[kText] + 30); },
         from(kText), "beyond the end of the data", true, false},
        {"truncated at a record boundary", [](std::string& s, const std::vector<size_t>& at) { s.resize(at[kText]); },
         from(kText), nullptr, false, false},
        {"nSize 0", [](std::string& s, const std::vector<size_t>& at) { Put32(s, at[kTextColor] + 4, 0); },
         from(kTextColor), "below 8", true, false},
        {"nSize not a multiple of 4",
         [](std::string& s, const std::vector<size_t>& at) { Put32(s, at[kTextColor] + 4, 14); }, from(kTextColor),
         "not a multiple of 4", true, false},
        {"nSize beyond the data",
         [](std::string& s, const std::vector<size_t>& at) { Put32(s, at[kTextColor] + 4, 0x7FFFFFF0); },
         from(kTextColor), "beyond the end of the data", true, false},
        {"huge character count",
         [](std::string& s, const std::vector<size_t>& at) { Put32(s, at[kText] + 44, 0x7FFFFFFF); },
         {kText},
         "string",
         false},
        {"string offset outside the record",
         [](std::string& s, const std::vector<size_t>& at) { Put32(s, at[kText] + 48, 0xFFFFFFF0); },
         {kText},
         "string",
         false},
        {"advance array outside the record",
         [](std::string& s, const std::vector<size_t>& at) { Put32(s, at[kText] + 72, Get32(s, at[kText] + 4) - 8); },
         {kText},
         "advance array",
         false},
        {"text record too short for its layout",
         [](std::string& s, const std::vector<size_t>& at) { Put32(s, at[kTextColor], EMR_EXTTEXTOUTW); },
         {kTextColor},
         "shorter than its fixed part",
         false},
        {"huge point count",
         [](std::string& s, const std::vector<size_t>& at) { Put32(s, at[kPolygon] + 24, 0xFFFFFFFF); },
         {kPolygon},
         "point array",
         false},
        {"bitmap header outside the record",
         [](std::string& s, const std::vector<size_t>& at) { Put32(s, at[kBitmap] + 48, 0x10000); },
         {kBitmap},
         "bitmap header",
         false},
        {"bitmap bits longer than the record",
         [](std::string& s, const std::vector<size_t>& at) { Put32(s, at[kBitmap] + 60, 0xFFFFFFFF); },
         {kBitmap},
         "bitmap bits",
         false},
        {"bitmap taller than its bits",
         [](std::string& s, const std::vector<size_t>& at) {
             // In the sample the bitmap header starts at byte 80 of the record, and biHeight is 8
             // bytes into it. With 1000 rows the unchanged pixel data is too short.
             Put32(s, at[kBitmap] + 80 + 8, 1000);  // biHeight
         },
         {kBitmap},
         "rows",
         false},
        {"bitmap with a negative width",
         [](std::string& s, const std::vector<size_t>& at) { Put32(s, at[kBitmap] + 80 + 4, uint32_t(-2)); },
         {kBitmap},
         "width",
         false},
        {"comment longer than the record",
         [](std::string& s, const std::vector<size_t>& at) { Put32(s, at[kComment] + 8, 0x7FFFFFFF); },
         {kComment},
         "comment data",
         false},
        {"negative object index",
         [](std::string& s, const std::vector<size_t>& at) { Put32(s, at[kSelectPen] + 8, 0xFFFFFFFF); },
         {kSelectPen},
         "unknown stock object",
         false},
        {"huge object index",
         [](std::string& s, const std::vector<size_t>& at) { Put32(s, at[kSelectPen] + 8, 0x7FFFFFFF); },
         {kSelectPen},
         "outside the object table",
         false},
        {"creation at index 0",
         [](std::string& s, const std::vector<size_t>& at) { Put32(s, at[kPen] + 8, 0); },
         {kPen},
         "outside the object table",
         false},
        {"deleting a stock object",
         [](std::string& s, const std::vector<size_t>& at) { Put32(s, at[kDelete] + 8, 0x80000004); },
         {kDelete},
         "stock object not allowed",
         false},
        {"object table smaller than the indices",
         [](std::string& s, const std::vector<size_t>&) {
             // Sets the low byte of the little-endian handle count. The font at index 1 survives
             // with its selection; the pen and brush creations fail, and so do the later records
             // that refer to them, which gives five skips from one changed byte.
             s[offsetof(EmrHeader, nHandles)] = 2;  // only index 1 is valid
         },
         {kPen, kBrush, kSelectPen, kSelectBrush, kDelete},
         "outside the object table of 2",
         false},
        {"header claiming more bytes than present",
         [](std::string& s, const std::vector<size_t>&) {
             // A size in the header that is too large loses nothing: the walk goes by the bytes
             // present and reaches the end record without a skip.
             Put32(s, offsetof(EmrHeader, nBytes), uint32_t(s.size() + 4000));
         },
         {},
         nullptr,
         false},
        {"header claiming fewer bytes than present",
         [](std::string& s, const std::vector<size_t>& at) {
             // A size in the header that is too small is a limit: the walk stops there quietly,
             // though sound records follow it.
             Put32(s, offsetof(EmrHeader, nBytes), uint32_t(at[kText]));
         },
         from(kText), nullptr, false, false},
        {"a second header",
         [](std::string& s, const std::vector<size_t>& at) { Put32(s, at[kMoveTo], EMR_HEADER); },
         {kMoveTo},
         "EMR_HEADER after the first record",
         false},
        {"bytes after the end record",
         [](std::string& s, const std::vector<size_t>&) { s.append(12, '\xFF'); },
         {},
         nullptr,
         false},
        {"end record missing",
         [](std::string& s, const std::vector<size_t>& at) {
             // The header's size is lowered together with the data, so the missing end record is
             // the one thing wrong.
             Put32(s, offsetof(EmrHeader, nBytes), uint32_t(at[kEof]));
             s.resize(at[kEof]);
         },
         {kEof},
         nullptr,
         false,
         false},
        {"first record not a header", [](std::string& s, const std::vector<size_t>&) { Put32(s, 0, EMR_POLYGON); },
         from(kHeader), "first record is not EMR_HEADER", true, false},
        {"header signature wrong",
         [](std::string& s, const std::vector<size_t>&) { Put32(s, offsetof(EmrHeader, dSignature), 0x12345678); },
         from(kHeader), "signature", true, false},
        {"header description outside the header",
         [](std::string& s, const std::vector<size_t>&) {
             // A description of 0x40000000 two-byte characters would need 2 GiB from offset 88. A
             // bad header is fatal, so not even the header record is handed out.
             Put32(s, offsetof(EmrHeader, nDescription), 0x40000000);
             Put32(s, offsetof(EmrHeader, offDescription), 88);
         },
         from(kHeader), "description", true, false},
        {"header shorter than its layout", [](std::string& s, const std::vector<size_t>&) { s.resize(60); },
         from(kHeader), "beyond the end of the data", true, false},
        {"header record shorter than its layout", [](std::string& s, const std::vector<size_t>&) { Put32(s, 4, 80); },
         from(kHeader), "unusable header: record of 80 bytes", true, false},
        {"a few bytes only", [](std::string& s, const std::vector<size_t>&) { s.resize(5); }, from(kHeader),
         "too few for a record", true, false},
    };
    return cases;
}

// For each case, damages a fresh copy of the sample page, walks it and compares the types handed
// out, the end state and the skips. Damage to a record's contents must cost that record alone and
// the walk goes on; damage to its size word or to the header ends the walk.
TEST(EmfReader, MalformedInputGivesWhatIsSound) {
    const std::string sample = SamplePage();
    // The offsets come from the undamaged page and hold for the copies too, as the cases overwrite
    // words in place and cut or append at the end.
    const std::vector<size_t> at = RecordOffsets(sample);
    // Guards the enum: if SamplePage gains or loses a record, the test stops here and does not
    // damage the wrong ones.
    ASSERT_EQ(at.size(), size_t(kSampleCount));
    // Types are taken from the sample, not from the damaged copy, because some cases overwrite the
    // type word itself.
    std::vector<uint32_t> sampleTypes;
    for (size_t off : at) sampleTypes.push_back(Get32(sample, off));

    for (const MalformedCase& c : MalformedCases()) {
        SCOPED_TRACE(c.name);
        std::string data = sample;
        c.make(data, at);
        TWalk w = WalkExact(data);
        std::vector<uint32_t> expected;
        // What remains after leaving out the missing records must come in the sample's order: with
        // kPen missing, 19 types are expected.
        for (int i = 0; i < kSampleCount; ++i)
            if (std::find(c.missing.begin(), c.missing.end(), i) == c.missing.end()) expected.push_back(sampleTypes[i]);
        EXPECT_EQ(w.types, expected);
        EXPECT_EQ(w.reachedEof, c.eof);
        if (c.reason) {
            ASSERT_FALSE(w.skips.empty());
            EXPECT_NE(w.skips[0].reason.find(c.reason), std::string::npos) << w.skips[0].reason;
            // The last skip tells how the walk ended: nothing can follow a fatal one, while after
            // other skips the walk went on.
            EXPECT_EQ(w.skips.back().fatal, c.fatal);
            if (!c.fatal) {
                // Without a fatal end, each lost record has exactly one skip of its own. A fatal
                // skip stands for the whole rest, such as the 13 records from kTextColor on, so
                // there the counts differ.
                EXPECT_EQ(w.skips.size(), c.missing.size());
            }
        } else {
            EXPECT_TRUE(w.skips.empty());
        }
    }
}

TEST(EmfReader, EmptyBufferHasNoRecords) {
    TExactBuffer b("");
    TEmfReader reader(b.View());
    TEmfRecord r;
    EXPECT_FALSE(reader.Next(r));
    EXPECT_FALSE(reader.HasHeader());
    EXPECT_EQ(reader.EndReason(), "empty data");
    // Asking again after the end must give false again, not start over.
    EXPECT_FALSE(reader.Next(r));
}

TEST(EmfReader, ReportsTruncationAndEndReasons) {
    std::string s = SamplePage();
    // The header now claims 4000 bytes more than there are. Truncated must say so although the
    // walk reaches the end record, and EndReason stays empty because that is a normal end.
    Put32(s, offsetof(EmrHeader, nBytes), uint32_t(s.size() + 4000));
    TEmfReader big(s);
    TEmfRecord r;
    // The flags and the end reason are read after Next has returned false, when the walk is
    // complete.
    while (big.Next(r)) {}
    EXPECT_TRUE(big.Truncated());
    EXPECT_TRUE(big.ReachedEof());
    EXPECT_TRUE(big.EndReason().empty());

    std::string cut = SamplePage();
    // Cutting exactly at the end record leaves whole records, so nothing is skipped and EndReason
    // is what tells the caller that the data stopped early.
    cut.resize(FindRecord(cut, EMR_EOF));
    TEmfReader shortReader(cut);
    while (shortReader.Next(r)) {}
    EXPECT_FALSE(shortReader.ReachedEof());
    EXPECT_EQ(shortReader.EndReason(), "no EMR_EOF before the end of the data");
}

// Records made with raw payloads, each checked by the walk.
struct CraftedCase {
    const char* name;
    // Adds records between the header and the end record that the test's writer supplies. Apart
    // from the record under test they must be sound, since the test expects one skip at most.
    std::function<void(TEmfWriter&)> write;
    const char* reason;  // nullptr: the record is handed out
};

// Appends the words in the machine's byte order. The format is little-endian, so the payloads are
// right on a little-endian machine.
std::string U32s(std::initializer_list<uint32_t> v) {
    std::string s;
    for (uint32_t x : v) s.append(reinterpret_cast<const char*>(&x), 4);
    return s;
}

// The payloads leave out the type and size words, which Record adds, so the first payload word is
// at byte 8 of the record. Four words of bounds come first in the drawing records built with U32s.
const std::vector<CraftedCase>& CraftedCases() {
    static const std::vector<CraftedCase> cases = {
        {"poly-polygon counts within the points",
         [](TEmfWriter& w) {
             // Two polygons and 4 points in total; the counts 1 and 3 use them up exactly. The 16
             // zero bytes are 4 points of two 16-bit coordinates.
             w.Record(EMR_POLYPOLYGON16, U32s({0, 0, 9, 9, 2, 4, 1, 3}) + std::string(16, '\0'));
         },
         nullptr},
        {"poly-polygon counts beyond the points",
         [](TEmfWriter& w) {
             // The counts 3 and 3 add up to 6, but 4 points are present.
             w.Record(EMR_POLYPOLYGON16, U32s({0, 0, 9, 9, 2, 4, 3, 3}) + std::string(16, '\0'));
         },
         "beyond 4 points"},
        {"poly-polygon with a huge polygon count",
         [](TEmfWriter& w) {
             // 0x40000000 counts of 4 bytes are 2^32 bytes, which is 0 in 32-bit arithmetic; a
             // check done in 32 bits would let this record through.
             w.Record(EMR_POLYPOLYLINE, U32s({0, 0, 9, 9, 0x40000000, 0}));
         },
         "polygon counts"},
        {"poly-draw types past the record",
         [](TEmfWriter& w) {
             // The two points (1,1) and (2,2) fill the record, so no bytes are left for their two
             // types.
             w.Record(EMR_POLYDRAW, U32s({0, 0, 9, 9, 2, 1, 1, 2, 2}));
         },
         "point types"},
        {"gradient index beyond the vertices",
         [](TEmfWriter& w) {
             // A vertex has 16 bytes, so 32 bytes are two vertices with indices 0 and 1; the
             // rectangle's second index, 2, is one too far.
             std::string v(32, '\0');
             w.Record(EMR_GRADIENTFILL, U32s({0, 0, 9, 9, 2, 1, GRADIENT_FILL_RECT_H}) + v + U32s({0, 2}));
         },
         "beyond 2 vertices"},
        {"gradient within the vertices",
         [](TEmfWriter& w) {
             // The sound counterpart: 48 bytes are three vertices, and the triangle's indices 0, 1
             // and 2 all lie within them.
             std::string v(48, '\0');
             w.Record(EMR_GRADIENTFILL, U32s({0, 0, 9, 9, 3, 1, GRADIENT_FILL_TRIANGLE}) + v + U32s({0, 1, 2}));
         },
         nullptr},
        {"gradient of an unknown mode",
         [](TEmfWriter& w) {
             // Both counts are 0, so the mode 7 is the only thing to refuse.
             w.Record(EMR_GRADIENTFILL, U32s({0, 0, 9, 9, 0, 0, 7}));
         },
         "gradient mode"},
        {"region with more rectangles than data",
         [](TEmfWriter& w) {
             // A real brush lets the object index pass, so that the region itself is refused. Its
             // 48 bytes are a 32-byte header and one 16-byte rectangle, while the header announces
             // 5 rectangles, which need 80 bytes.
             uint32_t brush = w.CreateBrushIndirect(BS_SOLID, 0);
             w.Record(EMR_FILLRGN, U32s({0, 0, 9, 9, 48, brush, 32, 1, 5, 80, 0, 0, 9, 9, 0, 0, 9, 9}));
         },
         "rectangles outside its data"},
        {"fill region without region data",
         [](TEmfWriter& w) {
             w.Record(EMR_FILLRGN, U32s({0, 0, 9, 9, 0, StockObject(BLACK_BRUSH)}));
         },
         "without region data"},
        {"clip region copy without data",
         [](TEmfWriter& w) {
             // Copying with no region data is the regular way to reset the clip region, so unlike
             // the fill above it must be handed out.
             w.Record(EMR_EXTSELECTCLIPRGN, U32s({0, RGN_COPY}));
         },
         nullptr},
        {"pen with style entries past the record",
         [](TEmfWriter& w) {
             // The last word is the number of style entries: 1000 are announced and the record
             // ends right there.
             w.Record(EMR_EXTCREATEPEN, U32s({1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1000}));
         },
         "pen style entries"},
        {"font record cut short",
         [](TEmfWriter& w) {
             w.Record(EMR_EXTCREATEFONTINDIRECTW, U32s({1, 0}));
         },
         "shorter than its fixed part"},
        {"bitmap with too small a colour table",
         [](TEmfWriter& w) {
             // 256 colours of 4 bytes need 1024 bytes of table, and 16 are given.
             BitmapInfoHeader h;
             h.biWidth = 8;
             h.biHeight = 1;
             h.biBitCount = 8;  // 256 colours expected
             std::string bmi(reinterpret_cast<const char*>(&h), sizeof h);
             w.StretchDIBits(0, 0, 8, 1, 0, 0, 8, 1, bmi + std::string(16, '\0'), std::string(8, '\0'));
         },
         "colour table"},
        {"bitmap with a short colour table that says so",
         [](TEmfWriter& w) {
             // With biClrUsed at 4 the table needs just the 16 bytes given. The height of -1 means
             // one row stored top-down and is valid, unlike a negative width.
             BitmapInfoHeader h;
             h.biWidth = 8;
             h.biHeight = -1;
             h.biBitCount = 8;
             h.biClrUsed = 4;
             std::string bmi(reinterpret_cast<const char*>(&h), sizeof h);
             w.StretchDIBits(0, 0, 8, 1, 0, 0, 8, 1, bmi + std::string(16, '\0'), std::string(8, '\0'));
         },
         nullptr},
        {"bitmap with an odd bit count",
         [](TEmfWriter& w) {
             // Size and pixel data would do for a tiny bitmap; 7 is not a bit count that a bitmap
             // can have.
             BitmapInfoHeader h;
             h.biWidth = 1;
             h.biHeight = 1;
             h.biBitCount = 7;
             std::string bmi(reinterpret_cast<const char*>(&h), sizeof h);
             w.StretchDIBits(0, 0, 1, 1, 0, 0, 1, 1, bmi, std::string(4, '\0'));
         },
         "bit count"},
        {"bitmap of huge width",
         [](TEmfWriter& w) {
             // A row takes (2^31 - 1) * 4 bytes, and INT32_MIN has no positive counterpart in 32
             // bits. The total, 2^64 - 2^33 bytes, is too large even for a signed 64-bit number,
             // so the check must not overflow at any step.
             BitmapInfoHeader h;
             h.biWidth = 0x7FFFFFFF;
             h.biHeight = INT32_MIN;
             h.biBitCount = 32;
             std::string bmi(reinterpret_cast<const char*>(&h), sizeof h);
             w.StretchDIBits(0, 0, 1, 1, 0, 0, 1, 1, bmi, std::string(4, '\0'));
         },
         "rows"},
        {"bit block without a bitmap",
         [](TEmfWriter& w) {
             // 92 bytes are the fixed part of the record without type and size; byte 32 here, 40
             // in the record, holds the raster operation. PATCOPY paints with the brush and needs
             // no source, so an absent bitmap is fine.
             std::string body(92, '\0');
             uint32_t rop = PATCOPY;
             std::memcpy(body.data() + 32, &rop, 4);
             w.Record(EMR_BITBLT, body);
         },
         nullptr},
    };
    return cases;
}

TEST(EmfReader, CraftedRecordsAreCheckedFieldByField) {
    for (const CraftedCase& c : CraftedCases()) {
        SCOPED_TRACE(c.name);
        TEmfWriter w(10, 10);
        c.write(w);
        TWalk walk = WalkExact(w.Finish());
        EXPECT_TRUE(walk.reachedEof);
        if (c.reason) {
            // One skip, not fatal, and the end record reached: the bad record is passed over by
            // its size and costs nothing else.
            ASSERT_EQ(walk.skips.size(), 1u);
            EXPECT_NE(walk.skips[0].reason.find(c.reason), std::string::npos) << walk.skips[0].reason;
            EXPECT_FALSE(walk.skips[0].fatal);
        } else {
            // The message reads skips[0] when the check fails, and then there is at least one
            // skip.
            EXPECT_TRUE(walk.skips.empty()) << walk.skips[0].reason;
        }
    }
}

// A handed-out record is at least as long as the fixed layout a handler
// reads from it; one byte word shorter and it is skipped.
TEST(EmfReader, RecordsShorterThanTheirLayoutAreSkipped) {
    struct Case {
        uint32_t type;
        size_t size;
    };
    const Case cases[] = {
        {EMR_SETPIXELV, sizeof(EmrSetPixelV)},
        {EMR_ROUNDRECT, sizeof(EmrRoundRect)},
        {EMR_ARC, sizeof(EmrArc)},
        {EMR_ARCTO, sizeof(EmrArc)},
        {EMR_PIE, sizeof(EmrArc)},
        {EMR_CHORD, sizeof(EmrArc)},
        {EMR_SETWORLDTRANSFORM, sizeof(EmrXForm)},
        {EMR_MODIFYWORLDTRANSFORM, sizeof(EmrModifyWorldTransform)},
        {EMR_RECTANGLE, sizeof(EmrRect)},
        {EMR_ELLIPSE, sizeof(EmrRect)},
        {EMR_INTERSECTCLIPRECT, sizeof(EmrRect)},
        {EMR_FILLPATH, sizeof(EmrRect)},
        {EMR_STROKEPATH, sizeof(EmrRect)},
        {EMR_STROKEANDFILLPATH, sizeof(EmrRect)},
        {EMR_MOVETOEX, sizeof(EmrPoint)},
        {EMR_LINETO, sizeof(EmrPoint)},
        {EMR_SETWINDOWEXTEX, sizeof(EmrSize)},
        {EMR_SETVIEWPORTORGEX, sizeof(EmrPoint)},
        {EMR_SETMAPMODE, sizeof(EmrDWord)},
        {EMR_SETTEXTCOLOR, sizeof(EmrDWord)},
        {EMR_RESTOREDC, sizeof(EmrDWord)},
        {EMR_SETMITERLIMIT, sizeof(EmrSetMiterLimit)},
        {EMR_CREATEBRUSHINDIRECT, sizeof(EmrCreateBrushIndirect)},
        {EMR_CREATEPEN, sizeof(EmrCreatePen)},
        {EMR_EXTSELECTCLIPRGN, sizeof(EmrExtSelectClipRgn)},
        {EMR_BITBLT, sizeof(EmrBitBlt)},
        {EMR_STRETCHBLT, sizeof(EmrStretchBlt)},
        {EMR_TRANSPARENTBLT, sizeof(EmrStretchBlt)},
        {EMR_STRETCHDIBITS, sizeof(EmrStretchDIBits)},
        {EMR_GRADIENTFILL, sizeof(EmrGradientFill)},
        {EMR_POLYGON16, sizeof(EmrPoly)},
        {EMR_POLYPOLYGON, sizeof(EmrPolyPoly)},
        {EMR_EXTTEXTOUTW, sizeof(EmrExtTextOut)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(EmfRecordName(c.type));
        // Both sides of the limit: the exact size must be handed out and 4 bytes less skipped. The
        // step is 4 because a size that is not a multiple of 4 would end the walk for another
        // reason.
        for (size_t size : {c.size, c.size - 4}) {
            // The sizes include the 8 bytes of type and size that Record writes itself.
            std::string body(size - 8, '\0');
            // Index 0 is outside the object table, so a creation record left at zero would be
            // skipped even at its full length.
            if (c.type == EMR_CREATEPEN || c.type == EMR_CREATEBRUSHINDIRECT) body[0] = 1;  // index 1
            // Byte 4 of the payload is the mode, after the data length of 0. RGN_COPY is accepted
            // without region data, so the length alone decides.
            if (c.type == EMR_EXTSELECTCLIPRGN) body[4] = RGN_COPY;
            TEmfWriter w(10, 10);
            w.CreatePen(PS_SOLID, 0, 0);  // makes index 1 valid
            w.Record(c.type, body);
            TWalk walk = WalkExact(w.Finish());
            // Handed out: the record just before EMR_EOF.
            bool handedOut = walk.types.size() == 4 && walk.types[2] == c.type;
            // Four types are the header, the pen, the record under test and the end record; when
            // the record is skipped, three remain.
            EXPECT_EQ(handedOut, size == c.size) << size;
        }
    }
}

TEST(EmfReader, TextWithoutRectangleHasItsAdvancesEarlier) {
    // EMRTEXT without rcl (ETO_NO_RECT): offDx follows fOptions directly.
    std::string body = U32s({0, 0, 30, 10, GM_COMPATIBLE, 0, 0, 5, 6, 2, 60, ETO_NO_RECT, 64});
    // The 13 words and the 8 bytes before them put the string at byte 60 and, after its 4 bytes,
    // the advances at 64. The explicit length keeps the zero bytes of the UTF-16 text, which a
    // plain C string would end at.
    body += std::string("A\0B\0", 4);
    body += U32s({7, 9});
    TEmfWriter w(10, 10);
    w.Record(EMR_EXTTEXTOUTW, body);
    std::string data = w.Finish();
    TEmfReader reader(data);
    TEmfRecord r;
    // The first Next gives the header, the second the text record.
    ASSERT_TRUE(reader.Next(r));
    ASSERT_TRUE(reader.Next(r));
    ASSERT_EQ(r.Type(), EMR_EXTTEXTOUTW);
    TEmfTextRecord t = ReadTextOut(r);
    EXPECT_EQ(t.Text(), u"AB");
    EXPECT_EQ(t.reference.x, 5);
    // Without a rectangle in the record rcl must stay zero; read at its usual place, it would be
    // made up of the text and the advances.
    EXPECT_EQ(t.rcl.right, 0);
    ASSERT_EQ(t.dx.size(), 2u);
    EXPECT_EQ(t.dx[1], 9);
}

TEST(EmfReader, AnsiTextAndMissingAdvances) {
    // Here the rectangle is present, so 17 words and the 8 bytes before them put the string at
    // byte 76. The last word, the offset of the advances, is 0.
    std::string body = U32s({0, 0, 30, 10, GM_COMPATIBLE, 0, 0, 5, 6, 3, 76, 0, 0, 0, 0, 0, 0});
    // Three one-byte characters bring the record to 79 bytes. The reader accepts multiples of 4,
    // so Record has to round up to 80.
    body += "abc";
    TEmfWriter w(10, 10);
    w.Record(EMR_EXTTEXTOUTA, body);
    std::string data = w.Finish();
    TEmfReader reader(data);
    TEmfRecord r;
    ASSERT_TRUE(reader.Next(r));
    ASSERT_TRUE(reader.Next(r));
    TEmfTextRecord t = ReadTextOut(r);
    EXPECT_FALSE(t.wide);
    EXPECT_EQ(t.Text(), u"abc");
    // An offset of 0 means that there are no advances, not that they start at byte 0; dx is then
    // empty and must not be indexed by character.
    EXPECT_FALSE(t.hasDx);
    EXPECT_TRUE(t.dx.empty());
}

TEST(EmfReader, AccessorsRefuseReadsOutsideTheRecord) {
    std::string data = SamplePage();
    TEmfReader reader(data);
    TEmfRecord r;
    while (reader.Next(r) && r.Type() != EMR_SETTEXTCOLOR) {}
    ASSERT_EQ(r.Type(), EMR_SETTEXTCOLOR);
    EXPECT_EQ(r.U32(8), 0x112233u);
    // The record has 12 bytes, so the colour at 8 is its last word; 4 bytes from offset 9 would
    // end at 13.
    EXPECT_THROW(r.U32(9), EEmfError);
    // 4 + UINT64_MAX wraps round to 3, so a check that simply adds the two would accept this
    // slice.
    EXPECT_THROW(r.Slice(4, UINT64_MAX), EEmfError);
    // The rectangle layout is longer than this 12-byte record.
    EXPECT_THROW(r.As<EmrRect>(), EEmfError);
    EXPECT_THROW(ReadTextOut(r), EEmfError);  // wrong type for the layout
    TEmfPoints none;
    // A default-constructed point list is empty, and even index 0 must throw rather than read
    // through a null pointer.
    EXPECT_THROW(none[0], EEmfError);
}

TEST(EmfReader, EndRecordEndsTheWalkEvenWhenUnsound) {
    std::string data = SamplePage();
    size_t eof = FindRecord(data, EMR_EOF);
    Put32(data, eof + 8, 1000);   // palette entries beyond the record
    // The appended bytes begin with a sound header; a walk that went on past the end record would
    // report it as a further record or skip.
    data += data.substr(0, 200);  // bytes after it are not read
    TWalk w = WalkExact(data);
    ASSERT_EQ(w.skips.size(), 1u);
    EXPECT_NE(w.skips[0].reason.find("palette entries"), std::string::npos);
    // The end record is skipped and not handed out, which leaves 19 types, yet it still counts as
    // reached.
    EXPECT_EQ(w.types.size(), size_t(kSampleCount - 1));
    EXPECT_TRUE(w.reachedEof);
}

// Deterministic byte mutations of a sound page: the walk must neither crash,
// hang nor read outside the data, and everything it hands out must be readable.
TEST(EmfReader, MutatedMetafilesAreWalkedSafely) {
    const std::string sample = SamplePage();
    // Values at the edges of the reader's checks: 7 and 8 lie on both sides of the smallest record
    // size, 0x80000000 has the stock-object bit set, and 0xFFFFFFFC is a multiple of 4 that
    // overflows 32 bits when added to an offset.
    const uint32_t interesting[] = {0,          1,          4,          7,          8,
                                    0x10,       0x4C,       0xFF,       0xFFFF,     0x7FFFFFFF,
                                    0x80000000, 0x80000005, 0xFFFFFFFF, 0xFFFFFFFC, uint32_t(sample.size())};
    // The seed is fixed and the standard defines this generator's output, so a failing mutation
    // comes back on the next run.
    std::mt19937 rng(20240601u);
    uint64_t handedOut = 0, skipped = 0;
    for (int iter = 0; iter < 4000; ++iter) {
        std::string s = sample;
        int edits = 1 + int(rng() % 6);
        for (int e = 0; e < edits; ++e) {
            switch (rng() % 3) {
                // The XOR value is 1 to 255, not 0, so the chosen byte really changes.
                case 0: s[rng() % s.size()] ^= char(1 + rng() % 255); break;
                case 1: {
                    // Aligned offsets hit whole fields, and the last possible word still ends
                    // within the data.
                    size_t off = (rng() % (s.size() / 4)) * 4;
                    Put32(s, off, interesting[rng() % std::size(interesting)]);
                    break;
                }
                default: {
                    size_t off = (rng() % (s.size() / 4)) * 4;
                    // Adds -8 to 8, wrapping round at 0, which gives sizes, counts and offsets
                    // that are just slightly wrong.
                    Put32(s, off, Get32(s, off) + uint32_t(int32_t(rng() % 17) - 8));
                    break;
                }
            }
        }
        // About one copy in eight is also cut, to anything from nothing to one byte short.
        if (rng() % 8 == 0) s.resize(rng() % s.size());
        TWalk w = WalkExact(s);
        // A record or skip takes up at least 8 bytes, and a tail too short for a record can add
        // one last skip: 5 bytes allow 0 + 1. A walk that took the same bytes twice could exceed
        // this.
        ASSERT_LE(w.types.size() + w.skips.size(), s.size() / 8 + 1);
        handedOut += w.types.size();
        skipped += w.skips.size();
    }
    // The mutations reached both outcomes.
    EXPECT_GT(handedOut, 0u);
    // Without these totals the loop would also pass if the mutations were too weak to damage a
    // record, or so strong that nothing was handed out.
    EXPECT_GT(skipped, 0u);
}

}  // namespace
}  // namespace qel
