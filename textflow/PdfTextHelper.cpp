/*
 * Lays plain text out on a document's pages and draws it line by line. WriteText works out the
 * measure from the margins and hands the text to FlowText, which measures each entry, lets a
 * fitter choose the lines, and draws each one with the advances it was fitted with. Positions are
 * whole logical units, with y growing down the page; margins come in centimetres and page sizes in
 * points. The helper's font fields are the source for the canvas font, which ApplyFont sets again
 * after a new page or a page number. NewPage replaces both FPage and FCanvas, so neither may be
 * held across a page break.
 */
#include "textflow/PdfTextHelper.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "pdf/document/PdfPage.h"
#include "pdf/gdi/PdfDocumentGDI.h"
#include "platform/canvas/Canvas.h"
#include "platform/fonts/TextShaper.h"
#include "platform/sys/ThreadPool.h"
#include "textflow/BreakAhead.h"
#include "textflow/FlowEntries.h"
#include "textflow/LineAdjust.h"
#include "textflow/LinkBreaks.h"

namespace qel {
namespace {

// The fields of two logical fonts that decide the advances agree.
bool SameMeasure(const TLogFont& a, const TLogFont& b) {
    // FlowText asks this after a page break to decide whether the entry must be measured again. A
    // difference in a field not compared here, such as underline, does not cause that.
    return a.lfHeight == b.lfHeight && a.lfWidth == b.lfWidth && a.lfWeight == b.lfWeight && a.lfItalic == b.lfItalic &&
           a.lfCharSet == b.lfCharSet && a.lfPitchAndFamily == b.lfPitchAndFamily && a.lfFaceName == b.lfFaceName;
}

// Round to nearest, ties to even.
int RoundEven(long double v) { return int(std::nearbyint(v)); }

}  // namespace

// Bit i selects the style whose enumerator has the value i: 5 (binary 101) includes the values 0
// and 2. Bits above the fourth are ignored.
TFontStyles FontStylesFromBits(uint8_t bits) {
    TFontStyles s;
    for (int i = 0; i < 4; ++i)
        if (bits & (1u << i)) s.Include(TFontStyle(i));
    return s;
}

// Copies every view the cursor yields, so the list does not depend on text staying alive. FlowText
// walks the same kind of cursor without these copies.
std::vector<std::u16string> SplitFlowLines(const std::u16string& text) {
    std::vector<std::u16string> entries;
    TFlowEntries cursor(text);
    std::u16string_view entry;
    while (cursor.Next(entry)) entries.emplace_back(entry);
    return entries;
}

// Takes the canvas's present font as the helper's own, so text written before any SetFont keeps
// that look. The position starts at the default margins, which the member initialisers have
// already set when MoveTo runs.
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

// Defined here because the header only declares TThreadPool, and destroying the unique_ptr needs
// the complete type.
TPdfTextHelper::~TPdfTextHelper() = default;

// The pool is made for the first text that qualifies and kept for later ones. The length is
// counted in UTF-16 units, and a text of exactly 2048 already qualifies.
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

// At 96 units per inch, 2.5 cm is 94.49 units and becomes 94.
int TPdfTextHelper::CMToLogical(double x) const {
    return RoundEven((long double)FPdfDoc->ScreenLogPixels() * x / 2.54L);
}

// The page height is in points, 72 to the inch: 842 at 96 units per inch gives 1123, and a 2.5 cm
// margin leaves the bottom at 1029. The two parts are rounded separately.
int TPdfTextHelper::GetPageBottom() const {
    return RoundEven((long double)FPage->PageHeight() * FPdfDoc->ScreenLogPixels() / 72) - CMToLogical(FBottomMarginCM);
}

int TPdfTextHelper::GetBaseLineHeight() const { return FCanvas->TextHeight(u"W"); }

// A positive pitch takes precedence over the line spacing. Ties go to the even number: an em of 15
// with a pitch of 1.5 gives 22.5 and so 22.
int TPdfTextHelper::GetLineHeight() const {
    if (FLinePitch > 0) return RoundEven((long double)GetEm() * FLinePitch);
    return RoundEven((long double)GetBaseLineHeight() * FLineSpacing);
}

// In GDI a negative font height is the em itself, while a positive one is the cell height. In the
// second case the internal leading is taken off: a cell of 20 with a leading of 4 has an em of 16.
int TPdfTextHelper::GetEm() const {
    const int h = FCanvas->Font().Height();
    if (h < 0) return -h;
    const TTextMetric tm = FCanvas->TextMetrics();
    return tm.tmHeight - tm.tmInternalLeading;
}

int TPdfTextHelper::GetFirstLineIndent() const {
    return FFirstLineIndentChars > 0 ? FCanvas->TextWidth(u"中") * FFirstLineIndentChars : 0;
}

int TPdfTextHelper::GetTabStop() const { return FCanvas->TextWidth(u"中") * 4; }

// FNumberedPage makes repeated calls for the same page do nothing, so every writing method may
// call this first.
void TPdfTextHelper::DrawPageNumber() {
    if (!FPageNumbers || FNumberedPage == FPage) return;
    FNumberedPage = FPage;
    const std::vector<TPdfPage*>& pages = FPdfDoc->RawPages();
    // The page being written is normally the last one.
    size_t number = !pages.empty() && pages.back() == FPage
                        ? pages.size()
                        : size_t(std::find(pages.begin(), pages.end(), FPage) - pages.begin()) + 1;
    // Digits come out lowest first and are put in front: 12 gives "2", then "12".
    std::u16string digits;
    do {
        digits.insert(digits.begin(), char16_t(u'0' + number % 10));
        number /= 10;
    } while (number > 0);
    TFont& f = FCanvas->Font();
    if (FPageNumberFontSize > 0) {
        f.SetName(FPageNumberFontName);
        f.SetPointSize(FPageNumberFontSize);
    } else {
        f.SetPointSize(FFontSize * 0.75);
    }
    f.SetStyle(TFontStyles());
    // Measured only after the number's font is set, since the centring below depends on this
    // width.
    std::vector<int32_t> advances = FCanvas->TextAdvances(digits);
    const int w = int(std::accumulate(advances.begin(), advances.end(), int64_t(0)));
    const int left = CMToLogical(FLeftMarginCM);
    const int measure = PageWidthLogical() - left - CMToLogical(FRightMarginCM);
    const int top = GetPageBottom(), margin = CMToLogical(FBottomMarginCM);
    // Centred across the measure and within the bottom margin: with a left margin of 94, a measure
    // of 605 and a width of 14, the number starts at 94 + 295 = 389.
    FCanvas->TextOutExact(left + (measure - w) / 2, top + (margin - FCanvas->TextHeight(digits)) / 2, digits,
                          std::move(advances));
    // Puts the helper's font back, or the text that follows would be drawn in the number's size
    // and without its styles.
    ApplyFont();
}

int TPdfTextHelper::PageWidthLogical() const {
    return RoundEven((long double)FPage->PageWidth() * FPdfDoc->ScreenLogPixels() / 72);
}

// Does not move the current position: a new top margin shows from the next page on, the other
// margins as soon as they are next read.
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

// Counts whole lines only: from 94 to a bottom of 1029 with a line height of 20, 935 / 20 gives
// 46. A position below the bottom gives 0, and paragraph spacing is not taken into account.
int TPdfTextHelper::GetRemainingLines() const {
    int lh = GetLineHeight();
    if (lh <= 0) return 0;
    int n = (GetPageBottom() - FCurrentY) / lh;
    return n < 0 ? 0 : n;
}

// The canvas is fetched again after the page is added, and its font and brush are set before
// anything is drawn. The number comes last because it needs the new FPage and FCanvas.
void TPdfTextHelper::NewPage() {
    FPage = FPdfDoc->AddPage();
    FCanvas = FPdfDoc->VCLCanvas();
    ApplyFont();
    FCanvas->Brush().SetStyle(TBrushStyle::bsClear);
    FCurrentY = CMToLogical(FTopMarginCM);
    DrawPageNumber();
}

// A line that ends exactly on the page bottom still fits.
void TPdfTextHelper::CheckPageBreak() {
    if (FCurrentY + GetLineHeight() > GetPageBottom()) NewPage();
}

void TPdfTextHelper::WriteBlankLines(int lineCount) {
    DrawPageNumber();
    for (int i = 0; i < lineCount; ++i) {
        CheckPageBreak();
        FCurrentY += GetLineHeight();
    }
}

int TPdfTextHelper::WriteText(const std::u16string& text) {
    DrawPageNumber();
    int x0 = CMToLogical(FLeftMarginCM);
    int w = PageWidthLogical() - CMToLogical(FLeftMarginCM) - CMToLogical(FRightMarginCM);
    return FlowText(text, x0, w, FCurrentY);
}

// x already includes the indent, so the free room is width - indent - textWidth. With 605, 28 and
// 500 that is 77: a centred line moves by 38, a right-aligned one by 77.
void TPdfTextHelper::DrawLine(std::u16string_view s, std::vector<int32_t> advances, int textWidth, int x, int y,
                              int width, int indent) {
    switch (FAlignment) {
        case TPdfTextAlign::taLeft:
        case TPdfTextAlign::taJustify: break;
        case TPdfTextAlign::taCenter: x += (width - indent - textWidth) / 2; break;
        case TPdfTextAlign::taRight: x += width - indent - textWidth; break;
    }
    if (s.empty()) return;
    FCanvas->TextOutExact(x, y, s, std::move(advances));
}

// An entry's advances as the fitting and the drawing use them: the glyphs'
// own (base) and what the layout adds (extra: tabs, compression, the CJK-Latin
// space, which gap also holds on its own).
struct TPdfTextHelper::TEntryAdvances {
    std::vector<int32_t> base, extra, gap;
    std::vector<int32_t> Sum() const {
        std::vector<int32_t> s(base);
        for (size_t i = 0; i < s.size(); ++i) s[i] += extra[i];
        return s;
    }
};

// The CJK-Latin space is copied into extra before compression changes extra, so gap keeps the
// space alone for LineAdvances to take back. A quarter em rounds to even on ties: an em of 14
// gives 4, an em of 10 gives 2.
void TPdfTextHelper::MeasureEntry(std::u16string_view drawn, TEntryAdvances& a) {
    a.base = FCanvas->TextAdvances(drawn);
    a.extra.assign(drawn.size(), 0);
    a.gap.clear();
    if (FCjkLatinSpace) {
        a.gap.assign(drawn.size(), 0);
        AddCjkLatinSpace(drawn, RoundEven((long double)GetEm() / 4), a.gap);
        a.extra = a.gap;
    }
    if (FPunctuationCompression) CompressPunctuation(drawn, a.base, a.extra);
}

// The glyph advances are either cut from the entry's or, for shaped text, measured anew on the
// line alone. The extras come from the entry in both cases.
std::vector<int32_t> TPdfTextHelper::LineAdvances(std::u16string_view drawn, const TEntryAdvances& a,
                                                  const TFittedLine& l, bool shaped) {
    const std::u16string_view s = drawn.substr(l.Start, l.End - l.Start);
    std::vector<int32_t> adv;
    if (shaped)
        adv = FCanvas->TextAdvances(s);
    else
        adv.assign(a.base.begin() + long(l.Start), a.base.begin() + long(l.End));
    for (size_t i = 0; i < adv.size(); ++i) adv[i] += a.extra[l.Start + i];
    // A CJK-Latin pair cut by the break keeps no space at the line end.
    if (!a.gap.empty() && !adv.empty() && l.End < drawn.size()) {
        adv.back() -= a.gap[l.End - 1];
    }
    return adv;
}

int TPdfTextHelper::FlowText(const std::u16string& text, int x0, int width, int y) {
    const int lh = GetLineHeight();
    const int ind = GetFirstLineIndent();
    const int paraSpace = RoundEven((long double)lh * FParagraphSpacing);
    int count = 0;
    // The entries are read in place: the body is not copied.
    TFlowEntries entries(text, FEmptyEntries);
    TBreakAhead breaks(text, BreakPool(text));
    // The page's bottom changes only with the page.
    int bottom = GetPageBottom();
    // FlowText keeps its own y, so the top position NewPage stores in FCurrentY must be copied
    // back, together with the new page's bottom.
    auto newPage = [&] {
        NewPage();
        y = FCurrentY;
        bottom = GetPageBottom();
    };
    std::u16string_view line;
    TEntryAdvances a;
    while (entries.Next(line)) {
        if (line.empty()) {
            if (y + lh > bottom) newPage();
            y += lh;
            ++count;
            continue;
        }
        // A paragraph that brings its own ideographic spaces is not indented.
        const int indent = line[0] == u'\u3000' ? 0 : ind;
        // Offsets from the fitter, which works on drawn, are also used on line, so both must have
        // the same length.
        const std::u16string drawn = DrawnFlowText(line);
        const bool tabs = line.find(u'\t') != std::u16string_view::npos;
        TLogFont measured = FCanvas->Font().LogFont();
        MeasureEntry(drawn, a);
        // Shaped advances belong to the whole entry: each line is shaped again.
        const bool shaped = FCanvas->Shaping() && TextNeedsShaping(*FCanvas->ReferenceDevice(), drawn);
        // Justified lines may also break inside web and e-mail addresses,
        // which would otherwise leave a hole before them.
        TLineFitter fitter =
            FLineBreaking == TPdfLineBreaking::lbUnicode
                ? TLineFitter(drawn, a.Sum(),
                              FAlignment == TPdfTextAlign::taJustify ? WithLinkBreaks(drawn, breaks.Take(line))
                                                                     : breaks.Take(line))
                : TLineFitter(drawn, a.Sum(), FLineBreaking);
        fitter.SetHanging(FHangingPunctuation);
        bool first = true;
        while (!fitter.Done()) {
            bool remeasure = false;
            if (y + lh > bottom) {
                newPage();
                // The page's font is the helper's, which may measure
                // differently from the canvas font the entry started with.
                TLogFont now = FCanvas->Font().LogFont();
                if (!SameMeasure(now, measured)) {
                    MeasureEntry(drawn, a);
                    measured = now;
                    remeasure = true;
                }
            }
            const size_t pos = fitter.Position();
            int m = first && pos == 0 ? indent : 0;
            // Tab stops count from the margin of the line being fitted.
            if (tabs && line.find(u'\t', pos) != std::u16string_view::npos) {
                // The stops depend on where the line starts, so they are set again for each line
                // while a tab remains ahead.
                SetTabStops(line, a.base, a.extra, pos, m, GetTabStop());
                remeasure = true;
            }
            // The fitter was given a sum, not a itself, so changes to a reach it only through this
            // call.
            if (remeasure) fitter.SetAdvances(a.Sum());
            int64_t room = int64_t(width) - m;
            TFittedLine l = fitter.Next(room);
            std::vector<int32_t> adv = LineAdvances(drawn, a, l, shaped);
            int64_t w = std::accumulate(adv.begin(), adv.end(), int64_t(0));
            // A shaped line measures on its own, maybe wider than its part of
            // the entry: it is fitted again in less room until it fits.
            while (shaped && w > int64_t(width) - m + l.Hung && l.End > l.Start + 1 && room > 0) {
                // Takes off the overshoot: a line of 612 in a measure of 605 is tried again with 7
                // less room. Room shrinks on every pass, so the loop ends.
                room -= w - (int64_t(width) - m + l.Hung);
                // Without going back to the line's start, the fitter would continue after the
                // rejected line and lose its text.
                fitter.Rewind(l.Start);
                l = fitter.Next(room);
                adv = LineAdvances(drawn, a, l, shaped);
                w = std::accumulate(adv.begin(), adv.end(), int64_t(0));
            }
            if (FAlignment == TPdfTextAlign::taJustify && !l.Last && !l.Forced && l.End > l.Start) {
                // Adding l.Hung keeps the hanging mark outside the measure: with 605 of room and a
                // line of 600 that includes a hung 14, 19 units are spread. The original line is
                // passed because its tabs are spaces in drawn.
                const std::vector<int32_t> spread =
                    JustifySpread(line.substr(l.Start, l.End - l.Start), int64_t(width) - m + l.Hung - w, GetEm());
                for (size_t i = 0; i < adv.size(); ++i) adv[i] += spread[i];
                w = std::accumulate(adv.begin(), adv.end(), int64_t(0));
            }
            DrawLine(std::u16string_view(drawn).substr(l.Start, l.End - l.Start), std::move(adv), int(w), x0 + m, y,
                     width, m);
            ++count;
            if (l.Last) {
                // With empty entries, the entry that follows adds the line height, so only the
                // spacing is added here. For a line height of 20 and a spacing of 10, the next
                // paragraph starts 10 + 10 + 20 = 40 lower, against 30 without empty entries.
                y += FEmptyEntries ? paraSpace : lh + paraSpace;
                break;
            }
            y += lh;
            first = false;
        }
        if (FEmptyEntries && !entries.Done()) {
            if (y + lh > bottom) newPage();
            y += paraSpace;
            ++count;
        }
    }
    FCurrentY = y;
    return count;
}

}  // namespace qel
