// The outline kind and code pages read from the table directory must be
// what the font engine reports for the same face: on damaged and unusual
// files built here, and on every font file installed.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/fonts/FontLibrary.h"
#include "platform/fonts/SfntDirectory.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TinyFont.h"

namespace qel {
namespace {

using qeltest::Put16;
using qeltest::Put32;

// Reads a big-endian value; the caller makes sure that four bytes exist at this position. The
// casts to uint8_t stop bytes from 0x80 up from being sign-extended into the higher ones.
uint32_t Get32(const std::string& b, size_t at) {
    return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 | uint32_t(uint8_t(b[at + 2])) << 8 |
           uint32_t(uint8_t(b[at + 3]));
}
// Replaces four bytes by four, so the length stays the same and the other offsets in the font
// remain valid.
void Set32(std::string& b, size_t at, uint32_t v) {
    std::string s;
    Put32(s, v);
    b.replace(at, 4, s);
}

// Directory position of the entry of tag in a single sfnt.
size_t EntryOf(const std::string& font, const char* tag) {
    // The table count is in bytes 4 and 5. Entries of 16 bytes follow the 12-byte header, with the
    // tag first, the table's offset at +8 and its length at +12; the cases below patch those two
    // fields.
    const size_t count = size_t(uint8_t(font[4])) << 8 | uint8_t(font[5]);
    for (size_t i = 0; i < count; ++i)
        if (font.compare(12 + i * 16, 4, tag) == 0) return 12 + i * 16;
    // The failure is recorded but the caller runs on with 0, which is no valid position because
    // entries start at 12.
    ADD_FAILURE() << "no " << tag;
    return 0;
}

// An OS/2 table of a version, its code page field set when it has one;
// length bytes (the true size of the version when 0).
std::string Os2(uint16_t version, uint32_t codePages, size_t length = 0) {
    std::string t;
    Put16(t, version);
    // The version and 76 zero bytes make 78, where the code page words begin. The full sizes are
    // then 78 bytes for version 0, 86 for version 1, 96 for versions 2 to 4 and 100 from version
    // 5.
    t.append(76, '\0');
    if (version >= 1) {
        Put32(t, codePages);
        Put32(t, 0);
    }
    if (version >= 2) t.append(10, '\0');
    if (version >= 5) t.append(4, '\0');
    // Cuts or pads the finished table: version 1 at length 78 claims code pages but has lost the
    // bytes for them.
    if (length) t.resize(length, '\0');
    return t;
}

// The tiny TrueType font with an OS/2 table and, optionally, a CFF table.
std::string TinyWith(const std::string& os2, const std::string& cff = {}) {
    qeltest::TTinyFont tiny;
    tiny.Advances = {500, 600};
    tiny.Cmaps = {{3, 1, 4, {{U'A', 1}}}};
    std::string font = qeltest::BuildTinyFont(tiny);
    // Rebuild with the extra tables: the tiny font's own tables are kept.
    std::map<std::string, std::string> tables;
    const size_t count = size_t(uint8_t(font[4])) << 8 | uint8_t(font[5]);
    for (size_t i = 0; i < count; ++i) {
        const size_t e = 12 + i * 16;
        // Each table is cut out by its offset and length, so the directory can be built anew once
        // tables have been added.
        tables[font.substr(e, 4)] = font.substr(Get32(font, e + 8), Get32(font, e + 12));
    }
    // An empty string means no such table. An empty table that is still listed has to be made by
    // patching its length, as the cases below do.
    if (!os2.empty()) tables["OS/2"] = os2;
    if (!cff.empty()) tables["CFF "] = cff;
    return qeltest::BuildSfnt(tables);
}

// The table of tag moved to the end of the file, as table.
std::string WithTableAtEnd(std::string font, const char* tag, const std::string& table) {
    const size_t e = EntryOf(font, tag);
    // The new table starts at the old end of the file and nothing follows it, so any read beyond
    // the table also leaves the file. The old bytes stay where they were, no longer referred to.
    Set32(font, e + 8, uint32_t(font.size()));
    Set32(font, e + 12, uint32_t(table.size()));
    return font + table;
}

// A collection of the fonts; their table offsets moved to where they land.
std::string Collection(const std::vector<std::string>& fonts) {
    std::string out = "ttcf";
    Put32(out, 0x00010000);
    Put32(out, uint32_t(fonts.size()));
    // The members start after the 12-byte header and one 4-byte offset each: at 20 for two fonts.
    size_t at = 12 + 4 * fonts.size();
    std::string body;
    // Each font is copied because its table offsets, which count from the start of the file, are
    // moved by the position where the font lands.
    for (std::string font : fonts) {
        Put32(out, uint32_t(at + body.size()));
        const size_t count = size_t(uint8_t(font[4])) << 8 | uint8_t(font[5]);
        for (size_t i = 0; i < count; ++i)
            Set32(font, 12 + i * 16 + 8, Get32(font, 12 + i * 16 + 8) + uint32_t(at + body.size()));
        body += font;
    }
    return out + body;
}

struct TOutlineCase {
    const char* Name;
    std::string Bytes;
    uint32_t Index;
    // Nothing when the reader leaves the face to the font engine.
    std::optional<TSfntOutlines> Expected;
};

std::vector<TOutlineCase> OutlineCases() {
    // The reader is expected to tell a CFF face by its directory entry, so any non-empty filler
    // will do as the table.
    const std::string cff(64, '\x01');
    std::vector<TOutlineCase> cases;
    // 0x00040001 sets bits 0 and 18, so both halves of the word have to be read.
    cases.push_back({"glyf, OS/2 version 4", TinyWith(Os2(4, 0x00040001)), 0, TSfntOutlines{true, false, 0x00040001}});
    cases.push_back({"glyf, OS/2 version 1", TinyWith(Os2(1, 0x80000000)), 0, TSfntOutlines{true, false, 0x80000000}});
    cases.push_back({"OS/2 version 0 has no code pages", TinyWith(Os2(0, 0)), 0, TSfntOutlines{true, false, 0}});
    cases.push_back({"no OS/2", TinyWith({}), 0, TSfntOutlines{true, false, 0}});
    {
        // A version 1 table cut short: the code pages are read from the
        // bytes after it, as the file holds them.
        std::string font = TinyWith(Os2(1, 0x12345678, 78));
        // The inner read gives the table's offset and +78 the place of the code pages. The
        // expected value is whatever the file holds there, not the 0x12345678 that was cut off.
        const uint32_t after = Get32(font, Get32(font, EntryOf(font, "OS/2") + 8) + 78);
        cases.push_back({"short OS/2 reads on into the file", font, 0, TSfntOutlines{true, false, after}});
    }
    {
        std::string base = TinyWith(Os2(4, 0x00000001));
        // The same 78 bytes as above, but at the end of the file, where there is nothing left to
        // read: the code pages are 0.
        cases.push_back({"OS/2 of 78 bytes ending the file", WithTableAtEnd(base, "OS/2", Os2(1, 0x00000002, 78)), 0,
                         TSfntOutlines{true, false, 0}});
        // Version 2 needs 96 bytes and has 95. Its code page word is present, yet the incomplete
        // table counts as none.
        cases.push_back({"OS/2 version 2 missing its last byte at the end",
                         WithTableAtEnd(base, "OS/2", Os2(2, 0x00000004, 95)), 0, TSfntOutlines{true, false, 0}});
        // The 86 bytes of version 1 end exactly with the file, which is the boundary that must
        // still be accepted.
        cases.push_back({"OS/2 version 1 complete at the end", WithTableAtEnd(base, "OS/2", Os2(1, 0x00000008)), 0,
                         TSfntOutlines{true, false, 8}});
        std::string past = base;
        Set32(past, EntryOf(past, "OS/2") + 8, uint32_t(past.size() + 4));
        cases.push_back({"OS/2 beyond the end", past, 0, TSfntOutlines{true, false, 0}});
        std::string empty = base;
        // The bytes are still in the file, but a length of 0 makes the table count as missing.
        Set32(empty, EntryOf(empty, "OS/2") + 12, 0);
        cases.push_back({"OS/2 of length 0", empty, 0, TSfntOutlines{true, false, 0}});
    }
    {
        std::string font = TinyWith(Os2(3, 0x20000000), cff);
        cases.push_back({"glyf wins over CFF", font, 0, TSfntOutlines{true, false, 0x20000000}});
        std::string emptyGlyf = font;
        Set32(emptyGlyf, EntryOf(emptyGlyf, "glyf") + 12, 0);
        cases.push_back({"empty glyf leaves CFF", emptyGlyf, 0, TSfntOutlines{false, true, 0x20000000}});
        std::string pastGlyf = font;
        Set32(pastGlyf, EntryOf(pastGlyf, "glyf") + 12, 0x7FFFFFFF);
        cases.push_back({"glyf running past the end is no glyf", pastGlyf, 0, TSfntOutlines{false, true, 0x20000000}});
        std::string both = emptyGlyf;
        // With neither outline kind the reader still answers, with both flags false and the code
        // pages read.
        Set32(both, EntryOf(both, "CFF ") + 12, 0);
        cases.push_back({"empty glyf and empty CFF", both, 0, TSfntOutlines{false, false, 0x20000000}});
    }
    {
        // Two glyf entries: the first inside the file wins.
        std::string font = TinyWith(Os2(1, 1));
        std::string second = font;
        const size_t cmap = EntryOf(second, "cmap");
        // The real glyf entry is damaged before the cmap entry is renamed: EntryOf returns the
        // first match and could otherwise find the renamed one.
        Set32(second, EntryOf(second, "glyf") + 12, 0x7FFFFFFF);
        second.replace(cmap, 4, "glyf");
        cases.push_back({"a later glyf entry inside the file counts", second, 0, TSfntOutlines{true, false, 1}});
    }
    {
        std::string a = TinyWith(Os2(1, 0x00000010));
        std::string b = TinyWith(Os2(1, 0x00000020), cff);
        // With its glyf emptied the second member reports CFF, so the two faces differ in outline
        // kind as well as code pages and cannot be mistaken for each other.
        Set32(b, EntryOf(b, "glyf") + 12, 0);
        const std::string ttc = Collection({a, b});
        cases.push_back({"collection face 0", ttc, 0, TSfntOutlines{true, false, 0x10}});
        cases.push_back({"collection face 1", ttc, 1, TSfntOutlines{false, true, 0x20}});
        cases.push_back({"collection face past the last", ttc, 2, std::nullopt});
        std::string bad = ttc;
        // The member offsets start at 12, so 12 + 4 is that of face 1. It now points exactly at
        // the end of the file, where no header can follow.
        Set32(bad, 12 + 4, uint32_t(bad.size()));
        cases.push_back({"collection member beyond the end", bad, 1, std::nullopt});
        std::string huge = ttc;
        // At four bytes each, 0x40000000 offsets take 2^32 bytes, which is 0 in 32-bit arithmetic,
        // so a size check done in 32 bits would let this count pass. Face 0 itself is intact and
        // is still not answered for.
        Set32(huge, 8, 0x40000000);
        cases.push_back({"collection counting more faces than the file holds", huge, 0, std::nullopt});
    }
    {
        const std::string font = TinyWith(Os2(1, 1));
        cases.push_back({"index 1 of a single font", font, 1, std::nullopt});
        // The index has a bit set above its low 16 bits, so it is not plain face 0, though those
        // low bits are 0.
        cases.push_back({"a named instance", font, 0x10000, std::nullopt});
        std::string woff = font;
        woff.replace(0, 4, "wOFF");
        cases.push_back({"another wrapper", woff, 0, std::nullopt});
        // 40 bytes hold the header, one entry and 12 bytes of the next.
        cases.push_back({"a directory cut short", font.substr(0, 40), 0, std::nullopt});
        cases.push_back({"shorter than a header", font.substr(0, 8), 0, std::nullopt});
        std::string none = font;
        none[4] = none[5] = '\0';
        cases.push_back({"no tables", none, 0, std::nullopt});
    }
    return cases;
}

// The reader's answers are the font engine's for the face it opened.
void ExpectEngineAnswers(const TSfntOutlines& read, TFontFace& face) {
    EXPECT_EQ(read.Glyf, face.HasGlyf());
    EXPECT_EQ(read.Cff, face.HasCff());
    EXPECT_EQ(read.CodePageRange1, face.Metrics().CodePageRange1);
}

TEST(SfntDirectory, AgreesWithTheFontEngineOnBuiltFonts) {
    TFontLibrary& lib = TFontLibrary::Instance();
    for (const TOutlineCase& c : OutlineCases()) {
        SCOPED_TRACE(c.Name);
        std::optional<TSfntOutlines> read = SfntOutlinesOf(c.Bytes, c.Index);
        // Ending the test here on a mismatch keeps the reads of c.Expected below from touching an
        // empty optional.
        ASSERT_EQ(read.has_value(), c.Expected.has_value());
        const std::string name = std::string("sfnt-directory:") + c.Name;
        // The face is opened for every case, but where the reader gives no answer the engine may
        // open it or not.
        TFontFace* face = lib.FaceFromMemory(name, c.Bytes, c.Index);
        if (read) {
            EXPECT_EQ(read->Glyf, c.Expected->Glyf);
            EXPECT_EQ(read->Cff, c.Expected->Cff);
            EXPECT_EQ(read->CodePageRange1, c.Expected->CodePageRange1);
            // The engine opens every face the reader answers for here.
            ASSERT_NE(face, nullptr);
            ExpectEngineAnswers(*read, *face);
        }
        // Drops the face kept under this name once the case is done with it.
        lib.ForgetFaces(name);
    }
}

// Directories and OS/2 tables damaged at random (a fixed seed): whenever
// the reader answers and the font engine opens the face, they agree.
TEST(SfntDirectory, AgreesWithTheFontEngineOnDamagedDirectories) {
    const std::string base = TinyWith(Os2(4, 0x00040001), std::string(64, '\x01'));
    // The directory ends after the 12-byte header and 16 bytes for each table.
    const size_t directoryEnd = 12 + 16 * (size_t(uint8_t(base[4])) << 8 | uint8_t(base[5]));
    const size_t os2 = Get32(base, EntryOf(base, "OS/2") + 8);
    TFontLibrary& lib = TFontLibrary::Instance();
    std::mt19937 random(20261221);
    int compared = 0;
    for (int round = 0; round < 400; ++round) {
        std::string font = base;
        const int hits = 1 + int(random() % 4);
        for (int h = 0; h < hits; ++h) {
            // The directory's offsets and lengths, its tags, or the OS/2 version.
            const size_t at = random() % 3 == 0 ? os2 + random() % 2 : 4 + random() % (directoryEnd - 4);
            // Positions start at 4 or lie in the OS/2 version, so the four bytes that mark the
            // file as sfnt stay intact. Zero is written more often than chance would give, which
            // makes empty tables and small counts more common.
            font[at] = char(random() % 4 == 0 ? 0 : random() % 256);
        }
        // About one round in five also loses up to 63 bytes at the end, so that tables run past
        // it.
        if (random() % 5 == 0) font.resize(font.size() - random() % 64);
        SCOPED_TRACE("round " + std::to_string(round));
        std::optional<TSfntOutlines> read = SfntOutlinesOf(font, 0);
        const std::string name = "sfnt-directory:damaged";
        TFontFace* face = lib.FaceFromMemory(name, font, 0);
        // Either side may refuse a damaged file, and only rounds where both answer can be
        // compared.
        if (read && face) {
            ++compared;
            ExpectEngineAnswers(*read, *face);
        }
        // Each round uses the same name for other bytes; without this the next round could get the
        // face of the previous font.
        lib.ForgetFaces(name);
    }
    // Guards against a test that passes because nearly every font was refused.
    EXPECT_GT(compared, 100);
}

TEST(SfntDirectory, AgreesWithTheFontEngineOnEveryInstalledFile) {
    TFontLibrary& lib = TFontLibrary::Instance();
    const std::set<std::string> sfnt = {".ttf", ".ttc", ".otf", ".otc", ".TTF", ".OTF"};
    int faces = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator("/usr/share/fonts")) {
        if (!entry.is_regular_file()) continue;
        const std::string path = entry.path().string();
        TFontFace* first = lib.Face(path, 0);
        // Files the engine cannot open, such as an index or a text file, are passed over.
        if (!first) continue;
        const uint32_t count = first->FaceCount();
        for (uint32_t index = 0; index < count; ++index) {
            SCOPED_TRACE(path + " #" + std::to_string(index));
            TFontFace* face = lib.Face(path, index);
            ASSERT_NE(face, nullptr);
            std::optional<TSfntOutlines> read = ReadSfntOutlines(path, index);
            // For these extensions the reader has to answer. Any other file the engine opens may
            // be left to the engine, and is compared only if the reader does answer.
            if (sfnt.count(entry.path().extension().string())) {
                ASSERT_TRUE(read.has_value());
            }
            if (!read) continue;
            ++faces;
            ExpectEngineAnswers(*read, *face);
        }
        // Lets go of a file's faces before the next file, so they do not pile up over the whole
        // tree. The pointers first and face are not used after this.
        lib.ForgetFaces(path);
    }
    EXPECT_GT(faces, 20);
}

TEST(SfntDirectory, PathsThatAreNoFontFileGiveNothing) {
    qeltest::TTempDir dir;
    const std::string fifo = dir.File("pipe.ttf");
    // If opening the pipe waited for a writer, the test would hang here rather than fail.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = dir.File("folder.ttf");
    std::filesystem::create_directory(folder);
    const std::string empty = dir.File("empty.ttf");
    qeltest::WriteFile(empty, "");
    // A pipe with no writer must not hold the reader up.
    for (const std::string& path : {fifo, folder, empty, dir.File("missing.ttf")}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(ReadSfntOutlines(path, 0).has_value());
    }
}

TEST(SfntDirectory, InstalledFacesCarryTheFontEnginesAnswers) {
    TFontLibrary& lib = TFontLibrary::Instance();
    // The list is held by reference while the loop opens faces, so opening one must not change it.
    const auto& installed = lib.InstalledFaces();
    ASSERT_FALSE(installed.empty());
    for (const TInstalledFace& f : installed) {
        SCOPED_TRACE(f.Path + " #" + std::to_string(f.Index));
        TFontFace* face = lib.Face(f.Path, f.Index);
        ASSERT_NE(face, nullptr);
        EXPECT_TRUE(face->HasGlyf() || face->HasCff());
        // The listed values must equal those of the opened face, because whoever picks a face from
        // the list relies on them without opening the file.
        EXPECT_EQ(f.Cff, face->HasCff());
        EXPECT_EQ(f.CodePageRange1, face->Metrics().CodePageRange1);
    }
}

}  // namespace
}  // namespace qel
