/*
 * Tests how UTF-16 text is decoded, split into runs by script and bidi level, and turned into
 * positioned glyphs. Shaping results are flattened by AsRef and compared with ReferenceShape,
 * which drives HarfBuzz directly on the same font file, or with literal tables where the values
 * are known. Tests of decoding, itemizing and the plain-text shortcut need no font and run
 * everywhere. Those of the ShapingTest fixture share three fonts loaded once for the suite and are
 * skipped if a font file is absent. Offsets, lengths and clusters are counted in UTF-16 units from
 * the start of the whole text, which is what lets runs, glyphs and reference output be compared.
 */
#include "platform/fonts/FontSubset.h"
#include "platform/text/Shaping.h"

#include <gtest/gtest.h>
#include <harfbuzz/hb-ot.h>
#include <harfbuzz/hb.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace qel {
namespace {

const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const kLiberation = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
// A collection file with several faces, so loading it takes a face index; the fixture uses face 0.
const char* const kUming = "/usr/share/fonts/truetype/arphic/uming.ttc";

// Reads in binary mode so that no byte is translated. A file that cannot be opened gives an empty
// string rather than an error.
std::string ReadFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The text of a run.
std::u16string RunText(std::u16string_view text, const TTextRun& run) {
    return std::u16string(text.substr(run.Start, run.Length));
}

// The fields on which both shaping paths must agree. The defaulted equality lets whole vectors be
// compared with EXPECT_EQ.
struct RefGlyph {
    uint32_t glyph;
    int advance;
    uint32_t cluster;
    bool operator==(const RefGlyph&) const = default;
};

// HarfBuzz on its own: the run [offset, offset + length) of text with the
// rest as context, direction and script guessed from the run.
std::vector<RefGlyph> ReferenceShape(const char* path, std::u16string_view text, int offset, int length) {
    hb_blob_t* blob = hb_blob_create_from_file(path);
    hb_face_t* face = hb_face_create(blob, 0);
    hb_font_t* font = hb_font_create(face);
    // A scale of 1000 makes HarfBuzz report advances in thousandths of an em whatever the font's
    // own units, the same measure as TShapedGlyph::Advance. With any other scale the comparisons
    // would fail on every advance.
    hb_font_set_scale(font, 1000, 1000);
    hb_buffer_t* buf = hb_buffer_create();
    // The whole text is passed and only the window is shaped, so letters at the edge of a run can
    // still join with their neighbours. Clusters then count from the start of text, not from
    // offset: a run starting at 7 has 7 as its lowest possible cluster.
    hb_buffer_add_utf16(buf, reinterpret_cast<const uint16_t*>(text.data()), int(text.size()), offset, length);
    // Must come after the text is added, since the guess reads the buffer's characters, and before
    // shaping, which needs a direction.
    hb_buffer_guess_segment_properties(buf);
    // No feature list, so only the default features of the script apply. Right-to-left output
    // comes back in visual order, leftmost glyph first.
    hb_shape(font, buf, nullptr, 0);
    unsigned n = 0;
    hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
    hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &n);
    std::vector<RefGlyph> out;
    // After shaping, the codepoint field holds a glyph index and no longer a character.
    for (unsigned i = 0; i < n; ++i) out.push_back({info[i].codepoint, pos[i].x_advance, info[i].cluster});
    hb_buffer_destroy(buf);
    hb_font_destroy(font);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
    return out;
}

// Drops the Diacritic and ZeroWidth flags, which HarfBuzz output has no counterpart for; they are
// tested separately.
std::vector<RefGlyph> AsRef(const TTextRun& run) {
    std::vector<RefGlyph> out;
    for (const TShapedGlyph& g : run.Glyphs) out.push_back({g.Glyph, g.Advance, uint32_t(g.Cluster)});
    return out;
}

// The glyph of a character through the cmap alone.
uint32_t NominalGlyph(const char* path, char32_t c) {
    hb_blob_t* blob = hb_blob_create_from_file(path);
    hb_face_t* face = hb_face_create(blob, 0);
    hb_font_t* font = hb_font_create(face);
    // Stays 0, the missing glyph, when the font does not map the character. No substitution runs
    // here, so an Arabic letter gives its unjoined default glyph.
    hb_codepoint_t g = 0;
    hb_font_get_nominal_glyph(font, c, &g);
    hb_font_destroy(font);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
    return g;
}

// Holds fonts that are loaded once and used by every test of the suite, so a test must not delete
// or replace them.
class ShapingTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // All or nothing: one absent file leaves all three pointers null, which is why SetUp can
        // test dejavu alone.
        for (const char* p : {kDejaVu, kLiberation, kUming})
            if (!std::filesystem::exists(p)) return;
        // The static raw pointers take ownership from the smart pointers; TearDownTestSuite gives
        // it back by deleting them.
        dejavu = TShapingFont::FromFile(kDejaVu).release();
        liberation = TShapingFont::FromFile(kLiberation).release();
        uming = TShapingFont::FromFile(kUming, 0).release();
    }
    static void TearDownTestSuite() {
        delete dejavu;
        delete liberation;
        delete uming;
        // Nulling matters when the suite is run again in the same process: SetUpTestSuite may then
        // return early, and SetUp must not see a dangling pointer.
        dejavu = liberation = uming = nullptr;
    }
    void SetUp() override {
        // A skip raised in SetUp also keeps the test body from running, so the bodies can
        // dereference the fonts without a check.
        if (!dejavu) GTEST_SKIP() << "test fonts not installed";
    }
    static TShapingFont* dejavu;
    static TShapingFont* liberation;
    static TShapingFont* uming;
};
TShapingFont* ShapingTest::dejavu = nullptr;
TShapingFont* ShapingTest::liberation = nullptr;
TShapingFont* ShapingTest::uming = nullptr;

// A surrogate without its partner decodes to U+FFFD but still counts as one unit, so later offsets
// stay aligned with the source. In the pair case the emoji starts at offset 1 and takes 2 units,
// which puts the b at offset 3.
TEST(DecodeUtf16, SurrogatesAndNoncharacters) {
    struct Case {
        const char* name;
        std::u16string text;
        std::vector<TCodePoint> expected;
    };
    auto same = [](const TCodePoint& a, const TCodePoint& b) {
        return a.Value == b.Value && a.Offset == b.Offset && a.Units == b.Units;
    };
    // Some literals are split in two because a \x escape takes every hex digit that follows:
    // written in one piece, the b after \xD800 would become part of the number.
    const Case cases[] = {
        {"empty", u"", {}},
        {"pair", u"a\U0001F600b", {{U'a', 0, 1}, {0x1F600, 1, 2}, {U'b', 3, 1}}},
        {"lone high",
         u"a\xD800"
         u"b",
         {{U'a', 0, 1}, {0xFFFD, 1, 1}, {U'b', 2, 1}}},
        {"high at end", u"x\xDBFF", {{U'x', 0, 1}, {0xFFFD, 1, 1}}},
        {"lone low", u"\xDC00", {{0xFFFD, 0, 1}}},
        {"reversed pair", u"\xDC00\xD800", {{0xFFFD, 0, 1}, {0xFFFD, 1, 1}}},
        {"noncharacter", u"\xFFFF\xFFFE", {{0xFFFF, 0, 1}, {0xFFFE, 1, 1}}},
        {"last plane", u"\U0010FFFD", {{0x10FFFD, 0, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TCodePoint> got = DecodeUtf16(c.text);
        // Fatal on a size mismatch, because the loop below indexes both vectors with one counter.
        ASSERT_EQ(got.size(), c.expected.size());
        for (size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(same(got[i], c.expected[i])) << i;
    }
}

// Whole right-to-left lines: one run, glyphs exactly as HarfBuzz shapes the
// line, from left to right.
TEST_F(ShapingTest, RightToLeftLinesMatchHarfBuzz) {
    struct Case {
        const char* name;
        std::u16string text;
        uint32_t script;
    };
    const Case cases[] = {
        {"Arabic", u"مرحبا بالعالم", ScriptTag("Arab")},
        {"Hebrew with points", u"שָׁלוֹם עוֹלָם", ScriptTag("Hebr")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TShapedText t = ShapeText(c.text, *dejavu);
        EXPECT_EQ(t.ParagraphLevel, 1);
        ASSERT_EQ(t.Runs.size(), 1u);
        const TTextRun& run = t.Runs[0];
        EXPECT_EQ(run.Start, 0);
        EXPECT_EQ(run.Length, int(c.text.size()));
        EXPECT_EQ(ScriptTagName(run.Script), ScriptTagName(c.script));
        EXPECT_EQ(run.Level, 1);
        EXPECT_TRUE(run.RightToLeft);
        EXPECT_TRUE(run.Complex);
        // Holds indices into Runs, not text positions, so one run gives just {0}.
        EXPECT_EQ(t.VisualOrder, std::vector<int>{0});
        EXPECT_EQ(AsRef(run), ReferenceShape(kDejaVu, c.text, 0, int(c.text.size())));
        // Visual order: the leftmost glyph belongs to the end of the text.
        ASSERT_FALSE(run.Glyphs.empty());
        EXPECT_GT(run.Glyphs.front().Cluster, run.Glyphs.back().Cluster);
        // Equal neighbours are allowed, since a base letter and its marks can share one cluster;
        // going left to right the value may stay or fall but not rise.
        for (size_t i = 1; i < run.Glyphs.size(); ++i) EXPECT_LE(run.Glyphs[i].Cluster, run.Glyphs[i - 1].Cluster);
    }
}

TEST_F(ShapingTest, ArabicGetsContextualForms) {
    std::u16string text = u"بيت";  // initial, medial and final forms
    TShapedText t = ShapeText(text, *dejavu);
    ASSERT_EQ(t.Runs.size(), 1u);
    ASSERT_EQ(t.Runs[0].Glyphs.size(), 3u);
    // Leftmost glyph is the last letter, in its final form.
    for (int visual = 0; visual < 3; ++visual) {
        // Maps a visual position back to its letter: visual 0 is text[2], visual 2 is text[0]. It
        // works because each letter is a single unit and the glyph count was asserted to be 3.
        // Differing from the nominal glyph shows that the joining substitutions were applied.
        char32_t c = text[2 - visual];
        EXPECT_NE(t.Runs[0].Glyphs[visual].Glyph, NominalGlyph(kDejaVu, c)) << visual;
    }
}

// Each run of mixed text shaped as HarfBuzz shapes that run in its context.
TEST_F(ShapingTest, RunsOfMixedTextMatchHarfBuzz) {
    std::u16string text = u"Price: مرحبا بكم today, שלום!";
    TShapedText t = ShapeText(text, *dejavu);
    // Only a lower bound: how neutrals such as the final exclamation mark are split off is left
    // open, while each resulting run must still match the reference.
    ASSERT_GE(t.Runs.size(), 3u);
    for (const TTextRun& run : t.Runs) {
        SCOPED_TRACE(ScriptTagName(run.Script));
        EXPECT_EQ(AsRef(run), ReferenceShape(kDejaVu, text, run.Start, run.Length));
    }
}

// Even levels read left to right and odd ones right to left; higher levels are nested inside lower
// ones. For Latin inside Hebrew the logical runs have levels 1, 2, 1, and reversing the line gives
// the visual order 2, 1, 0. The expected strings keep each run's own characters in logical order,
// because only whole runs are rearranged here.
TEST(ItemizeText, VisualOrderOfRuns) {
    struct Case {
        const char* name;
        std::u16string text;
        TParagraphDirection direction;
        int paragraphLevel;
        // Runs from left to right: text and level.
        std::vector<std::pair<std::u16string, int>> visual;
    };
    using D = TParagraphDirection;
    // Digits inside right-to-left text get level 2: they read left to right yet move with the
    // Hebrew around them. Trailing spaces fall back to the paragraph level, so in a left-to-right
    // paragraph they form a separate run at level 0 after the Hebrew word.
    const Case cases[] = {
        {"Hebrew inside Latin", u"abc שלום def", D::Auto, 0, {{u"abc ", 0}, {u"שלום", 1}, {u" def", 0}}},
        {"Latin inside Hebrew", u"שלום abc עולם", D::Auto, 1, {{u" עולם", 1}, {u"abc", 2}, {u"שלום ", 1}}},
        {"two Hebrew words inside Latin", u"a אב גד b", D::LeftToRight, 0, {{u"a ", 0}, {u"אב גד", 1}, {u" b", 0}}},
        {"digits inside Hebrew in a left-to-right paragraph",
         u"אבג 123 דהו",
         D::LeftToRight,
         0,
         {{u" דהו", 1}, {u"123", 2}, {u"אבג ", 1}}},
        {"digits after Arabic", u"العدد 42", D::Auto, 1, {{u"42", 2}, {u"العدد ", 1}}},
        {"trailing spaces at paragraph level", u"שלום  ", D::LeftToRight, 0, {{u"שלום", 1}, {u"  ", 0}}},
        {"Latin in a right-to-left paragraph", u"abc", D::RightToLeft, 1, {{u"abc", 2}}},
        {"auto without strong characters", u"123 !", D::Auto, 0, {{u"123 !", 0}}},
        {"forced left-to-right", u"שלום", D::LeftToRight, 0, {{u"שלום", 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TShapedText t = ItemizeText(c.text, c.direction);
        EXPECT_EQ(t.ParagraphLevel, c.paragraphLevel);
        // Checked first because the indices in VisualOrder are used on Runs right below.
        ASSERT_EQ(t.VisualOrder.size(), t.Runs.size());
        std::vector<std::pair<std::u16string, int>> visual;
        for (int i : t.VisualOrder) visual.push_back({RunText(c.text, t.Runs[i]), t.Runs[i].Level});
        EXPECT_EQ(visual, c.visual);
        // Logical runs cover the text in order, rtl exactly on odd levels.
        int next = 0;
        // Each run must begin where the previous one ended, which excludes gaps, overlaps and
        // empty runs. For "abc שלום def" the starts are 0, 4 and 8, and next ends at 12, the text
        // size.
        for (const TTextRun& r : t.Runs) {
            EXPECT_EQ(r.Start, next);
            EXPECT_GT(r.Length, 0);
            EXPECT_EQ(r.RightToLeft, r.Level % 2 == 1);
            // Itemizing alone makes no glyphs; they appear only when a font is given to ShapeText.
            EXPECT_TRUE(r.Glyphs.empty());
            next = r.Start + r.Length;
        }
        EXPECT_EQ(next, int(c.text.size()));
    }
}

// Neutral characters join the script before them, or the one after them at the start of the text,
// and stay Zyyy only if no real script is present. Runs split on level as well as script, so
// Hebrew followed by digits gives two runs that both carry Hebr.
TEST(ItemizeText, ScriptsOfRuns) {
    struct Case {
        const char* name;
        std::u16string text;
        std::vector<std::pair<std::u16string, std::string>> runs;  // logical order
    };
    const Case cases[] = {
        {"Latin then Han", u"Hello, 世界", {{u"Hello, ", "Latn"}, {u"世界", "Hani"}}},
        {"leading neutrals take the next script", u"123 abc", {{u"123 abc", "Latn"}}},
        {"combining mark stays with its base", u"e\u0301x", {{u"e\u0301x", "Latn"}}},
        {"neutrals only", u"123 !?", {{u"123 !?", "Zyyy"}}},
        {"Cyrillic and Greek", u"мир λόγος", {{u"мир ", "Cyrl"}, {u"λόγος", "Grek"}}},
        {"Hebrew digits keep the Hebrew script", u"אבג 123", {{u"אבג ", "Hebr"}, {u"123", "Hebr"}}},
        {"beyond the plane", u"a\U00020000b", {{u"a", "Latn"}, {u"\U00020000", "Hani"}, {u"b", "Latn"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TShapedText t = ItemizeText(c.text);
        std::vector<std::pair<std::u16string, std::string>> runs;
        for (const TTextRun& r : t.Runs) runs.push_back({RunText(c.text, r), ScriptTagName(r.Script)});
        EXPECT_EQ(runs, c.runs);
    }
}

// The answer is true as soon as one run is complex or right to left. Direction follows from the
// resolved level, not the paragraph: "abc" in a right-to-left paragraph has level 2 and needs
// nothing, while "!?" there takes level 1 and does. Forcing left-to-right does not change Hebrew
// letters, which keep level 1.
TEST(NeedsShaping, ComplexOrRightToLeftRuns) {
    struct Case {
        const char* name;
        std::u16string text;
        TParagraphDirection direction;
        bool expected;
    };
    using D = TParagraphDirection;
    const Case cases[] = {
        {"empty", u"", D::Auto, false},
        {"Latin", u"Hello world", D::Auto, false},
        {"Chinese", u"中文字体", D::Auto, false},
        {"Latin and Chinese", u"AB中文C 123", D::Auto, false},
        {"Latin with a combining mark", u"cafe\u0301", D::Auto, false},
        {"Cyrillic and Greek", u"мир λόγος", D::Auto, false},
        {"Japanese and Korean", u"かなカナ 한국어", D::Auto, false},
        {"Latin in a right-to-left paragraph (level 2)", u"abc", D::RightToLeft, false},
        {"neutrals in a right-to-left paragraph", u"!?", D::RightToLeft, true},
        {"Arabic", u"مرحبا", D::Auto, true},
        {"Hebrew inside Latin", u"abc שלום", D::Auto, true},
        {"Hebrew forced left-to-right", u"שלום", D::LeftToRight, true},
        {"Thai (left-to-right, complex)", u"ภาษาไทย", D::Auto, true},
        {"Devanagari", u"हिन्दी", D::Auto, true},
        {"unpaired surrogate", u"a\xD800", D::Auto, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NeedsShaping(c.text, c.direction), c.expected);
    }
}

// The shortcut of NeedsShaping: whatever PlainText lets through must be
// text that itemizing finds plain, next to letters and numbers on either
// side; every BMP character and the supplementary plane 1 are tried.
TEST(PlainText, NeverHidesShaping) {
    // The slow, full answer to compare the shortcut with. Combining marks are tested apart because
    // a mark on a Latin base leaves the run neither complex nor right to left.
    auto itemizedPlain = [](std::u16string_view text) {
        for (const TTextRun& r : ItemizeText(text).Runs)
            if (r.Complex || r.RightToLeft) return false;
        for (const TCodePoint& cp : DecodeUtf16(text))
            if (IsCombiningMark(cp.Value)) return false;
        return true;
    };
    int plain = 0;
    // Surrogate values are skipped since they are not characters; that leaves 129023 code points
    // to try.
    for (char32_t c = 1; c < 0x20000; ++c) {
        if (c >= 0xD800 && c < 0xE000) continue;
        std::u16string one;
        if (c < 0x10000) {
            one.push_back(char16_t(c));
        } else {
            // Builds the surrogate pair by hand. For U+1F600 the rest after subtracting 0x10000 is
            // 0xF600; its upper bits give 0x3D and its lower ten 0x200, so the pair is D83D DE00.
            one.push_back(char16_t(0xD800 + ((c - 0x10000) >> 10)));
            one.push_back(char16_t(0xDC00 + ((c - 0x10000) & 0x3FF)));
        }
        // The check goes one way only. A false answer merely sends the text to the full analysis,
        // so it costs time, whereas a wrong true would leave text unshaped.
        if (!PlainText(one)) continue;
        ++plain;
        // Neutrals and weak characters take level and script from their surroundings, so one that
        // is plain alone is tried beside Latin, digits, spaces, Han and a bracket too.
        for (const std::u16string& text : {one, u"a" + one + u"1", u"1 " + one + u" 2", one + u"中 (" + one})
            if (!itemizedPlain(text)) ADD_FAILURE() << "U+" << std::hex << uint32_t(c);
    }
    // The shortcut serves most characters (CJK, Latin, punctuation).
    EXPECT_GT(plain, 60000);
}

// The table behind PlainText fills on first use from whichever thread asks.
TEST(PlainText, SameAnswersFromSeveralThreads) {
    // Samples every seventh BMP value, 9363 one-unit strings, lone surrogates included.
    auto answers = [] {
        std::vector<bool> out;
        for (char32_t c = 0; c < 0x10000; c += 7) out.push_back(PlainText(std::u16string(1, char16_t(c))));
        return out;
    };
    const std::vector<bool> expected = answers();
    std::vector<std::vector<bool>> got(4);
    std::vector<std::thread> threads;
    // Each thread writes only its own element, and got has its final size before references are
    // taken, so the threads share no written result and nothing moves under them. The joins below
    // must precede the comparison.
    for (auto& g : got) threads.emplace_back([&g, &answers] { g = answers(); });
    for (std::thread& t : threads) t.join();
    for (const auto& g : got) EXPECT_TRUE(g == expected);
}

// False means only that the full check is needed, not that shaping is. Latin with a combining
// acute is not plain, yet NeedsShaping answers false for such text. Bidi controls are refused even
// between Latin letters, left-to-right ones included, because they act on levels that a look at
// single characters cannot resolve.
TEST(PlainText, CharactersThatNeedTheFullCheck) {
    struct Case {
        const char* name;
        std::u16string text;
        bool plain;
    };
    const Case cases[] = {
        {"empty", u"", true},
        {"Chinese with punctuation", u"中文，字体。（注）", true},
        {"Latin, digits, spaces and tabs", u"Hello 123\t4.5%", true},
        {"unpaired surrogates",
         u"a\xD800"
         u"b\xDC00",
         true},
        {"a supplementary ideograph", u"\U00020000", true},
        {"combining acute", u"e\u0301", false},
        {"Arabic", u"abc \u0645", false},
        {"Arabic-Indic digit", u"\u0660", false},
        {"Hebrew", u"\u05D0", false},
        {"Devanagari", u"\u0915", false},
        {"Thai", u"\u0E01", false},
        {"right-to-left override", u"ab\u202Ecd", false},
        {"right-to-left isolate", u"\u2067ab\u2069", false},
        {"left-to-right embedding", u"\u202Aab\u202C", false},
        {"first-strong isolate", u"\u2068ab\u2069", false},
        {"right-to-left mark", u"a\u200Fb", false},
        {"paragraph separator", u"a\u2029b", false},
        {"Phoenician (right-to-left, beyond the BMP)", u"\U00010900", false},
        {"emoji modifier (a mark beyond the BMP is not)", u"\U0001F600", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PlainText(c.text), c.plain);
    }
}

TEST(ScriptTags, ComplexScripts) {
    for (uint32_t s : {ScriptTag("Arab"), ScriptTag("Hebr"), ScriptTag("Syrc"), ScriptTag("Thaa"), ScriptTag("Deva"),
                       ScriptTag("Beng"), ScriptTag("Taml"), ScriptTag("Thai"), ScriptTag("Laoo"), ScriptTag("Tibt"),
                       ScriptTag("Khmr"), ScriptTag("Mymr"), ScriptTag("Sinh"), ScriptTag("Mong")})
        EXPECT_TRUE(IsComplexScript(s)) << ScriptTagName(s);
    // Zyyy and Zinh have to be here: runs holding only digits, spaces or punctuation would
    // otherwise count as complex.
    for (uint32_t s : {ScriptTag("Latn"), ScriptTag("Cyrl"), ScriptTag("Grek"), ScriptTag("Hani"), ScriptTag("Hira"),
                       ScriptTag("Kana"), ScriptTag("Hang"), ScriptTag("Zyyy"), ScriptTag("Zinh")})
        EXPECT_FALSE(IsComplexScript(s)) << ScriptTagName(s);
    // Four ASCII letters packed with the first in the highest byte: A is 0x41, r 0x72, a 0x61 and
    // b 0x62. HarfBuzz packs its tags in the same way.
    EXPECT_EQ(ScriptTag("Arab"), 0x41726162u);
    EXPECT_EQ(ScriptTagName(ScriptTag("Arab")), "Arab");
}

// Marks keep their diacritic flag whether the font classes them in GDEF or
// not; a zero-width non-joiner is zero width without being a diacritic.
TEST_F(ShapingTest, DiacriticAndZeroWidthFlags) {
    // The same font once more without GDEF, so the marks are known only from
    // their zero advance and their characters.
    TFontSubsetRequest req;
    // Printable ASCII, then the Hebrew and Arabic blocks, and below them the zero-width
    // non-joiner.
    for (char32_t c = 0x20; c < 0x7F; ++c) req.Unicodes.push_back(c);
    for (char32_t c = 0x590; c < 0x700; ++c) req.Unicodes.push_back(c);
    req.Unicodes.push_back(0x200C);
    // GDEF is the table left out on purpose. GSUB and GPOS stay, so substitution and mark
    // placement still work and only the glyph classes are lost.
    req.KeepTables = {"cmap", "glyf", "loca", "head", "hhea", "hmtx", "maxp", "post", "OS/2", "name", "GSUB", "GPOS"};
    std::string noGdef = SubsetFont(ReadFile(kDejaVu), req);
    ASSERT_FALSE(noGdef.empty());
    auto plain = TShapingFont::FromData(noGdef);
    {
        // This blob refers to the bytes of noGdef without copying them, so the string must outlive
        // it; both handles are released before the scope ends.
        hb_blob_t* blob =
            hb_blob_create(noGdef.data(), unsigned(noGdef.size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr);
        hb_face_t* face = hb_face_create(blob, 0);
        // Confirms the premise: if glyph classes had survived, the case without GDEF would only
        // repeat the one with it.
        EXPECT_FALSE(hb_ot_layout_has_glyph_classes(face));
        hb_face_destroy(face);
        hb_blob_destroy(blob);
    }

    struct Case {
        const char* name;
        const TShapingFont* font;
        std::u16string text;
        // The glyph count includes the marks: six Hebrew letters and five points make 11 glyphs, 5
        // of them diacritics.
        size_t glyphs, diacritics;
    };
    const Case cases[] = {
        {"Arabic harakat, GDEF", dejavu, u"بِسْمِ", 6, 3},
        // five points: sheva, dagesh, tsere, hiriq, shin dot
        {"Hebrew points, GDEF", dejavu, u"בְּרֵאשִׁית", 11, 5},
        {"Hebrew points, no GDEF", plain.get(), u"בְּרֵאשִׁית", 11, 5},
        {"Hebrew without points", dejavu, u"בראשית", 6, 0},
        {"Latin, no marks", liberation, u"Hello", 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TShapedText t = ShapeText(c.text, *c.font);
        ASSERT_EQ(t.Runs.size(), 1u);
        const auto& glyphs = t.Runs[0].Glyphs;
        EXPECT_EQ(glyphs.size(), c.glyphs);
        size_t marks = 0;
        for (const TShapedGlyph& g : glyphs) {
            // Ties the two flags together for these texts: a diacritic must be zero width, and any
            // other glyph must have a real advance.
            if (g.Diacritic) {
                ++marks;
                EXPECT_TRUE(g.ZeroWidth);
            } else {
                EXPECT_FALSE(g.ZeroWidth);
                EXPECT_GT(g.Advance, 0);
            }
        }
        EXPECT_EQ(marks, c.diacritics);
    }

    // The non-joiner keeps lam and alef from forming their usual ligature and keeps a glyph of its
    // own. It is the middle of three, so index 1 and cluster 1 hold in either direction.
    TShapedText zwnj = ShapeText(u"ل\u200Cا", *dejavu);
    ASSERT_EQ(zwnj.Runs.size(), 1u);
    ASSERT_EQ(zwnj.Runs[0].Glyphs.size(), 3u);
    const TShapedGlyph& joiner = zwnj.Runs[0].Glyphs[1];
    EXPECT_EQ(joiner.Cluster, 1);
    EXPECT_TRUE(joiner.ZeroWidth);
    EXPECT_FALSE(joiner.Diacritic);
}

TEST_F(ShapingTest, AdvancesInThousandthsOfAnEm) {
    struct Case {
        const char* name;
        const TShapingFont* font;
        std::u16string text;
        // Set just for the UMing ideograph, where the id also ties the result to the face that was
        // loaded.
        uint32_t glyph;  // 0: not checked
        int advance;
    };
    // Advances are scaled from font units: with 1024 units per em, an ideograph one em wide gives
    // 1000, and 500 for the Latin a corresponds to 512 units.
    const Case cases[] = {
        {"Liberation Sans A", liberation, u"A", 0, 667},
        {"Liberation Sans W", liberation, u"W", 0, 944},
        {"Liberation Sans 0", liberation, u"0", 0, 556},
        {"UMing (1024 units per em)", uming, u"中", 2190, 1000},
        {"UMing Latin", uming, u"a", 0, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TShapedText t = ShapeText(c.text, *c.font);
        ASSERT_EQ(t.Runs.size(), 1u);
        EXPECT_FALSE(t.Runs[0].Complex);
        ASSERT_EQ(t.Runs[0].Glyphs.size(), 1u);
        if (c.glyph) {
            EXPECT_EQ(t.Runs[0].Glyphs[0].Glyph, c.glyph);
        }
        EXPECT_EQ(t.Runs[0].Glyphs[0].Advance, c.advance);
    }
    EXPECT_EQ(uming->UnitsPerEm(), 1024u);
    // Kerning applies within a run: A before W is narrower than alone.
    TShapedText kerned = ShapeText(u"AW", *liberation);
    ASSERT_EQ(kerned.Runs[0].Glyphs.size(), 2u);
    EXPECT_LT(kerned.Runs[0].Glyphs[0].Advance, 667);
}

// Shapes other text between two passes over the same string, so direction, script or buffer
// content left behind by the mixed text would show as a difference.
TEST_F(ShapingTest, FontIsReusable) {
    std::u16string a = u"مرحبا", b = u"abc שלום";
    TShapedText first = ShapeText(a, *dejavu);
    TShapedText other = ShapeText(b, *dejavu);
    TShapedText again = ShapeText(a, *dejavu);
    ASSERT_EQ(first.Runs.size(), again.Runs.size());
    EXPECT_EQ(AsRef(first.Runs[0]), AsRef(again.Runs[0]));
    EXPECT_EQ(other.Runs.size(), 2u);
}

TEST_F(ShapingTest, OneFontShapesFromSeveralThreads) {
    std::u16string text = u"abc مرحبا بالعالم שָׁלוֹם 中文";
    std::vector<std::vector<RefGlyph>> expected;
    TShapedText once = ShapeText(text, *dejavu);
    // Stored in visual order, as the threads do below, so a change in run order counts as a
    // mismatch just like a change in glyphs.
    for (int i : once.VisualOrder) expected.push_back(AsRef(once.Runs[i]));
    std::vector<int> mismatches(4, 0);
    std::vector<std::thread> threads;
    // The thread number is captured by value because the loop goes on changing it; everything else
    // is captured by reference and outlives the joins.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int k = 0; k < 50; ++k) {
                TShapedText s = ShapeText(text, *dejavu);
                std::vector<std::vector<RefGlyph>> got;
                for (int i : s.VisualOrder) got.push_back(AsRef(s.Runs[i]));
                // The comparison adds 0 or 1, so each slot counts the failed rounds out of 50. A
                // thread touches only its own slot, and the slots are read after the joins.
                mismatches[t] += got != expected;
            }
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

// Bad input never crashes. Unpaired surrogates are shaped as U+FFFD, U+FFFF
// as itself (the missing glyph here), a pair as one character.
TEST_F(ShapingTest, BadInput) {
    const uint32_t replacement = NominalGlyph(kDejaVu, 0xFFFD);
    const uint32_t smiley = NominalGlyph(kDejaVu, 0x1F600);
    // If either glyph were 0, it could not be told apart from the missing glyph, and the expected
    // lists below would prove nothing.
    ASSERT_NE(replacement, 0u);
    ASSERT_NE(smiley, 0u);
    struct Case {
        const char* name;
        std::u16string text;
        // Glyph ids and clusters of the whole text (single run), or empty to
        // check only that it shapes.
        std::vector<std::pair<uint32_t, int>> glyphs;
    };
    const uint32_t a = NominalGlyph(kDejaVu, U'a'), b = NominalGlyph(kDejaVu, U'b');
    // Clusters count units, not characters: the emoji takes units 1 and 2, so the b after it has
    // cluster 3. The reversed pair gives two replacement glyphs, one for each unit.
    const Case cases[] = {
        {"lone high surrogate",
         u"a\xD800"
         u"b",
         {{a, 0}, {replacement, 1}, {b, 2}}},
        {"lone low surrogate at the end", u"ab\xDC00", {{a, 0}, {b, 1}, {replacement, 2}}},
        {"reversed pair", u"\xDC00\xD800", {{replacement, 0}, {replacement, 1}}},
        {"U+FFFF", u"\xFFFF", {{0, 0}}},
        {"beyond the plane", u"a\U0001F600b", {{a, 0}, {smiley, 1}, {b, 3}}},
        {"surrogate inside Arabic", u"مر\xD800حبا", {}},
        {"marks only", u"\u0301\u05B8\u064E", {}},
        {"control characters", u"\t\r\n\x0001", {}},
        {"bidi controls", u"\u202Eabc\u202C\u2067x\u2069", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TShapedText t;
        ASSERT_NO_THROW(t = ShapeText(c.text, *dejavu));
        ASSERT_FALSE(t.Runs.empty());
        for (const TTextRun& r : t.Runs)
            for (const TShapedGlyph& g : r.Glyphs) {
                // Clusters refer to the whole text, so each must fall within the range of its own
                // run, even where the input is malformed.
                EXPECT_GE(g.Cluster, r.Start);
                EXPECT_LT(g.Cluster, r.Start + r.Length);
            }
        if (c.glyphs.empty()) continue;
        ASSERT_EQ(t.Runs.size(), 1u);
        std::vector<std::pair<uint32_t, int>> got;
        for (const TShapedGlyph& g : t.Runs[0].Glyphs) got.push_back({g.Glyph, g.Cluster});
        EXPECT_EQ(got, c.glyphs);
    }

    // Empty text yields no runs, yet the paragraph level is still set: asking for right-to-left
    // gives 1.
    TShapedText empty = ShapeText(u"", *dejavu);
    EXPECT_TRUE(empty.Runs.empty());
    EXPECT_TRUE(empty.VisualOrder.empty());
    EXPECT_EQ(ShapeText(u"", *dejavu, TParagraphDirection::RightToLeft).ParagraphLevel, 1);
}

// Stands outside the fixture because it loads its own fonts, hence the separate test for the files
// it uses.
TEST(ShapingFont, LoadErrors) {
    if (!std::filesystem::exists(kUming) || !std::filesystem::exists(kDejaVu))
        GTEST_SKIP() << "test fonts not installed";
    EXPECT_THROW(TShapingFont::FromFile("/nonexistent/font.ttf"), EShapingError);
    // Face indices start at 0. Index 3 loads further down, so 4 is the first one past the end of
    // this collection; a plain font file has only index 0.
    EXPECT_THROW(TShapingFont::FromFile(kUming, 4), EShapingError);
    EXPECT_THROW(TShapingFont::FromFile(kDejaVu, 1), EShapingError);
    EXPECT_THROW(TShapingFont::FromData(""), EShapingError);
    EXPECT_THROW(TShapingFont::FromData("this is not a font file at all"), EShapingError);
    // The signature is valid but the file is cut: 200 bytes hold the 12-byte header and at most 11
    // whole 16-byte table records.
    EXPECT_THROW(TShapingFont::FromData(ReadFile(kDejaVu).substr(0, 200)), EShapingError);

    auto tw = TShapingFont::FromFile(kUming, 3);
    EXPECT_GT(tw->GlyphCount(), 1000u);
    // The same bytes uncut must load, which shows that the failure above comes from the
    // truncation. The caller's string ends with this statement, before GlyphCount is called.
    auto fromData = TShapingFont::FromData(ReadFile(kDejaVu));
    EXPECT_GT(fromData->GlyphCount(), 1000u);
}

}  // namespace
}  // namespace qel
