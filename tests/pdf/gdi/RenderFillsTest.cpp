// Replay of brushes and fills: hatched and bitmap brushes as tiling
// patterns (with the background under an opaque hatch), pattern blits,
// gradient rectangles and triangles as shadings, alpha blends with a soft
// mask (none in PDF/A), and whole pages checked by outside readers.
#include <gtest/gtest.h>

#include "tests/pdf/gdi/RenderFixture.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "pdf/QelPdf.h"
#include "pdf/file/PdfArray.h"
#include "pdf/file/PdfStream.h"
#include "pdf/gdi/PdfDocumentGDI.h"
#include "pdf/xobjects/PdfForm.h"
#include "platform/emf/EmfWriter.h"
#include "tests/support/TestSupport.h"

using namespace qel;
using namespace qel::emf;

namespace {

using qeltest::Body;
using qeltest::TDraw;

using qeltest::Count;

// The payload of a blit record laid out as T (the record header left out).
template <class T>
std::string Payload(const T& r) {
    return std::string(reinterpret_cast<const char*>(&r) + sizeof(Emr), sizeof r - sizeof(Emr));
}

// A BITMAPINFOHEADER of width x height (bottom-up) at bits per pixel, and
// the colours of its table.
std::string DibHeader(int32_t width, int32_t height, uint16_t bits, const std::vector<uint32_t>& colors = {}) {
    BitmapInfoHeader h;
    h.biWidth = width;
    h.biHeight = height;
    h.biBitCount = bits;
    h.biClrUsed = uint32_t(colors.size());
    std::string s = Body(h);
    for (uint32_t c : colors) s += Body(c);
    return s;
}

// CREATEMONOBRUSH or CREATEDIBPATTERNBRUSHPT into slot index.
void PatternBrush(TEmfWriter& w, uint32_t type, uint32_t index, const std::string& bmi, const std::string& bits,
                  uint32_t usage = DIB_RGB_COLORS) {
    const uint32_t offBmi = 32, offBits = offBmi + uint32_t(bmi.size());
    w.Record(type, Body(index) + Body(usage) + Body(offBmi) + Body(uint32_t(bmi.size())) + Body(offBits) +
                       Body(uint32_t(bits.size())) + bmi + bits);
}

// A BITBLT with no source bitmap: a pattern blit of the rectangle.
void PatBlt(TEmfWriter& w, RectL r) {
    EmrBitBlt b;
    b.xDest = r.left, b.yDest = r.top, b.cxDest = r.right - r.left, b.cyDest = r.bottom - r.top;
    b.dwRop = PATCOPY;
    b.xformSrc = XForm{1, 0, 0, 1, 0, 0};
    w.Record(EMR_BITBLT, Payload(b));
}

// ALPHABLEND of a whole 32-bit top-down DIB (blue, green, red, alpha a pixel).
void AlphaBlend(TEmfWriter& w, RectL dest, int32_t width, int32_t height, const std::string& pixels,
                uint32_t constantAlpha, bool pixelAlpha, uint16_t bitCount = 32) {
    EmrStretchBlt r;
    r.blt.xDest = dest.left, r.blt.yDest = dest.top;
    r.blt.cxDest = dest.right - dest.left, r.blt.cyDest = dest.bottom - dest.top;
    r.blt.dwRop = constantAlpha << 16 | (pixelAlpha ? 1u : 0u) << 24;
    r.blt.xformSrc = XForm{1, 0, 0, 1, 0, 0};
    r.cxSrc = width, r.cySrc = height;
    const std::string bmi = DibHeader(width, -height, bitCount);
    r.blt.offBmiSrc = sizeof r;
    r.blt.cbBmiSrc = uint32_t(bmi.size());
    r.blt.offBitsSrc = r.blt.offBmiSrc + r.blt.cbBmiSrc;
    r.blt.cbBitsSrc = uint32_t(pixels.size());
    w.Record(EMR_ALPHABLEND, Payload(r) + bmi + pixels);
}

TriVertex Vertex(int32_t x, int32_t y, uint32_t rgb) {
    TriVertex v;
    v.x = x, v.y = y;
    v.Red = uint16_t((rgb & 0xFF) << 8);
    v.Green = uint16_t(((rgb >> 8) & 0xFF) << 8);
    v.Blue = uint16_t(((rgb >> 16) & 0xFF) << 8);
    return v;
}

void Gradient(TEmfWriter& w, uint32_t mode, const std::vector<TriVertex>& vs, const std::vector<uint32_t>& indices) {
    const uint32_t meshes = uint32_t(indices.size() / (mode == GRADIENT_FILL_TRIANGLE ? 3 : 2));
    std::string s = Body(RectL{}) + Body(uint32_t(vs.size())) + Body(meshes) + Body(mode);
    for (const TriVertex& v : vs) s += Body(v);
    for (uint32_t i : indices) s += Body(i);
    w.Record(EMR_GRADIENTFILL, s);
}

// The text of an array of numbers as the writer puts it.
std::string ArrayText(TPdfArray* a) {
    return a ? qeltest::Written([&](TPdfWrite& w) { a->WriteTo(w); }) : std::string("(none)");
}

// A 400 x 300 pixel drawing on an A4 page at 96 pixels per inch: a device
// pixel is 0.75 points, logical (x, y) lands at (0.75 x, 842 - 0.75 y).
class RenderFillsTest : public qeltest::TRenderFixture {
protected:
    std::string Render(const TDraw& draw) { return Replay(Record(draw)); }

    TPdfDictionary* Resources(std::string_view kind) {
        TPdfDictionary* res = doc.Canvas()->Page()->PdfDictionaryByName("Resources");
        return res ? res->PdfDictionaryByName(kind) : nullptr;
    }
    // The resource of that name, or null.
    template <class T>
    T* Resource(std::string_view kind, std::string_view name) {
        TPdfDictionary* d = Resources(kind);
        return d ? dynamic_cast<T*>(d->ValueByName(name)) : nullptr;
    }
    static std::string Data(TPdfStream* s) { return s ? s->Writer().ToPDFString() : std::string(); }

    // The name written before " scn" in content.
    static std::string PatternName(const std::string& content) {
        const size_t end = content.find(" scn\n");
        const size_t start = content.rfind("/Pattern cs /", end);
        if (end == std::string::npos || start == std::string::npos) return {};
        return content.substr(start + 13, end - start - 13);
    }
};

TEST_F(RenderFillsTest, HatchedBrushesAreTilingPatternsInTheBrushColour) {
    struct TCase {
        uint32_t Hatch;
        size_t Lines;  // segments in one cell
    };
    // Diagonals are drawn in three cells' places so that they join up.
    const std::vector<TCase> cases = {{HS_HORIZONTAL, 1}, {HS_VERTICAL, 1}, {HS_FDIAGONAL, 3},
                                      {HS_BDIAGONAL, 3},  {HS_CROSS, 2},    {HS_DIAGCROSS, 6}};
    for (const TCase& c : cases) {
        const std::string content = Render([&](TEmfWriter& w) {
            w.SetBkMode(TRANSPARENT);
            w.SelectObject(StockObject(NULL_PEN));
            w.SelectObject(w.CreateBrushIndirect(BS_HATCHED, 0x0000FF, c.Hatch));
            w.Rectangle({0, 0, 41, 41});
        });
        const std::string name = PatternName(content);
        ASSERT_FALSE(name.empty()) << c.Hatch << content;
        // The fill is set before the path is built and painted.
        EXPECT_NE(content.find("/Pattern cs /" + name + " scn\n0 812 30 30 re\nf\n"), std::string::npos)
            << c.Hatch << content;
        auto* p = Resource<TPdfStream>("Pattern", name);
        ASSERT_NE(p, nullptr) << c.Hatch;
        TPdfDictionary* a = p->Attributes();
        EXPECT_EQ(a->TypeOf(), "Pattern");
        EXPECT_EQ(a->PdfNumberByName("PatternType")->Value(), 1);
        EXPECT_EQ(a->PdfNumberByName("PaintType")->Value(), 1);
        EXPECT_EQ(ArrayText(a->PdfArrayByName("BBox")), "[0 0 6 6]") << c.Hatch;
        // Cells are laid from the drawing's top left corner, as GDI's brush origin.
        EXPECT_EQ(ArrayText(a->PdfArrayByName("Matrix")), "[1 0 0 1 0 836]") << c.Hatch;
        EXPECT_DOUBLE_EQ(a->PdfRealByName("XStep")->Value(), 6);
        EXPECT_DOUBLE_EQ(a->PdfRealByName("YStep")->Value(), 6);
        const std::string cell = Data(p);
        EXPECT_NE(cell.find("1 0 0 RG\n0.75 w\n"), std::string::npos) << cell;
        EXPECT_EQ(Count(cell, " l\n"), c.Lines) << c.Hatch << cell;
        EXPECT_EQ(cell.find("re\nf"), std::string::npos) << "transparent: no background\n" << cell;
    }
}

TEST_F(RenderFillsTest, AnOpaqueHatchFillsItsCellWithTheBackgroundFirst) {
    struct TCase {
        const char* Name;
        TDraw Setup;
        std::string CellStart;
    };
    const std::string lines = "0 0 1 RG\n0.75 w\n";
    const std::vector<TCase> cases = {
        {"opaque, green",
         [](TEmfWriter& w) {
             w.SetBkMode(OPAQUE);
             w.SetBkColor(0x00FF00);
         },
         "0 1 0 rg\n0 0 6 6 re\nf\n" + lines},
        {"a fresh context: opaque white", [](TEmfWriter&) {}, "1 1 1 rg\n0 0 6 6 re\nf\n" + lines},
        {"opaque without a colour: white", [](TEmfWriter& w) { w.SetBkMode(OPAQUE); },
         "1 1 1 rg\n0 0 6 6 re\nf\n" + lines},
        {"transparent: lines only",
         [](TEmfWriter& w) {
             w.SetBkColor(0x00FF00);
             w.SetBkMode(TRANSPARENT);
         },
         lines},
    };
    for (const TCase& c : cases) {
        const std::string content = Render([&](TEmfWriter& w) {
            c.Setup(w);
            w.SelectObject(w.CreateBrushIndirect(BS_HATCHED, 0xFF0000, HS_CROSS));
            w.Rectangle({0, 0, 41, 41});
        });
        const std::string cell = Data(Resource<TPdfStream>("Pattern", PatternName(content)));
        EXPECT_EQ(cell.find(c.CellStart), 0u) << c.Name << "\n" << cell;
    }
}

TEST_F(RenderFillsTest, OnePatternServesEveryUseOfTheSameBrush) {
    const std::string content = Render([](TEmfWriter& w) {
        w.SetBkMode(TRANSPARENT);
        w.SelectObject(StockObject(NULL_PEN));
        const uint32_t hatch = w.CreateBrushIndirect(BS_HATCHED, 0xFF, HS_DIAGCROSS);
        w.SelectObject(hatch);
        w.Rectangle({0, 0, 41, 41});
        w.Ellipse({50, 0, 91, 41});
        // A solid brush in between writes a colour; the hatch comes back.
        w.SelectObject(StockObject(GRAY_BRUSH));
        w.Rectangle({100, 0, 141, 41});
        w.SelectObject(hatch);
        PatBlt(w, {150, 0, 191, 41});
    });
    EXPECT_EQ(Resources("Pattern")->ItemCount(), 1);
    EXPECT_EQ(Count(content, " scn\n"), 2u) << content;
    EXPECT_NE(content.find("0.5 0.5 0.5 rg\n"), std::string::npos) << content;
    // The pattern blit fills its rectangle with the hatch.
    EXPECT_NE(content.find(" scn\n112.5 812 30 30 re\nf\n"), std::string::npos) << content;
}

TEST_F(RenderFillsTest, PatternBrushesAreImagePatterns) {
    // An 8 x 8 monochrome brush, alternate bits in each row (rows padded to
    // four bytes). Its own colour table (black, white) is not used.
    std::string bits;
    for (int row = 0; row < 8; ++row) bits += std::string("\xAA\0\0\0", 4);
    const std::string mono = DibHeader(8, 8, 1, {0x000000, 0xFFFFFF});
    const std::string content = Render([&](TEmfWriter& w) {
        w.SetTextColor(0x0000FF);  // red
        w.SetBkColor(0xFF0000);    // blue
        w.SelectObject(StockObject(NULL_PEN));
        const uint32_t slot = w.CreateBrushIndirect(BS_SOLID, 0);
        PatternBrush(w, EMR_CREATEMONOBRUSH, slot, mono, bits);
        w.SelectObject(slot);
        w.Rectangle({0, 0, 41, 41});
    });
    auto* p = Resource<TPdfStream>("Pattern", PatternName(content));
    ASSERT_NE(p, nullptr) << content;
    EXPECT_EQ(ArrayText(p->Attributes()->PdfArrayByName("BBox")), "[0 0 6 6]");
    EXPECT_EQ(Data(p), "q\n6 0 0 6 0 0 cm\n/Im Do\nQ\n");
    TPdfDictionary* xobjects = p->Attributes()->PdfDictionaryByName("Resources")->PdfDictionaryByName("XObject");
    ASSERT_NE(xobjects, nullptr);
    auto* image = dynamic_cast<TPdfStream*>(xobjects->ValueByName("Im"));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->Attributes()->PdfNumberByName("Width")->Value(), 8);
    // Set bits take the background colour, clear bits the text colour.
    const std::string pixels = Data(image);
    ASSERT_GE(pixels.size(), 6u);
    EXPECT_EQ(pixels.substr(0, 6), std::string("\x00\x00\xFF\xFF\x00\x00", 6));

    // A DIB pattern brush keeps its own colours.
    const std::string dib = DibHeader(2, 2, 24);
    const std::string rgb("\x00\xFF\x00\x00\x00\xFF\0\0\x00\xFF\x00\x00\x00\xFF\0\0", 16);
    const std::string content2 = Render([&](TEmfWriter& w) {
        const uint32_t slot = w.CreateBrushIndirect(BS_SOLID, 0);
        PatternBrush(w, EMR_CREATEDIBPATTERNBRUSHPT, slot, dib, rgb);
        w.SelectObject(slot);
        w.Rectangle({0, 0, 41, 41});
    });
    auto* p2 = Resource<TPdfStream>("Pattern", PatternName(content2));
    ASSERT_NE(p2, nullptr) << content2;
    EXPECT_EQ(ArrayText(p2->Attributes()->PdfArrayByName("BBox")), "[0 0 1.5 1.5]");
    EXPECT_EQ(ArrayText(p2->Attributes()->PdfArrayByName("Matrix")), "[1 0 0 1 0 840.5]");

    // A table of palette indices names colours of the default palette:
    // 13 red, 16 blue.
    const std::string indexed = DibHeader(2, 2, 1) + Body(uint16_t(13)) + Body(uint16_t(16));
    const std::string row("\x40\0\0\0", 4);
    const std::string content4 = Render([&](TEmfWriter& w) {
        const uint32_t slot = w.CreateBrushIndirect(BS_SOLID, 0);
        PatternBrush(w, EMR_CREATEDIBPATTERNBRUSHPT, slot, indexed, row + row, DIB_PAL_COLORS);
        w.SelectObject(slot);
        w.Rectangle({0, 0, 41, 41});
    });
    auto* p4 = Resource<TPdfStream>("Pattern", PatternName(content4));
    ASSERT_NE(p4, nullptr) << content4;
    auto* image4 = dynamic_cast<TPdfStream*>(
        p4->Attributes()->PdfDictionaryByName("Resources")->PdfDictionaryByName("XObject")->ValueByName("Im"));
    ASSERT_NE(image4, nullptr);
    const std::string dict4 = qeltest::Written(&doc, [&](TPdfWrite& w) { image4->Attributes()->WriteBodyTo(w); });
    EXPECT_NE(dict4.find("/Indexed/DeviceRGB 255 <FF0000 0000FF "), std::string::npos) << dict4;

    // A brush whose bitmap cannot be read paints in its (black) colour.
    const std::string content3 = Render([&](TEmfWriter& w) {
        const uint32_t slot = w.CreateBrushIndirect(BS_SOLID, 0);
        PatternBrush(w, EMR_CREATEDIBPATTERNBRUSHPT, slot, DibHeader(2, 2, 7), rgb);
        w.SelectObject(slot);
        w.Rectangle({0, 0, 41, 41});
    });
    EXPECT_EQ(content3.find(" scn"), std::string::npos) << content3;
}

TEST_F(RenderFillsTest, GradientsAreShadings) {
    // Red at the first vertex, green at the second.
    const std::vector<TriVertex> two = {Vertex(0, 0, 0x0000FF), Vertex(40, 40, 0x00FF00)};
    struct TCase {
        uint32_t Mode;
        const char* Coords;
    };
    for (const TCase& c :
         {TCase{GRADIENT_FILL_RECT_H, "[0 842 30 842]"}, TCase{GRADIENT_FILL_RECT_V, "[0 842 0 812]"}}) {
        const std::string content = Render([&](TEmfWriter& w) { Gradient(w, c.Mode, two, {0, 1}); });
        // Painted inside the rectangle, which clips it.
        const size_t at = content.find("q\n0 812 30 30 re\nW\nn\n/");
        ASSERT_NE(at, std::string::npos) << content;
        const size_t end = content.find(" sh\nQ\n", at);
        ASSERT_NE(end, std::string::npos) << content;
        const std::string name = content.substr(at + 22, end - at - 22);
        auto* sh = Resource<TPdfDictionary>("Shading", name);
        ASSERT_NE(sh, nullptr) << name;
        EXPECT_EQ(sh->PdfNumberByName("ShadingType")->Value(), 2);
        EXPECT_EQ(ArrayText(sh->PdfArrayByName("Coords")), c.Coords);
        TPdfDictionary* f = sh->PdfDictionaryByName("Function");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(ArrayText(f->PdfArrayByName("C0")), "[1 0 0]");
        EXPECT_EQ(ArrayText(f->PdfArrayByName("C1")), "[0 1 0]");
    }

    // Triangles: one free-form shading for the record, three vertices each.
    const std::vector<TriVertex> four = {Vertex(0, 0, 0x0000FF), Vertex(40, 0, 0x00FF00), Vertex(40, 40, 0xFF0000),
                                         Vertex(0, 40, 0xFFFFFF)};
    const std::string content = Render([&](TEmfWriter& w) {
        Gradient(w, GRADIENT_FILL_TRIANGLE, four, {0, 1, 2, 0, 2, 3});
    });
    const size_t end = content.find(" sh\n");
    ASSERT_NE(end, std::string::npos) << content;
    const size_t start = content.rfind('/', end);
    auto* mesh = Resource<TPdfStream>("Shading", content.substr(start + 1, end - start - 1));
    ASSERT_NE(mesh, nullptr) << content;
    EXPECT_EQ(mesh->Attributes()->PdfNumberByName("ShadingType")->Value(), 4);
    EXPECT_EQ(ArrayText(mesh->Attributes()->PdfArrayByName("Decode")), "[0 30 812 842 0 1 0 1 0 1]");
    const std::string data = Data(mesh);
    ASSERT_EQ(data.size(), 6u * 12u);
    // Flag 0, x at the low end, y at the high end (the top), red.
    EXPECT_EQ(data.substr(0, 12), std::string("\0\0\0\0\0\xFF\xFF\xFF\xFF\xFF\0\0", 12));
    // The third vertex: bottom right, blue.
    EXPECT_EQ(data.substr(24, 12), std::string("\0\xFF\xFF\xFF\xFF\0\0\0\0\0\0\xFF", 12));

    // A world turn by 90 degrees turns the corners: x' = -y, y' = x.
    const std::string turned = Render([&](TEmfWriter& w) {
        w.SetWorldTransform({0, 1, -1, 0, 0, 0});
        Gradient(w, GRADIENT_FILL_TRIANGLE, four, {0, 1, 2});
    });
    const size_t tend = turned.find(" sh\n");
    ASSERT_NE(tend, std::string::npos) << turned;
    const size_t tstart = turned.rfind('/', tend);
    auto* tmesh = Resource<TPdfStream>("Shading", turned.substr(tstart + 1, tend - tstart - 1));
    ASSERT_NE(tmesh, nullptr) << turned;
    EXPECT_EQ(ArrayText(tmesh->Attributes()->PdfArrayByName("Decode")), "[-30 0 812 842 0 1 0 1 0 1]");
}

TEST_F(RenderFillsTest, AlphaBlendsCarryASoftMask) {
    // Two pixels: premultiplied half-transparent red, and opaque green.
    const std::string pixels("\x00\x00\x80\x80\x00\xFF\x00\xFF", 8);
    auto draw = [&](TEmfWriter& w) { AlphaBlend(w, {0, 0, 40, 20}, 2, 1, pixels, 255, true); };
    const std::string content = Render(draw);
    const size_t end = content.find(" Do\n");
    ASSERT_NE(end, std::string::npos) << content;
    const size_t start = content.rfind('/', end);
    auto* image = Resource<TPdfStream>("XObject", content.substr(start + 1, end - start - 1));
    ASSERT_NE(image, nullptr) << content;
    auto* mask = dynamic_cast<TPdfStream*>(image->Attributes()->ValueByName("SMask"));
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->Attributes()->PdfNameByName("ColorSpace")->Value(), "DeviceGray");
    EXPECT_EQ(Data(mask), std::string("\x80\xFF", 2));
    // The colours with the premultiplication undone.
    EXPECT_EQ(Data(image), std::string("\xFF\x00\x00\x00\xFF\x00", 6));

    // A constant alpha alone, on a 24-bit source.
    const std::string content2 = Render([](TEmfWriter& w) {
        AlphaBlend(w, {0, 0, 40, 20}, 1, 1, std::string("\xFF\x00\x00\x00", 4), 0x40, false, 24);
    });
    const size_t end2 = content2.find(" Do\n");
    const size_t start2 = content2.rfind('/', end2);
    auto* image2 = Resource<TPdfStream>("XObject", content2.substr(start2 + 1, end2 - start2 - 1));
    ASSERT_NE(image2, nullptr) << content2;
    EXPECT_EQ(Data(dynamic_cast<TPdfStream*>(image2->Attributes()->ValueByName("SMask"))), "\x40");

    // PDF/A has no transparency: opaque, as the blend would look on white.
    TPdfDocument pdfa(false, 0, true);
    pdfa.SetCompressionMethod(TPdfCompressionMethod::cmNone);
    pdfa.AddPage();
    TMetafile mf;
    mf.SetBytes(Record(draw));
    pdfa.Canvas()->RenderMetaFile(mf);
    const std::string s = pdfa.Canvas()->Contents()->Writer().ToPDFString();
    const size_t e = s.find(" Do\n");
    ASSERT_NE(e, std::string::npos) << s;
    const size_t b = s.rfind('/', e);
    TPdfDictionary* x = pdfa.Canvas()->Page()->PdfDictionaryByName("Resources")->PdfDictionaryByName("XObject");
    auto* opaque = dynamic_cast<TPdfStream*>(x->ValueByName(s.substr(b + 1, e - b - 1)));
    ASSERT_NE(opaque, nullptr);
    EXPECT_EQ(opaque->Attributes()->ValueByName("SMask"), nullptr);
    EXPECT_EQ(Data(opaque), std::string("\xFF\x7F\x7F\x00\xFF\x00", 6));
}

// Replayed into a form, the patterns and shadings are the form's resources.
TEST(RenderFillsForm, PatternsAndShadingsGoToTheFormsResources) {
    TPdfDocumentGDI gdi;
    gdi.SetCompressionMethod(TPdfCompressionMethod::cmNone);
    gdi.AddPage();
    TEmfWriter w(200, 100);
    w.SelectObject(w.CreateBrushIndirect(BS_HATCHED, 0xFF, HS_CROSS));
    w.Rectangle({10, 10, 50, 50});
    Gradient(w, GRADIENT_FILL_RECT_H, {Vertex(60, 10, 0), Vertex(100, 50, 0xFF)}, {0, 1});
    TMetafile mf;
    mf.SetBytes(w.Finish());
    auto* form = CreateMetafileForm(&gdi, mf).release();
    gdi.AddXObject("Form", form);
    TPdfDictionary* res = form->Attributes()->PdfDictionaryByName("Resources");
    ASSERT_NE(res, nullptr);
    ASSERT_NE(res->PdfDictionaryByName("Pattern"), nullptr);
    EXPECT_EQ(res->PdfDictionaryByName("Pattern")->ItemCount(), 1);
    ASSERT_NE(res->PdfDictionaryByName("Shading"), nullptr);
    EXPECT_EQ(res->PdfDictionaryByName("Shading")->ItemCount(), 1);
    TPdfDictionary* page = gdi.Canvas()->Page()->PdfDictionaryByName("Resources");
    EXPECT_EQ(page->PdfDictionaryByName("Pattern"), nullptr);
    EXPECT_EQ(page->PdfDictionaryByName("Shading"), nullptr);
    const std::string content = form->Writer().ToPDFString();
    EXPECT_NE(content.find(" scn\n"), std::string::npos) << content;
    EXPECT_NE(content.find(" sh\n"), std::string::npos) << content;
}

TEST_F(RenderFillsTest, UnsoundFillRecordsGiveAClosedReplay) {
    std::string bits(32, '\x55');
    const std::string emf = Record([&](TEmfWriter& w) {
        const uint32_t slot = w.CreateBrushIndirect(BS_SOLID, 0);
        PatternBrush(w, EMR_CREATEMONOBRUSH, slot, DibHeader(8, 8, 1, {0, 0xFFFFFF}), bits);
        w.SelectObject(slot);
        w.Rectangle({0, 0, 20, 20});
        w.SelectObject(w.CreateBrushIndirect(BS_HATCHED, 0xFF, HS_CROSS));
        PatBlt(w, {0, 0, 20, 20});
        AlphaBlend(w, {0, 0, 4, 4}, 1, 1, std::string("\1\2\3\4", 4), 0x80, true);
        Gradient(w, GRADIENT_FILL_RECT_H, {Vertex(0, 0, 0), Vertex(9, 9, 0xFF)}, {0, 1});
    });
    size_t runs = qeltest::ReplayEveryCorruption(emf, {0, 1, 0xFFFFFFFF, 0x80000000, 0x7FFFFFFF, 0x00010001});
    EXPECT_GT(runs, 100u);
}

// A page of every fill, saved and read by qpdf and rendered by pdftoppm:
// the colours land where the records put them.
TEST_F(RenderFillsTest, APageOfFillsIsSoundAndRendersItsColours) {
    if (!qeltest::HaveProgram("qpdf") || !qeltest::HaveProgram("pdftoppm")) GTEST_SKIP() << "qpdf or pdftoppm missing";
    Render([](TEmfWriter& w) {
        w.SelectObject(StockObject(NULL_PEN));
        w.SetBkMode(OPAQUE);
        w.SetBkColor(0xFFFF00);  // cyan
        w.SelectObject(w.CreateBrushIndirect(BS_HATCHED, 0x0000FF, HS_DIAGCROSS));
        w.Rectangle({0, 0, 97, 97});
        Gradient(w, GRADIENT_FILL_RECT_H, {Vertex(100, 0, 0x0000FF), Vertex(196, 96, 0xFF0000)}, {0, 1});
        Gradient(w, GRADIENT_FILL_TRIANGLE,
                 {Vertex(200, 0, 0x00FF00), Vertex(296, 0, 0x00FF00), Vertex(200, 96, 0x00FF00)}, {0, 1, 2});
        std::string px;
        for (int i = 0; i < 4; ++i) px += std::string("\x00\x00\x80\x80", 4);  // half red
        AlphaBlend(w, {300, 0, 396, 96}, 2, 2, px, 255, true);
    });
    qeltest::TTempDir dir;
    const std::string path = dir.File("fills.pdf");
    qeltest::WriteFile(path, qeltest::SaveToString(doc));
    auto r = qeltest::RunCommand("qpdf --check " + qeltest::Quote(path));
    EXPECT_EQ(r.ExitCode, 0) << r.Output;
    // One point a pixel: the drawing's pixel x lands at 0.75 x points.
    r = qeltest::RunCommand("pdftoppm -r 72 -x 0 -y 0 -W 300 -H 80 " + qeltest::Quote(path) + " " +
                            qeltest::Quote(dir.File("page")));
    ASSERT_EQ(r.ExitCode, 0) << r.Output;
    const std::string ppm = qeltest::ReadFile(dir.File("page-1.ppm"));
    ASSERT_GT(ppm.size(), 300u * 80u * 3u);
    const std::string pixels = ppm.substr(ppm.size() - 300u * 80u * 3u);
    auto at = [&](int x, int y) {
        const size_t i = (size_t(y) * 300 + size_t(x)) * 3;
        return std::vector<int>{uint8_t(pixels[i]), uint8_t(pixels[i + 1]), uint8_t(pixels[i + 2])};
    };
    // The hatch: red lines over cyan, both present.
    int red = 0, cyan = 0;
    for (int y = 5; y < 65; ++y)
        for (int x = 5; x < 65; ++x) {
            std::vector<int> p = at(x, y);
            if (p[0] > 200 && p[1] < 60 && p[2] < 60) ++red;
            if (p[0] < 60 && p[1] > 200 && p[2] > 200) ++cyan;
        }
    EXPECT_GT(red, 200);
    EXPECT_GT(cyan, 500);
    // The gradient runs from red on the left to blue on the right.
    EXPECT_GT(at(77, 40)[0], 200);
    EXPECT_LT(at(77, 40)[2], 60);
    EXPECT_GT(at(144, 40)[2], 200);
    EXPECT_LT(at(144, 40)[0], 60);
    // The triangle is green near its right angle, white past its long edge.
    EXPECT_GT(at(155, 5)[1], 200);
    EXPECT_LT(at(155, 5)[0], 60);
    EXPECT_GT(at(218, 68)[0], 200);
    // Half-transparent red over white paper is pink.
    const std::vector<int> pink = at(260, 40);
    EXPECT_GT(pink[0], 230);
    EXPECT_GT(pink[1], 100);
    EXPECT_LT(pink[1], 160);
}

}  // namespace
