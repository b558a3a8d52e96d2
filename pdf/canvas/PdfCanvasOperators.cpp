// The plain content-stream operators of TPdfCanvas.
#include "pdf/canvas/PdfCanvas.h"

#include <cmath>

#include "pdf/document/PdfPage.h"
#include "pdf/file/PdfStream.h"
#include "pdf/file/PdfWrite.h"

namespace qel {
namespace {

// Writes PDF content-stream operators, operands first, into the page's contents. Beside the stream
// it keeps a record of what the stream has set: the style with its stack, the page's text
// parameters, whether a path is open and whether a text object is. Later calls decide from that
// record what to write, so it has to change together with the operators. GSave pairs with GRestore
// and BeginText with EndText; path construction comes before the painting operator that consumes
// it.
constexpr float kBezierArc = 0.5522848f;

}  // namespace

// Null when the canvas has no contents. The operators then write nothing, though the setters that
// keep a record still update it.
TPdfWrite* TPdfCanvas::Out() const { return FContents ? &FContents->Writer() : nullptr; }

void TPdfCanvas::Op(const char* text) {
    if (TPdfWrite* w = Out()) w->Add(text);
}

void TPdfCanvas::GSave() {
    // The style and the content font are saved along with the operator, because Q brings back the
    // values the stream had at q and the record has to follow.
    fStyleStack.push_back(fStyle);
    if (FContents) FContents->SaveContentFont();
    Op("q\n");
}

void TPdfCanvas::GRestore() {
    // With nothing saved, the record returns to its defaults.
    if (fStyleStack.empty()) {
        fStyle = TStyleState{};
    } else {
        fStyle = fStyleStack.back();
        fStyleStack.pop_back();
    }
    if (FContents) FContents->RestoreContentFont();
    Op("Q\n");
}

void TPdfCanvas::ConcatToCTM(double a, double b, double c, double d, double e, double f, unsigned decimals) {
    if (TPdfWrite* w = Out())
        w->AddWithSpace(a, decimals)
            .AddWithSpace(b, decimals)
            .AddWithSpace(c, decimals)
            .AddWithSpace(d, decimals)
            .AddWithSpace(e, decimals)
            .AddWithSpace(f, decimals)
            .Add("cm\n");
}

void TPdfCanvas::SetFlat(uint8_t flatness) {
    if (TPdfWrite* w = Out()) w->Add(int(flatness)).Add(" i\n");
}

void TPdfCanvas::SetLineCap(TLineCapStyle lineCap) {
    if (TPdfWrite* w = Out()) w->Add(int(lineCap)).Add(" J\n");
}

void TPdfCanvas::SetDash(const std::vector<int>& dashArray, int phase) {
    TPdfWrite* w = Out();
    if (!w) return;
    w->Add('[');
    // An empty list, or one that starts with 0, is written as [], which means a solid line.
    if (!dashArray.empty() && dashArray[0] != 0)
        for (int v : dashArray) w->AddWithSpace(v);
    w->Add("] ").Add(phase).Add(" d\n");
}

void TPdfCanvas::SetDashLengths(const std::vector<double>& dashArray, double phase) {
    TPdfWrite* w = Out();
    if (!w) return;
    // PDF does not allow a dash array of zeros alone, so at least one length must survive
    // rounding. Lengths of 0.004 and 0.004 give a solid line, while 0 and 3 are written as they
    // are.
    bool visible = false;
    for (double v : dashArray) visible = visible || v >= 0.01;  // written as more than 0
    w->Add('[');
    if (visible)
        for (double v : dashArray) w->AddWithSpace(v);
    w->Add("] ").AddWithSpace(phase).Add("d\n");
}

void TPdfCanvas::SetLineJoin(TLineJoinStyle lineJoin) {
    if (TPdfWrite* w = Out()) w->Add(int(lineJoin)).Add(" j\n");
}

void TPdfCanvas::SetLineWidth(double lineWidth) {
    // Recorded even when nothing is written, since EndText compares this value to decide whether
    // the width must be set back.
    fStyle.LineWidth = lineWidth;
    if (TPdfWrite* w = Out()) w->AddWithSpace(lineWidth).Add("w\n");
}

void TPdfCanvas::SetMiterLimit(double miterLimit) {
    if (TPdfWrite* w = Out()) w->AddWithSpace(miterLimit).Add("M\n");
}

void TPdfCanvas::MoveTo(double x, double y) {
    // Each construction operator sets this flag, which tells Paint that there is a path to
    // consume.
    FPathOpen = true;
    if (TPdfWrite* w = Out()) w->AddWithSpace(x).AddWithSpace(y).Add("m\n");
}

void TPdfCanvas::LineTo(double x, double y) {
    FPathOpen = true;
    if (TPdfWrite* w = Out()) w->AddWithSpace(x).AddWithSpace(y).Add("l\n");
}

void TPdfCanvas::CurveToC(double x1, double y1, double x2, double y2, double x3, double y3) {
    FPathOpen = true;
    if (TPdfWrite* w = Out())
        w->AddWithSpace(x1).AddWithSpace(y1).AddWithSpace(x2).AddWithSpace(y2).AddWithSpace(x3).AddWithSpace(y3).Add(
            "c\n");
}

void TPdfCanvas::CurveToV(double x2, double y2, double x3, double y3) {
    FPathOpen = true;
    if (TPdfWrite* w = Out()) w->AddWithSpace(x2).AddWithSpace(y2).AddWithSpace(x3).AddWithSpace(y3).Add("v\n");
}

void TPdfCanvas::CurveToY(double x1, double y1, double x3, double y3) {
    FPathOpen = true;
    if (TPdfWrite* w = Out()) w->AddWithSpace(x1).AddWithSpace(y1).AddWithSpace(x3).AddWithSpace(y3).Add("y\n");
}

void TPdfCanvas::Rectangle(double x, double y, double width, double height) {
    FPathOpen = true;
    if (TPdfWrite* w = Out()) w->AddWithSpace(x).AddWithSpace(y).AddWithSpace(width).AddWithSpace(height).Add("re\n");
}

void TPdfCanvas::Closepath() { Op("h\n"); }

void TPdfCanvas::NewPath() {
    FNewPath = true;
    Paint("n\n");
}

// Painting uses up the path, so the flag is cleared. With FCleanPaths set, a second Stroke in a
// row writes nothing, because no path has been built since the first; without it the operator is
// written regardless.
void TPdfCanvas::Paint(const char* op) {
    if (FCleanPaths && !FPathOpen) return;
    FPathOpen = false;
    Op(op);
}

void TPdfCanvas::Stroke() { Paint("S\n"); }
void TPdfCanvas::ClosePathStroke() { Paint("s\n"); }
void TPdfCanvas::Fill() { Paint("f\n"); }
void TPdfCanvas::EoFill() { Paint("f*\n"); }
void TPdfCanvas::FillStroke() { Paint("B\n"); }
void TPdfCanvas::ClosepathFillStroke() { Paint("b\n"); }
void TPdfCanvas::EofillStroke() { Paint("B*\n"); }
void TPdfCanvas::ClosepathEofillStroke() { Paint("b*\n"); }
// Goes through Op and not Paint: W leaves the path in place until a painting operator or NewPath
// ends it, so the path must still count as open.
void TPdfCanvas::Clip() { Op("W\n"); }
void TPdfCanvas::EoClip() { Op("W*\n"); }

void TPdfCanvas::SetCharSpace(float charSpace) {
    // The page holds the value in force, and an unchanged one is not written again. The setters
    // for word space, scaling and leading work the same way.
    if (!FPage || FPage->CharSpace() == charSpace) return;
    FPage->SetCharSpace(charSpace);
    if (TPdfWrite* w = Out()) w->AddWithSpace(double(charSpace)).Add("Tc\n");
}

void TPdfCanvas::SetWordSpace(float wordSpace) {
    if (!FPage || FPage->WordSpace() == wordSpace) return;
    FPage->SetWordSpace(wordSpace);
    if (TPdfWrite* w = Out()) w->AddWithSpace(double(wordSpace)).Add("Tw\n");
}

void TPdfCanvas::SetHorizontalScaling(float hScaling) {
    if (!FPage || FPage->HorizontalScaling() == hScaling) return;
    FPage->SetHorizontalScaling(hScaling);
    if (TPdfWrite* w = Out()) w->Add(double(hScaling)).Add(" Tz\n");
}

void TPdfCanvas::SetLeading(float leading) {
    if (!FPage || FPage->Leading() == leading) return;
    FPage->SetLeading(leading);
    if (TPdfWrite* w = Out()) w->AddWithSpace(double(leading)).Add("TL\n");
}

void TPdfCanvas::SetFontAndSize(std::string_view fontShortCut, double size) {
    if (TPdfWrite* w = Out()) w->Add('/').Add(fontShortCut).Add(' ').AddWithSpace(size).Add("Tf\n");
}

void TPdfCanvas::SetTextRenderingMode(TTextRenderingMode mode) {
    fStyle.Mode = mode;
    fStyle.SyntheticMode = false;
    if (TPdfWrite* w = Out()) w->Add(int(mode)).Add(" Tr\n");
}

void TPdfCanvas::SetTextRise(uint16_t rise) {
    if (TPdfWrite* w = Out()) w->Add(int(rise)).Add(" Ts\n");
}

void TPdfCanvas::BeginText() {
    // BT starts with the identity text matrix, so the scale returns to 1 until SetTextMatrix
    // changes it.
    fTextMatrixScale = 1;
    fInTextObject = true;
    Op("BT\n");
}

void TPdfCanvas::EndText() {
    Op("ET\n");
    fInTextObject = false;
    if (!fBoldInText) return;
    // Give back what synthetic bold changed for the paths that follow.
    fBoldInText = false;
    // Written after ET and only where the value differs from the one saved in fBeforeBold.
    if (fStyle.LineWidth != fBeforeBold.LineWidth) SetLineWidth(fBeforeBold.LineWidth);
    if (!(fStyle.Stroke == fBeforeBold.Stroke)) WriteStrokeColor(fBeforeBold.Stroke);
}

// Td counts from the start of the current line, not from the end of the text shown: two moves of
// (0, -12) end 24 units below the first line.
void TPdfCanvas::MoveTextPoint(double tx, double ty) {
    if (TPdfWrite* w = Out()) w->AddWithSpace(tx).AddWithSpace(ty).Add("Td\n");
}

void TPdfCanvas::SetTextMatrix(double a, double b, double c, double d, double x, double y) {
    // The square root of the determinant's size is the mean scale. Doubling both axes gives 2; a
    // pure rotation or a mirror image gives 1.
    fTextMatrixScale = std::sqrt(std::fabs(a * d - b * c));
    if (TPdfWrite* w = Out())
        w->AddWithSpace(a).AddWithSpace(b).AddWithSpace(c).AddWithSpace(d).AddWithSpace(x).AddWithSpace(y).Add("Tm\n");
}

void TPdfCanvas::MoveToNextLine() { Op("T*\n"); }

void TPdfCanvas::SetRGBFillColor(TPdfColor value) {
    fStyle.Fill = TColorOperands{1, value};
    if (TPdfWrite* w = Out()) w->AddColorStr(uint32_t(value)).Add("rg\n");
}

void TPdfCanvas::SetRGBStrokeColor(TPdfColor value) {
    fStyle.Stroke = TColorOperands{1, value};
    if (TPdfWrite* w = Out()) w->AddColorStr(uint32_t(value)).Add("RG\n");
}

void TPdfCanvas::SetCMYKFillColor(int c, int m, int y, int k) {
    // Components are percentages: the record keeps them as given, and the stream gets fractions,
    // so 50 is written as 0.5.
    fStyle.Fill = TColorOperands{2, 0, c, m, y, k};
    if (TPdfWrite* w = Out())
        w->AddWithSpace(c / 100.0).AddWithSpace(m / 100.0).AddWithSpace(y / 100.0).AddWithSpace(k / 100.0).Add("k\n");
}

void TPdfCanvas::SetCMYKStrokeColor(int c, int m, int y, int k) {
    fStyle.Stroke = TColorOperands{2, 0, c, m, y, k};
    if (TPdfWrite* w = Out())
        w->AddWithSpace(c / 100.0).AddWithSpace(m / 100.0).AddWithSpace(y / 100.0).AddWithSpace(k / 100.0).Add("K\n");
}

// Builds the path from the corner (x, y) and the size, starting at the middle of the left side and
// coming back to it in four curves. Painting is left to the caller.
void TPdfCanvas::Ellipse(double x, double y, double width, double height) {
    float rx = float(width / 2), ry = float(height / 2);
    float cx = float(x + rx), cy = float(y + ry);
    // The distance of a control point from its end point as a share of the radius, at which a
    // cubic curve closely follows a quarter ellipse: about 55.2 for a radius of 100.
    const float k = kBezierArc;
    MoveTo(x, cy);
    CurveToC(x, cy - ry * k, cx - rx * k, y, cx, y);
    CurveToC(cx + rx * k, y, x + width, cy - ry * k, x + width, cy);
    CurveToC(x + width, cy + ry * k, cx + rx * k, y + height, cx, y + height);
    CurveToC(cx - rx * k, y + height, x, cy + ry * k, x, cy);
}

void TPdfCanvas::RoundRect(double x1, double y1, double x2, double y2, double cx, double cy) {
    // The corner sizes are full widths and heights of the corner ellipse, so they are halved to
    // radii: 10 gives 5. The mapping passes points through unchanged.
    RoundRectPath(x1, y1, x2, y2, cx / 2, cy / 2, kBezierArc, [](double x, double y, double& px, double& py) {
        px = x;
        py = y;
    });
}

// Lays the outline out in unmapped coordinates and sends each point through map just before it is
// written, so a caller can rotate or shift the shape. Curves are mapped by their control points,
// which is exact for affine maps.
void TPdfCanvas::RoundRectPath(double l, double t, double r, double b, double rx, double ry, double k,
                               const TPointMap& map) {
    double px, py;
    auto line = [&](double x, double y, bool move) {
        map(x, y, px, py);
        if (move)
            MoveTo(px, py);
        else
            LineTo(px, py);
    };
    auto curve = [&](double x1, double y1, double x2, double y2, double x3, double y3) {
        double p[6];
        map(x1, y1, p[0], p[1]);
        map(x2, y2, p[2], p[3]);
        map(x3, y3, p[4], p[5]);
        CurveToC(p[0], p[1], p[2], p[3], p[4], p[5]);
    };
    // With l = 0, r = 100 and rx = 10, the first edge runs from 10 to 90. The corner's first
    // control point then lies at 90 + 10 * k, or 95.52 for kBezierArc.
    line(l + rx, t, true);
    line(r - rx, t, false);
    curve(r - rx + rx * k, t, r, t + ry - ry * k, r, t + ry);
    line(r, b - ry, false);
    curve(r, b - ry + ry * k, r - rx + rx * k, b, r - rx, b);
    line(l + rx, b, false);
    curve(l + rx - rx * k, b, l, b - ry + ry * k, l, b - ry);
    line(l, t + ry, false);
    curve(l, t + ry - ry * k, l + rx - rx * k, t, l + rx, t);
    // The last curve already ends at the starting point; closing makes the two ends a join instead
    // of two line caps.
    Closepath();
}

}  // namespace qel
