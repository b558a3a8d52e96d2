// Writer -> reader round trips, header and object-index bookkeeping.
#include <gtest/gtest.h>

#include <functional>

#include "tests/platform/emf/EmfTestSupport.h"

namespace qel {
namespace {

using namespace emf;
using namespace emftest;

// The records of a finished metafile, checked by the reader.
std::vector<TEmfRecord> Records(const std::string& data) {
    // A skipped record marks the test as failed but does not stop the enumeration, so the caller
    // still gets the records that were handed out.
    std::vector<TEmfRecord> out;
    EnumEmfRecords(
        data, [&](const TEmfRecord& r) { out.push_back(r); },
        [&](const TEmfSkip& s) { ADD_FAILURE() << "skipped at " << s.offset << ": " << s.reason; });
    return out;
}

// One writer call and what the reader must make of it. write may emit preparing records first;
// type and check apply to the last one it emits.
struct RoundTripCase {
    const char* name;
    std::function<void(TEmfWriter&)> write;
    uint32_t type;  // of the last record written
    std::function<void(const TEmfRecord&)> check;
};

bool SameRect(const RectL& a, const RectL& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Built once, on first use. Each write gets a fresh writer, so the first object it creates has
// index 1. In the checks, offset 8 is the first payload word, after type and size, and offset 12
// the second.
const std::vector<RoundTripCase>& Cases() {
    static const std::vector<RoundTripCase> cases = {
        {"font",
         [](TEmfWriter& w) {
             // The values set here differ from those SampleFont gives, so a field that was dropped
             // or left at its default shows up.
             LogFontW lf = SampleFont(u"WenQuanYi Zen Hei", -24);
             lf.lfWeight = 700;
             lf.lfItalic = 1;
             lf.lfUnderline = 1;
             lf.lfStrikeOut = 1;
             lf.lfEscapement = 900;
             lf.lfOrientation = 900;
             lf.lfCharSet = 134;
             lf.lfPitchAndFamily = 0x22;
             w.CreateFontIndirect(lf);
         },
         EMR_EXTCREATEFONTINDIRECTW,
         [](const TEmfRecord& r) {
             // 8 bytes of type and size, 4 of object index and 92 of font: five 32-bit fields,
             // eight single bytes and 32 UTF-16 units.
             EXPECT_EQ(r.Size(), 104u);
             TEmfFontRecord f = ReadCreateFont(r);
             EXPECT_EQ(f.ihFont, 1u);
             EXPECT_EQ(f.logFont.lfHeight, -24);
             EXPECT_EQ(f.logFont.lfWeight, 700);
             EXPECT_EQ(f.logFont.lfItalic, 1);
             EXPECT_EQ(f.logFont.lfUnderline, 1);
             EXPECT_EQ(f.logFont.lfStrikeOut, 1);
             EXPECT_EQ(f.logFont.lfEscapement, 900);
             EXPECT_EQ(f.logFont.lfOrientation, 900);
             EXPECT_EQ(f.logFont.lfCharSet, 134);
             EXPECT_EQ(f.logFont.lfPitchAndFamily, 0x22);
             EXPECT_EQ(FaceName(f.logFont), u"WenQuanYi Zen Hei");
         }},
        {"font face of 31 units",
         [](TEmfWriter& w) { w.CreateFontIndirect(SampleFont(u"ABCDEFGHIJKLMNOPQRSTUVWXYZ01234567")); },
         EMR_EXTCREATEFONTINDIRECTW,
         [](const TEmfRecord& r) {
             TEmfFontRecord f = ReadCreateFont(r);
             // 34 units went in. The field holds 32 with its terminator, so 31 remain: the 26
             // letters and 01234.
             EXPECT_EQ(FaceName(f.logFont), u"ABCDEFGHIJKLMNOPQRSTUVWXYZ01234");
             EXPECT_EQ(f.logFont.lfFaceName[31], 0);
         }},
        {"pen", [](TEmfWriter& w) { w.CreatePen(PS_DASH, 3, 0x123456); }, EMR_CREATEPEN,
         [](const TEmfRecord& r) {
             EmrCreatePen p = r.As<EmrCreatePen>();
             EXPECT_EQ(p.ihPen, 1u);
             EXPECT_EQ(p.lopn.lopnStyle, PS_DASH);
             // The pen width travels in the x half of a point.
             EXPECT_EQ(p.lopn.lopnWidth.x, 3);
             EXPECT_EQ(p.lopn.lopnColor, 0x123456u);
         }},
        {"extended pen",
         [](TEmfWriter& w) {
             w.ExtCreatePen(PS_GEOMETRIC | PS_USERSTYLE | PS_ENDCAP_FLAT, 5, 0xABCDEF, BS_SOLID, 0, {3, 1, 2});
         },
         EMR_EXTCREATEPEN,
         [](const TEmfRecord& r) {
             // A fixed part of 52 bytes, then three dash entries of 4 bytes each.
             EXPECT_EQ(r.Size(), 52u + 12u);
             TEmfExtPenRecord p = ReadExtCreatePen(r);
             EXPECT_EQ(p.ihPen, 1u);
             EXPECT_EQ(p.elp.elpPenStyle, PS_GEOMETRIC | PS_USERSTYLE | PS_ENDCAP_FLAT);
             EXPECT_EQ(p.elp.elpWidth, 5u);
             EXPECT_EQ(p.elp.elpColor, 0xABCDEFu);
             ASSERT_EQ(p.styleEntries.size(), 3u);
             EXPECT_EQ(p.styleEntries[0], 3u);
             EXPECT_EQ(p.styleEntries[2], 2u);
             // A solid pen carries no pattern bitmap.
             EXPECT_TRUE(p.bmi.empty());
         }},
        {"brush", [](TEmfWriter& w) { w.CreateBrushIndirect(BS_HATCHED, 0x00FF00, HS_CROSS); }, EMR_CREATEBRUSHINDIRECT,
         [](const TEmfRecord& r) {
             EmrCreateBrushIndirect b = r.As<EmrCreateBrushIndirect>();
             EXPECT_EQ(b.ihBrush, 1u);
             EXPECT_EQ(b.lb.lbStyle, BS_HATCHED);
             EXPECT_EQ(b.lb.lbColor, 0x00FF00u);
             EXPECT_EQ(b.lb.lbHatch, HS_CROSS);
         }},
        {"select stock", [](TEmfWriter& w) { w.SelectObject(StockObject(NULL_BRUSH)); }, EMR_SELECTOBJECT,
         [](const TEmfRecord& r) { EXPECT_EQ(r.U32(8), 0x80000005u); }},
        {"select created",
         [](TEmfWriter& w) {
             // The pen takes index 1, so the brush selected next must be written as 2. An index of
             // 1 would mean that the wrong object was selected.
             w.CreatePen(PS_SOLID, 1, 0);
             w.SelectObject(w.CreateBrushIndirect(BS_SOLID, 0));
         },
         EMR_SELECTOBJECT, [](const TEmfRecord& r) { EXPECT_EQ(r.U32(8), 2u); }},
        {"delete", [](TEmfWriter& w) { w.DeleteObject(w.CreatePen(PS_SOLID, 1, 0)); }, EMR_DELETEOBJECT,
         [](const TEmfRecord& r) { EXPECT_EQ(r.U32(8), 1u); }},
        {"text colour", [](TEmfWriter& w) { w.SetTextColor(0x1FFFFFFF); }, EMR_SETTEXTCOLOR,
         [](const TEmfRecord& r) { EXPECT_EQ(r.U32(8), 0x1FFFFFFFu); }},
        {"background colour", [](TEmfWriter& w) { w.SetBkColor(0xFFFFFF); }, EMR_SETBKCOLOR,
         [](const TEmfRecord& r) { EXPECT_EQ(r.U32(8), 0xFFFFFFu); }},
        {"background mode", [](TEmfWriter& w) { w.SetBkMode(OPAQUE); }, EMR_SETBKMODE,
         [](const TEmfRecord& r) { EXPECT_EQ(r.U32(8), 2u); }},
        {"text align", [](TEmfWriter& w) { w.SetTextAlign(TA_BASELINE | TA_CENTER | TA_UPDATECP); }, EMR_SETTEXTALIGN,
         [](const TEmfRecord& r) { EXPECT_EQ(r.U32(8), 31u); }},
        {"map mode", [](TEmfWriter& w) { w.SetMapMode(MM_ANISOTROPIC); }, EMR_SETMAPMODE,
         [](const TEmfRecord& r) { EXPECT_EQ(r.U32(8), 8u); }},
        {"fill mode", [](TEmfWriter& w) { w.SetPolyFillMode(WINDING); }, EMR_SETPOLYFILLMODE,
         [](const TEmfRecord& r) { EXPECT_EQ(r.U32(8), 2u); }},
        {"stretch mode", [](TEmfWriter& w) { w.SetStretchBltMode(HALFTONE); }, EMR_SETSTRETCHBLTMODE,
         [](const TEmfRecord& r) { EXPECT_EQ(r.U32(8), 4u); }},
        {"window extent", [](TEmfWriter& w) { w.SetWindowExtEx(1000, -2000); }, EMR_SETWINDOWEXTEX,
         [](const TEmfRecord& r) {
             // Read as signed: window extents may be negative, which flips an axis.
             EXPECT_EQ(r.I32(8), 1000);
             EXPECT_EQ(r.I32(12), -2000);
         }},
        {"window origin", [](TEmfWriter& w) { w.SetWindowOrgEx(-5, 7); }, EMR_SETWINDOWORGEX,
         [](const TEmfRecord& r) {
             EXPECT_EQ(r.I32(8), -5);
             EXPECT_EQ(r.I32(12), 7);
         }},
        {"viewport extent", [](TEmfWriter& w) { w.SetViewportExtEx(300, 400); }, EMR_SETVIEWPORTEXTEX,
         [](const TEmfRecord& r) {
             EXPECT_EQ(r.I32(8), 300);
             EXPECT_EQ(r.I32(12), 400);
         }},
        {"viewport origin", [](TEmfWriter& w) { w.SetViewportOrgEx(11, 12); }, EMR_SETVIEWPORTORGEX,
         [](const TEmfRecord& r) {
             EXPECT_EQ(r.I32(8), 11);
             EXPECT_EQ(r.I32(12), 12);
         }},
        {"save", [](TEmfWriter& w) { w.SaveDC(); }, EMR_SAVEDC, [](const TEmfRecord& r) { EXPECT_EQ(r.Size(), 8u); }},
        {"restore",
         [](TEmfWriter& w) {
             // A save has to come first, as the writer throws on a restore with nothing saved.
             // Without an argument the restore is written as -1, the most recent save.
             w.SaveDC();
             w.RestoreDC();
         },
         EMR_RESTOREDC, [](const TEmfRecord& r) { EXPECT_EQ(r.I32(8), -1); }},
        {"restore absolute",
         [](TEmfWriter& w) {
             w.SaveDC();
             w.SaveDC();
             // A positive number names a saved level by its position, here the first of two, and
             // must reach the file as given instead of being turned into a relative count.
             w.RestoreDC(1);
         },
         EMR_RESTOREDC, [](const TEmfRecord& r) { EXPECT_EQ(r.I32(8), 1); }},
        {"world transform",
         [](TEmfWriter& w) {
             // Six different values, so two swapped matrix fields cannot pass.
             w.SetWorldTransform(XForm{2, 0.5f, -0.5f, 3, 10, 20});
         },
         EMR_SETWORLDTRANSFORM,
         [](const TEmfRecord& r) {
             XForm x = r.As<EmrXForm>().xform;
             EXPECT_FLOAT_EQ(x.eM11, 2);
             EXPECT_FLOAT_EQ(x.eM12, 0.5f);
             EXPECT_FLOAT_EQ(x.eM21, -0.5f);
             EXPECT_FLOAT_EQ(x.eM22, 3);
             EXPECT_FLOAT_EQ(x.eDx, 10);
             EXPECT_FLOAT_EQ(x.eDy, 20);
         }},
        {"modify world transform",
         [](TEmfWriter& w) {
             w.ModifyWorldTransform(XForm{1, 0, 0, 1, 5, 6}, MWT_LEFTMULTIPLY);
         },
         EMR_MODIFYWORLDTRANSFORM,
         [](const TEmfRecord& r) {
             EmrModifyWorldTransform m = r.As<EmrModifyWorldTransform>();
             EXPECT_FLOAT_EQ(m.xform.eDx, 5);
             EXPECT_EQ(m.iMode, MWT_LEFTMULTIPLY);
         }},
        {"clip rectangle",
         [](TEmfWriter& w) {
             w.IntersectClipRect(RectL{1, 2, 3, 4});
         },
         EMR_INTERSECTCLIPRECT,
         [](const TEmfRecord& r) {
             EXPECT_TRUE(SameRect(r.As<EmrRect>().rcl, RectL{1, 2, 3, 4}));
         }},
        {"move", [](TEmfWriter& w) { w.MoveToEx(-3, 4); }, EMR_MOVETOEX,
         [](const TEmfRecord& r) {
             EXPECT_EQ(r.I32(8), -3);
             EXPECT_EQ(r.I32(12), 4);
         }},
        {"line", [](TEmfWriter& w) { w.LineTo(70000, -70000); }, EMR_LINETO,
         [](const TEmfRecord& r) {
             // 70000 does not fit in 16 bits, so this shows that the line record keeps full 32-bit
             // coordinates.
             EXPECT_EQ(r.I32(8), 70000);
             EXPECT_EQ(r.I32(12), -70000);
         }},
        {"rectangle",
         [](TEmfWriter& w) {
             w.Rectangle(RectL{10, 20, 30, 40});
         },
         EMR_RECTANGLE,
         [](const TEmfRecord& r) {
             EXPECT_TRUE(SameRect(r.As<EmrRect>().rcl, RectL{10, 20, 30, 40}));
         }},
        {"ellipse",
         [](TEmfWriter& w) {
             w.Ellipse(RectL{-1, -2, 3, 4});
         },
         EMR_ELLIPSE,
         [](const TEmfRecord& r) {
             EXPECT_TRUE(SameRect(r.As<EmrRect>().rcl, RectL{-1, -2, 3, 4}));
         }},
        {"polygon 16",
         [](TEmfWriter& w) {
             w.Polygon({{1, 2}, {30, -4}, {-5, 60}});
         },
         EMR_POLYGON16,
         [](const TEmfRecord& r) {
             // 28 fixed bytes (type, size, bounds and count), then three points of two 16-bit
             // numbers each.
             EXPECT_EQ(r.Size(), 28u + 12u);
             TEmfPoly p = ReadPoly(r);
             EXPECT_TRUE(p.points.Is16());
             ASSERT_EQ(p.points.size(), 3u);
             EXPECT_EQ(p.points[1].x, 30);
             EXPECT_EQ(p.points[1].y, -4);
             // Bounds are the smallest and largest coordinates of the points: x runs from -5 to 30
             // and y from -4 to 60.
             EXPECT_TRUE(SameRect(p.bounds, RectL{-5, -4, 30, 60}));
         }},
        {"polygon beyond 16 bits",
         [](TEmfWriter& w) {
             // 40000 lies above 32767 and -40000 below -32768, so the writer has to choose the
             // 32-bit record type by itself.
             w.Polygon({{0, 0}, {40000, 0}, {0, -40000}});
         },
         EMR_POLYGON,
         [](const TEmfRecord& r) {
             TEmfPoly p = ReadPoly(r);
             EXPECT_FALSE(p.points.Is16());
             EXPECT_EQ(p.points[1].x, 40000);
             EXPECT_EQ(p.points[2].y, -40000);
         }},
        {"polyline 16",
         [](TEmfWriter& w) {
             w.Polyline({{1, 1}, {2, 2}});
         },
         EMR_POLYLINE16,
         [](const TEmfRecord& r) {
             TEmfPoly p = ReadPoly(r);
             ASSERT_EQ(p.points.size(), 2u);
             EXPECT_EQ(p.points[1].y, 2);
         }},
        {"bezier to, bounds from the current position",
         [](TEmfWriter& w) {
             // The curve starts at the current position, which the record does not store among its
             // points. Only the bounds show it: x from -10 to 20 and y from 0 to 50, though the
             // three written points alone would give 0 to 20 and 0 to 10.
             w.MoveToEx(-10, 50);
             w.PolyBezierTo({{0, 0}, {10, 10}, {20, 0}});
         },
         EMR_POLYBEZIERTO16,
         [](const TEmfRecord& r) {
             TEmfPoly p = ReadPoly(r);
             ASSERT_EQ(p.points.size(), 3u);
             EXPECT_EQ(p.points[2].x, 20);
             EXPECT_TRUE(SameRect(p.bounds, RectL{-10, 0, 20, 50}));
         }},
        {"fill region",
         [](TEmfWriter& w) {
             // The brush is created while the arguments are evaluated, so its record precedes the
             // fill and the fill stays last.
             w.FillRgn(w.CreateBrushIndirect(BS_SOLID, 0xFF), {{0, 0, 10, 10}, {20, 5, 30, 40}});
         },
         EMR_FILLRGN,
         [](const TEmfRecord& r) {
             TEmfRegionRecord g = ReadRegion(r);
             EXPECT_EQ(g.ihBrush, 1u);
             ASSERT_TRUE(g.hasRegion);
             EXPECT_EQ(g.region.nCount, 2u);
             // The region's own bound is the union of its rectangles, with right and bottom edges
             // exclusive as in the rectangles themselves.
             EXPECT_TRUE(SameRect(g.region.rcBound, RectL{0, 0, 30, 40}));
             EXPECT_TRUE(SameRect(g.rects[1], RectL{20, 5, 30, 40}));
             // The record's bounds are inclusive, so the same union ends one unit earlier: 30
             // becomes 29 and 40 becomes 39.
             EXPECT_TRUE(SameRect(g.bounds, RectL{0, 0, 29, 39}));
         }},
        {"text",
         [](TEmfWriter& w) {
             TEmfTextOut t;
             t.reference = PointL{100, 200};
             t.options = ETO_OPAQUE | ETO_CLIPPED;
             t.clip = RectL{90, 190, 300, 260};
             t.text = u"中文 ok";
             // Five advances for five UTF-16 units: two Chinese characters, a space and two
             // letters.
             t.dx = {20, 20, 5, 9, 9};
             w.ExtTextOutW(t);
         },
         EMR_EXTTEXTOUTW,
         [](const TEmfRecord& r) {
             TEmfTextRecord t = ReadTextOut(r);
             EXPECT_TRUE(t.wide);
             EXPECT_EQ(t.Text(), u"中文 ok");
             EXPECT_EQ(t.nChars, 5u);
             EXPECT_EQ(t.reference.x, 100);
             EXPECT_EQ(t.reference.y, 200);
             EXPECT_EQ(t.options, ETO_OPAQUE | ETO_CLIPPED);
             EXPECT_TRUE(SameRect(t.rcl, RectL{90, 190, 300, 260}));
             ASSERT_TRUE(t.hasDx);
             ASSERT_EQ(t.dx.size(), 5u);
             EXPECT_EQ(t.dx[0], 20);
             EXPECT_EQ(t.dx[4], 9);
             EXPECT_EQ(t.graphicsMode, GM_COMPATIBLE);
             // Bounds start at the reference point, not at the clip rectangle's left edge of 90.
             EXPECT_EQ(t.bounds.left, 100);
             // The advances add up to 20 + 20 + 5 + 9 + 9 = 63. With an inclusive right edge the
             // difference is 62.
             EXPECT_EQ(t.bounds.right - t.bounds.left, 62);
         }},
        {"stretched bitmap",
         [](TEmfWriter& w) { w.StretchDIBits(5, 6, 40, -20, 0, 0, 2, 2, SampleBmi(), SampleBits()); },
         EMR_STRETCHDIBITS,
         [](const TEmfRecord& r) {
             TEmfBitmapRecord b = ReadBitmap(r);
             EXPECT_TRUE(b.HasBitmap());
             EXPECT_EQ(b.bmi, SampleBmi());
             EXPECT_EQ(b.bits, SampleBits());
             EXPECT_EQ(b.xDest, 5);
             EXPECT_EQ(b.cyDest, -20);
             EXPECT_EQ(b.cxSrc, 2);
             EXPECT_EQ(b.rop, SRCCOPY);
             EXPECT_EQ(b.usage, DIB_RGB_COLORS);
             // The negative height runs upwards from y = 6, covering the 20 rows from 6 - 20 = -14
             // to 5. Across, 40 columns from 5 end at 44. Both far edges are inclusive.
             EXPECT_TRUE(SameRect(b.bounds, RectL{5, -14, 44, 5}));
         }},
        {"comment",
         [](TEmfWriter& w) {
             // The literal is split because a hex escape takes every hex digit that follows it,
             // and a to f are such digits. The length is 1 + 17 = 18 bytes.
             w.GdiComment(
                 std::string("\x02"
                             "abcdefghijklmnopq",
                             18));
         },
         EMR_GDICOMMENT,
         [](const TEmfRecord& r) {
             // 12 bytes of type, size and data length, then 18 bytes of data padded to 20, the
             // next multiple of 4.
             EXPECT_EQ(r.Size(), 12u + 20u);
             // The reader gives back the 18 bytes that were written, without the padding.
             EXPECT_EQ(ReadComment(r).data, std::string("\x02"
                                                        "abcdefghijklmnopq",
                                                        18));
         }},
        {"raw record", [](TEmfWriter& w) { w.Record(EMR_SETMETARGN, {}); }, EMR_SETMETARGN,
         [](const TEmfRecord& r) { EXPECT_EQ(r.Size(), 8u); }},
    };
    return cases;
}

TEST(EmfWriter, EachRecordKindRoundTrips) {
    for (const RoundTripCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        TEmfWriter w(100, 100);
        c.write(w);
        std::string data = w.Finish();
        std::vector<TEmfRecord> recs = Records(data);
        // Header, at least one record and the end record; this also makes the index size - 2 below
        // valid.
        ASSERT_GE(recs.size(), 3u);
        EXPECT_EQ(recs.front().Type(), EMR_HEADER);
        EXPECT_EQ(recs.back().Type(), EMR_EOF);
        // The record just before the end record is the last one the case wrote.
        const TEmfRecord& r = recs[recs.size() - 2];
        // This must stop the test on a mismatch, because check reads the payload as the expected
        // type.
        ASSERT_EQ(r.Type(), c.type);
        EXPECT_EQ(r.Size() % 4, 0u);
        c.check(r);
    }
}

// Logical-font records of other layers: face as an array or as a string.
struct ArrayFaceFont {
    int32_t lfHeight = -12, lfWidth = 0, lfEscapement = 450, lfOrientation = 0, lfWeight = 700;
    uint8_t lfItalic = 1, lfUnderline = 0, lfStrikeOut = 0, lfCharSet = 134, lfOutPrecision = 0;
    uint8_t lfClipPrecision = 0, lfQuality = 0, lfPitchAndFamily = 0x31;
    char16_t lfFaceName[32] = u"SimSun";
};
// All numbers start at zero and the face is empty, so values copied in by the reverse conversion
// stand out.
struct StringFaceFont {
    int32_t lfHeight = 0, lfWidth = 0, lfEscapement = 0, lfOrientation = 0, lfWeight = 0;
    uint8_t lfItalic = 0, lfUnderline = 0, lfStrikeOut = 0, lfCharSet = 0, lfOutPrecision = 0;
    uint8_t lfClipPrecision = 0, lfQuality = 0, lfPitchAndFamily = 0;
    std::u16string lfFaceName;
};

TEST(EmfWriter, LogicalFontsOfOtherLayersConvert) {
    ArrayFaceFont a;
    // The same call accepts both structs, whether the face is a fixed array or a string.
    LogFontW lf = ToLogFontW(a);
    EXPECT_EQ(lf.lfHeight, -12);
    EXPECT_EQ(lf.lfEscapement, 450);
    EXPECT_EQ(lf.lfWeight, 700);
    EXPECT_EQ(lf.lfItalic, 1);
    EXPECT_EQ(lf.lfCharSet, 134);
    EXPECT_EQ(lf.lfPitchAndFamily, 0x31);
    EXPECT_EQ(FaceName(lf), u"SimSun");

    StringFaceFont s;
    // The explicit length keeps the zero inside the string: 2 characters, the zero and 7 letters
    // make 10. The conversion must end the face at that zero.
    s.lfFaceName = std::u16string(u"宋体\0ignored", 10);
    EXPECT_EQ(FaceName(ToLogFontW(s)), u"宋体");
    // 40 units are too many for the 32-unit field, so 31 and a terminator remain.
    s.lfFaceName = std::u16string(40, u'x');
    EXPECT_EQ(FaceName(ToLogFontW(s)).size(), 31u);

    // The other direction: the string face must come out without the field's trailing zeros.
    FromLogFontW(lf, s);
    EXPECT_EQ(s.lfFaceName, u"SimSun");
    EXPECT_EQ(s.lfWeight, 700);
    ArrayFaceFont back;
    back.lfFaceName[10] = u'z';
    FromLogFontW(lf, back);
    EXPECT_EQ(std::u16string(back.lfFaceName), u"SimSun");
}

TEST(EmfWriter, HeaderDescribesTheFile) {
    std::string data = SamplePage();
    std::vector<TEmfRecord> recs = Records(data);
    ASSERT_FALSE(recs.empty());
    TEmfHeaderInfo h = ReadHeader(recs.front());
    // The long form of the header, which has room for the device size in micrometres checked
    // below.
    EXPECT_EQ(recs.front().Size(), 108u);
    EXPECT_EQ(h.header.nBytes, data.size());
    // The count includes the header and the end record, since both are among the records read.
    EXPECT_EQ(h.header.nRecords, recs.size());
    // Index 0 is never given to an object but is counted, so three objects make 4.
    EXPECT_EQ(h.header.nHandles, 4u);  // font 1, pen 2, brush 3
    EXPECT_EQ(h.header.nVersion, EMF_VERSION);
    // 200 x 100 pixels at 96 per inch.
    EXPECT_TRUE(SameRect(h.header.rclBounds, RectL{0, 0, 199, 99}));
    // The frame is in hundredths of a millimetre, rounded: 200 / 96 x 2540 = 5291.67 gives 5292,
    // and 100 pixels give 2645.83, so 2646.
    EXPECT_TRUE(SameRect(h.header.rclFrame, RectL{0, 0, 5292, 2646}));
    EXPECT_EQ(h.header.szlDevice.cx, 1920);
    EXPECT_EQ(h.header.szlDevice.cy, 1080);
    EXPECT_EQ(h.header.szlMillimeters.cx, 508);
    // 1080 pixels at 96 per inch are 285.75 mm, rounded to 286 here. The micrometre field below
    // keeps the exact 285750.
    EXPECT_EQ(h.header.szlMillimeters.cy, 286);
    ASSERT_TRUE(h.hasMicrometers);
    EXPECT_EQ(h.szlMicrometers.cx, 508000);
    EXPECT_EQ(h.szlMicrometers.cy, 285750);

    // Each record must start where the one before it ended, and the sum must reach the end of the
    // file, so there are no gaps and no stray bytes.
    uint64_t total = 0;
    for (const TEmfRecord& r : recs) {
        EXPECT_EQ(r.Size() % 4, 0u) << EmfRecordName(r.Type());
        EXPECT_EQ(r.Offset(), total);
        total += r.Size();
    }
    EXPECT_EQ(total, data.size());
    EmrEof eof = recs.back().As<EmrEof>();
    // The end record closes with its own size of 20 bytes.
    EXPECT_EQ(eof.nSizeLast, 20u);
}

TEST(EmfWriter, ObjectIndicesReuseTheLowestFreeSlot) {
    TEmfWriter w(10, 10);
    // A new writer already counts the reserved index 0.
    EXPECT_EQ(w.HandleCount(), 1u);
    uint32_t a = w.CreatePen(PS_SOLID, 1, 0);
    uint32_t b = w.CreateBrushIndirect(BS_SOLID, 0);
    uint32_t c = w.CreateFontIndirect(SampleFont());
    EXPECT_EQ(a, 1u);
    EXPECT_EQ(b, 2u);
    EXPECT_EQ(c, 3u);
    // Index 2 is freed before index 1, yet the next pen must get 1. This tells the lowest free
    // slot apart from the first or the last one freed in any other order of reuse.
    w.DeleteObject(b);
    w.DeleteObject(a);
    EXPECT_EQ(w.CreatePen(PS_SOLID, 1, 0), 1u);
    EXPECT_EQ(w.CreatePen(PS_SOLID, 1, 0), 2u);
    // Index 3 still belongs to the font, so the count has to grow.
    EXPECT_EQ(w.CreatePen(PS_SOLID, 1, 0), 4u);
    w.DeleteObject(4);
    EXPECT_EQ(w.HandleCount(), 5u);  // the highest index ever used stays counted
    std::string data = w.Finish();
    TEmfReader reader(data);
    TEmfRecord r;
    // The header is read first, and the handle count then comes from it.
    ASSERT_TRUE(reader.Next(r));
    EXPECT_EQ(reader.HandleCount(), 5u);
}

TEST(EmfWriter, TextBoundsFollowAlignmentAndNeverExceedTheAdvances) {
    // given is the bounds a caller passes in; when it is empty, the writer works them out from the
    // reference point, alignment, font height and advances.
    struct Case {
        uint32_t align;
        std::optional<RectL> given;
        int32_t left, top, right, bottom;
    };
    // Reference (100, 50), advances summing to 40, font height 20.
    const Case cases[] = {
        {TA_LEFT | TA_TOP, {}, 100, 50, 139, 69},
        {TA_RIGHT | TA_TOP, {}, 60, 50, 99, 69},
        {TA_CENTER | TA_BOTTOM, {}, 80, 30, 119, 49},
        {TA_LEFT | TA_BASELINE, {}, 100, 30, 139, 55},
        {TA_LEFT | TA_TOP, RectL{90, 40, 200, 80}, 90, 40, 130, 80},  // cut to the advance sum
        {TA_LEFT | TA_TOP, RectL{101, 52, 120, 66}, 101, 52, 120, 66},
    };
    // Far edges worked out by the writer are inclusive: right alignment spans 100 - 40 = 60 to 99,
    // and centring spans 80 to 119. On the baseline the box runs from 50 - 20 = 30 down to 55,
    // leaving room for descenders. Given bounds of 90 to 200 are 110 wide, so the right edge is
    // cut to 90 + 40 = 130, while 101 to 120 is narrow enough to stay.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.align);
        TEmfWriter w(300, 300);
        // The font must be selected before the text is written, because the height of the bounds
        // comes from it; -20 counts as 20 units.
        w.SelectObject(w.CreateFontIndirect(SampleFont(u"Liberation Sans", -20)));
        w.SetTextAlign(c.align);
        TEmfTextOut t;
        t.reference = PointL{100, 50};
        t.text = u"abcd";
        t.dx = {10, 10, 10, 10};
        t.bounds = c.given;
        w.ExtTextOutW(t);
        std::string data = w.Finish();
        // Index 4 follows the header, font creation, selection and alignment. A new call before
        // the text would shift it.
        TEmfTextRecord rec = ReadTextOut(Records(data).at(4));
        EXPECT_EQ(rec.bounds.left, c.left);
        EXPECT_EQ(rec.bounds.top, c.top);
        EXPECT_EQ(rec.bounds.right, c.right);
        EXPECT_EQ(rec.bounds.bottom, c.bottom);
        EXPECT_LE(rec.bounds.right - rec.bounds.left, 40);
    }
}

TEST(EmfWriter, TextAtTheCurrentPositionMovesIt) {
    TEmfWriter w(300, 300);
    // With this flag text starts at the current position, so the reference point is left unset.
    w.SetTextAlign(TA_UPDATECP);
    w.MoveToEx(10, 10);
    TEmfTextOut t;
    t.text = u"ab";
    t.dx = {7, 8};
    w.ExtTextOutW(t);
    // The same text again: the first call moved the position by 7 + 8, from 10 to 25.
    w.ExtTextOutW(t);
    std::string data = w.Finish();
    std::vector<TEmfRecord> recs = Records(data);
    EXPECT_EQ(ReadTextOut(recs.at(3)).bounds.left, 10);
    EXPECT_EQ(ReadTextOut(recs.at(4)).bounds.left, 25);
}

TEST(EmfWriter, SavedStateComesBackOnRestore) {
    TEmfWriter w(300, 300);
    // The alignment is part of the state that the writer keeps for its own bounds, so SaveDC and
    // RestoreDC must act on that state as well as write records.
    w.SetTextAlign(TA_RIGHT);
    w.SaveDC();
    w.SetTextAlign(TA_LEFT);
    w.RestoreDC(-1);
    TEmfTextOut t;
    t.reference = PointL{100, 0};
    t.text = u"a";
    t.dx = {10};
    w.ExtTextOutW(t);
    std::string data = w.Finish();
    // Right alignment is back, so the text starts at 100 - 10 = 90; with the left alignment set
    // after the save it would be 100. Index 5 follows the header and four state records.
    EXPECT_EQ(ReadTextOut(Records(data).at(5)).bounds.left, 90);
}

TEST(EmfWriter, RefusesWhatWouldMakeABadRecord) {
    TEmfWriter w(10, 10);
    TEmfTextOut t;
    t.text = u"abc";
    // Two advances for three characters.
    t.dx = {1, 2};
    EXPECT_THROW(w.ExtTextOutW(t), EEmfError);
    // No object has been created yet, so index 1 is free.
    EXPECT_THROW(w.SelectObject(1), EEmfError);
    EXPECT_THROW(w.SelectObject(StockObject(STOCK_LAST + 1)), EEmfError);
    // Stock objects can be selected but not deleted.
    EXPECT_THROW(w.DeleteObject(StockObject(WHITE_BRUSH)), EEmfError);
    uint32_t pen = w.CreatePen(PS_SOLID, 1, 0);
    w.DeleteObject(pen);
    // The first deletion freed the index, so a second one has nothing to delete.
    EXPECT_THROW(w.DeleteObject(pen), EEmfError);
    EXPECT_THROW(w.FillRgn(7, {{0, 0, 1, 1}}), EEmfError);
    EXPECT_THROW(w.RestoreDC(-1), EEmfError);
    w.SaveDC();
    // One level is saved, and -2 would reach past it.
    EXPECT_THROW(w.RestoreDC(-2), EEmfError);
    // Zero names neither a saved level nor a step back.
    EXPECT_THROW(w.RestoreDC(0), EEmfError);
    // Each curve segment takes three points: two control points and an end point.
    EXPECT_THROW(w.PolyBezierTo({{1, 1}, {2, 2}}), EEmfError);
    // The end record comes from Finish, which alone closes the file.
    EXPECT_THROW(w.Record(EMR_EOF, {}), EEmfError);
    // Taken before Finish, so it counts the header and the accepted calls but not the end record.
    uint32_t before = w.RecordCount();
    std::string data = w.Finish();
    // A finished writer takes no more records and cannot be finished twice.
    EXPECT_THROW(w.LineTo(1, 1), EEmfError);
    EXPECT_THROW(w.Finish(), EEmfError);
    // Refused calls wrote nothing: the file is sound and counts its records.
    TWalk walk = Walk(data);
    EXPECT_TRUE(walk.skips.empty());
    // The header, pen creation, deletion and save make 4 records, and the end record is the fifth.
    EXPECT_EQ(walk.types.size(), before + 1);
}

}  // namespace
}  // namespace qel
