// Angle arcs and path outlines of the metafile renderer. A widened path is
// not turned into its outline: the record that fills it ends the path as
// written and strokes a copy of it instead (its construction operators, read
// back from the content stream), with the widening pen's width, style, caps
// and joins in the brush colour, which covers the same area.
// Flattening changes nothing that PDF draws: curves stay curves.
#include <cmath>
#include <string>

#include "pdf/file/PdfWrite.h"
#include "pdf/gdi/PdfEnum.h"
#include "platform/emf/EmfReader.h"

namespace qel {

using namespace emf;

namespace {

constexpr double kPi = 3.14159265358979323846;

// The path construction lines of a piece of content stream, one operator a
// line; other operators are left out.
std::string PathConstruction(std::string_view ops) {
    std::string out;
    while (!ops.empty()) {
        const size_t end = ops.find('\n');
        const std::string_view line = ops.substr(0, end);
        const size_t space = line.find_last_of(' ');
        const std::string_view op = space == std::string_view::npos ? line : line.substr(space + 1);
        if (op == "m" || op == "l" || op == "c" || op == "v" || op == "y" || op == "re" || op == "h") {
            out.append(line);
            out.push_back('\n');
        }
        if (end == std::string_view::npos) break;
        ops.remove_prefix(end + 1);
    }
    return out;
}

}  // namespace

void TPdfEnum::NoteBracketStart() {
    TPdfWrite* out = fPort.Out();
    fBracketStart = out ? out->Position() : -1;
}

void TPdfEnum::OnAngleArc(const TEmfRecord& rec) {
    const EmrAngleArc r = rec.As<EmrAngleArc>();
    const double radius = double(r.nRadius);
    const double start = double(r.eStartAngle), sweep = double(r.eSweepAngle);
    if (!std::isfinite(start) || !std::isfinite(sweep)) return;
    TEnumDCState& s = Current();
    TPdfCanvas& c = *fCanvas;
    const double cx = r.ptlCenter.x, cy = r.ptlCenter.y;
    // Angles count counterclockwise as seen with y pointing down the page.
    auto at = [&](double degrees, double& x, double& y) {
        const double a = degrees * kPi / 180;
        x = cx + radius * std::cos(a);
        y = cy - radius * std::sin(a);
    };
    NeedPen();
    StartToRecord();
    double x, y;
    at(start, x, y);
    fMap->LineToSingle(float(x), float(y));
    // A sweep past a full turn draws the circle again: at most two turns.
    const double total = std::fmax(-720.0, std::fmin(720.0, sweep));
    const int pieces = std::max(1, int(std::ceil(std::fabs(total) / 90)));
    const double step = total / pieces;
    const double k = 4.0 / 3 * std::tan(step * kPi / 180 / 4);
    for (int i = 0; i < pieces; ++i) {
        const double a0 = (start + step * i) * kPi / 180, a1 = (start + step * (i + 1)) * kPi / 180;
        const double x0 = cx + radius * std::cos(a0), y0 = cy - radius * std::sin(a0);
        const double x3 = cx + radius * std::cos(a1), y3 = cy - radius * std::sin(a1);
        const double x1 = x0 - k * radius * std::sin(a0), y1 = y0 - k * radius * std::cos(a0);
        const double x2 = x3 + k * radius * std::sin(a1), y2 = y3 + k * radius * std::cos(a1);
        const TPdfReplayMapping& m = *fMap;
        c.CurveToC(m.SingleToPageX(float(x1)), m.SingleToPageY(float(y1)), m.SingleToPageX(float(x2)),
                   m.SingleToPageY(float(y2)), m.SingleToPageX(float(x3)), m.SingleToPageY(float(y3)));
        x = x3;
        y = y3;
    }
    s.CurPos = {int32_t(std::lround(std::fmax(-2147483648.0, std::fmin(2147483647.0, x)))),
                int32_t(std::lround(std::fmax(-2147483648.0, std::fmin(2147483647.0, y))))};
    s.FigureOpen = false;
    fInLined = true;
    if (!c.NewPathFlag() && !s.Pen.IsNull)
        c.Stroke();
    else if (!c.NewPathFlag())
        DiscardPath();
}

void TPdfEnum::OnWidenPath(const TEmfRecord& rec) {
    if (rec.Type() != EMR_WIDENPATH) return;
    // Only a closed bracket's path can be widened, and only by a pen.
    const TEnumDCState& s = Current();
    if (s.Pen.IsNull) return;
    fPathWidened = true;
    fWidenPen = s.Pen;
    // The last line belongs to the path now: a pen change must not stroke it.
    fInLined = false;
}

bool TPdfEnum::PaintWidenedPath(uint32_t type) {
    TEnumDCState& s = Current();
    TPdfCanvas& c = *fCanvas;
    switch (type) {
        case EMR_FILLPATH:
        case EMR_STROKEANDFILLPATH: {
            fPathWidened = false;
            std::string path;
            if (Capturing()) {
                // The bracket was collected apart: its path comes after the pen.
                const std::string ops = EndPathCapture();
                if (!s.Brush.IsNull) path = PathConstruction(ops);
            }
            TPdfWrite* out = fPort.Out();
            if (path.empty() && out && fBracketStart >= 0 && !s.Brush.IsNull) {
                const std::string all = out->ToPDFString();
                if (size_t(fBracketStart) <= all.size())
                    path = PathConstruction(std::string_view(all).substr(size_t(fBracketStart)));
            }
            c.NewPath();
            if (!path.empty() && out) {
                const TEnumPen pen = s.Pen;
                s.Pen = fWidenPen;
                s.Pen.Color = s.Brush.Color;
                ApplyClip();
                NeedPen();
                out->Add(path);
                fPort.SetPathOpen(true);
                c.Stroke();
                s.Pen = pen;
            }
            c.SetNewPathFlag(false);
            s.FigureOpen = false;
            return true;
        }
        case EMR_BEGINPATH:
        case EMR_ABORTPATH:
        case EMR_STROKEPATH:
        case EMR_SELECTCLIPPATH:
            // Painted or used as the path it was.
            fPathWidened = false;
            return false;
        default: return false;
    }
}

}  // namespace qel
