// Shared fixtures of the metafile tests: a sample page and byte helpers.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/emf/EmfReader.h"
#include "platform/emf/EmfWriter.h"

namespace qel::emftest {

// Builds small, fixed metafile inputs and takes finished files apart again for the metafile tests.
// The sample font, bitmap header and bits feed the sample page, which a writer turns into one byte
// string. That string can be searched for a record, read or patched at a byte offset, or walked by
// the reader. The walk gathers types, skips and the way it ended, so a test can check them after
// the reader is gone.
inline emf::LogFontW SampleFont(std::u16string_view face = u"Liberation Sans", int32_t height = -16) {
    emf::LogFontW lf;
    lf.lfHeight = height;
    lf.lfWeight = 400;
    lf.lfCharSet = 1;
    emf::SetFaceName(lf, face);
    return lf;
}

// A 24-bit 2 x 2 bitmap: BITMAPINFOHEADER, then two rows of 8 bytes.
inline std::string SampleBmi() {
    // Fields not set here keep the defaults of the struct.
    emf::BitmapInfoHeader h;
    h.biWidth = 2;
    h.biHeight = 2;
    h.biBitCount = 24;
    return std::string(reinterpret_cast<const char*>(&h), sizeof h);
}
inline std::string SampleBits() {
    // The explicit length is needed because the data starts with a zero byte. Each row has 2 x 3 =
    // 6 bytes of pixels and 2 of padding, as bitmap rows end on a 4-byte boundary.
    return std::string(
        "\x00\x00\xFF\x00\xFF\x00\x00\x00"
        "\xFF\x00\x00\xFF\xFF\xFF\x00\x00",
        16);
}

// A page with one record of most kinds the recording canvas writes.
inline std::string SamplePage() {
    TEmfWriter w(200, 100);
    // Creation order fixes the indices: font 1, pen 2, brush 3. The header test counts on them.
    uint32_t font = w.CreateFontIndirect(SampleFont());
    uint32_t pen = w.CreatePen(emf::PS_SOLID, 2, 0x0000FF);
    uint32_t brush = w.CreateBrushIndirect(emf::BS_SOLID, 0x00FF00);
    w.SelectObject(font);
    w.SelectObject(pen);
    w.SelectObject(brush);
    w.SetTextColor(0x112233);
    w.SetBkMode(emf::TRANSPARENT);
    w.SetTextAlign(emf::TA_TOP | emf::TA_LEFT);
    TEmfTextOut t;
    t.reference = emf::PointL{10, 20};
    t.text = u"Hello";
    // One advance for each of the five characters; the writer throws when the counts differ.
    t.dx = {8, 8, 8, 8, 8};
    w.ExtTextOutW(t);
    w.MoveToEx(1, 2);
    w.LineTo(30, 40);
    w.Rectangle(emf::RectL{5, 5, 50, 60});
    w.Polygon({{0, 0}, {10, 0}, {10, 10}});
    w.StretchDIBits(0, 0, 20, 20, 0, 0, 2, 2, SampleBmi(), SampleBits());
    w.GdiComment(
        std::string("\x01"
                    "mark",
                    5));
    // The stock pen takes the place of pen 2 before that pen is deleted.
    w.SelectObject(emf::StockObject(emf::BLACK_PEN));
    w.DeleteObject(pen);
    return w.Finish();
}

// Copies the bytes, so the offset need not be aligned. The caller makes sure that off + 4 lies
// within the string.
inline uint32_t Get32(const std::string& s, size_t off) {
    uint32_t v;
    std::memcpy(&v, s.data() + off, 4);
    return v;
}
// Overwrites four bytes in place and never grows the string; the same bounds rule holds as for
// Get32.
inline void Put32(std::string& s, size_t off, uint32_t v) { std::memcpy(s.data() + off, &v, 4); }

// Offset of the first record of the given type (npos when none).
inline size_t FindRecord(const std::string& emf, uint32_t type) {
    size_t pos = 0;
    while (pos + 8 <= emf.size()) {
        uint32_t t = Get32(emf, pos), n = Get32(emf, pos + 4);
        // The type is compared before the size is judged, so a record with a damaged size can
        // still be found.
        if (t == type) return pos;
        // A size of 0 would keep the loop on the same spot for ever.
        if (n < 8 || n % 4) break;
        pos += n;
    }
    return std::string::npos;
}

struct TWalk {
    std::vector<uint32_t> types;  // records handed out, in order
    std::vector<TEmfSkip> skips;
    bool reachedEof = false;
    std::string endReason;
};

// Walks data, reading every handed-out record with its typed accessor.
inline TWalk Walk(std::string_view data) {
    TWalk w;
    TEmfReader reader(data);
    TEmfRecord rec;
    TEmfSkip skip;
    for (;;) {
        TEmfReader::TStep s = reader.Step(rec, skip);
        if (s == TEmfReader::TStep::End) break;
        if (s == TEmfReader::TStep::Skipped) {
            w.skips.push_back(skip);
            continue;
        }
        w.types.push_back(rec.Type());
        // A record that passed the walk's checks must be readable.
        switch (rec.Type()) {
            case EMR_EXTTEXTOUTW:
            case EMR_EXTTEXTOUTA: {
                TEmfTextRecord t = ReadTextOut(rec);
                (void)t.Text();
                // Only the read itself matters: it touches each advance the record claims to have.
                for (uint32_t i = 0; i < t.dx.size(); ++i) (void)t.dx[i];
                break;
            }
            case EMR_POLYGON16:
            case EMR_POLYGON:
            case EMR_POLYLINE16:
            case EMR_POLYBEZIERTO16: {
                TEmfPoly p = ReadPoly(rec);
                for (uint32_t i = 0; i < p.points.size(); ++i) (void)p.points[i];
                break;
            }
            case EMR_STRETCHDIBITS: (void)ReadBitmap(rec); break;
            case EMR_GDICOMMENT: (void)ReadComment(rec); break;
            case EMR_EXTCREATEFONTINDIRECTW: (void)ReadCreateFont(rec); break;
            case EMR_FILLRGN: (void)ReadRegion(rec); break;
            // Other types are listed in the result without a typed read.
            default: break;
        }
    }
    w.reachedEof = reader.ReachedEof();
    w.endReason = reader.EndReason();
    return w;
}

}  // namespace qel::emftest
