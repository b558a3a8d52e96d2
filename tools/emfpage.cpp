// emfpage OUT.pdf OUT.emf: draws a demonstration page on the recording
// canvas of a GDI document, saves the document and the page's metafile.
#include <cstdio>
#include <fstream>
#include <string>

#include "pdf/gdi/PdfDocumentGDI.h"
#include "platform/canvas/Canvas.h"
#include "platform/emf/EmfRecords.h"

using namespace qel;

namespace {

struct TLine {
    std::u16string face;
    int points;
    TFontStyles style;
    TColor color;
    std::u16string text;
};

void DrawPage(TCanvas& c, TSize size) {
    const int margin = MulDiv(2, c.PixelsPerInch() * 100, 254);  // 2 cm
    const int right = size.cx - margin;
    c.Brush().SetStyle(TBrushStyle::bsClear);

    // Title, centred on the page.
    c.Font().SetName(u"黑体");
    c.Font().SetCharSet(GB2312_CHARSET);
    c.Font().SetSize(22);
    c.Font().SetColor(clNavy);
    c.SetTextAlign(emf::TA_CENTER | emf::TA_TOP);
    int y = margin;
    c.TextOut(size.cx / 2, y, u"录制画布演示页 Recording canvas demo");
    y += c.TextHeight(u"W") * 3 / 2;

    // Lines in several faces, sizes and styles, left-aligned.
    const TLine lines[] = {
        {u"宋体", 10, {}, clBlack, u"宋体 10 磅：中文与 Latin text 混排。"},
        {u"宋体", 14, {TFontStyle::fsBold}, clBlack, u"宋体 14 磅 粗体 Bold"},
        {u"楷体", 16, {TFontStyle::fsItalic}, clMaroon, u"楷体 16 磅 斜体 Italic"},
        {u"Arial", 12, {}, clBlack, u"Arial 12 pt: The quick brown fox jumps over the lazy dog."},
        {u"Arial", 12, {TFontStyle::fsBold, TFontStyle::fsItalic}, clGreen, u"Arial 12 pt bold italic"},
        {u"Times New Roman", 18, {TFontStyle::fsUnderline}, clBlack, u"Times New Roman 18 pt underlined"},
        {u"Courier New", 11, {TFontStyle::fsStrikeOut}, clRed, u"Courier New 11 pt struck out"},
    };
    c.SetTextAlign(emf::TA_LEFT | emf::TA_TOP);
    for (const TLine& l : lines) {
        c.Font().SetName(l.face);
        c.Font().SetSize(l.points);
        c.Font().SetStyle(l.style);
        c.Font().SetColor(l.color);
        c.TextOut(margin, y, l.text);
        y += c.TextHeight(l.text) * 6 / 5;
    }

    // The same line three times: left, centred and right between the margins.
    c.Font().SetName(u"宋体");
    c.Font().SetSize(12);
    c.Font().SetStyle({});
    c.Font().SetColor(clBlack);
    y += c.TextHeight(u"W");
    const std::u16string sample = u"对齐 Alignment";
    const int boxTop = y - 4;
    c.TextOut(margin, y, u"左对齐 " + sample);
    y += c.TextHeight(sample) * 3 / 2;
    c.SetTextAlign(emf::TA_CENTER | emf::TA_TOP);
    c.TextOut((margin + right) / 2, y, u"居中 " + sample);
    y += c.TextHeight(sample) * 3 / 2;
    c.SetTextAlign(emf::TA_RIGHT | emf::TA_TOP);
    c.TextOut(right, y, u"右对齐 " + sample);
    y += c.TextHeight(sample) * 3 / 2;
    c.SetTextAlign(emf::TA_LEFT | emf::TA_TOP);

    // A frame around the aligned lines, and a filled box with a caption on it.
    c.Pen().SetColor(clBlue);
    c.Pen().SetWidth(2);
    c.Rectangle(margin - 6, boxTop, right + 6, y);
    y += c.TextHeight(u"W");
    c.Brush().SetStyle(TBrushStyle::bsSolid);
    c.Brush().SetColor(TColor(0xE0F0FF));
    c.Pen().SetColor(clGray);
    c.Pen().SetWidth(1);
    int h = c.TextHeight(u"W") * 2;
    c.Rectangle(margin, y, margin + (right - margin) / 2, y + h);
    c.Brush().SetStyle(TBrushStyle::bsClear);
    c.TextOut(margin + 8, y + h / 4, u"矩形内的文字 Text in a box");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: emfpage OUT.pdf OUT.emf\n");
        return 2;
    }
    try {
        TPdfDocumentGDI doc;
        // The fonts are stand-ins: embed them so that every viewer draws them.
        doc.SetEmbeddedTTF(true);
        TPdfPageGDI* page = doc.AddPage();
        DrawPage(*doc.VCLCanvas(), doc.VCLCanvasSize());
        if (!doc.SaveToFile(argv[1])) {
            std::fprintf(stderr, "emfpage: cannot write %s\n", argv[1]);
            return 1;
        }
        // Saving leaves the page's drawing stored.
        std::string emf = page->VCLMetaFileBytes();
        std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
        out.write(emf.data(), std::streamsize(emf.size()));
        out.close();
        if (!out) {
            std::fprintf(stderr, "emfpage: cannot write %s\n", argv[2]);
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "emfpage: %s\n", e.what());
        return 1;
    }
    return 0;
}
