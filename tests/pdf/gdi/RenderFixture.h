// A document with one page and metafiles recorded in the test, replayed
// onto it: the base of the renderer tests.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "pdf/QelPdf.h"
#include "pdf/gdi/PdfEnum.h"
#include "platform/EmfWriter.h"
#include "platform/TMetafile.h"

namespace qeltest {

using TDraw = std::function<void(qel::TEmfWriter&)>;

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
        if (render) render(*doc.Canvas(), mf);
        else doc.Canvas()->RenderMetaFile(mf);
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
