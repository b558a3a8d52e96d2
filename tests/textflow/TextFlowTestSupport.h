// Shared fixtures of the text flow tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf/gdi/PdfDocumentGDI.h"
#include "pdf/gdi/PdfPageGDI.h"
#include "platform/canvas/Canvas.h"
#include "platform/emf/EmfReader.h"
#include "platform/emf/EmfRecords.h"

namespace qel::flowtest {

struct TDrawn {
    int X, Y;
    std::u16string Text;
    std::vector<int32_t> Dx;  // as recorded
};

// The text lines recorded on a page; closes the page's recording.
inline std::vector<TDrawn> DrawnLines(TPdfPageGDI* page) {
    page->CloseVCLCanvas();
    std::string emf = page->VCLMetaFileBytes();
    std::vector<TDrawn> out;
    TEmfReader reader(emf);
    TEmfRecord rec;
    while (reader.Next(rec)) {
        if (rec.Type() != EMR_EXTTEXTOUTW) continue;
        TEmfTextRecord t = ReadTextOut(rec);
        std::vector<int32_t> dx;
        for (uint32_t i = 0; i < t.dx.size(); ++i) dx.push_back(t.dx[i]);
        out.push_back({t.reference.x, t.reference.y, t.Text(), std::move(dx)});
    }
    return out;
}

// A document with one page whose canvas font is 宋体 at 14 points.
class TextFlowPage : public testing::Test {
protected:
    TextFlowPage() {
        page = doc.AddPage();
        doc.VCLCanvas()->Font().SetName(u"宋体");
        doc.VCLCanvas()->Font().SetSize(14);  // 19 pixels: Latin 10, 中 19
    }
    TPdfPageGDI* Page(size_t i) { return static_cast<TPdfPageGDI*>(doc.RawPages()[i]); }
    // The lines drawn on every page, in order.
    std::vector<TDrawn> AllLines() {
        std::vector<TDrawn> all;
        for (size_t i = 0; i < doc.RawPages().size(); ++i)
            for (TDrawn& d : DrawnLines(Page(i))) all.push_back(std::move(d));
        return all;
    }
    TPdfDocumentGDI doc;
    TPdfPageGDI* page;
};

}  // namespace qel::flowtest
