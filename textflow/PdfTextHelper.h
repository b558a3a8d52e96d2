// TPdfTextHelper: lays plain text out on the recorded pages of a GDI
// document, in centimetre margins, with wrapping, alignment, a first-line
// indent in widths of "中", line and paragraph spacing and page breaks.
// Every line is recorded with the advances it was fitted with (the glyphs'
// own, a shaped line's measured on its own, plus what the settings below
// add), so the line breaking measures exactly what is drawn.
// A tab advances to the next tab stop, every four widths of "中" from the
// margin (a tab on a stop goes to the following one); it is recorded as a
// space, so readers copy a space. Other C0 controls and DEL are drawn as
// U+FFFD. A paragraph that starts with U+3000 gets no first-line indent.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "textflow/LineFitter.h"

namespace qel {

class TCanvas;
class TFontStyles;
class TPdfDocumentGDI;
class TPdfPage;
class TThreadPool;

// taJustify spreads every line but a paragraph's last one (and one ended by
// a forced break) to the measure: evenly at word spaces and between CJK
// characters and their neighbours, never inside a Latin word or a cluster,
// inside a —— or …… pair, after the last character or before the line's
// last tab. A line with no such place is set as taLeft.
enum class TPdfTextAlign { taLeft, taCenter, taRight, taJustify };

class TPdfTextHelper {
public:
    // The document's current page must be page.
    TPdfTextHelper(TPdfDocumentGDI* pdfDoc, TPdfPage* page);
    ~TPdfTextHelper();
    TPdfTextHelper(const TPdfTextHelper&) = delete;
    TPdfTextHelper& operator=(const TPdfTextHelper&) = delete;

    void SetMargins(double left, double right, double top, double bottom);
    // size in points, fractional sizes (10.5) included.
    void SetFont(const std::u16string& name, double size, int32_t color, uint8_t style);
    void SetAlignment(TPdfTextAlign align) { FAlignment = align; }
    void SetLineSpacing(double spacing) { FLineSpacing = spacing; }
    void SetIndent(int chars) { FFirstLineIndentChars = chars; }
    void SetParagraphSpacing(double spacing) { FParagraphSpacing = spacing; }
    // Line pitch in ems of the font size: the line height is
    // Round(ems x the font's em in logical units). 0 (the default) uses the
    // line spacing, a multiple of the cell height.
    double LinePitch() const { return FLinePitch; }
    void SetLinePitch(double ems) { FLinePitch = ems; }
    // True (the default): every input line is followed by an empty entry
    // and a paragraph end. False: each input line is a paragraph, followed
    // by its line height and the paragraph spacing; a blank input line adds
    // one line height.
    bool EmptyEntries() const { return FEmptyEntries; }
    void SetEmptyEntries(bool on) { FEmptyEntries = on; }
    // One full stop or comma (。，、．,.) that does not fit may end a line,
    // hanging into the right margin; a justified line then fills the
    // measure without it.
    bool HangingPunctuation() const { return FHangingPunctuation; }
    void SetHangingPunctuation(bool on) { FHangingPunctuation = on; }
    // In a run of adjacent full-width punctuation each pair gives up the
    // blank half between its marks (。」 」「 ）， 、「; not 「」): the first
    // mark's advance loses half. The breaking measures the compressed
    // widths, so a line that fits once compressed is not broken early.
    bool PunctuationCompression() const { return FPunctuationCompression; }
    void SetPunctuationCompression(bool on) { FPunctuationCompression = on; }
    // Round(em / 4) between a CJK character and an adjacent Latin, Greek or
    // Cyrillic letter or digit (none at a space or punctuation), added to
    // the left one's advance and measured by the breaking; a line cut
    // between the two keeps none at its end.
    bool CjkLatinSpace() const { return FCjkLatinSpace; }
    void SetCjkLatinSpace(bool on) { FCjkLatinSpace = on; }
    // The page number (the page's place in the document, from 1), centred
    // under the measure in the middle of the bottom margin, in the helper's
    // font at 0.75 of its size without styles, with the margins of that
    // time; on the current page when the helper first writes on it and on
    // every page the helper adds. The page's font is restored.
    bool PageNumbers() const { return FPageNumbers; }
    void SetPageNumbers(bool on) { FPageNumbers = on; }
    // The font of the page numbers; size 0 (the default) takes the font in
    // force when a page is numbered at three quarters of its size.
    void SetPageNumberFont(const std::u16string& name, double size) {
        FPageNumberFontName = name;
        FPageNumberFontSize = size;
    }
    // Unicode by default.
    TPdfLineBreaking LineBreaking() const { return FLineBreaking; }
    void SetLineBreaking(TPdfLineBreaking mode) { FLineBreaking = mode; }
    void MoveTo(double xCM, double yCM);
    // Lays text out from the current position down; returns the line
    // advances made (lines, paragraph ends and empty entries; without empty
    // entries the lines and the blank input lines).
    int WriteText(const std::u16string& text);
    void WriteBlankLines(int lineCount);
    double GetCurrentYCM() const;
    int GetRemainingLines() const;

    int CurrentX() const { return FCurrentX; }
    int CurrentY() const { return FCurrentY; }
    TPdfPage* Page() const { return FPage; }

    // Logical units of x cm.
    int CMToLogical(double x) const;
    int GetPageBottom() const;
    int GetLineHeight() const;
    int GetFirstLineIndent() const;

private:
    int GetBaseLineHeight() const;
    // The canvas font's em in logical units.
    int GetEm() const;
    // The distance of the tab stops: four widths of "中".
    int GetTabStop() const;
    int PageWidthLogical() const;
    // The current page's number, once, when page numbers are on.
    void DrawPageNumber();
    struct TEntryAdvances;
    void MeasureEntry(std::u16string_view drawn, TEntryAdvances& a);
    // The advances a fitted line of the entry is drawn with, before any spreading.
    std::vector<int32_t> LineAdvances(std::u16string_view drawn, const TEntryAdvances& a, const TFittedLine& l,
                                      bool shaped);
    void NewPage();
    void CheckPageBreak();
    int FlowText(const std::u16string& text, int x0, int width, int y);
    // advances: those of s as measured for the fitting (empty to measure again).
    void DrawLine(std::u16string_view s, std::vector<int32_t> advances, int textWidth, int x, int y, int width,
                  int indent);
    void ApplyFont();
    // The worker that finds the break opportunities of long texts ahead of
    // the layout when the document has threads (TPdfDocument::ThreadCount
    // above 1); null with one thread or a short text.
    TThreadPool* BreakPool(const std::u16string& text);

    TPdfDocumentGDI* FPdfDoc;
    TPdfPage* FPage;
    TCanvas* FCanvas;
    double FParagraphSpacing = 0;
    double FLeftMarginCM = 2.5, FRightMarginCM = 2.5, FTopMarginCM = 2.5, FBottomMarginCM = 2.5;
    int FCurrentX = 0;
    int FCurrentY = 0;
    std::u16string FFontName;
    double FFontSize = 0;
    int32_t FFontColor = 0;
    uint8_t FFontStyle = 0;
    TPdfTextAlign FAlignment = TPdfTextAlign::taLeft;
    double FLineSpacing = 1.2;
    int FFirstLineIndentChars = 0;
    double FLinePitch = 0;
    bool FEmptyEntries = true;
    bool FHangingPunctuation = false;
    bool FPunctuationCompression = false;
    bool FCjkLatinSpace = false;
    bool FPageNumbers = false;
    TPdfPage* FNumberedPage = nullptr;  // the last page given its number
    std::u16string FPageNumberFontName;
    double FPageNumberFontSize = 0;
    TPdfLineBreaking FLineBreaking = TPdfLineBreaking::lbUnicode;
    std::unique_ptr<TThreadPool> FBreakPool;
};

// A font style set from its bits (bold 1, italic 2, underline 4, strike-out 8).
TFontStyles FontStylesFromBits(uint8_t bits);

// The line list of the flow: every input line followed by an empty entry.
std::vector<std::u16string> SplitFlowLines(const std::u16string& text);

}  // namespace qel
