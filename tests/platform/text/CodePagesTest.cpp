/*
 * Checks the conversions between code pages, UTF-16 and UTF-8, and the choice of the code page
 * itself. Tables of known characters and boundary bytes cover the single-byte and double-byte
 * pages, and malformed input must turn into replacement characters. The system code page is state
 * shared by the whole process, so tests that change it or the environment put things back before
 * they end.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/text/CodePages.h"

using namespace qel;

namespace {

TEST(CodePages, AnsiCodePageOfLocale) {
    // The language decides, and the encoding or modifier behind it is ignored. Chinese also
    // depends on the region: CN and SG give 936, TW and HK 950. Other names, even an empty one,
    // fall back to 1252.
    struct {
        const char* Locale;
        int CodePage;
    } cases[] = {{"zh_CN.UTF-8", 936},  {"zh_SG", 936},       {"zh_TW.UTF-8", 950},
                 {"zh_HK", 950},        {"ja_JP.UTF-8", 932}, {"ko_KR", 949},
                 {"ru_RU.UTF-8", 1251}, {"uk_UA", 1251},      {"bg_BG", 1251},
                 {"pl_PL", 1250},       {"el_GR", 1253},      {"tr_TR", 1254},
                 {"he_IL", 1255},       {"ar_EG", 1256},      {"vi_VN", 1258},
                 {"th_TH", 874},        {"de_DE@euro", 1252}, {"C", 1252},
                 {"POSIX", 1252},       {"C.UTF-8", 1252},    {"", 1252}};
    for (auto c : cases) EXPECT_EQ(AnsiCodePageOfLocale(c.Locale), c.CodePage) << c.Locale;
}

TEST(CodePages, LeadBytes) {
    // Code page 932 has two lead ranges, 0x81 to 0x9F and 0xE0 to 0xFC; both ends are tested along
    // with the bytes just outside.
    EXPECT_TRUE(IsLeadByte(932, 0x81));
    EXPECT_TRUE(IsLeadByte(932, 0x9F));
    EXPECT_FALSE(IsLeadByte(932, 0xA0));
    EXPECT_TRUE(IsLeadByte(932, 0xE0));
    EXPECT_TRUE(IsLeadByte(932, 0xFC));
    EXPECT_FALSE(IsLeadByte(932, 0xFD));
    for (int cp : {936, 949, 950}) {
        EXPECT_FALSE(IsLeadByte(cp, 0x80)) << cp;
        EXPECT_TRUE(IsLeadByte(cp, 0x81)) << cp;
        EXPECT_TRUE(IsLeadByte(cp, 0xFE)) << cp;
        EXPECT_FALSE(IsLeadByte(cp, 0xFF)) << cp;
    }
    for (int b = 0; b < 256; ++b) EXPECT_FALSE(IsLeadByte(1252, uint8_t(b)));
}

TEST(CodePages, DefaultCodePageIgnoresTheLocale) {
    const char* old = std::getenv("LC_ALL");
    // Copied because setenv may invalidate the pointer from getenv; afterwards old only tells
    // whether the variable was set.
    std::string saved = old ? old : "";
    setenv("LC_ALL", "zh_CN.UTF-8", 1);
    EXPECT_EQ(SystemAnsiCodePage(), 1252);
    if (old)
        setenv("LC_ALL", saved.c_str(), 1);
    else
        unsetenv("LC_ALL");
    EXPECT_EQ(AnsiCodePageOfLocale("zh_CN.UTF-8"), 936);
    EXPECT_TRUE(HasLeadByte(936, "a\xD6"));
    EXPECT_FALSE(HasLeadByte(1252, "a\xD6"));
    EXPECT_FALSE(HasLeadByte(936, "plain"));
}

TEST(CodePages, SystemCodePageOverride) {
    OverrideSystemAnsiCodePage(936);
    EXPECT_EQ(SystemAnsiCodePage(), 936);
    EXPECT_TRUE(HasSystemLeadByte("a\xD6"));
    EXPECT_FALSE(HasSystemLeadByte("plain"));
    OverrideSystemAnsiCodePage(1252);
    EXPECT_FALSE(HasSystemLeadByte("a\xD6"));
    // Ends with 0 instead of a code page, so that neither 936 nor 1252 stays forced for later
    // tests.
    OverrideSystemAnsiCodePage(0);
}

TEST(CodePages, WinAnsiTable) {
    EXPECT_EQ(WinAnsiToUnicode(0x80), u'\u20AC');
    EXPECT_EQ(WinAnsiToUnicode(0x81), u'\u0081');  // undefined bytes map to themselves
    EXPECT_EQ(WinAnsiToUnicode(0x9D), u'\u009D');
    EXPECT_EQ(WinAnsiToUnicode(0x9F), u'\u0178');
    EXPECT_EQ(WinAnsiToUnicode(0xE9), u'\u00E9');
    for (int b = 0; b < 256; ++b) EXPECT_EQ(UnicodeToWinAnsi(WinAnsiToUnicode(uint8_t(b))), b);
    EXPECT_EQ(UnicodeToWinAnsi(u'\u4E2D'), -1);
    // Over every code unit: exactly the 256 characters of the table map, each
    // to its own byte (U+0080..U+009F but five are outside it).
    int mapped = 0;
    // The counter is an int because a char16_t would wrap from 0xFFFF to 0 and never end the loop.
    for (int u = 0; u <= 0xFFFF; ++u) {
        int b = UnicodeToWinAnsi(char16_t(u));
        if (b < 0) continue;
        ++mapped;
        EXPECT_EQ(int(WinAnsiToUnicode(uint8_t(b))), u) << u;
    }
    EXPECT_EQ(mapped, 256);
    // Byte 0x80 is taken by the euro sign, so U+0080 has no byte of its own.
    EXPECT_EQ(UnicodeToWinAnsi(u'\u0080'), -1);
    EXPECT_EQ(AnsiToUnicode(1252, "\x80\x81\xA0"), u"\u20AC\u0081\u00A0");
    EXPECT_EQ(UnicodeToAnsi(1252, u"\u20AC\u4E2D"), "\x80?");
}

TEST(CodePages, DoubleByteConversions) {
    // The literal is split because a hex escape takes every hex digit that follows: "\xC4A" would
    // be read as one number.
    EXPECT_EQ(AnsiToUnicode(936,
                            "\xD6\xD0\xCE\xC4"
                            "A"),
              u"\u4E2D\u6587A");
    EXPECT_EQ(UnicodeToAnsi(936, u"\u4E2D\u6587A"),
              "\xD6\xD0\xCE\xC4"
              "A");
    EXPECT_EQ(AnsiToUnicode(950, "\xA4\xA4"), u"\u4E2D");
    EXPECT_EQ(AnsiToUnicode(932, "\x82\xA0"), u"\u3042");
    // A lone lead byte at the end does not crash and gives a replacement.
    EXPECT_EQ(AnsiToUnicode(936, "A\xD6"), u"A\uFFFD");
}

TEST(CodePages, UnconvertibleCharactersBecomeOneQuestionMarkEach) {
    // A surrogate pair is one character; an unpaired surrogate one more.
    const std::u16string text = u"a\U00020000b" + std::u16string(1, char16_t(0xD800)) + u"c";
    for (int cp : {1252, 936, 932, 1251}) EXPECT_EQ(UnicodeToAnsi(cp, text), "a?b?c") << cp;
}

TEST(CodePages, Utf8) {
    std::u16string s = u"A\u00E9\u4E2D\U0001F600";
    EXPECT_EQ(Utf16ToUtf8(s), "A\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80");
    EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(s)), s);
    EXPECT_TRUE(IsValidUtf8("A\xC3\xA9"));
    // In order: a lead byte alone, an overlong form, an encoded surrogate, a value above U+10FFFF,
    // a byte that never occurs in UTF-8, and a three-byte sequence cut short.
    for (const char* bad : {"\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xFF", "\xE4\xB8"})
        EXPECT_FALSE(IsValidUtf8(bad)) << bad;
    EXPECT_EQ(Utf8ToUtf16("a\xFF"
                          "b"),
              u"a\uFFFDb");
    EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

TEST(CodePages, Utf8ViewsDecodeWithinTheirBounds) {
    // Each view ends inside its buffer: the bytes after it must not count.
    const std::u8string buffer = u8"\u4E2D\u6587\U0001F600";
    struct {
        size_t Length;
        std::u16string Expected;
    } cases[] = {
        {0, u""},
        {3, u"\u4E2D"},
        {2, u"\uFFFD\uFFFD"},  // a sequence cut short
        {5, u"\u4E2D\uFFFD\uFFFD"},
        {9, u"\u4E2D\u6587\uFFFD\uFFFD\uFFFD"},
        {10, u"\u4E2D\u6587\U0001F600"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Utf8ToUtf16(std::u8string_view(buffer).substr(0, c.Length)), c.Expected) << c.Length;
    const char8_t bad[] = {u8'a',         char8_t(0xFF), char8_t(0xC0), char8_t(0xAF),
                           char8_t(0xED), char8_t(0xA0), char8_t(0x80), u8'b'};
    // The array has no terminator, so its size is passed. The six bytes between the letters are
    // all invalid and give six replacements.
    EXPECT_EQ(Utf8ToUtf16(std::u8string_view(bad, sizeof bad)), u"a\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFDb");
}

}  // namespace
