#include "textflow/PdfTextHelper.h"

#include <cmath>

#include "pdf/document/PdfPage.h"
#include "pdf/gdi/PdfDocumentGDI.h"
#include "platform/Canvas.h"

namespace qel {
namespace {

// Round to nearest, ties to even.
int RoundEven(long double v) { return int(std::nearbyint(v)); }

// Splits at CR LF, lone CR and lone LF; a break at the very end starts no line.
std::vector<std::u16string> SplitLines(const std::u16string& s) {
    std::vector<std::u16string> lines;
    std::u16string cur;
    size_t i = 0;
    while (i < s.size()) {
        char16_t c = s[i];
        if (c == u'\r' || c == u'\n') {
            lines.push_back(cur);
            cur.clear();
            i += (c == u'\r' && i + 1 < s.size() && s[i + 1] == u'\n') ? 2 : 1;
        } else {
            cur.push_back(c);
            ++i;
        }
    }
    if (!cur.empty()) lines.push_back(cur);
    return lines;
}

}  // namespace

TFontStyles FontStylesFromBits(uint8_t bits) {
    TFontStyles s;
    for (int i = 0; i < 4; ++i)
        if (bits & (1u << i)) s.Include(TFontStyle(i));
    return s;
}

std::vector<std::u16string> SplitFlowLines(const std::u16string& text) {
    std::u16string a;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') continue;
        a.push_back(text[i]);
    }
    std::u16string joined;
    for (const std::u16string& line : SplitLines(a)) joined += line + u"\r\n";
    for (char16_t& c : joined)
        if (c == u'\r') c = u'\n';
    return SplitLines(joined);
}

TPdfTextHelper::TPdfTextHelper(TPdfDocumentGDI* pdfDoc, TPdfPage* page)
    : FPdfDoc(pdfDoc), FPage(page), FCanvas(pdfDoc->VCLCanvas()) {
    TFont& f = FCanvas->Font();
    FFontName = f.Name();
    FFontSize = f.Size();
    FFontColor = f.Color();
    FFontStyle = f.Style().Bits();
    FCanvas->Brush().SetStyle(TBrushStyle::bsClear);
    MoveTo(FLeftMarginCM, FTopMarginCM);
}

int TPdfTextHelper::CMToLogical(double x) const {
    return RoundEven((long double)FPdfDoc->ScreenLogPixels() * x / 2.54L);
}

int TPdfTextHelper::GetPageBottom() const {
    return RoundEven((long double)FPage->PageHeight() * FPdfDoc->ScreenLogPixels() / 72) -
           CMToLogical(FBottomMarginCM);
}

int TPdfTextHelper::GetBaseLineHeight() const { return FCanvas->TextHeight(u"W"); }

int TPdfTextHelper::GetLineHeight() const {
    return RoundEven((long double)GetBaseLineHeight() * FLineSpacing);
}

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
    f.SetSize(FFontSize);
    f.SetColor(FFontColor);
    f.SetStyle(FontStylesFromBits(FFontStyle));
}

void TPdfTextHelper::SetFont(const std::u16string& name, int size, int32_t color, uint8_t style) {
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

double TPdfTextHelper::GetCurrentYCM() const {
    return double(FCurrentY) * 2.54 / FPdfDoc->ScreenLogPixels();
}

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
    int w = RoundEven((long double)FPage->PageWidth() * FPdfDoc->ScreenLogPixels() / 72) -
            CMToLogical(FLeftMarginCM) - CMToLogical(FRightMarginCM);
    return FlowText(text, x0, w, FCurrentY);
}

void TPdfTextHelper::DrawLine(const std::u16string& s, int x, int y, int width, int indent) {
    int tw = FCanvas->TextWidth(s);
    switch (FAlignment) {
        case TPdfTextAlign::taLeft: break;
        case TPdfTextAlign::taCenter: x += (width - indent - tw) / 2; break;
        case TPdfTextAlign::taRight: x += width - indent - tw; break;
    }
    FCanvas->TextOut(x, y, s);
}

int TPdfTextHelper::FlowText(const std::u16string& text, int x0, int width, int y) {
    const int lh = GetLineHeight();
    const int ind = GetFirstLineIndent();
    const int paraSpace = RoundEven((long double)lh * FParagraphSpacing);
    int count = 0;
    std::vector<std::u16string> entries = SplitFlowLines(text);
    for (size_t e = 0; e < entries.size(); ++e) {
        const std::u16string& line = entries[e];
        const int n = int(line.size());
        if (n == 0) {
            if (y + lh > GetPageBottom()) {
                NewPage();
                y = FCurrentY;
            }
            y += lh;
            ++count;
            continue;
        }
        int p = 1;
        bool first = true;
        while (p <= n) {
            if (y + lh > GetPageBottom()) {
                NewPage();
                y = FCurrentY;
            }
            int m = first && p == 1 ? ind : 0;
            int x = x0 + m;
            int j = p;
            while (j <= n && m + FCanvas->TextWidth(line.substr(size_t(p - 1), size_t(j - p + 1))) <= width) ++j;
            if (j > n) {
                DrawLine(line.substr(size_t(p - 1)), x, y, width, m);
                y += paraSpace;
                ++count;
                break;
            }
            std::u16string s;
            if (j == p) {
                s = line.substr(size_t(p - 1), 1);
                p += 1;
            } else {
                int k = p;
                for (int q = j - 1; q >= p; --q)
                    if (line[size_t(q - 1)] == u' ') {
                        k = q;
                        break;
                    }
                if (k > p) {
                    s = line.substr(size_t(p - 1), size_t(k - p));
                    p = k + 1;
                } else {
                    s = line.substr(size_t(p - 1), size_t(j - p));
                    p = j;
                }
            }
            DrawLine(s, x, y, width, m);
            y += lh;
            ++count;
            first = false;
        }
        if (e + 1 < entries.size()) {
            if (y + lh > GetPageBottom()) {
                NewPage();
                y = FCurrentY;
            }
            y += paraSpace;
            ++count;
        }
    }
    FCurrentY = y;
    return count;
}

}  // namespace qel
