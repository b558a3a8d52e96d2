/*
 * Checks that SubsetFont and SubsetFontFile cut a font down to the requested characters and glyph
 * ids, and that unusable or damaged bytes give an empty string or a well-formed sfnt instead of an
 * exception. The fixture loads two installed fonts once for the suite, and its tests are skipped
 * where these are absent. Results are read back in two independent ways: Sfnt walks the bytes of
 * the table directory, and FtFace asks FreeType for mappings and outlines. ExpectValidSubset joins
 * both and compares glyph ids with the source face, so it suits only requests that retain glyph
 * ids.
 */
#include "platform/fonts/FontSubset.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>

// FreeType is the independent reader of the fonts made here.
#include <ft2build.h>
#include FT_FREETYPE_H

namespace qel {
namespace {

const char* const kUming = "/usr/share/fonts/truetype/arphic/uming.ttc";
const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const kNotoSans = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
const int32_t kLoadNoScale = FT_LOAD_NO_SCALE;

// Tags are exactly four characters, hence the trailing space in the one for cvt. The name table is
// left out, which the first test uses to show that the filter works.
const std::vector<std::string> kPdfTables = {"head", "cvt ", "fpgm", "prep", "hhea",
                                             "maxp", "hmtx", "cmap", "loca", "glyf"};

std::string ReadFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// sfnt numbers are big-endian. The bytes are read as unsigned because a plain char of 0x80 or more
// may be negative and would spread its sign over the higher bits. There is no range check, so the
// caller makes sure that at + 4 lies within the string.
uint32_t U32(const std::string& d, size_t at) {
    auto p = reinterpret_cast<const unsigned char*>(d.data()) + at;
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
uint16_t U16(const std::string& d, size_t at) {
    auto p = reinterpret_cast<const unsigned char*>(d.data()) + at;
    return uint16_t(p[0] << 8 | p[1]);
}

// A single sfnt read directly: its directory (every table inside the file),
// the whole-file checksum and the contour count of glyf entries.
struct Sfnt {
    struct Table {
        uint32_t offset, length;
    };
    // When valid is false this holds the records read before the first bad one, so test valid
    // before using it.
    std::map<std::string, Table> tables;
    bool valid = false;
    // Borrowed, not owned: the string has to outlive the Sfnt.
    const std::string* data = nullptr;

    // A collection is refused, since a subset has to be a single font. valid turns true only after
    // every record has passed, so any early return leaves it false.
    explicit Sfnt(const std::string& d) : data(&d) {
        if (d.size() < 12 || d.compare(0, 4, "ttcf") == 0) return;
        unsigned n = U16(d, 4);
        // Two tables, for instance, need 12 + 32 = 44 bytes; with this settled, the loop can read
        // each record without further checks.
        if (12 + 16 * size_t(n) > d.size()) return;
        for (unsigned i = 0; i < n; ++i) {
            size_t r = 12 + 16 * i;
            Table t{U32(d, r + 8), U32(d, r + 12)};
            // The sum is taken in 64 bits: an offset of 0xFFFFFFF0 with a length of 0x20 would
            // wrap to 0x10 in 32 bits and pass.
            if (uint64_t(t.offset) + t.length > d.size()) return;
            tables[d.substr(r, 4)] = t;
        }
        valid = true;
    }
    std::set<std::string> Tags() const {
        std::set<std::string> s;
        for (auto& [tag, t] : tables) s.insert(tag);
        return s;
    }
    // Adds the file up as big-endian 32-bit words, modulo 2^32. The outer % 4 keeps an aligned
    // file unpadded: 10 bytes get 2 zeros, 8 bytes get none.
    uint32_t FileChecksum() const {
        uint32_t sum = 0;
        std::string padded = *data + std::string((4 - data->size() % 4) % 4, '\0');
        for (size_t i = 0; i < padded.size(); i += 4) sum += U32(padded, i);
        return sum;
    }
    // Contours of a glyph (-1 for a composite glyph, 0 for an empty one).
    int Contours(unsigned glyph) const {
        const std::string& d = *data;
        const Table& head = tables.at("head");
        const Table& loca = tables.at("loca");
        const Table& glyf = tables.at("glyf");
        // head tells how loca stores its offsets: as 32-bit values, or as 16-bit values holding
        // half the offset, so that a stored 50 means byte 100.
        bool longOffsets = U16(d, head.offset + 50) != 0;
        uint32_t start, end;
        if (longOffsets) {
            start = U32(d, loca.offset + 4 * glyph);
            end = U32(d, loca.offset + 4 * glyph + 4);
        } else {
            start = 2u * U16(d, loca.offset + 2 * glyph);
            end = 2u * U16(d, loca.offset + 2 * glyph + 2);
        }
        // Two equal neighbours in loca mark a glyph without data; reading a contour count there
        // would pick up the next glyph's.
        if (end <= start) return 0;
        EXPECT_LE(end, glyf.length);
        // The entry opens with a signed contour count; the cast turns 0xFFFF into the -1 of a
        // composite glyph.
        return int16_t(U16(d, glyf.offset + start));
    }
};

// A font opened by FreeType.
class FtFace {
public:
    // FreeType does not copy the bytes of a memory face, so the string must live as long as this
    // object. A failure is only kept in fError; Glyph and Loads need a face that opened.
    FtFace(const std::string& data, long index) {
        FT_Init_FreeType(&fLib);
        fError = FT_New_Memory_Face(fLib, reinterpret_cast<const unsigned char*>(data.data()), long(data.size()), index,
                                    &fFace);
    }
    ~FtFace() {
        if (fError == 0) FT_Done_Face(fFace);
        FT_Done_FreeType(fLib);
    }
    bool Opened() const { return fError == 0; }
    unsigned Glyph(char32_t c) const { return FT_Get_Char_Index(fFace, c); }
    bool Loads(unsigned glyph) const { return FT_Load_Glyph(fFace, glyph, kLoadNoScale) == 0; }

private:
    FT_Library fLib = nullptr;
    FT_Face fFace = nullptr;
    int fError = -1;
};

class FontSubsetTest : public ::testing::Test {
protected:
    // Both fonts are loaded or neither, which is why SetUp can decide on uming alone.
    static void SetUpTestSuite() {
        if (std::filesystem::exists(kUming) && std::filesystem::exists(kDejaVu)) {
            uming = new std::string(ReadFile(kUming));
            dejavu = new std::string(ReadFile(kDejaVu));
        }
    }
    static void TearDownTestSuite() {
        delete uming;
        delete dejavu;
        uming = dejavu = nullptr;
    }
    void SetUp() override {
        if (!uming) GTEST_SKIP() << "test fonts not installed";
    }
    static std::string* uming;
    static std::string* dejavu;
};
std::string* FontSubsetTest::uming = nullptr;
std::string* FontSubsetTest::dejavu = nullptr;

// The checks every subset must pass: a single sfnt with its directory inside
// the file, a correct checksum, opened by FreeType, each kept character
// mapped to its glyph id of the source face with a non-empty outline.
void ExpectValidSubset(const std::string& subset, const std::string& source, long face,
                       const std::vector<char32_t>& kept) {
    ASSERT_FALSE(subset.empty());
    EXPECT_NE(subset.substr(0, 4), "ttcf");
    Sfnt sfnt(subset);
    ASSERT_TRUE(sfnt.valid);
    for (const char* t : {"head", "maxp", "cmap", "loca", "glyf", "hmtx", "hhea"})
        EXPECT_TRUE(sfnt.tables.count(t)) << t;
    // The adjustment in head is chosen so that a whole sfnt sums to this constant; a table altered
    // after the sum was taken shows up here.
    EXPECT_EQ(sfnt.FileChecksum(), 0xB1B0AFBAu);
    FtFace ft(subset, 0);
    ASSERT_TRUE(ft.Opened());
    FtFace original(source, face);
    ASSERT_TRUE(original.Opened());
    for (char32_t c : kept) {
        unsigned g = ft.Glyph(c);
        EXPECT_NE(g, 0u) << std::hex << uint32_t(c);
        EXPECT_EQ(g, original.Glyph(c)) << std::hex << uint32_t(c);
        EXPECT_TRUE(ft.Loads(g));
        EXPECT_NE(sfnt.Contours(g), 0) << std::hex << uint32_t(c);
    }
    EXPECT_GT(sfnt.Contours(0), 0) << "missing glyph keeps its outline";
}

TEST_F(FontSubsetTest, FewChineseCharactersOfCollectionFace) {
    TFontSubsetRequest req;
    req.Unicodes = {U'中', U'文', U'字'};
    std::string full = SubsetFont(*uming, req);
    ExpectValidSubset(full, *uming, 0, req.Unicodes);
    FtFace ft(full, 0);
    EXPECT_EQ(ft.Glyph(U'中'), 2190u);
    // Glyph ids are retained: the glyph of a character not kept is empty and
    // the character is not mapped.
    FtFace source(*uming, 0);
    unsigned guo = source.Glyph(U'国');
    ASSERT_NE(guo, 0u);
    EXPECT_EQ(ft.Glyph(U'国'), 0u);
    EXPECT_EQ(Sfnt(full).Contours(guo), 0);

    req.KeepTables = kPdfTables;
    std::string reduced = SubsetFont(*uming, req);
    ExpectValidSubset(reduced, *uming, 0, req.Unicodes);
    std::set<std::string> tags = Sfnt(reduced).Tags();
    // The filter is an upper limit: a listed table may be missing, but no unlisted one may appear.
    for (const std::string& t : tags)
        EXPECT_NE(std::find(kPdfTables.begin(), kPdfTables.end(), t), kPdfTables.end()) << t;
    EXPECT_TRUE(Sfnt(full).tables.count("name"));
    EXPECT_FALSE(tags.count("name"));
    // A filter that matches no table gives an empty string rather than an sfnt with an empty
    // directory.
    req.KeepTables = {"zzzz"};
    EXPECT_TRUE(SubsetFont(*uming, req).empty()) << "no table left";

    // Measured with HarfBuzz 6: 77624 and 46144 bytes from a 21 MB file.
    RecordProperty("subset_bytes", int(full.size()));
    RecordProperty("subset_kept_tables_bytes", int(reduced.size()));
    EXPECT_LT(full.size(), uming->size() / 100);
    EXPECT_LT(reduced.size(), full.size());
}

TEST_F(FontSubsetTest, TwoHundredCharactersStaySmall) {
    FtFace source(*uming, 0);
    TFontSubsetRequest req;
    // Steps of 7 give up to 2986 candidates for 200 places; those the font lacks are skipped,
    // since ExpectValidSubset demands a glyph for each character.
    for (char32_t c = 0x4E00; c < 0x9FA6 && req.Unicodes.size() < 200; c += 7)
        if (source.Glyph(c)) req.Unicodes.push_back(c);
    ASSERT_EQ(req.Unicodes.size(), 200u);
    std::string subset = SubsetFont(*uming, req);
    ExpectValidSubset(subset, *uming, 0, req.Unicodes);
    RecordProperty("subset_200_bytes", int(subset.size()));
    EXPECT_LT(subset.size(), uming->size() / 10);
}

TEST_F(FontSubsetTest, GlyphIdsAreKeptWithoutTheirCharacters) {
    FtFace source(*uming, 0);
    unsigned guo = source.Glyph(U'国');
    TFontSubsetRequest req;
    req.Unicodes = {U'中'};
    req.GlyphIds = {guo, 0xFFFFFF};  // the second is no glyph of the font and ignored
    std::string subset = SubsetFont(*uming, req);
    ExpectValidSubset(subset, *uming, 0, req.Unicodes);
    EXPECT_NE(Sfnt(subset).Contours(guo), 0);
}

TEST_F(FontSubsetTest, FaceIndexSelectsTheFace) {
    TFontSubsetRequest req;
    req.Unicodes = {U'中', U'國', U'A'};
    for (uint32_t face : {0u, 2u, 3u}) {
        SCOPED_TRACE(face);
        req.FaceIndex = face;
        ExpectValidSubset(SubsetFont(*uming, req), *uming, face, req.Unicodes);
    }
    req.FaceIndex = 2;
    EXPECT_EQ(SubsetFontFile(kUming, req), SubsetFont(*uming, req));

    TFontSubsetRequest single;
    single.Unicodes = {U'A', U'ש'};
    ExpectValidSubset(SubsetFont(*dejavu, single), *dejavu, 0, single.Unicodes);
}

TEST_F(FontSubsetTest, UnusableFontsGiveAnEmptyResult) {
    std::string outOfRange = *dejavu;
    // The offset of the first table record points past the end.
    outOfRange[12 + 8] = char(0x7F);
    // Claims 0x7FFFFFFF faces in 28 bytes. The length 8 is needed because the literal contains
    // zero bytes, at which a plain conversion would stop.
    std::string hugeCollection = "ttcf" + std::string("\0\1\0\0\x7F\xFF\xFF\xFF", 8) + std::string(16, '\0');
    std::string badVersion = *dejavu;
    badVersion.replace(0, 4, "abcd");
    struct Case {
        const char* name;
        std::string data;
        uint32_t face;
    };
    // The last two rows hold intact fonts and fail on the index alone: the collection has faces 0
    // to 3, the single font only 0.
    const Case cases[] = {
        {"empty", "", 0},
        {"text", "this is not a font file", 0},
        {"zeros", std::string(4096, '\0'), 0},
        {"truncated collection", uming->substr(0, 65536), 0},
        {"truncated font", dejavu->substr(0, dejavu->size() / 2), 0},
        {"directory only", dejavu->substr(0, 12 + 16 * U16(*dejavu, 4)), 0},
        {"collection header only", hugeCollection, 0},
        {"table past the end", outOfRange, 0},
        {"unknown sfnt version", badVersion, 0},
        {"face index past the collection", *uming, 4},
        {"face index of a single font", *dejavu, 1},
    };
    TFontSubsetRequest req;
    req.Unicodes = {U'A', U'中'};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        req.FaceIndex = c.face;
        std::string out;
        ASSERT_NO_THROW(out = SubsetFont(c.data, req));
        EXPECT_TRUE(out.empty()) << out.size();
    }
    req.FaceIndex = 0;
    EXPECT_TRUE(SubsetFontFile("/nonexistent/font.ttf", req).empty());
}

// Damaged table contents behind an intact directory: no crash, and whatever
// comes out is a well-formed sfnt.
TEST_F(FontSubsetTest, DamagedTablesDoNotCrash) {
    Sfnt source(*dejavu);
    ASSERT_TRUE(source.valid);
    // One generator with a fixed seed runs through the whole test, so each run damages the same
    // bytes. The damage for a table depends on the draws before it: adding or moving a tag changes
    // what later ones receive.
    std::mt19937 random(12345);
    TFontSubsetRequest req;
    req.Unicodes = {U'A', U'b', U'ש', U'م'};
    req.GlyphIds = {5, 50, 500};
    for (const char* tag :
         {"head", "maxp", "cmap", "loca", "glyf", "hmtx", "hhea", "GSUB", "GPOS", "GDEF", "post", "OS/2", "name"}) {
        if (!source.tables.count(tag)) continue;
        const Sfnt::Table& t = source.tables.at(tag);
        for (int variant = 0; variant < 3; ++variant) {
            SCOPED_TRACE(std::string(tag) + " variant " + std::to_string(variant));
            std::string damaged = *dejavu;
            for (uint32_t i = 0; i < t.length; ++i) {
                bool hit = variant == 0   ? i < 64              // the table's header
                           : variant == 1 ? random() % 16 == 0  // scattered bytes
                                          : true;               // all of it
                if (hit) damaged[t.offset + i] = char(random());
            }
            std::string out;
            ASSERT_NO_THROW(out = SubsetFont(damaged, req));
            // An empty result is a correct answer to damage; only a font that is returned has to
            // hold together.
            if (!out.empty()) {
                EXPECT_TRUE(Sfnt(out).valid);
            }
        }
    }
}

// Glyph ids the characters reach anyway may be left out of the subsetter's
// work when no character table is written; the glyph tables must come out
// byte for byte as when every id is passed on. A table that lists
// characters (OS/2 here) makes the subsetter take every id as given.
TEST_F(FontSubsetTest, GlyphIdsReachedByTheCharactersLeaveTheGlyphTablesAlone) {
    const std::string noto = std::filesystem::exists(kNotoSans) ? ReadFile(kNotoSans) : std::string();
    FtFace ming(*uming, 0);
    // These ids of the first font serve as marks in the cases below and are swapped for the ids of
    // the font at hand. This works while the three differ from each other and from 0 and 0xFFFFFF,
    // which pass through unchanged.
    const unsigned zhong = ming.Glyph(U'中'), guo = ming.Glyph(U'国'), a = ming.Glyph(U'A');
    struct Case {
        const char* Name;
        std::vector<char32_t> Unicodes;
        std::vector<uint32_t> Glyphs;
    };
    const Case cases[] = {
        {"every id reached", {U'中', U'A', U'国'}, {zhong, a, guo}},
        {"one id not reached", {U'中', U'A'}, {zhong, a, guo}},
        {"only an id not reached", {U'A'}, {guo}},
        {"missing glyph and no glyph of the font", {U'中'}, {0, zhong, 0xFFFFFF}},
        {"a character the font lacks", {U'中', 0x10FFFD}, {zhong}},
    };
    struct Font {
        const char* Name;
        const std::string* Data;
        uint32_t Face;
        std::vector<std::string> Tables;  // written, none listing characters
        // head is not compared: its checksum adjustment covers the whole file and so changes with
        // the extra table.
        std::vector<std::string> Compared;
    };
    std::vector<Font> fonts = {
        {"glyf", uming, 0, {"head", "hhea", "maxp", "hmtx", "loca", "glyf"}, {"glyf", "loca", "hmtx"}},
    };
    if (!noto.empty()) fonts.push_back({"CFF", &noto, 2, {"CFF "}, {"CFF "}});
    for (const Font& font : fonts) {
        FtFace face(*font.Data, font.Face);
        ASSERT_TRUE(face.Opened());
        for (const Case& c : cases) {
            for (bool retain : {true, false}) {
                SCOPED_TRACE(std::string(font.Name) + ": " + c.Name + (retain ? "" : ", renumbered"));
                TFontSubsetRequest req;
                req.FaceIndex = font.Face;
                req.Unicodes = c.Unicodes;
                // The ids of this font for the characters of the case.
                for (uint32_t g : c.Glyphs)
                    req.GlyphIds.push_back(g == zhong ? face.Glyph(U'中')
                                           : g == guo ? face.Glyph(U'国')
                                           : g == a   ? face.Glyph(U'A')
                                                      : g);
                req.RetainGlyphIds = retain;
                req.KeepTables = font.Tables;
                const std::string fast = SubsetFont(*font.Data, req);
                // The added table forces every id to be taken as given; the rest of the request
                // stays the same, so a difference in the compared tables can only come from
                // leaving ids out.
                req.KeepTables.push_back("OS/2");
                const std::string full = SubsetFont(*font.Data, req);
                ASSERT_FALSE(fast.empty());
                ASSERT_FALSE(full.empty());
                Sfnt f(fast), g(full);
                ASSERT_TRUE(f.valid && g.valid);
                // Makes sure that the first result was made without the table that lists
                // characters.
                EXPECT_FALSE(f.tables.count("OS/2"));
                for (const std::string& tag : font.Compared) {
                    ASSERT_TRUE(f.tables.count(tag) && g.tables.count(tag)) << tag;
                    const auto& ft = f.tables.at(tag);
                    const auto& gt = g.tables.at(tag);
                    EXPECT_EQ(fast.substr(ft.offset, ft.length), full.substr(gt.offset, gt.length)) << tag;
                }
            }
        }
    }
}

}  // namespace
}  // namespace qel
