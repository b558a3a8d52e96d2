#include "textflow/PdfTextHelper.h"

#include <cmath>

#include "pdf/document/PdfPage.h"
#include "pdf/gdi/PdfDocumentGDI.h"
#include "platform/canvas/Canvas.h"
#include "platform/fonts/TextShaper.h"
#include "platform/sys/ThreadPool.h"
#include "textflow/BreakAhead.h"
#include "textflow/FlowEntries.h"

namespace qel {
namespace {

// The fields of two logical fonts that decide the advances agree.
bool SameMeasure(const TLogFont& a, const TLogFont& b) {
    return a.lfHeight == b.lfHeight && a.lfWidth == b.lfWidth && a.lfWeight == b.lfWeight && a.lfItalic == b.lfItalic &&
           a.lfCharSet == b.lfCharSet && a.lfPitchAndFamily == b.lfPitchAndFamily && a.lfFaceName == b.lfFaceName;
}

// Round to nearest, ties to even.
int RoundEven(long double v) { return int(std::nearbyint(v)); }

}  // namespace

TFontStyles FontStylesFromBits(uint8_t bits) {
    TFontStyles s;
    for (int i = 0; i < 4; ++i)
        if (bits & (1u << i)) s.Include(TFontStyle(i));
    return s;
}

std::vector<std::u16string> SplitFlowLines(const std::u16string& text) {
    std::vector<std::u16string> entries;
    TFlowEntries cursor(text);
    std::u16string_view entry;
    while (cursor.Next(entry)) entries.emplace_back(entry);
    return entries;
}

TPdfTextHelper::TPdfTextHelper(TPdfDocumentGDI* pdfDoc, TPdfPage* page)
    : FPdfDoc(pdfDoc), FPage(page), FCanvas(pdfDoc->VCLCanvas()) {
    TFont& f = FCanvas->Font();
    FFontName = f.Name();
    FFontSize = f.PointSize();
    FFontColor = f.Color();
    FFontStyle = f.Style().Bits();
    FCanvas->Brush().SetStyle(TBrushStyle::bsClear);
    MoveTo(FLeftMarginCM, FTopMarginCM);
}

TPdfTextHelper::~TPdfTextHelper() = default;

TThreadPool* TPdfTextHelper::BreakPool(const std::u16string& text) {
    // A text of a few lines is broken faster than a worker starts.
    constexpr size_t kLongText = 2048;
    const int threads = FPdfDoc->ThreadCount();
    if (FLineBreaking != TPdfLineBreaking::lbUnicode || threads <= 1 || text.size() < kLongText) return nullptr;
    // One worker keeps ahead of the layout: finding the breaks is a small
    // part of it, and each more thread costs memory.
    if (!FBreakPool) FBreakPool = std::make_unique<TThreadPool>(1);
    return FBreakPool.get();
}

int TPdfTextHelper::CMToLogical(double x) const {
    return RoundEven((long double)FPdfDoc->ScreenLogPixels() * x / 2.54L);
}

int TPdfTextHelper::GetPageBottom() const {
    return RoundEven((long double)FPage->PageHeight() * FPdfDoc->ScreenLogPixels() / 72) - CMToLogical(FBottomMarginCM);
}

int TPdfTextHelper::GetBaseLineHeight() const { return FCanvas->TextHeight(u"W"); }

int TPdfTextHelper::GetLineHeight() const { return RoundEven((long double)GetBaseLineHeight() * FLineSpacing); }

int TPdfTextHelper::GetFirstLineIndent() const {
    return FFirstLineIndentChars > 0 ? FCanvas->TextWidth(u"中") * FFirstLineIndentChars : 0;
}

void TPdfTextHelper::SetMargins(double left, double right, double top, double bottom) {
    FLeftMarginCM = left;
    FRightMarginCM = right;
    FTopMarginCM = top;
    FBottomMarginCM = bottom;
}

void TPdfTextHelper::ApplyFont() {
    TFont& f = FCanvas->Font();
    f.SetName(FFontName);
    f.SetPointSize(FFontSize);
    f.SetColor(FFontColor);
    f.SetStyle(FontStylesFromBits(FFontStyle));
}

void TPdfTextHelper::SetFont(const std::u16string& name, double size, int32_t color, uint8_t style) {
    FFontName = name;
    FFontSize = size;
    FFontColor = color;
    FFontStyle = style;
    ApplyFont();
}

void TPdfTextHelper::MoveTo(double xCM, double yCM) {
    FCurrentX = CMToLogical(xCM);
    FCurrentY = CMToLogical(yCM);
}

double TPdfTextHelper::GetCurrentYCM() const { return double(FCurrentY) * 2.54 / FPdfDoc->ScreenLogPixels(); }

int TPdfTextHelper::GetRemainingLines() const {
    int lh = GetLineHeight();
    if (lh <= 0) return 0;
    int n = (GetPageBottom() - FCurrentY) / lh;
    return n < 0 ? 0 : n;
}

void TPdfTextHelper::NewPage() {
    FPage = FPdfDoc->AddPage();
    FCanvas = FPdfDoc->VCLCanvas();
    ApplyFont();
    FCanvas->Brush().SetStyle(TBrushStyle::bsClear);
    FCurrentY = CMToLogical(FTopMarginCM);
}

void TPdfTextHelper::CheckPageBreak() {
    if (FCurrentY + GetLineHeight() > GetPageBottom()) NewPage();
}

void TPdfTextHelper::WriteBlankLines(int lineCount) {
    for (int i = 0; i < lineCount; ++i) {
        CheckPageBreak();
        FCurrentY += GetLineHeight();
    }
}

int TPdfTextHelper::WriteText(const std::u16string& text) {
    int x0 = CMToLogical(FLeftMarginCM);
    int w = RoundEven((long double)FPage->PageWidth() * FPdfDoc->ScreenLogPixels() / 72) - CMToLogical(FLeftMarginCM) -
            CMToLogical(FRightMarginCM);
    return FlowText(text, x0, w, FCurrentY);
}

void TPdfTextHelper::DrawLine(std::u16string_view s, std::vector<int32_t> advances, int textWidth, int x, int y,
                              int width, int indent) {
    switch (FAlignment) {
        case TPdfTextAlign::taLeft:
        case TPdfTextAlign::taJustify: break;
        case TPdfTextAlign::taCenter: x += (width - indent - textWidth) / 2; break;
        case TPdfTextAlign::taRight: x += width - indent - textWidth; break;
    }
    if (s.empty()) return;
    if (advances.empty())
        FCanvas->TextOut(x, y, s);
    else
        FCanvas->TextOut(x, y, s, std::move(advances));
}

int TPdfTextHelper::FlowText(const std::u16string& text, int x0, int width, int y) {
    const int lh = GetLineHeight();
    const int ind = GetFirstLineIndent();
    const int paraSpace = RoundEven((long double)lh * FParagraphSpacing);
    int count = 0;
    // The entries are read in place: the body is not copied.
    TFlowEntries entries(text);
    TBreakAhead breaks(text, BreakPool(text));
    // The page's bottom changes only with the page.
    int bottom = GetPageBottom();
    auto newPage = [&] {
        NewPage();
        y = FCurrentY;
        bottom = GetPageBottom();
    };
    std::u16string_view line;
    while (entries.Next(line)) {
        if (line.empty()) {
            if (y + lh > bottom) newPage();
            y += lh;
            ++count;
            continue;
        }
        TLogFont measured = FCanvas->Font().LogFont();
        std::vector<int32_t> advances = FCanvas->TextAdvances(line);
        // Shaped advances belong to the whole entry: each line is shaped again.
        const bool shaped = FCanvas->Shaping() && TextNeedsShaping(line);
        TLineFitter fitter = FLineBreaking == TPdfLineBreaking::lbUnicode
                                 ? TLineFitter(line, advances, breaks.Take(line))
                                 : TLineFitter(line, advances, FLineBreaking);
        bool first = true;
        while (!fitter.Done()) {
            if (y + lh > bottom) {
                newPage();
                // The page's font is the helper's, which may measure
                // differently from the canvas font the entry started with.
                TLogFont now = FCanvas->Font().LogFont();
                if (!SameMeasure(now, measured)) {
                    advances = FCanvas->TextAdvances(line);
                    fitter.SetAdvances(advances);
                    measured = now;
                }
            }
            int m = first && fitter.Position() == 0 ? ind : 0;
            TFittedLine l = fitter.Next(int64_t(width) - m);
            std::vector<int32_t> drawn;
            if (!shaped) drawn.assign(advances.begin() + long(l.Start), advances.begin() + long(l.End));
            DrawLine(line.substr(l.Start, l.End - l.Start), std::move(drawn), int(l.Width), x0 + m, y, width, m);
            ++count;
            if (l.Last) {
                y += paraSpace;
                break;
            }
            y += lh;
            first = false;
        }
        if (!entries.Done()) {
            if (y + lh > bottom) newPage();
            y += paraSpace;
            ++count;
        }
    }
    FCurrentY = y;
    return count;
}

}  // namespace qel
