// Made writer-world-text.emf once (see ../README.md): text under world
// transforms that shear, mirror, stretch and turn the glyphs. Not part of
// the build.
#include <fstream>
#include <string>

#include "platform/emf/EmfWriter.h"

using namespace qel;
using namespace qel::emf;

namespace {

void Line(TEmfWriter& w, const XForm& world, int32_t x, int32_t y, const std::u16string& text, uint32_t color) {
    w.SetWorldTransform(world);
    w.SetTextColor(color);
    TEmfTextOut t;
    t.reference = {x, y};
    t.text = text;
    t.dx.assign(text.size(), 14);
    w.ExtTextOutW(t);
    // A box round the advances, in the same world: the glyphs stay inside.
    w.Rectangle(RectL{x, y, x + int32_t(14 * text.size()), y + 24});
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    TEmfWriter w(400, 300);
    LogFontW lf;
    lf.lfHeight = -20;
    lf.lfWeight = 400;
    SetFaceName(lf, u"Liberation Sans");
    w.SelectObject(w.CreateFontIndirect(lf));
    w.SelectObject(StockObject(NULL_BRUSH));
    w.SelectObject(w.CreatePen(PS_SOLID, 1, 0x808080));
    w.SetBkMode(TRANSPARENT);
    Line(w, XForm{}, 20, 20, u"Upright text", 0x000000);
    Line(w, XForm{1, 0, 0.5f, 1, -30, 0}, 20, 60, u"Sheared text", 0xC00000);
    Line(w, XForm{-1, 0, 0, 1, 400, 0}, 20, 100, u"Mirrored text", 0x008000);
    Line(w, XForm{2, 0, 0, 1, -20, 0}, 20, 140, u"Wide text", 0x0000C0);
    Line(w, XForm{0, 1.2f, -1.2f, 0, 390, 170}, 20, 20, u"Turned", 0x800080);
    Line(w, XForm{1, 0, 0, -1, 0, 480}, 20, 200, u"Upside down", 0x008080);
    std::ofstream(argv[1], std::ios::binary) << w.Finish();
    return 0;
}
