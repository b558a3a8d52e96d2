// Rectangles in points: by their edges and by origin and size.
#pragma once

namespace qel {

struct TPdfRect {
    float Left = 0, Top = 0, Right = 0, Bottom = 0;
};
struct TPdfBox {
    float Left = 0, Top = 0, Width = 0, Height = 0;
};

}  // namespace qel
