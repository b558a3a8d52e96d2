// Path operators of clip paths, parsed back to move them or measure them.
#include "pdf/gdi/PdfClipPath.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <vector>

#include "pdf/file/PdfWrite.h"

namespace qel {
namespace {

// One operator and its operands.
struct TPathOp {
    // A view into the text given to Parse, not a copy, so the parsed operators must not outlive
    // that text.
    std::string_view name;
    std::vector<double> operands;
};

// Operands of a path-construction operator, or -1.
int OperandCount(std::string_view op) {
    if (op == "m" || op == "l") return 2;
    if (op == "c") return 6;
    if (op == "v" || op == "y" || op == "re") return 4;
    if (op == "h") return 0;
    return -1;
}

// Numbers gather in pending until a token that is not wholly a number arrives; that token must be
// an operator taking exactly that many. "1 2 m 3 4 l" gives two operators, while "1 2 3 m" fails
// with three numbers against two. An unknown word counts as -1, which no size equals.
bool Parse(std::string_view ops, std::vector<TPathOp>& out) {
    std::vector<double> pending;
    size_t i = 0;
    while (i < ops.size()) {
        while (i < ops.size() && (ops[i] == ' ' || ops[i] == '\n' || ops[i] == '\r' || ops[i] == '\t')) ++i;
        if (i >= ops.size()) break;
        size_t j = i;
        while (j < ops.size() && ops[j] != ' ' && ops[j] != '\n' && ops[j] != '\r' && ops[j] != '\t') ++j;
        const std::string_view token = ops.substr(i, j - i);
        i = j;
        double v = 0;
        const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), v);
        if (ec == std::errc() && end == token.data() + token.size()) {
            pending.push_back(v);
            continue;
        }
        if (OperandCount(token) != int(pending.size())) return false;
        out.push_back(TPathOp{token, pending});
        pending.clear();
    }
    // Numbers left without an operator fail, and so does a text with no operator in it.
    return pending.empty() && !out.empty();
}

// Whether operand i of op is an x (0) or y (1) coordinate, or neither (-1).
int AxisOf(const TPathOp& op, size_t i) {
    // Operands 2 and 3 of "re" are its width and height, which a move leaves alone: "10 20 30 40
    // re" moved by (5, 5) becomes "15 25 30 40 re".
    if (op.name == "re" && i >= 2) return -1;
    return int(i % 2);
}

}  // namespace

bool WriteMovedPath(std::string_view ops, double dx, double dy, TPdfWrite& out) {
    std::vector<TPathOp> parsed;
    // The whole text is parsed before the first write, which is what keeps out untouched on
    // failure.
    if (!Parse(ops, parsed)) return false;
    for (const TPathOp& op : parsed) {
        for (size_t i = 0; i < op.operands.size(); ++i) {
            const int axis = AxisOf(op, i);
            out.AddWithSpace(op.operands[i] + (axis == 0 ? dx : axis == 1 ? dy : 0));
        }
        out.Add(op.name).Add("\n");
    }
    return true;
}

bool PathBounds(std::string_view ops, double& x0, double& y0, double& x1, double& y1) {
    std::vector<TPathOp> parsed;
    if (!Parse(ops, parsed)) return false;
    bool any = false;
    const auto add = [&](double x, double y) {
        // The first point sets both corners, so the caller's values need no starting value;
        // without a point they stay as they were.
        if (!any) {
            x0 = x1 = x;
            y0 = y1 = y;
            any = true;
            return;
        }
        x0 = std::min(x0, x), x1 = std::max(x1, x);
        y0 = std::min(y0, y), y1 = std::max(y1, y);
    };
    for (const TPathOp& op : parsed) {
        if (op.name == "re") {
            const double* r = op.operands.data();
            add(r[0], r[1]);
            // The opposite corner is enough even for a negative size: "10 20 -5 8 re" spans x 5 to
            // 10 and y 20 to 28.
            add(r[0] + r[2], r[1] + r[3]);
            continue;
        }
        for (size_t i = 0; i + 1 < op.operands.size(); i += 2) add(op.operands[i], op.operands[i + 1]);
    }
    return any;
}

}  // namespace qel
