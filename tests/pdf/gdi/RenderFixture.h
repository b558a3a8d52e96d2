// A document with one page and metafiles recorded in the test, replayed
// onto it: the base of the renderer tests.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pdf/QelPdf.h"
#include "pdf/gdi/PdfEnum.h"
#include "platform/emf/EmfWriter.h"
#include "platform/emf/TMetafile.h"

namespace qeltest {

using TDraw = std::function<void(qel::TEmfWriter&)>;

// The bytes of a plain record layout.
template <class T>
std::string Body(const T& v) {
    return std::string(reinterpret_cast<const char*>(&v), sizeof v);
}

// Overwrites every 32-bit word after the header of emf with each of values
// in turn and replays the result on a fresh page: whatever is raised, the
// replay stays one closed "q ... Q". Returns the number of replays.
inline size_t ReplayEveryCorruption(const std::string& emf, const std::vector<uint32_t>& values) {
    size_t runs = 0;
    for (size_t off = sizeof(qel::emf::EmrHeaderEx); off + 4 <= emf.size(); off += 4) {
        for (uint32_t v : values) {
            std::string bad = emf;
            bad.replace(off, 4, Body(v));
            qel::TMetafile mf;
            mf.SetBytes(bad);
            qel::TPdfDocument page;
            page.SetCompressionMethod(qel::TPdfCompressionMethod::cmNone);
            page.AddPage();
            try {
                page.Canvas()->RenderMetaFile(mf);
            } catch (const qel::Exception&) {}
            std::string s = page.Canvas()->Contents()->Writer().ToPDFString();
            EXPECT_GE(s.size(), 4u) << off;
            if (s.size() < 4) return runs;
            EXPECT_EQ(s.substr(0, 2), "q\n") << off;
            EXPECT_EQ(s.substr(s.size() - 2), "Q\n") << off;
            ++runs;
        }
    }
    return runs;
}

class TRenderFixture : public testing::Test {
protected:
    // A width x height pixel drawing on an A4 page at 96 pixels per inch.
    explicit TRenderFixture(int width = 400, int height = 300) : fWidth(width), fHeight(height) {
        doc.SetCompressionMethod(qel::TPdfCompressionMethod::cmNone);
        doc.AddPage();
    }

    std::string Record(const TDraw& draw) const {
        qel::TEmfWriter w(fWidth, fHeight);
        draw(w);
        return w.Finish();
    }

    // The content-stream bytes one replay of emf appends; render calls
    // RenderMetaFile with the options a test needs (plain ones by default).
    std::string Replay(const std::string& emf,
                       const std::function<void(qel::TPdfCanvas&, const qel::TMetafile&)>& render = {}) {
        qel::TMetafile mf;
        mf.SetBytes(emf);
        qel::TPdfWrite& out = doc.Canvas()->Contents()->Writer();
        std::string before = out.ToPDFString();
        if (render)
            render(*doc.Canvas(), mf);
        else
            doc.Canvas()->RenderMetaFile(mf);
        return out.ToPDFString().substr(before.size());
    }

    // The renderer after the records, to look at its state.
    std::unique_ptr<qel::TPdfEnum> Play(const TDraw& draw) {
        auto e = std::make_unique<qel::TPdfEnum>(doc.Canvas());
        e->BeginRender(fWidth, fHeight, 1, 1, 0, 0);
        e->Play(Record(draw));
        return e;
    }

    qel::TPdfDocument doc;
    int fWidth, fHeight;
};

}  // namespace qeltest
