// Characters no installed font has: found before the file is written,
// named with the packages that have them, and a generation that ends
// without a file unless they are allowed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generator/MissingCharacters.h"
#include "generator/TextPdfGenerator.h"
#include "tests/support/TestSupport.h"

using namespace qel;
using qeltest::Quote;
using qeltest::RunCommand;

namespace {

// A private-use character of plane 16 that no font has.
constexpr char32_t kNone = 0x10FFFD;
const std::u16string kNoneText = u"\U0010FFFD";

TEST(MissingCharacters, CheckAsksOnlyDrawnCharacters) {
    const std::u16string high(1, char16_t(0xDBFF));
    struct {
        std::u16string Text;
        std::u32string Missing;
    } cases[] = {
        {u"Latin, 中文, ελληνικά, emoji \U0001F600", U""},
        // Spaces, controls, format characters and broken surrogates are never asked.
        {u"\t\r\n\u00A0\u200B\u3000\uFEFF\u2028" + high, U""},
        {u"a\U0010FFFDb\U0010FFFD\U000FFFFD", U"\U000FFFFD\U0010FFFD"},
    };
    for (const auto& c : cases) {
        TMissingCharacterCheck check;
        check.Check(TGeneratorFont{u"宋体"}, c.Text);
        EXPECT_EQ(check.Missing(), c.Missing);
    }
    // Later texts add to what earlier ones found, in order, once each.
    TMissingCharacterCheck check;
    check.Check(TGeneratorFont{u"黑体"}, u"\U0010FFFD");
    check.Check(TGeneratorFont{u"宋体"}, u"x\U000FFFFD\U0010FFFD");
    EXPECT_EQ(check.Missing(), U"\U000FFFFD\U0010FFFD");
}

TEST(MissingCharacters, MessageNamesCharactersAndPackages) {
    struct {
        std::u32string Chars;
        std::vector<std::string> Packages;
        std::string Message;
    } cases[] = {
        {U"中",
         {"fonts-noto-cjk"},
         "no installed font has the character \"中\" (U+4E2D); installing fonts-noto-cjk would help"},
        {U"\U0001F600",
         {"fonts-noto-color-emoji", "fonts-symbola"},
         "no installed font has the character \"\U0001F600\" (U+1F600); installing fonts-noto-color-emoji or "
         "fonts-symbola would help"},
        {U"\u0E01\uAC00",
         {"fonts-noto-cjk", "fonts-noto-core"},
         "no installed font has 2 characters: \"\u0E01\" (U+0E01), \"\uAC00\" (U+AC00); installing fonts-noto-cjk "
         "and fonts-noto-core would help"},
        // No package has private-use characters.
        {U"\U0010FFFD", {}, "no installed font has the character \"\U0010FFFD\" (U+10FFFD)"},
        {U"一二三四五六七",
         {"fonts-noto-cjk"},
         "no installed font has 7 characters: \"一\" (U+4E00), \"二\" (U+4E8C), \"三\" (U+4E09), \"四\" (U+56DB), "
         "\"五\" (U+4E94) and 2 more; installing fonts-noto-cjk would help"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FontPackagesFor(c.Chars), c.Packages) << c.Message;
        EXPECT_EQ(MissingCharactersMessage(c.Chars), c.Message);
    }
}

TEST(MissingCharacters, GenerationEndsWithoutAFile) {
    // The character in the title, in the body, and in a late piece of a
    // streamed body (after pages of text are written).
    enum class TWhere { Title, Body, LatePiece };
    for (TWhere where : {TWhere::Title, TWhere::Body, TWhere::LatePiece})
        for (bool allow : {false, true}) {
            qeltest::TTempDir dir;
            TGenerateRequest req;
            req.Title = where == TWhere::Title ? u"标题" + kNoneText : u"标题";
            req.Body = where == TWhere::Body ? u"正文" + kNoneText : u"正文";
            int pieces = 0;
            if (where == TWhere::LatePiece)
                req.BodyReader = [&](std::u16string& piece) {
                    if (pieces == 40) return false;
                    piece.clear();
                    for (int i = 0; i < 50; ++i) piece += u"第一段正文，第二句。\n";
                    if (++pieces == 30) piece += kNoneText + u"\n";
                    return true;
                };
            req.FileName = dir.File("out.pdf");
            req.Threads = 1;
            req.AllowMissingGlyphs = allow;
            const TGenerateResult r = GenerateTextPdf(req);
            const std::string note = std::to_string(int(where)) + (allow ? " allowed" : "");
            EXPECT_EQ(r.MissingCharacters, std::u32string(1, kNone)) << note;
            EXPECT_NE(r.MissingMessage.find("U+10FFFD"), std::string::npos) << note;
            EXPECT_EQ(r.Saved, allow) << note;
            if (allow) {
                EXPECT_EQ(qeltest::FolderEntries(dir.Path()), std::vector<std::string>{"out.pdf"}) << note;
                auto check = RunCommand("qpdf --check " + Quote(req.FileName));
                EXPECT_EQ(check.ExitCode, 0) << check.Output;
            } else {
                EXPECT_EQ(r.Error, r.MissingMessage) << note;
                // Nothing is left behind, no temporary file either.
                EXPECT_TRUE(qeltest::FolderEntries(dir.Path()).empty()) << note;
            }
            if (where == TWhere::LatePiece) {
                EXPECT_EQ(pieces, allow ? 40 : 30) << note;
            }
        }
}

}  // namespace
