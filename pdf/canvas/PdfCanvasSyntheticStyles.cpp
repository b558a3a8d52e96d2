// Synthetic bold and italic for TrueType fonts whose face lacks the style.
#include "pdf/canvas/PdfCanvas.h"

#include <cmath>

#include "pdf/document/PdfPage.h"
#include "pdf/file/PdfStream.h"
#include "pdf/fonts/PdfFontTrueType.h"

namespace qel {
namespace {

// Null covers three cases: no page, no font selected, and a font of another type, since
// dynamic_cast passes a null pointer through.
const TPdfFontTrueType* TrueTypeFont(const TPdfPage* page) {
    return page ? dynamic_cast<const TPdfFontTrueType*>(page->Font()) : nullptr;
}

}  // namespace

double TPdfCanvas::SyntheticBoldLine(double em) {
    // A fiftieth of the em up to 20 units; beyond, the line grows with the
    // root of the size, so large text is not thickened more than it needs.
    constexpr double kFull = 20;
    if (!(em > kFull)) return em / 50;
    return kFull / 50 * std::sqrt(em / kFull);
}

void TPdfCanvas::ResetStyleState() {
    fStyle = TStyleState{};
    fStyleStack.clear();
    fBoldInText = false;
    fTextMatrixScale = 1;
}

void TPdfCanvas::WriteStrokeColor(const TColorOperands& color) {
    if (color.Kind == 2)
        SetCMYKStrokeColor(color.C, color.M, color.Y, color.K);
    else
        SetRGBStrokeColor(color.Rgb);
    fStyle.Stroke = color;
}

bool TPdfCanvas::SyntheticItalic() const {
    const TPdfFontTrueType* font = TrueTypeFont(FPage);
    return font && font->SyntheticItalic();
}

void TPdfCanvas::MoveTextPointSlanted(double x, double y, bool slanted) {
    if (slanted)
        SetTextMatrix(1, 0, kSyntheticSlant, 1, x, y);
    else
        MoveTextPoint(x, y);
}

void TPdfCanvas::RealiseTextStyle() {
    if (!FPage) return;
    if (FContents && FPage->Font()) {
        const TContentFont want{FPage->Font(), FPage->FontSize()};
        if (!(FContents->ContentFont() == want)) {
            SetFontAndSize(FPage->Font()->ShortCut(), double(want.Size));
            FContents->SetContentFont(want);
        }
    }
    const TPdfFontTrueType* font = TrueTypeFont(FPage);
    const bool bold = font && font->SyntheticBold() && FPage->FontSize() > 0;
    if (!bold) {
        if (fStyle.SyntheticMode) {
            SetTextRenderingMode(TTextRenderingMode::trFill);
        }
        return;
    }
    // A rendering mode of the caller's own is left alone.
    if (fStyle.Mode != TTextRenderingMode::trFill && !fStyle.SyntheticMode) return;
    if (!fBoldInText) {
        fBeforeBold = fStyle;
        fBoldInText = true;
    }
    if (!fStyle.SyntheticMode) {
        SetTextRenderingMode(TTextRenderingMode::trFillThenStroke);
        fStyle.SyntheticMode = true;
    }
    // Less for glyphs of very many strokes.
    const double width = SyntheticBoldLine(double(FPage->FontSize()) * fTextMatrixScale) * fBoldStrength;
    if (fStyle.LineWidth != width) SetLineWidth(width);
    if (!(fStyle.Stroke == fStyle.Fill)) WriteStrokeColor(fStyle.Fill);
}

}  // namespace qel
