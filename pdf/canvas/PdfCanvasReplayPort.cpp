/*
 * Lends a canvas to a form for the length of one callback: the page, stream, fonts, resources,
 * scale and style are swapped for the form's, the callback draws, and one shared lambda puts the
 * caller's back whether it returns or throws.
 */
#include "pdf/canvas/PdfCanvasReplayPort.h"

#include <utility>
#include <vector>

#include "pdf/xobjects/PdfForm.h"

namespace qel {

void TPdfCanvasReplayPort::DrawIntoForm(TPdfForm& form, TPdfPage& page, const std::function<void()>& draw) {
    TPdfCanvas& c = *fCanvas;
    TPdfPage* const oldPage = c.FPage;
    const float oldFactor = c.FFactor;
    // The form's stream starts afresh; the page's state comes back after it.
    const TPdfCanvas::TStyleState oldStyle = c.fStyle;
    // The moved-from stack is emptied by ResetStyleState, so the form's saved levels count from
    // zero.
    std::vector<TPdfCanvas::TStyleState> oldStyleStack = std::move(c.fStyleStack);
    c.ResetStyleState();
    c.FPage = &page;
    c.FPageFontList = form.FontList();
    TPdfDictionary* const oldFormResources = c.FFormResources;
    c.FFormResources = form.Resources();
    c.FContents = &form;
    c.FFactor = 1;
    auto giveBack = [&] {
        if (oldPage) {
            c.SetPage(oldPage);
        } else {
            c.FPage = nullptr;
            c.FContents = nullptr;
            c.FPageFontList = nullptr;
            c.FFactor = oldFactor;
        }
        // Set after SetPage, so the saved style has the last word.
        c.fStyle = oldStyle;
        c.fStyleStack = std::move(oldStyleStack);
        c.FFormResources = oldFormResources;
    };
    try {
        draw();
    } catch (...) {
        giveBack();
        throw;
    }
    giveBack();
}

}  // namespace qel
