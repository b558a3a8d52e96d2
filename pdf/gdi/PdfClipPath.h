// Clip paths of the replay are kept as the path operators that build them
// (page units): moving them and reading their extent.
#pragma once

#include <string_view>

namespace qel {

class TPdfWrite;

// Writes the path operators ops moved by (dx, dy) to out. False, with
// nothing written, when ops holds anything but path construction
// (m, l, c, v, y, re, h) with its operands.
bool WriteMovedPath(std::string_view ops, double dx, double dy, TPdfWrite& out);

// The box round every point of ops, control points included (so round the
// curves too). False when ops is not path construction or has no point.
bool PathBounds(std::string_view ops, double& x0, double& y0, double& x1, double& y1);

}  // namespace qel
