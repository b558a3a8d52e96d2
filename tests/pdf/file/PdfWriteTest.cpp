/*
 * Pins down, byte for byte, what TPdfWrite produces for numbers, strings, names, hex, colours and
 * dates, and how its buffer relates to the stream beneath it. Most tests pass a lambda to Written,
 * which supplies a writer and gives back the text it produced. The buffer tests build the writer
 * over a TMemoryStream instead, so that Position, the stream's size and the buffered text can be
 * compared at each step. The date tests run under a named time zone and check writing and reading
 * against each other, because both work in local time.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <tuple>

#include "pdf/QelPdf.h"
#include "platform/sys/SysUtils.h"
#include "tests/support/TestSupport.h"

using namespace qel;
using qeltest::Written;

namespace {

// One value with the text expected from each of the two real-number writers. They need separate
// columns because they disagree near zero: Add turns -0.001 into "-0" and 0.005 into "0.01", while
// AddWithSpace writes "0 " for both.
struct TRealCase {
    double Value;
    const char* Plain;      // Add(Extended)
    const char* WithSpace;  // AddWithSpace(Extended)
};

const TRealCase kReals[] = {
    {3, "3", "3 "},
    {3.5, "3.5", "3.5 "},
    {3.25, "3.25", "3.25 "},
    {0.125, "0.13", "0.13 "},
    {10, "10", "10 "},
    {100.5, "100.5", "100.5 "},
    {-2.5, "-2.5", "-2.5 "},
    {0.001, "0", "0 "},
    {-0.001, "-0", "0 "},
    {-0.0, "-0", "0 "},
    {9.999, "10", "10 "},
    {-0.004, "-0", "0 "},
    {0.005, "0.01", "0 "},
    {0.01, "0.01", "0.01 "},
    {12, "12", "12 "},
    {0.5, "0.5", "0.5 "},
    {-1.25, "-1.25", "-1.25 "},
    // Stored as 1.00499999999999989...: no half at 17 decimals.
    {1.005, "1", "1 "},
    {2.675, "2.67", "2.67 "},
    {0.375, "0.38", "0.38 "},
    {595.2756, "595.28", "595.28 "},
    {123456.785, "123456.79", "123456.79 "},
    {1e20, "100000000000000000000", "100000000000000000000 "},
};

// The value is streamed into the failure message because the loop would otherwise not show which
// row failed.
TEST(PdfWrite, RealFormats) {
    for (const auto& c : kReals) {
        EXPECT_EQ(Written([&](TPdfWrite& w) { w.Add(c.Value); }), c.Plain) << c.Value;
        EXPECT_EQ(Written([&](TPdfWrite& w) { w.AddWithSpace(c.Value); }), c.WithSpace) << c.Value;
    }
}

// With an explicit number of decimals the output is fixed-width after the point: zeros are kept
// (1.5 with 3 gives "1.500 ") and so is the sign of a value that rounds to zero ("-0.00 "). Halves
// go away from zero, so 2.5 with 0 decimals is 3 and not the even 2, and 9.9996 carries into a new
// digit as "10.000 ".
TEST(PdfWrite, RealsWithGivenDecimals) {
    struct {
        double Value;
        unsigned Decimals;
        const char* Out;
    } cases[] = {
        {1.5, 3, "1.500 "},     {-0.0001, 2, "-0.00 "},    {2.5, 0, "3 "}, {-2.5, 0, "-3 "}, {0.125, 2, "0.13 "},
        {9.9996, 3, "10.000 "}, {1234.5678, 1, "1234.6 "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Written([&](TPdfWrite& w) { w.AddWithSpace(c.Value, c.Decimals); }), c.Out)
            << c.Value << " " << c.Decimals;
}

TEST(PdfWrite, IntegerFormats) {
    EXPECT_EQ(
        Written([](TPdfWrite& w) { w.Add(0).Add(' ').Add(7).Add(' ').Add(-42).Add(' ').Add(999).Add(' ').Add(1000); }),
        "0 7 -42 999 1000");
    // The smallest int has no positive counterpart in the same type, so a writer that simply
    // negated it before taking digits would overflow.
    EXPECT_EQ(Written([](TPdfWrite& w) { w.Add(std::numeric_limits<int>::min()); }), "-2147483648");
    EXPECT_EQ(Written([](TPdfWrite& w) { w.AddWithSpace(12).AddWithSpace(-3); }), "12 -3 ");
    // The two-argument integer form pads with zeros to the given width and ends with a space, as
    // the fields of a classic cross-reference table need. A negative value is written as zero, so
    // the sign never takes up a digit position.
    EXPECT_EQ(Written([](TPdfWrite& w) { w.Add(-5, 10); }), "0000000000 ");
    EXPECT_EQ(Written([](TPdfWrite& w) { w.Add(15, 10).Add(0, 5); }), "0000000015 00000 ");
    EXPECT_EQ(Written([](TPdfWrite& w) { w.Add(65535, 5); }), "65535 ");
}

TEST(PdfWrite, LiteralStringEscapes) {
    // The array holds a zero byte, so its length is passed explicitly. Zero becomes the octal form
    // \000, the parentheses, the backslash and the five named controls get a backslash, and other
    // bytes such as 0x0B and 0xE9 pass through unchanged.
    const char in[] = {0x00, 0x0B, 0x0D, 0x28, 0x29, 0x5C, 0x08, 0x09, 0x0A, 0x0C, char(0xE9)};
    EXPECT_EQ(Written([&](TPdfWrite& w) { w.AddEscape(in, sizeof in); }),
              std::string("\\000\x0B\\r\\(\\)\\\\\\b\\t\\n\\f\xE9"));
}

// Spaces, delimiters, the # sign itself, control bytes and bytes from 0x7F up become # with two
// uppercase hex digits. Letters, digits, dots, hyphens and underscores stay as they are, so
// ordinary font names remain readable.
TEST(PdfWrite, NameEscapes) {
    EXPECT_EQ(Written([](TPdfWrite& w) { w.AddEscapeName("A B/C"); }), "A#20B#2FC");
    EXPECT_EQ(Written([](TPdfWrite& w) { w.AddEscapeName("\xE9"); }), "#E9");
    EXPECT_EQ(Written([](TPdfWrite& w) { w.AddEscapeName("a#%()<>[]{}\x7F\x01z"); }),
              "a#23#25#28#29#3C#3E#5B#5D#7B#7D#7F#01z");
    EXPECT_EQ(Written([](TPdfWrite& w) { w.AddEscapeName("Type1-Bold.x_y"); }), "Type1-Bold.x_y");
}

TEST(PdfWrite, ContentTextEscapesAndRecordsUsedCodes) {
    TPdfFont font;
    // The no-break space 0xA0 is written as a plain space, and the line feed stays raw instead of
    // becoming \n. The font nevertheless records the code that was passed in, which is why 0xA0 is
    // expected below as used.
    EXPECT_EQ(Written([&](TPdfWrite& w) { w.AddEscapeText("a(b)\\\xA0\n", &font); }), "a\\(b\\)\\\\ \n");
    EXPECT_TRUE(font.WinAnsiUsed('a'));
    EXPECT_TRUE(font.WinAnsiUsed(0xA0));
    EXPECT_TRUE(font.WinAnsiUsed('\n'));
    EXPECT_FALSE(font.WinAnsiUsed('c'));
}

TEST(PdfWrite, HexForms) {
    // The length 4 is needed because the first byte is zero and would end a C string at once.
    EXPECT_EQ(Written([](TPdfWrite& w) { w.AddHex(std::string("\x00\x1F\xAB\xFF", 4)); }), "001FABFF");
    // Only the low 16 bits are written, so 0x12ABCD loses its 0x12.
    EXPECT_EQ(Written([](TPdfWrite& w) { w.AddHex4(0x12ABCD); }), "ABCD");
    const char16_t text[] = u"\u00E9\u20AC\u4E2D";
    EXPECT_EQ(Written([&](TPdfWrite& w) { w.AddUnicodeHex(text, 3); }), "00E920AC4E2D");
    // A count of zero or below writes nothing, and the calls can still be chained.
    EXPECT_EQ(Written([&](TPdfWrite& w) { w.AddUnicodeHex(text, 0).AddUnicodeHex(text, -1); }), "");
    // Single-byte text is converted to UTF-16 first: 0x80 is the euro sign in the Windows Latin
    // code page, hence 20AC.
    EXPECT_EQ(Written([](TPdfWrite& w) { w.AddToUnicodeHex("A\x80"); }), "004120AC");
}

TEST(PdfWrite, LongHexRunsCrossTheBuffer) {
    // The single 'x' in front shifts the digits by one position, so a run need not meet the end of
    // the buffer on a whole byte or character. The output is 1 + 2000 + 2800 characters long.
    std::string bin(1000, '\x5A');
    std::u16string wide(700, u'\u4E2D');
    std::string out =
        Written([&](TPdfWrite& w) { w.Add('x').AddHex(bin).AddUnicodeHex(wide.data(), int(wide.size())); });
    std::string expected = "x";
    for (int i = 0; i < 1000; ++i) expected += "5A";
    for (int i = 0; i < 700; ++i) expected += "4E2D";
    EXPECT_EQ(out, expected);
}

TEST(PdfWrite, ColoursAndBinaryIntegers) {
    // The lowest byte of the colour is red and the third is blue. In 0x8000FF red is 255/255 = 1,
    // green 0 and blue 128/255 = 0.502, which is written as 0.5.
    EXPECT_EQ(Written([](TPdfWrite& w) { w.AddColorStr(0x8000FF); }), "1 0 0.5 ");
    EXPECT_EQ(Written([](TPdfWrite& w) { w.AddColorStr(0x0000FF); }), "1 0 0 ");
    // Integers are written high byte first, using only as many low bytes as asked for: 0x1234 in
    // one byte leaves 0x34, and -1 in two bytes gives FF FF.
    EXPECT_EQ(Written([](TPdfWrite& w) { w.AddIntegerBin(0x010203, 3).AddIntegerBin(-1, 2).AddIntegerBin(0x1234, 1); }),
              std::string("\x01\x02\x03\xFF\xFF\x34", 6));
    // Two pixels of four bytes each in blue, green, red order. The writer swaps them to red,
    // green, blue and skips the fourth byte, so neither 9 may appear in the output.
    const char bgr[] = {1, 2, 3, 9, 4, 5, 6, 9};
    EXPECT_EQ(Written([&](TPdfWrite& w) { w.AddRGB(bgr, 4, 2); }), std::string("\x03\x02\x01\x06\x05\x04", 6));
}

TEST(PdfWrite, SystemColourUsesTheColourTable) {
    // COLOR_BTNFACE (15) is 0xF0F0F0: 240 / 255 each.
    EXPECT_EQ(Written([](TPdfWrite& w) { w.AddColorStr(0x8000000F); }), "0.94 0.94 0.94 ");
}

// Position counts the bytes handed to the writer, buffered or not, whereas the stream's size shows
// only what has been passed on. After "tail" they differ by 4, until Save empties the buffer.
TEST(PdfWrite, LargeBlocksGoStraightToTheStream) {
    TMemoryStream ms;
    TPdfWrite w(nullptr, &ms);
    std::string big(600, 'q');
    w.Add(big);
    EXPECT_EQ(w.Position(), 600);
    EXPECT_EQ(ms.Size(), 600);  // nothing left in the buffer
    w.Add("tail");
    EXPECT_EQ(w.Position(), 604);
    EXPECT_EQ(ms.Size(), 600);
    w.Save();
    EXPECT_EQ(ms.Data(), big + "tail");
}

TEST(PdfWrite, PositionCountsFromTheStreamsStart) {
    TMemoryStream ms;
    // Ten bytes are in the stream before the writer exists, so its positions start at 10. Offsets
    // recorded while writing therefore hold for the whole stream and not just for the writer's own
    // part.
    ms.Write("0123456789", 10);
    TPdfWrite w(nullptr, &ms);
    EXPECT_EQ(w.Position(), 10);
    w.Add("abc");
    EXPECT_EQ(w.Position(), 13);
}

TEST(PdfWrite, ToPDFStringKeepsUnflushedBytesBuffered) {
    TMemoryStream ms;
    TPdfWrite w(nullptr, &ms);
    w.Add("hello");
    // Reading the text back must not flush: the stream stays empty and the position stays at 5.
    // After the larger block the result still has to hold everything in order, wherever each part
    // lies by then.
    EXPECT_EQ(w.ToPDFString(), "hello");
    EXPECT_EQ(ms.Size(), 0);
    EXPECT_EQ(w.Position(), 5);
    std::string big(700, 'z');
    w.Add(big);
    EXPECT_EQ(w.ToPDFString(), "hello" + big);
}

// Each expected piece comes from a fresh writer that holds only a few bytes, while the tested
// writer takes all 9000 calls in a row. A difference therefore points to the handling of the
// buffer and not to the formatting.
TEST(PdfWrite, ManySmallWritesKeepOrder) {
    std::string expected;
    std::string out = Written([&](TPdfWrite& w) {
        for (int i = 0; i < 3000; ++i) {
            w.AddWithSpace(i).AddWithSpace(i / 7.0).AddEscape("(", 1);
        }
    });
    for (int i = 0; i < 3000; ++i)
        expected += Written([&](TPdfWrite& w) { w.AddWithSpace(i).AddWithSpace(i / 7.0).AddEscape("(", 1); });
    EXPECT_EQ(out, expected);
}

// Builds a local time with no zone attached; what instant it stands for depends on the zone in
// force when it is converted.
TDateTime At(int y, int mo, int d, int h, int mi, int s) { return EncodeDate(y, mo, d) + EncodeTime(h, mi, s, 0); }

TEST(PdfWrite, DatesCarryTheirUtcOffset) {
    struct Case {
        const char* Zone;
        TDateTime Local;
        const char* Pdf;
        const char* Iso;
    };
    const Case cases[] = {
        {"UTC", At(2024, 3, 9, 7, 5, 3), "D:20240309070503Z", "2024-03-09T07:05:03Z"},
        {"Asia/Shanghai", At(2024, 3, 9, 7, 5, 3), "D:20240309070503+08'00'", "2024-03-09T07:05:03+08:00"},
        {"Asia/Kolkata", At(2024, 3, 9, 7, 5, 3), "D:20240309070503+05'30'", "2024-03-09T07:05:03+05:30"},
        {"America/St_Johns", At(2024, 3, 9, 7, 5, 3), "D:20240309070503-03'30'", "2024-03-09T07:05:03-03:30"},
        // The offset is the one at that instant, not today's.
        {"Europe/Berlin", At(2024, 1, 15, 12, 0, 0), "D:20240115120000+01'00'", "2024-01-15T12:00:00+01:00"},
        {"Europe/Berlin", At(2024, 7, 15, 12, 0, 0), "D:20240715120000+02'00'", "2024-07-15T12:00:00+02:00"},
    };
    for (const Case& c : cases) {
        // Declared inside the loop so that each case is converted under its own zone.
        qeltest::TTimeZone zone(c.Zone);
        EXPECT_EQ(DateTimeToPdfDate(c.Local), c.Pdf) << c.Zone;
        EXPECT_EQ(Written([&](TPdfWrite& w) { w.AddIso8601(c.Local); }), c.Iso) << c.Zone;
        // Reading the text back must return the same local time. A TDateTime counts days, so 1e-8
        // is a little under a millisecond and absorbs only rounding.
        EXPECT_NEAR(PdfDateToDateTime(c.Pdf), c.Local, 1e-8) << c.Zone;
    }
}

// An offset in the text is removed to reach UTC, then the local offset of +8 hours is added. For
// example 17:35:03 with -05'30 is 23:05:03 UTC, which is 07:05:03 on the next day. Parts left out
// take their lowest value, and text without an offset is taken as local time already.
TEST(PdfWrite, DatesReadInEveryFormAsLocalTime) {
    qeltest::TTimeZone zone("Asia/Shanghai");
    const TDateTime t = At(2024, 3, 9, 7, 5, 3);
    const std::pair<const char*, TDateTime> cases[] = {
        {"D:20240309070503+08'00'", t},
        {"D:20240308230503Z", t},
        {"D:20240308230503Z00'00'", t},
        {"20240309070503+08'00'", t},   // no prefix
        {"D:20240309070503+08'00", t},  // no closing apostrophe
        {"D:20240309070503+0800", t},
        {"D:20240309070503+08", t},
        {"D:20240308173503-05'30", t},
        {"D:20240309070503-00'00'", At(2024, 3, 9, 15, 5, 3)},
        {"D:20240309070503+14'00'", At(2024, 3, 9, 1, 5, 3)},
        {"D:20240309070503", t},  // no offset: local time
        {"D:202403090705", At(2024, 3, 9, 7, 5, 0)},
        {"D:2024030907", At(2024, 3, 9, 7, 0, 0)},
        {"D:20240309", At(2024, 3, 9, 0, 0, 0)},
        {"D:202403", At(2024, 3, 1, 0, 0, 0)},
        {"D:2024", At(2024, 1, 1, 0, 0, 0)},
        {"D:2024Z", At(2024, 1, 1, 8, 0, 0)},
        {"D:20241231200000-08'00'", At(2025, 1, 1, 12, 0, 0)},  // across the year
    };
    for (const auto& [text, expected] : cases) {
        // Compared field by field down to the second, so the floating-point value itself need not
        // match exactly.
        TDateTimeParts got = DecodeDateTime(PdfDateToDateTime(text)), want = DecodeDateTime(expected);
        EXPECT_EQ(std::tie(got.Year, got.Month, got.Day, got.Hour, got.Minute, got.Second),
                  std::tie(want.Year, want.Month, want.Day, want.Hour, want.Minute, want.Second))
            << text;
    }
}

// Covers a half-given field, values out of range (30 February, month 13, hour 24, minute or second
// 60, offsets of 25 hours or 60 minutes), text that is too short and trailing characters. Each
// must raise the same exception with the same message, so a caller has one case to handle.
TEST(PdfWrite, BadDatesRaiseConvertError) {
    for (const char* bad :
         {"D:2024030907050", "D:20240230070503Z", "D:20241309070503Z", "D:20240309240503Z", "D:20240309076003Z",
          "D:20240309070560Z", "", "D:", "D:202", "D:20240309070503X", "D:20240309070503+08'00'x",
          "D:20240309070503+25'00'", "D:20240309070503+08'60'", "xx20240309070503", "D:2024-03-09"}) {
        try {
            PdfDateToDateTime(bad);
            // Reached only if the text was accepted. An exception of another type is not caught
            // here and fails the test as well.
            ADD_FAILURE() << bad;
        } catch (const EConvertError& e) {
            EXPECT_STREQ(e.what(), "Invalid argument to date encode") << bad;
        }
    }
}

}  // namespace
