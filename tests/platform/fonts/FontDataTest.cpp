// Raw font data of the selected font (GetFontData) and the identity of the
// file behind it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/fonts/Fonts.h"

namespace qel {
namespace {

// Keeps a font selected into its own device context for the life of the object. The negative
// height asks for an em of 1000 pixels rather than a cell height.
struct TFontOnDC {
    TDeviceContext DC;
    HFONT Font;
    HFONT Old;
    explicit TFontOnDC(std::u16string_view face) {
        TLogFont lf;
        lf.lfHeight = -1000;
        lf.lfCharSet = DEFAULT_CHARSET;
        lf.lfFaceName = face;
        Font = CreateFontIndirect(lf);
        Old = SelectObject(DC, Font);
    }
    ~TFontOnDC() {
        // The old font goes back first, since a font should not be deleted while it is selected
        // into a context.
        SelectObject(DC, Old);
        DeleteObject(Font);
    }
    // Asks for the size first, then reads exactly that many bytes. An absent table and a bad
    // offset both come back as an empty vector, so callers check the size before they look inside.
    std::vector<uint8_t> Read(uint32_t table, uint32_t offset = 0) {
        uint32_t size = GetFontData(DC, table, offset, nullptr, 0);
        if (size == GDI_ERROR) return {};
        std::vector<uint8_t> data(size);
        EXPECT_EQ(GetFontData(DC, table, offset, data.data(), size), size);
        return data;
    }
    TFontFileInfo Info() {
        TFontFileInfo info;
        EXPECT_TRUE(GetFontFileInfo(DC, info));
        return info;
    }
};

// Font files store numbers with the high byte first. Access through at() turns a table that is too
// short into an exception instead of a read past its end.
uint32_t BigEndian32(const std::vector<uint8_t>& d, size_t at) {
    return uint32_t(d.at(at)) << 24 | uint32_t(d.at(at + 1)) << 16 | uint32_t(d.at(at + 2)) << 8 | d.at(at + 3);
}
uint32_t BigEndian16(const std::vector<uint8_t>& d, size_t at) { return uint32_t(d.at(at)) << 8 | d.at(at + 1); }

std::vector<uint8_t> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(FontData, TableTagIsTheByteSwappedTag) {
    // The first letter lands in the lowest byte: 'c' is 0x63 and 'p' is 0x70, hence 0x70616D63.
    // Tags of three letters are padded with a space.
    EXPECT_EQ(FontTableTag("cmap"), 0x70616D63u);
    EXPECT_EQ(FontTableTag("head"), uint32_t('h' | 'e' << 8 | 'a' << 16 | 'd' << 24));
    EXPECT_EQ(FontTableTag("cvt"), FontTableTag("cvt "));
}

TEST(FontData, TablesOfASingleFont) {
    TFontOnDC font(u"Arial");
    TFontFileInfo info = font.Info();
    EXPECT_FALSE(info.IsCollection);
    EXPECT_EQ(info.FaceCount, 1u);
    EXPECT_EQ(info.FaceIndex, 0u);
    // The requested name is an alias; the identity reported is that of the font really selected.
    EXPECT_EQ(info.PostScriptName, "LiberationSans");

    std::vector<uint8_t> head = font.Read(FontTableTag("head"));
    ASSERT_EQ(head.size(), 54u);
    EXPECT_EQ(BigEndian32(head, 0), 0x00010000u);
    EXPECT_EQ(BigEndian32(head, 12), 0x5F0F3CF5u);  // magic number

    // Reads stop at the end of the table; an offset past it is an error.
    uint8_t buffer[100];
    // The table has 54 bytes, so from offset 50 only 4 are left, although the buffer has room for
    // 100.
    EXPECT_EQ(GetFontData(font.DC, FontTableTag("head"), 50, buffer, sizeof buffer), 4u);
    EXPECT_EQ(std::memcmp(buffer, head.data() + 50, 4), 0);
    EXPECT_EQ(GetFontData(font.DC, FontTableTag("head"), 50, nullptr, 0), 4u);
    // An offset equal to the table size already counts as past the end; it does not yield an empty
    // read.
    EXPECT_EQ(GetFontData(font.DC, FontTableTag("head"), 54, buffer, 4), GDI_ERROR);
    EXPECT_EQ(GetFontData(font.DC, FontTableTag("head"), 1u << 30, buffer, 4), GDI_ERROR);
    // A size of 0 asks for the size even with a buffer.
    EXPECT_EQ(GetFontData(font.DC, FontTableTag("head"), 0, buffer, 0), 54u);

    // Absent tables.
    EXPECT_EQ(GetFontData(font.DC, FontTableTag("ttcf"), 0, nullptr, 0), GDI_ERROR);
    EXPECT_EQ(GetFontData(font.DC, FontTableTag("CFF "), 0, nullptr, 0), GDI_ERROR);
    EXPECT_EQ(GetFontData(font.DC, FontTableTag("zzzz"), 0, buffer, sizeof buffer), GDI_ERROR);

    // Table 0 is the file.
    std::vector<uint8_t> file = FileBytes(info.Path);
    ASSERT_FALSE(file.empty());
    // The comparison with the bytes on disk shows that tag 0 gives the file unchanged, from its
    // first byte to its last.
    EXPECT_EQ(font.Read(0), file);
}

// For a font inside a collection, tag 0 and the "ttcf" tag both address the whole file, whereas a
// table tag addresses the selected member's table.
TEST(FontData, WholeCollectionOfAMember) {
    TFontOnDC font(u"宋体");
    TFontFileInfo info = font.Info();
    EXPECT_TRUE(info.IsCollection);
    EXPECT_EQ(info.FaceIndex, 0u);
    EXPECT_EQ(info.PostScriptName, "UMingCN");

    uint64_t fileSize = std::filesystem::file_size(info.Path);
    ASSERT_EQ(GetFontData(font.DC, 0, 0, nullptr, 0), fileSize);
    EXPECT_EQ(GetFontData(font.DC, FontTableTag("ttcf"), 0, nullptr, 0), fileSize);

    // The collection header names the face count and each face's directory.
    std::vector<uint8_t> start(4096);
    ASSERT_EQ(GetFontData(font.DC, FontTableTag("ttcf"), 0, start.data(), 4096), 4096u);
    EXPECT_EQ(std::memcmp(start.data(), "ttcf", 4), 0);
    // The header holds the tag at 0, a version at 4, the face count at 8 and the directory offsets
    // from 12 on, 4 bytes each. This font is face 0, so its directory offset is the one at 12.
    EXPECT_EQ(BigEndian32(start, 8), info.FaceCount);
    EXPECT_EQ(info.FaceCount, 4u);

    // The member's tables lie where its directory (offsets from the start
    // of the collection) says.
    uint32_t directory = BigEndian32(start, 12);
    // A directory is 12 bytes of header and 16 bytes for each table, which leaves room here for 64
    // tables. The loop below stops at the end of this buffer even if the directory lists more.
    std::vector<uint8_t> dir(12 + 16 * 64);
    ASSERT_NE(GetFontData(font.DC, 0, directory, dir.data(), uint32_t(dir.size())), GDI_ERROR);
    uint32_t tables = BigEndian16(dir, 4);
    std::vector<uint8_t> head = font.Read(FontTableTag("head"));
    ASSERT_EQ(head.size(), 54u);
    EXPECT_EQ(BigEndian32(head, 0), 0x00010000u);
    bool found = false;
    for (uint32_t i = 0; i < tables && 12 + 16 * i + 16 <= dir.size(); ++i) {
        // Within a record the tag is at 0 and the table's file offset at 8.
        size_t record = 12 + 16 * i;
        if (std::memcmp(dir.data() + record, "head", 4) != 0) continue;
        found = true;
        std::vector<uint8_t> inFile(54);
        ASSERT_EQ(GetFontData(font.DC, 0, BigEndian32(dir, record + 8), inFile.data(), 54), 54u);
        EXPECT_EQ(inFile, head);
    }
    EXPECT_TRUE(found);

    // A different family name selects another member of the same file, so the path is equal and
    // the face index is not.
    TFontOnDC tw(u"MingLiU");
    EXPECT_EQ(tw.Info().FaceIndex, 2u);
    EXPECT_EQ(tw.Info().PostScriptName, "UMingTW");
    EXPECT_EQ(tw.Info().Path, info.Path);
}

TEST(FontData, PostScriptNameOfAChineseFamily) {
    // The engine names a Chinese family after its PostScript name.
    TFontOnDC font(u"文泉驿正黑");
    EXPECT_EQ(font.Info().PostScriptName, "WenQuanYiZenHei");
    EXPECT_EQ(font.Info().FaceCount, 3u);
    std::vector<uint8_t> name = font.Read(FontTableTag("name"));
    ASSERT_GE(name.size(), 6u);
    EXPECT_EQ(BigEndian16(name, 0), 0u);
}

// Resident bytes of this process's mappings of the file at path.
size_t ResidentBytesOf(const std::string& path) {
    // A mapping starts with an address range and ends with its path; the lines after it are fields
    // whose first word ends in a colon. The flag therefore holds until the next mapping line, and
    // several mappings of one file add up.
    std::ifstream smaps("/proc/self/smaps");
    bool inside = false;
    size_t total = 0;
    for (std::string line; std::getline(smaps, line);) {
        const std::string first = line.substr(0, line.find(' '));
        if (first.empty() || first.back() != ':') {
            inside = line.size() > path.size() && line.compare(line.size() - path.size(), path.size(), path) == 0;
        } else if (inside && first == "Rss:") {
            // The value follows the 4 characters of "Rss:" and is in kB; stoul skips the blanks
            // before it.
            total += std::stoul(line.substr(4)) * 1024;
        }
    }
    return total;
}

// Glyph ids, widths and a table of the selected font.
std::vector<uint32_t> Lookups(TFontOnDC& font) {
    std::vector<uint32_t> out;
    for (char32_t c : std::u32string_view(U"中文字体排版 Aa1，。")) out.push_back(GetGlyphIndex(font.DC, c));
    // Both ends of the range count: 32 to 127 is 96 characters.
    int32_t widths[96] = {};
    EXPECT_TRUE(GetCharWidth32(font.DC, 32, 127, widths));
    out.insert(out.end(), std::begin(widths), std::end(widths));
    for (uint8_t b : font.Read(FontTableTag("hhea"))) out.push_back(b);
    return out;
}

// The pages of the font files leave memory when released, and what the
// fonts read comes back the same, also on a thread reading meanwhile.
TEST(FontData, ReleasedFilePagesAreReadAgain) {
    TFontOnDC font(u"文泉驿正黑");
    const std::string path = font.Info().Path;
    const std::vector<uint32_t> before = Lookups(font);
    // The first entry is the glyph of 中. If it were 0, the font would lack the character and equal
    // results would prove little.
    ASSERT_NE(before.front(), 0u);
    // Without resident pages beforehand, the zero expected after the release would hold trivially.
    EXPECT_GT(ResidentBytesOf(path), 0u);
    ReleaseFontFilePages();
    EXPECT_EQ(ResidentBytesOf(path), 0u) << "every read of the file goes through the released mapping";
    EXPECT_EQ(Lookups(font), before);

    std::atomic<bool> done{false};
    std::thread reader([&] {
        TFontOnDC other(u"文泉驿正黑");
        // This has to be a check that does not leave the lambda: an early return would skip
        // setting the flag, and the loop in the main thread would spin forever. The reader uses
        // its own device context and shares only the expected values, which nobody changes.
        for (int i = 0; i < 200; ++i) EXPECT_EQ(Lookups(other), before) << i;
        done = true;
    });
    while (!done) ReleaseFontFilePages();
    reader.join();
}

}  // namespace
}  // namespace qel
