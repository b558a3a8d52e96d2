// Shared fixtures of the recording-canvas tests.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/canvas/MetafileCanvas.h"
#include "platform/emf/EmfReader.h"
#include "platform/emf/TMetafile.h"
#include "platform/fonts/Fonts.h"

namespace qel::canvastest {

// The metafile a canvas records on an A4 page (793 x 1123 at 96 per inch,
// or the same page at ppi) while fn draws.
inline std::string Record(const std::function<void(TCanvas&)>& fn, int ppi = 96) {
    TDeviceContext dc;
    TMetafile mf;
    mf.SetWidth(MulDiv(595, ppi, 72));
    mf.SetHeight(MulDiv(842, ppi, 72));
    {
        TMetafileCanvas canvas(mf, &dc, ppi);
        fn(canvas);
    }
    return mf.Bytes();
}

// Every record of a metafile, in order.
inline std::vector<TEmfRecord> Records(const std::string& emf) {
    std::vector<TEmfRecord> out;
    EnumEmfRecords(emf, [&](const TEmfRecord& r) { out.push_back(r); });
    return out;
}

inline std::vector<uint32_t> Types(const std::vector<TEmfRecord>& records) {
    std::vector<uint32_t> t;
    for (const TEmfRecord& r : records) t.push_back(r.Type());
    return t;
}

// Record type names, for readable failure messages.
inline std::vector<std::string> Names(const std::vector<uint32_t>& types) {
    std::vector<std::string> n;
    for (uint32_t t : types) n.push_back(EmfRecordName(t) ? EmfRecordName(t) : std::to_string(t));
    return n;
}

// The records strictly between the header and EOF.
inline std::vector<TEmfRecord> Body(const std::string& emf) {
    std::vector<TEmfRecord> r = Records(emf);
    if (r.size() >= 2) r = std::vector<TEmfRecord>(r.begin() + 1, r.end() - 1);
    return r;
}

inline std::vector<TEmfRecord> OfType(const std::string& emf, uint32_t type) {
    std::vector<TEmfRecord> out;
    for (const TEmfRecord& r : Records(emf))
        if (r.Type() == type) out.push_back(r);
    return out;
}

// Advances measured directly with the font layer: GetCharWidth32 of each
// character of the logical font.
inline std::vector<int32_t> LayerAdvances(const TLogFont& lf, std::u16string_view text) {
    TDeviceContext dc;
    HFONT f = CreateFontIndirect(lf);
    HFONT old = SelectObject(dc, f);
    std::vector<int32_t> dx;
    for (char16_t c : text) {
        int32_t w = -1;
        GetCharWidth32(dc, c, c, &w);
        dx.push_back(w);
    }
    SelectObject(dc, old);
    DeleteObject(f);
    return dx;
}

inline TTextMetric LayerMetrics(const TLogFont& lf) {
    TDeviceContext dc;
    HFONT f = CreateFontIndirect(lf);
    HFONT old = SelectObject(dc, f);
    TTextMetric tm;
    GetTextMetrics(dc, tm);
    SelectObject(dc, old);
    DeleteObject(f);
    return tm;
}

}  // namespace qel::canvastest
