// Writes an enhanced metafile into memory, one record per call.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/emf/EmfRecords.h"

namespace qel {

// The reference device the drawing is recorded for: its resolution and its
// full size (a screen, by default 1920 x 1080 pixels at 96 per inch).
struct TEmfDevice {
    int32_t pixelsPerInchX = 96;
    int32_t pixelsPerInchY = 96;
    int32_t horzRes = 1920;
    int32_t vertRes = 1080;
};

// One EXTTEXTOUTW call. Coordinates are logical units.
struct TEmfTextOut {
    emf::PointL reference;    // where the text starts (unused with TA_UPDATECP)
    uint32_t options = 0;     // ETO_* flags
    emf::RectL clip;          // rcl: the opaque / clipping rectangle, empty when unused
    std::u16string text;      // UTF-16 code units, or glyph indices with ETO_GLYPH_INDEX
    std::vector<int32_t> dx;  // one advance per code unit; required
    // Bounds of the drawn text; computed from the advances, the alignment
    // and the selected font when absent. Never wider than the advance sum.
    std::optional<emf::RectL> bounds;
};

// Records are appended in call order after a header; Finish() adds EMR_EOF
// and fills in the header's byte, record and handle counts. Every record is
// padded to a multiple of 4 bytes. Object indices are allocated here: a
// creation call returns the lowest free index (from 1), DeleteObject frees it.
// Bounds are computed for a drawing recorded in MM_TEXT without a world
// transform, where logical units are device pixels.
class TEmfWriter {
public:
    // A picture of width x height pixels of the device; the header's frame is
    // that size in .01 mm.
    TEmfWriter(int32_t width, int32_t height, const TEmfDevice& device = {});

    // Replaces the header's frame (.01 mm) and bounds (device pixels, inclusive).
    void SetFrame(const emf::RectL& frame);
    void SetBounds(const emf::RectL& bounds);

    // Objects. Each creation returns the object's index.
    uint32_t CreateFontIndirect(const emf::LogFontW& font);
    uint32_t CreatePen(uint32_t style, int32_t width, uint32_t color);
    uint32_t ExtCreatePen(uint32_t style, uint32_t width, uint32_t color, uint32_t brushStyle = emf::BS_SOLID,
                          uint32_t hatch = 0, const std::vector<uint32_t>& styleEntries = {});
    uint32_t CreateBrushIndirect(uint32_t style, uint32_t color, uint32_t hatch = 0);
    // An index from a creation call, or emf::StockObject(n).
    void SelectObject(uint32_t index);
    // Deletes a created object and frees its index; stock objects are refused.
    void DeleteObject(uint32_t index);

    // State.
    void SetTextColor(uint32_t color);
    void SetBkColor(uint32_t color);
    void SetBkMode(uint32_t mode);
    void SetTextAlign(uint32_t align);
    void SetMapMode(uint32_t mode);
    void SetPolyFillMode(uint32_t mode);
    void SetStretchBltMode(uint32_t mode);
    void SetWindowExtEx(int32_t cx, int32_t cy);
    void SetWindowOrgEx(int32_t x, int32_t y);
    void SetViewportExtEx(int32_t cx, int32_t cy);
    void SetViewportOrgEx(int32_t x, int32_t y);
    void SaveDC();
    // Negative: that many levels back; positive: the absolute level (1 = first save).
    void RestoreDC(int32_t relative = -1);
    void SetWorldTransform(const emf::XForm& xform);
    void ModifyWorldTransform(const emf::XForm& xform, uint32_t mode);
    void IntersectClipRect(const emf::RectL& rect);

    // Drawing.
    void MoveToEx(int32_t x, int32_t y);
    void LineTo(int32_t x, int32_t y);
    void Rectangle(const emf::RectL& box);
    void Ellipse(const emf::RectL& box);
    // The 16-bit record form when every point fits, else the 32-bit form.
    void Polygon(const std::vector<emf::PointL>& points);
    void Polyline(const std::vector<emf::PointL>& points);
    // Point count must be a multiple of 3.
    void PolyBezierTo(const std::vector<emf::PointL>& points);
    // A region of rectangles filled with a brush (an index or a stock object).
    void FillRgn(uint32_t brush, const std::vector<emf::RectL>& rects);
    void ExtTextOutW(const TEmfTextOut& text);
    // bmi is the BITMAPINFO (header and colour table), bits the pixel rows.
    void StretchDIBits(int32_t xDest, int32_t yDest, int32_t cxDest, int32_t cyDest, int32_t xSrc, int32_t ySrc,
                       int32_t cxSrc, int32_t cySrc, std::string_view bmi, std::string_view bits,
                       uint32_t usage = emf::DIB_RGB_COLORS, uint32_t rop = emf::SRCCOPY);
    void GdiComment(std::string_view data);

    // Any other record: type and the bytes after the 8-byte record header.
    void Record(uint32_t type, std::string_view payload);

    // Appends EMR_EOF, completes the header and hands out the bytes. The
    // writer accepts no more records afterwards.
    std::string Finish();

    uint32_t RecordCount() const { return fRecords; }
    // Highest object index ever used plus one (at least 1).
    uint32_t HandleCount() const { return fMaxHandle + 1; }
    bool Finished() const { return fFinished; }

private:
    struct State {
        uint32_t textAlign = 0;
        int32_t fontHeight = 16;  // the default font's, until one is selected
        emf::PointL curPos;
    };
    struct Object {
        bool used = false;
        bool font = false;
        int32_t fontHeight = 0;
    };

    void Append(uint32_t type, std::string_view payload);
    template <class T>
    void Put(uint32_t type, const T& rec);
    void DWordRecord(uint32_t type, uint32_t value);
    void PointRecord(uint32_t type, int32_t x, int32_t y);
    void Poly(uint32_t type16, uint32_t type32, const std::vector<emf::PointL>& points, const emf::PointL* from);
    uint32_t Allocate(bool font, int32_t fontHeight);
    void CheckOpen() const;

    std::string fData;
    uint32_t fRecords = 0;
    uint32_t fMaxHandle = 0;
    bool fFinished = false;
    float fTextScaleX = 0, fTextScaleY = 0;
    std::vector<Object> fObjects;  // slot i is index i + 1
    std::vector<State> fStack;     // fStack.back() is the current state
};

}  // namespace qel
