// Synthetic bold and italic for TrueType fonts whose face lacks the style.
#include "pdf/canvas/PdfCanvas.h"

#include "pdf/document/PdfPage.h"
#include "pdf/file/PdfStream.h"
#include "pdf/fonts/PdfFontTrueType.h"

namespace qel {
namespace {

const TPdfFontTrueType* TrueTypeFont(const TPdfPage* page) {
    return page ? dynamic_cast<const TPdfFontTrueType*>(page->Font()) : nullptr;
}

}  // namespace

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
    // The line is in user space: 1/30 of the font size times the scale of
    // the text matrix, less for glyphs of very many strokes.
    const double width = double(FPage->FontSize()) * fTextMatrixScale / 30 * fBoldStrength;
    if (fStyle.LineWidth != width) SetLineWidth(width);
    if (!(fStyle.Stroke == fStyle.Fill)) WriteStrokeColor(fStyle.Fill);
}

}  // namespace qel
