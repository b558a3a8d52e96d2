// The body decoder of the command line: pieces of any size decode as the
// whole, byte order marks choose the encoding, the legacy Chinese encodings
// are told apart, and the not-text rule.
#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

#include "generator/BodyText.h"
#include "platform/sys/SysUtils.h"
#include "platform/text/CodePages.h"

namespace {

std::u16string DecodeInPieces(const std::string& bytes, size_t piece) {
    qel::TBodyDecoder d;
    for (size_t i = 0; i < bytes.size(); i += piece) d.Feed(std::string_view(bytes).substr(i, piece));
    return d.Finish();
}

TEST(BodyText, PiecesDecodeAsTheWhole) {
    // Sequences of every length, with a few malformed ones (below 1 %).
    std::string utf8;
    for (int i = 0; i < 200; ++i) utf8 += "a\xC3\xA9\xE6\x98\xA5\xF0\xA0\x80\x8B\n";
    std::string malformed = utf8 + "\xE6\x98" + utf8 + "\xF0\xA0" + utf8 + "\xC3";
    std::u16string be = u"春𠀋é\r\n";
    std::string utf16be = "\xFE\xFF", utf16le = "\xFF\xFE";
    for (int i = 0; i < 50; ++i)
        for (char16_t c : be) {
            utf16be += {char(c >> 8), char(c & 0xFF)};
            utf16le += {char(c & 0xFF), char(c >> 8)};
        }
    std::u16string be50;
    for (int i = 0; i < 50; ++i) be50 += be;
    const struct {
        std::string Bytes;
        std::u16string Want;
    } cases[] = {
        {utf8, qel::Utf8ToUtf16(utf8)},
        {malformed, qel::Utf8ToUtf16(malformed)},
        {"\xEF\xBB\xBF" + utf8, qel::Utf8ToUtf16(utf8)},
        {utf16be, be50},
        {utf16le, be50},
        {"", u""},
        {"a", u"a"},
        {"\xFF\xFE", u""},
    };
    for (const auto& c : cases)
        for (size_t piece : {size_t(1), size_t(2), size_t(3), size_t(5), size_t(7), size_t(65536)})
            EXPECT_EQ(DecodeInPieces(c.Bytes, piece), c.Want) << "piece " << piece << " of " << c.Bytes.size();
}

// Three-byte sequences at every edge (overlong, surrogates, bad or missing
// continuation bytes), ASCII and the rest decode as the whole-text decoder
// does, wherever the pieces are cut.
TEST(BodyText, ThreeByteSequencesAtTheirEdges) {
    std::string bytes;
    std::string padding;
    for (int i = 0; i < 400; ++i) padding += "\xE4\xB8\xAD";  // 中
    for (int b0 = 0xE0; b0 <= 0xEF; ++b0)
        for (int b1 : {0x7F, 0x80, 0x9F, 0xA0, 0xBF, 0xC0})
            for (int b2 : {0x7F, 0x80, 0xBF, 0xC0})
                bytes += {'a', char(b0), char(b1), char(b2), '\n'}, bytes += padding;
    bytes += "tail \xC3\xA9 \xF0\x9F\x98\x80 \x7F\x01 \xE4\xB8";
    const std::u16string want = qel::Utf8ToUtf16(bytes);
    for (size_t piece : {size_t(1), size_t(4), size_t(5), size_t(7), size_t(65536)})
        EXPECT_TRUE(DecodeInPieces(bytes, piece) == want) << "piece " << piece;
}

TEST(BodyText, NotTextIsRefused) {
    std::string clean(1000, 'x');
    const struct {
        std::string Bytes;
        bool Refused;
    } cases[] = {
        {std::string("ab\0c", 4), true},
        {"\xFF\xFE" + std::string("a\0\0\0", 4), true},  // UTF-16 NUL
        {clean + "\xFF", false},                         // 1 in 1001
        {clean + std::string(11, '\xFF'), true},         // 11 in 1011
        {"caf\xE9", true},
        {"\xFE\xFF\xD8\x00", true},                    // a lone high surrogate
        {"\xFE\xFF" + std::string(2001, 'A'), false},  // an odd last byte after 1000 units
        {"\xFE\xFF" + std::string(21, 'A'), true},     // the same after 10
    };
    for (const auto& c : cases) {
        qel::TBodyDecoder d;
        if (c.Refused)
            EXPECT_THROW((d.Feed(c.Bytes), d.Finish()), qel::Exception) << c.Bytes.size();
        else
            EXPECT_NO_THROW((d.Feed(c.Bytes), d.Finish())) << c.Bytes.size();
    }
}

// UTF-8 text in charset, made by the system's iconv.
std::string Encode(const std::string& utf8, const char* charset) {
    iconv_t cd = iconv_open(charset, "UTF-8");
    EXPECT_NE(cd, iconv_t(-1)) << charset;
    std::string out(utf8.size() * 4, '\0');
    char* src = const_cast<char*>(utf8.data());
    char* dst = out.data();
    size_t left = utf8.size(), room = out.size();
    EXPECT_NE(iconv(cd, &src, &left, &dst, &room), size_t(-1)) << charset;
    iconv_close(cd);
    out.resize(out.size() - room);
    return out;
}

std::u16string Decode(const std::string& bytes, size_t piece, const std::string& encoding, std::string& chosen) {
    qel::TBodyDecoder d(true, encoding);
    for (size_t i = 0; i < bytes.size(); i += piece) d.Feed(std::string_view(bytes).substr(i, piece));
    std::u16string text = d.Finish();
    chosen = d.EncodingName();
    return text;
}

TEST(BodyText, LegacyChineseEncodingsAreDetected) {
    const std::string simplified = "春江潮水连海平，海上明月共潮生。这是我们的国家。\nLine 2: 滟滟随波千万里\n";
    const std::string traditional = "春江潮水連海平，海上明月共潮生。這是我們的國家。\nLine 2: 灩灩隨波千萬里\n";
    // Longer than the part the detection looks at, with a character cut at
    // its edge (odd ASCII first).
    std::string longSimplified = "x";
    while (longSimplified.size() < 3 * qel::TBodyDecoder::kSniffBytes) longSimplified += simplified;
    const struct {
        std::string Bytes;
        std::string Encoding;  // forced, or empty
        std::string Utf8;      // the text it must give
        std::string Chosen;
    } cases[] = {
        {Encode(simplified, "GBK"), "", simplified, "GB18030"},
        {Encode(traditional, "BIG5"), "", traditional, "BIG5"},
        {Encode(longSimplified, "GBK"), "", longSimplified, "GB18030"},
        // Four-byte sequences of GB18030.
        {Encode(simplified + "𠀋€", "GB18030"), "", simplified + "𠀋€", "GB18030"},
        {simplified, "", simplified, "UTF-8"},
        {Encode(traditional, "BIG5"), "big5", traditional, "big5"},
        {Encode(simplified, "GBK"), "GBK", simplified, "GBK"},
        {"\xEF\xBB\xBF" + simplified, "utf-8", simplified, "UTF-8"},
        {Encode(simplified, "UTF-16LE"), "utf-16", simplified, "UTF-16LE"},
        {Encode(simplified, "UTF-16BE"), "UTF-16BE", simplified, "UTF-16BE"},
        {"\xFE\xFF" + Encode(simplified, "UTF-16BE"), "utf-16", simplified, "UTF-16BE"},
    };
    for (const auto& c : cases)
        for (size_t piece : {size_t(1), size_t(2), size_t(3), size_t(7), size_t(65536)}) {
            SCOPED_TRACE(c.Chosen + " piece " + std::to_string(piece) + " of " + std::to_string(c.Bytes.size()));
            std::string chosen;
            EXPECT_TRUE(Decode(c.Bytes, piece, c.Encoding, chosen) == qel::Utf8ToUtf16(c.Utf8));
            EXPECT_EQ(chosen, c.Chosen);
        }
}

TEST(BodyText, ForcedEncodingsRefuseWhatIsNotTheirs) {
    const std::string chinese = "春江潮水连海平，海上明月共潮生。";
    EXPECT_THROW(qel::TBodyDecoder(true, "no-such-encoding"), qel::Exception);
    const struct {
        std::string Bytes;
        std::string Encoding;
        std::string Why;
    } cases[] = {
        {Encode(chinese, "GBK"), "utf-8", "not UTF-8"},
        {chinese, "big5", "not big5"},
        {std::string("ab\0c", 4), "gbk", "NUL"},
        // Latin-1 is none of the detected encodings.
        {"caf\xE9 au lait, cr\xE8me br\xFBl\xE9\x65", "", "not UTF-8, GB18030 or Big5"},
    };
    for (const auto& c : cases) {
        qel::TBodyDecoder d(true, c.Encoding);
        try {
            d.Feed(c.Bytes);
            d.Finish();
            ADD_FAILURE() << c.Encoding << " accepted";
        } catch (const qel::Exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.Why), std::string::npos) << e.what();
        }
    }
}

}  // namespace
