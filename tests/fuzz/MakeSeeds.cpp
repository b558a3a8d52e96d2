// Writes the seed corpora of the fuzz targets into DIR/<target>/ from the
// engine's own writers: metafiles of the recording canvas, bitmaps of every
// format, JPEG files, small fonts and subsets, text. Run once; the output
// is kept in the repository (tests/fuzz/corpus).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "pdf/fonts/CffSubset.h"
#include "pdf/fonts/TrueTypeFile.h"
#include "platform/canvas/Canvas.h"
#include "platform/canvas/MetafileCanvas.h"
#include "platform/emf/TMetafile.h"
#include "platform/fonts/DeviceContext.h"
#include "platform/fonts/FontSubset.h"
#include "platform/image/Bitmap.h"
#include "platform/image/Jpeg.h"
#include "tests/support/TinyFont.h"

using namespace qel;

namespace {

// Set once by main before the first Put, which places every file below it.
std::filesystem::path gRoot;

// A file of the same name is replaced, so a second run refreshes the corpus. Binary mode keeps
// line feeds and zero bytes as they are.
void Put(const std::string& target, const std::string& name, const std::string& bytes) {
    std::filesystem::create_directories(gRoot / target);
    std::ofstream(gRoot / target / name, std::ios::binary) << bytes;
}

// Drawn at 24 bits and converted last, since the loop writes three bytes a pixel whatever the
// wanted format.
TBitmap Picture(int w, int h, TPixelFormat format) {
    TBitmap bmp(w, h, TPixelFormat::pf24bit);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The products wrap at 256, which varies the colours: pixel (7, 1) gets 280 - 256 =
            // 24, then 60, then 6 * 90 - 512 = 28.
            uint8_t* p = bmp.ScanLine(y) + x * 3;
            p[0] = uint8_t(x * 40), p[1] = uint8_t(y * 60), p[2] = uint8_t((x ^ y) * 90);
        }
    bmp.SetPixelFormat(format);
    return bmp;
}

std::string Metafile(int kind) {
    TDeviceContext dc;
    TMetafile mf;
    mf.SetWidth(200);
    mf.SetHeight(150);
    {
        // The inner block destroys the canvas before mf.Bytes() is read, while dc and mf, declared
        // outside, outlive it.
        TMetafileCanvas c(mf, &dc, 96);
        if (kind == 0) {
            c.MoveTo(10, 10);
            c.LineTo(190, 140);
            c.Rectangle(20, 20, 80, 60);
            c.Ellipse(100, 30, 180, 120);
        } else if (kind == 1) {
            c.TextOut(10, 10, u"Text 文字");
            c.Font().SetName(u"黑体");
            c.TextOut(10, 60, u"עברית العربية");
        } else {
            // One picture is recorded at its own size, the other, 4 by 3, stretched to 100 by 70.
            c.Draw(5, 5, Picture(7, 5, TPixelFormat::pf8bit));
            c.StretchDraw(TRect{20, 20, 120, 90}, Picture(4, 3, TPixelFormat::pf24bit));
        }
    }
    return mf.Bytes();
}

// The rows are packed, hence the stride of w * 3; the pixel values wrap at 256 like those of
// Picture.
std::string Jpeg(int w, int h, int quality) {
    std::string rgb;
    for (int i = 0; i < w * h; ++i) rgb += {char(i * 7), char(i * 3), char(255 - i)};
    return JpegEncodeRGB(reinterpret_cast<const uint8_t*>(rgb.data()), w, h, w * 3, quality);
}

// Three glyphs, of which glyph 0 stays unmapped. The second table is format 12 because U+20000
// does not fit the 16-bit codes of format 4.
std::string TinyFont() {
    qeltest::TTinyFont font;
    font.Advances = {500, 600, 700};
    font.Cmaps.push_back({3, 1, 4, {{U'A', 1}, {U'中', 2}}});
    font.Cmaps.push_back({3, 10, 12, {{U'A', 1}, {U'\U00020000', 2}}});
    return qeltest::BuildTinyFont(font);
}

// A file that cannot be opened gives an empty string.
std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Subset(const std::string& path, std::u32string chars) {
    TFontSubsetRequest request;
    request.Unicodes.assign(chars.begin(), chars.end());
    return SubsetFontFile(path, request);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_fuzz_seeds DIR\n";
        return 2;
    }
    gRoot = argv[1];
    for (int k = 0; k < 3; ++k) Put("fuzz_emf", "canvas" + std::to_string(k) + ".emf", Metafile(k));

    const TPixelFormat formats[] = {TPixelFormat::pf1bit, TPixelFormat::pf4bit, TPixelFormat::pf8bit,
                                    TPixelFormat::pf24bit, TPixelFormat::pf32bit};
    for (TPixelFormat f : formats) {
        // Nine pixels a row force padding to the four-byte row boundary of a BMP in all formats
        // but 32 bits: at 24 bits, 27 bytes become 28.
        const std::string bmp = Picture(9, 5, f).SaveToBMP();
        const std::string bits = std::to_string(BitsPerPixelOf(f));
        Put("fuzz_bitmap", "file" + bits + ".bmp", std::string(1, '\0') + bmp);
        // The DIB form: mode 1, the length of the info part, info, bits.
        const uint32_t offBits = uint8_t(bmp[10]) | uint8_t(bmp[11]) << 8;
        // A BMP file header takes 14 bytes, so the info part, palette included, lies between byte
        // 14 and the bits. An offset of 1078 gives 1064 bytes, whose length is then written low
        // byte first as 0x28 0x04.
        const std::string info = bmp.substr(14, offBits - 14);
        std::string dib = {'\x01', char(info.size() & 0xFF), char(info.size() >> 8)};
        Put("fuzz_bitmap", "dib" + bits, dib + info + bmp.substr(offBits));
    }

    Put("fuzz_jpeg", "small.jpg", Jpeg(8, 8, 90));
    // Neither 17 nor 5 is a multiple of the 8-pixel JPEG block, so the edge blocks are only partly
    // filled, unlike the single whole block of the 8 by 8 picture.
    Put("fuzz_jpeg", "odd.jpg", Jpeg(17, 5, 30));

    const std::string tiny = TinyFont();
    const std::string dejavu = Subset("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", U"Aé→");
    const std::string liberation = Subset("/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf", U"Ab");
    // Options byte: 0x20 asks for two characters, read from the next words.
    const std::string chars = {'\x20', 'A', '\0', '\xE9', '\0'};
    // TInput::Word reads the low byte first, so the prefix asks for U+0041 and U+00E9. The tiny
    // font maps the first but not the second.
    for (const char* target : {"fuzz_true_type", "fuzz_font_face"}) {
        Put(target, "tiny.ttf", chars + tiny);
        if (!dejavu.empty()) Put(target, "sans-subset.ttf", chars + dejavu);
        if (!liberation.empty()) Put(target, "serif-subset.ttf", chars + liberation);
    }

    // A bare CID-keyed CFF program of three glyphs (0, CIDs 100 and 5000);
    // options 0x08 asks for two glyph ids, its glyphs 1 and 2.
    const std::string cjk = ReadWhole("/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc");
    const std::string cid = SubsetCidCff(SfntTable(cjk, 0, "CFF "), {100, 5000});
    // The length 5 is needed because the prefix holds zero bytes, at which a plain literal would
    // end. 0x08 >> 4 is 0, so no characters are read before the two glyph ids.
    if (!cid.empty()) Put("fuzz_true_type", "cid-subset.cff", std::string("\x08\x01\0\x02\0", 5) + cid);

    // Text: an options byte, then UTF-8 (mode 0) or UTF-16 (1 LE, 2 BE).
    const std::string utf8 = "标题\n第一段文字，中文与English混排。\r\n第二段：עברית العربية 😀 \xE2\x80\x8B end.";
    std::string le = "\x01", be = "\x02";
    // The same units go out in both byte orders: U+53CC becomes CC 53 in le and 53 CC in be.
    for (char16_t u : std::u16string(u"双字节文本 UTF-16\n第二行")) {
        le += {char(u & 0xFF), char(u >> 8)};
        be += {char(u >> 8), char(u & 0xFF)};
    }
    for (const char* target : {"fuzz_text_flow", "fuzz_generator"}) {
        // 0x30 is 48, and 48 % 3 = 0 selects UTF-8.
        Put(target, "utf8.txt", std::string(1, '\x30') + utf8);
        Put(target, "utf16le.txt", le);
        Put(target, "utf16be.txt", be);
        // The explicit length keeps the zeros inside the text and counts the literal's closing one
        // as well. The generator target splits title from body at the first zero only; later ones
        // stay in the body.
        Put(target, "nul.txt", std::string("\x40title\0body\0with zero", 22));
    }
    return 0;
}
