// Image external objects: the dictionary and data of each kind of source,
// indexed images, colour-key masks, JPEG data and the frame-header reader.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "pdf/QelPdf.h"
#include "pdf/xobjects/PdfImage.h"
#include "platform/image/Bitmap.h"
#include "platform/image/Jpeg.h"
#include "tests/support/TestSupport.h"

using namespace qel;

namespace {

// Turns bitmaps, other graphics and JPEG bytes into image objects, writes them out and compares
// dictionary and data with exact text. WrittenImage splits the output in two, and the fixture's
// Image does the same for a graphic in one call. The fixture's document has compression off so
// that the data can be compared raw; tests that need compression make their own document. Bytes,
// RgbOf and Hex build the expected text, while Jfif builds JPEG headers without picture data for
// code that reads only the header.
struct TWritten {
    std::string Dict;
    std::string Data;
};

// The stream as written: its dictionary and its data.
TWritten WrittenImage(TPdfDocument& doc, TPdfStream& s) {
    const std::string all = qeltest::Written(&doc, [&](TPdfWrite& w) { s.WriteBodyTo(w); });
    // The dictionary ends at the first stream keyword and the data at the last endstream, so data
    // that happens to contain either word is not cut short.
    const size_t start = all.find("\nstream\n");
    const size_t end = all.rfind("\nendstream");
    // Output without a stream comes back whole as the dictionary, so a failed comparison shows
    // what was written.
    if (start == std::string::npos || end == std::string::npos) return {all, ""};
    // The keyword with its two line breaks is 8 characters long. With start at 100 and end at 120,
    // the data is the 12 characters from 108 on.
    return {all.substr(0, start), all.substr(start + 8, end - start - 8)};
}

// Built with push_back because zero bytes are common here, and a string literal would end at the
// first one.
std::string Bytes(std::initializer_list<int> v) {
    std::string s;
    for (int b : v) s.push_back(char(b));
    return s;
}

// The lowest byte of the colour is red, so the shifts give the order red, green, blue: RGBColor(1,
// 2, 200) becomes the bytes 1, 2, 200.
std::string RgbOf(TColorRef c) { return Bytes({int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF)}); }

// "<" + 256 entries of "RRGGBB " + ">": the given ones, then black.
std::string Hex(std::initializer_list<const char*> entries) {
    std::string s = "<";
    for (const char* e : entries) s += std::string(e) + " ";
    for (size_t i = entries.size(); i < 256; ++i) s += "000000 ";
    return s + ">";
}

// A graphic that is no bitmap: a solid colour of its own size.
class TSolid : public TGraphic {
public:
    TSolid(int w, int h, TColorRef c) : fW(w), fH(h), fC(c) {}
    int Width() const override { return fW; }
    int Height() const override { return fH; }
    // Pixels past the right or bottom edge of the target are left out, so the target may be
    // smaller than the graphic. The position itself has to be zero or more.
    void Draw(TBitmap& target, int x, int y) const override {
        for (int j = 0; j < fH; ++j)
            for (int i = 0; i < fW; ++i)
                if (x + i < target.Width() && y + j < target.Height()) target.SetPixel(x + i, y + j, fC);
    }

private:
    int fW, fH;
    TColorRef fC;
};

constexpr TColorRef kRed = RGBColor(255, 0, 0), kGreen = RGBColor(0, 255, 0), kBlue = RGBColor(0, 0, 255),
                    kWhite = RGBColor(255, 255, 255);

// A 2 x 2 bitmap: red, green / blue, white.
TBitmap Square(TPixelFormat f) {
    TBitmap b(2, 2, f);
    // The first four entries are the picture's own colours, so the pixels get the indices 0, 1 /
    // 2, 3 without any nearest-colour search. The palette has its full size, 16 entries for 4 bits
    // and 256 for 8.
    if (IsIndexed(f) && f != TPixelFormat::pf1bit) {
        std::vector<TPaletteEntry> p(size_t(1) << BitsPerPixelOf(f));
        p[0] = {255, 0, 0, 0};
        p[1] = {0, 255, 0, 0};
        p[2] = {0, 0, 255, 0};
        p[3] = {255, 255, 255, 0};
        b.SetPalette(p);
    }
    // Green and white are each as far from red as from blue in plain RGB distance. The expected
    // data of the 1-bit case has index 0 for both, so the first entry wins a tie.
    if (f == TPixelFormat::pf1bit) b.SetPalette({{255, 0, 0, 0}, {0, 0, 255, 0}});
    // The palette has to be set before this point, because on an indexed bitmap a colour is stored
    // as an index into it.
    b.SetPixel(0, 0, kRed);
    b.SetPixel(1, 0, kGreen);
    b.SetPixel(0, 1, kBlue);
    b.SetPixel(1, 1, kWhite);
    return b;
}

// Width and height differ by default, so a mix-up of the two shows in the dictionary. The pixels
// are packed, which makes a row w * 3 bytes.
std::string ColourJpeg(int w = 16, int h = 8) {
    std::string rgb;
    for (int i = 0; i < w * h; ++i) rgb += RgbOf(kGreen);
    return JpegEncodeRGB(reinterpret_cast<const uint8_t*>(rgb.data()), w, h, w * 3, 90);
}

class PdfImageTest : public testing::Test {
protected:
    PdfImageTest() { doc.SetCompressionMethod(TPdfCompressionMethod::cmNone); }
    TWritten Image(const TGraphic& g) {
        // The last argument keeps the image out of the object registry, so the unique_ptr is its
        // only owner.
        auto image = std::make_unique<TPdfImage>(&doc, g, true);
        return WrittenImage(doc, *image);
    }
    TPdfDocument doc;
};

// Length follows from the pixels: 2 x 2 x 3 = 12 for true colour, and 4 for indexed sources. The
// 4-bit and 1-bit bitmaps are widened to one byte per pixel, so they too have 8 bits per component
// and a 256-entry table.
TEST_F(PdfImageTest, DictionaryAndDataOfEachSource) {
    TBitmap rgb32 = Square(TPixelFormat::pf32bit);
    rgb32.ScanLine(0)[3] = 0x55;      // the fourth byte is dropped
    rgb32.SetTransparentColor(kRed);  // and never makes a mask
    TBitmap keyed = Square(TPixelFormat::pf24bit);
    keyed.SetTransparentColor(kRed);
    TBitmap keyedBlue = Square(TPixelFormat::pf24bit);
    // Three different components, and a colour that no pixel has: the mask must come from the
    // colour set here, in the order red, green, blue. Each component is a range of one value,
    // hence 1 1 2 2 200 200.
    keyedBlue.SetTransparentColor(RGBColor(1, 2, 200));
    TBitmap autoMode = Square(TPixelFormat::pf24bit);
    // Automatic mode without a colour set must not write a Mask.
    autoMode.SetTransparentMode(TTransparentMode::tmAuto);
    const std::string rgbData = RgbOf(kRed) + RgbOf(kGreen) + RgbOf(kBlue) + RgbOf(kWhite);
    const std::string plain = "/Type/XObject/Subtype/Image/ColorSpace/DeviceRGB/Width 2/Height 2/BitsPerComponent 8>>";
    const std::string four = Hex({"FF0000", "00FF00", "0000FF", "FFFFFF"});

    struct {
        const char* Name;
        // Some cases bind this reference to a temporary. Brace initialisation of the aggregate
        // extends the temporary's life to that of the table; filling a vector or calling a
        // constructor instead would leave the reference dangling.
        const TGraphic& Source;
        std::string Dict;
        std::string Data;
    } cases[] = {
        {"24 bits", Square(TPixelFormat::pf24bit), "<</Length 12" + plain, rgbData},
        {"24 bits, automatic transparency", autoMode, "<</Length 12" + plain, rgbData},
        {"32 bits", rgb32, "<</Length 12" + plain, rgbData},
        {"24 bits, red transparent", keyed,
         "<</Length 12/Type/XObject/Subtype/Image/ColorSpace/DeviceRGB/Mask[255 255 0 0 0 0]"
         "/Width 2/Height 2/BitsPerComponent 8>>",
         rgbData},
        {"24 bits, colour key bytes in order", keyedBlue,
         "<</Length 12/Type/XObject/Subtype/Image/ColorSpace/DeviceRGB/Mask[1 1 2 2 200 200]"
         "/Width 2/Height 2/BitsPerComponent 8>>",
         rgbData},
        {"8 bits", Square(TPixelFormat::pf8bit),
         "<</Length 4/Type/XObject/Subtype/Image/ColorSpace[/Indexed/DeviceRGB 255 " + four +
             "]/Width 2/Height 2/BitsPerComponent 8>>",
         Bytes({0, 1, 2, 3})},
        {"4 bits", Square(TPixelFormat::pf4bit),
         "<</Length 4/Type/XObject/Subtype/Image/ColorSpace[/Indexed/DeviceRGB 255 " + four +
             "]/Width 2/Height 2/BitsPerComponent 8>>",
         Bytes({0, 1, 2, 3})},
        {"1 bit: every one of the 256 entries", Square(TPixelFormat::pf1bit),
         "<</Length 4/Type/XObject/Subtype/Image/ColorSpace[/Indexed/DeviceRGB 255 " + Hex({"FF0000", "0000FF"}) +
             "]/Width 2/Height 2/BitsPerComponent 8>>",
         Bytes({0, 0, 1, 0})},  // green and white map to the nearest of red and blue
        {"other graphic", TSolid(2, 1, kBlue),
         "<</Length 6/Type/XObject/Subtype/Image/ColorSpace/DeviceRGB/Width 2/Height 1/BitsPerComponent 8>>",
         RgbOf(kBlue) + RgbOf(kBlue)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TWritten w = Image(c.Source);
        EXPECT_EQ(w.Dict, c.Dict);
        EXPECT_EQ(w.Data, c.Data);
    }
}

// The width is not a multiple of four, so the bitmap's row padding must be dropped on the way: the
// data is 2 x 5 = 10 bytes, not 2 x 8 = 16.
TEST_F(PdfImageTest, RowsOfIndexedImagesHoldOneIndexPerPixel) {
    TBitmap b(5, 2, TPixelFormat::pf8bit);  // 8-byte rows in the bitmap
    // A full palette is needed even though its colours don't matter here, since the constructor
    // refuses a shorter one.
    b.SetPalette(std::vector<TPaletteEntry>(256));
    // Only the second row is filled, so the expected data also shows that the top row comes first.
    for (int x = 0; x < 5; ++x) b.SetPixelIndex(x, 1, 10 + x);
    EXPECT_EQ(Image(b).Data, Bytes({0, 0, 0, 0, 0, 10, 11, 12, 13, 14}));
}

TEST_F(PdfImageTest, PaletteOfFewerThan256EntriesRaises) {
    TBitmap b(2, 2, TPixelFormat::pf8bit);
    b.SetPalette({{1, 2, 3, 0}});
    const int objects = doc.Xref()->ItemCount();
    try {
        // When the constructor raises, the language frees the memory and the delete is never
        // reached. The image asks to be registered, so an entry made before the palette check
        // would leave a dangling pointer in the registry.
        delete new TPdfImage(&doc, b, false);
        ADD_FAILURE() << "no exception";
    } catch (const EPdfInvalidValue& e) {
        EXPECT_STREQ(e.what(), "TPdfImage: an indexed bitmap without a full 256-entry palette");
    }
    EXPECT_EQ(doc.Xref()->ItemCount(), objects) << "nothing registered";
}

TEST_F(PdfImageTest, RegistrationAndSizes) {
    const int objects = doc.Xref()->ItemCount();
    // Not deleted here: a registered image belongs to the document.
    auto* registered = new TPdfImage(&doc, TSolid(7, 3, kRed), false);
    EXPECT_EQ(doc.Xref()->ItemCount(), objects + 1);
    // The number is the count before the call, so object numbers match positions in the registry.
    EXPECT_EQ(registered->ObjectNumber(), objects);
    EXPECT_EQ(registered->PixelWidth(), 7);
    EXPECT_EQ(registered->PixelHeight(), 3);
    // The constructor computes no digest; it stays zero until SetHash is called.
    EXPECT_TRUE(registered->Hash().IsZero());
    // It can live on the stack only because it is direct. The document would destroy a registered
    // one a second time.
    TPdfImage loose(&doc, TSolid(1, 1, kRed), true);
    EXPECT_EQ(doc.Xref()->ItemCount(), objects + 1);
    EXPECT_TRUE(loose.IsDirect());
}

TEST_F(PdfImageTest, CompressedOnlyWhenTheDocumentCompressesAndLongEnough) {
    TPdfDocument packed;  // compresses by default
    // The data is 10 x 10 x 3 = 300 bytes, against 12 for the small picture. The exact length at
    // which compression starts is not tested. A single colour makes sure that the result is
    // shorter.
    TBitmap big(10, 10);
    big.Fill(kGreen);
    auto small = std::make_unique<TPdfImage>(&packed, Square(TPixelFormat::pf24bit), true);
    EXPECT_EQ(WrittenImage(packed, *small).Dict.find("Filter"), std::string::npos);
    auto large = std::make_unique<TPdfImage>(&packed, big, true);
    const TWritten w = WrittenImage(packed, *large);
    EXPECT_NE(w.Dict.find("/BitsPerComponent 8/Filter/FlateDecode>>"), std::string::npos) << w.Dict;
    EXPECT_LT(w.Data.size(), 300u);
    EXPECT_EQ(Image(big).Dict.find("Filter"), std::string::npos) << "uncompressed document";
}

TEST_F(PdfImageTest, JpegPicture) {
    const std::string jpeg = ColourJpeg();
    TJpegPicture pic;
    pic.LoadFromBytes(jpeg);
    const std::string keys =
        "/Type/XObject/Subtype/Image/ColorSpace/DeviceRGB/Width 16/Height 8"
        "/BitsPerComponent 8/Filter/DCTDecode>>";
    // Embedded as it was loaded.
    TWritten w = Image(pic);
    EXPECT_EQ(w.Dict, "<</Length " + std::to_string(jpeg.size()) + keys);
    EXPECT_EQ(w.Data, jpeg);
    // Re-encoded at the forced quality, in a compressing document too.
    TPdfDocument packed;
    packed.SetForceJPEGCompression(75);
    auto image = std::make_unique<TPdfImage>(&packed, pic, true);
    w = WrittenImage(packed, *image);
    // A copy, so that the new quality does not reach pic, whose own setting is checked below.
    TJpegPicture expected = pic;
    expected.SetCompressionQuality(75);
    TMemoryStream at75;
    expected.SaveToStream(at75);
    // If re-encoding gave the loaded bytes back, the next comparison would prove nothing.
    EXPECT_NE(w.Data, jpeg);
    EXPECT_EQ(w.Data, at75.Data());
    EXPECT_EQ(w.Dict, "<</Length " + std::to_string(at75.Data().size()) + keys);
    EXPECT_EQ(pic.CompressionQuality(), 0) << "the caller's picture is not changed";
    // A picture assigned from a bitmap encodes itself.
    TJpegPicture assigned;
    assigned.Assign(Square(TPixelFormat::pf24bit));
    w = Image(assigned);
    TJpegInfo info;
    // Asserted because info is meaningful only after success. Only the frame is checked, as no
    // expected bytes exist for this picture.
    ASSERT_TRUE(JpegFrameInfo(w.Data, info));
    EXPECT_EQ(info.Width, 2);
}

TEST(PaletteToHex, Format) {
    TPaletteEntry p[256] = {};
    // The fourth byte is not zero, so it would show up in the text if it were written.
    p[0] = {0xAB, 0x01, 0xFF, 0x99};
    p[255] = {1, 2, 3, 0};
    const std::string s = PaletteToHex(p);
    // Each entry takes seven characters, six digits and a space, and the brackets add two: 256 x 7
    // + 2 = 1794. The last entry keeps its space before the closing bracket.
    EXPECT_EQ(s.size(), 1794u);
    EXPECT_EQ(s.substr(0, 16), "<AB01FF 000000 0");
    EXPECT_EQ(s.substr(s.size() - 8), "010203 >");
}

// ------------------------------------------------------------ JPEG data

// SOI, optional segments, then a frame header of the marker given.
std::string Jfif(int sof, int w, int h, int components, const std::string& before = "") {
    std::string s = Bytes({0xFF, 0xD8}) + before;
    // The segment length counts its own two bytes: with 3 components it is 8 + 9 = 17. Height
    // comes before width, each with the high byte first, so 480 is written as 1, 224.
    s += Bytes({0xFF, sof, 0, 8 + 3 * components, 8, h >> 8, h & 0xFF, w >> 8, w & 0xFF, components});
    // Three bytes per component: its number, sampling factors of 1 by 1, and quantisation table 0.
    for (int i = 0; i < components; ++i) s += Bytes({i + 1, 0x11, 0});
    // The end marker follows at once, without a scan, so a decoder would find no picture in this
    // data.
    return s + Bytes({0xFF, 0xD9});
}
// The length of 16 covers everything after the marker's two bytes, so a reader that skips by it
// lands on the next 0xFF.
const std::string kApp0 = Bytes({0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0});

// The reader walks from segment to segment by their lengths. In the DQT case length 4 leads to the
// comment, whose length 2 leads to the frame header. A length of 0 does not even cover its own
// field and must fail rather than loop. Bits are 8 per component: 8, 24 or 32.
TEST(ReadJpegSize, FrameHeaders) {
    struct {
        const char* Name;
        std::string Data;
        bool Ok;
        int W, H, Bits;
    } cases[] = {
        {"baseline RGB", Jfif(0xC0, 640, 480, 3, kApp0), true, 640, 480, 24},
        {"extended grey", Jfif(0xC1, 17, 9, 1), true, 17, 9, 8},
        {"progressive CMYK", Jfif(0xC2, 300, 200, 4, kApp0), true, 300, 200, 32},
        {"lossless", Jfif(0xC3, 1, 65535, 3), true, 1, 65535, 24},
        {"after a DQT and a comment", Jfif(0xC0, 8, 8, 3, Bytes({0xFF, 0xDB, 0, 4, 1, 2, 0xFF, 0xFE, 0, 2})), true, 8,
         8, 24},
        {"arithmetic coding", Jfif(0xC9, 640, 480, 3, kApp0), false, 0, 0, 0},
        {"hierarchical", Jfif(0xC5, 640, 480, 3), false, 0, 0, 0},
        {"fill byte before the marker", Jfif(0xC0, 640, 480, 3, Bytes({0xFF})), false, 0, 0, 0},
        {"no start of image", "\xFF\xD9" + Jfif(0xC0, 8, 8, 3).substr(2), false, 0, 0, 0},
        {"8 bytes", Bytes({0xFF, 0xD8, 0xFF, 0xC0, 0, 11, 8, 0}), false, 0, 0, 0},
        {"segment length 0", Jfif(0xC0, 8, 8, 3, Bytes({0xFF, 0xE1, 0, 0, 0, 0, 0, 0})), false, 0, 0, 0},
        {"segment past the end", Jfif(0xC0, 8, 8, 3, Bytes({0xFF, 0xE1, 0xFF, 0xF0})), false, 0, 0, 0},
        {"no marker after a segment", Jfif(0xC0, 8, 8, 3, Bytes({0xFF, 0xE1, 0, 2, 0x00})), false, 0, 0, 0},
        {"empty", "", false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TMemoryStream ms;
        // The stream is handed over as writing left it, so the reader has to go to the start
        // itself.
        ms.WriteBuffer(c.Data.data(), int64_t(c.Data.size()));
        int w = 0, h = 0, bits = 0;
        EXPECT_EQ(ReadJpegSize(ms, w, h, bits), c.Ok);
        // After a refusal the outputs are not compared, so callers should not rely on them.
        if (!c.Ok) continue;
        EXPECT_EQ(w, c.W);
        EXPECT_EQ(h, c.H);
        EXPECT_EQ(bits, c.Bits);
    }
}

TEST_F(PdfImageTest, JpegBytesEmbeddedUnchanged) {
    const std::string real = ColourJpeg(20, 10);
    struct {
        const char* Name;
        std::string Data;
        // The order matters because the text is compared. Here the size comes before the colour
        // space, while an image made from a TJpegPicture has them the other way round. Four
        // components give no ColorSpace key.
        std::string Keys;  // after Length
    } cases[] = {
        {"colour", real,
         "/Type/XObject/Subtype/Image/Width 20/Height 10/ColorSpace/DeviceRGB/BitsPerComponent 8/Filter/DCTDecode>>"},
        {"grey", Jfif(0xC0, 5, 6, 1),
         "/Type/XObject/Subtype/Image/Width 5/Height 6/ColorSpace/DeviceGray/BitsPerComponent 8/Filter/DCTDecode>>"},
        {"CMYK", Jfif(0xC2, 5, 6, 4),
         "/Type/XObject/Subtype/Image/Width 5/Height 6/BitsPerComponent 8/Filter/DCTDecode>>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TMemoryStream ms;
        ms.WriteBuffer(c.Data.data(), int64_t(c.Data.size()));
        std::unique_ptr<TPdfImage> image(TPdfImage::CreateJpegDirect(&doc, ms, true));
        // Converted to a string first, since comparing the name with a literal would compare
        // pointers.
        EXPECT_EQ(image->PixelWidth(), c.Name == std::string("colour") ? 20 : 5);
        const TWritten w = WrittenImage(doc, *image);
        EXPECT_EQ(w.Dict, "<</Length " + std::to_string(c.Data.size()) + c.Keys);
        EXPECT_EQ(w.Data, c.Data);
    }
}

TEST_F(PdfImageTest, UnreadableJpegGivesAnEmptyStream) {
    for (auto method : {TPdfCompressionMethod::cmNone, TPdfCompressionMethod::cmFlateDecode}) {
        auto d = std::make_unique<TPdfDocument>();
        d->SetCompressionMethod(method);
        TMemoryStream ms;
        // The marker for arithmetic coding is one that ReadJpegSize refuses, although the rest of
        // the header is well formed.
        const std::string data = Jfif(0xC9, 640, 480, 3, kApp0);
        ms.WriteBuffer(data.data(), int64_t(data.size()));
        const int objects = d->Xref()->ItemCount();
        TPdfImage* image = TPdfImage::CreateJpegDirect(d.get(), ms, false);
        EXPECT_EQ(d->Xref()->ItemCount(), objects + 1) << "registered all the same";
        // No Filter either, even when the document compresses.
        EXPECT_EQ(WrittenImage(*d, *image).Dict, "<</Length 0>>");
        // Without a Type, RegisterXObject does not accept it as an external object, so a caller
        // can tell the failure from this.
        EXPECT_EQ(image->Attributes()->TypeOf(), "");
    }
}

TEST_F(PdfImageTest, JpegFiles) {
    qeltest::TTempDir dir;
    const std::string jpeg = ColourJpeg();
    qeltest::WriteFile(dir.File("a.jpg"), jpeg);
    std::unique_ptr<TPdfImage> image(TPdfImage::CreateJpegDirect(&doc, dir.File("a.jpg"), true));
    EXPECT_EQ(WrittenImage(doc, *image).Data, jpeg);
    const int objects = doc.Xref()->ItemCount();
    // The file is opened before anything is registered, so a missing one leaves the count as it
    // was although registration was asked for.
    EXPECT_THROW(TPdfImage::CreateJpegDirect(&doc, dir.File("missing.jpg"), false), EStreamError);
    EXPECT_EQ(doc.Xref()->ItemCount(), objects);
}

}  // namespace
