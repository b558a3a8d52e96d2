// textdemo: writes a page of mixed Latin and Chinese text through the canvas.
//   textdemo OUT.pdf [--no-embed] [--shape]
#include <iostream>
#include <string>

#include "pdf/QelPdf.h"

// Parses the options, draws the same five sample lines in two Chinese families on one page, and
// saves the document under the given name. With --shape it also draws an Arabic and a Hebrew line.
// Bad arguments exit with 2 before a document exists, a failed save with 1.
int main(int argc, char** argv) {
    std::string out;
    bool embed = true, shape = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--no-embed")
            embed = false;
        else if (a == "--shape")
            shape = true;
        else if (a == "--help" || a == "-h") {
            std::cout << "usage: textdemo OUT.pdf [--no-embed] [--shape]\n";
            return 0;
        } else if (!a.empty() && a[0] != '-' && out.empty())
            out = a;
        else {
            // A second file name ends up here too, as do an empty argument and a lone "-".
            std::cerr << "textdemo: unknown argument " << a << "\n";
            return 2;
        }
    }
    if (out.empty()) {
        std::cerr << "usage: textdemo OUT.pdf [--no-embed] [--shape]\n";
        return 2;
    }
    qel::TPdfDocument doc;
    doc.SetEmbeddedTTF(embed);
    doc.SetUseUniscribe(shape);
    doc.AddPage();
    qel::TPdfCanvas* c = doc.Canvas();
    const char16_t* lines[] = {u"Hi 中文", u"AB中文C", u"é€ü", u"，。《》", u"schwa ə"};
    // Each family takes 5 * 26 + 20 = 150 units, so the two blocks start at 780 and 630, and y is
    // 480 after them.
    float y = 780;
    for (const char* family : {"宋体", "黑体"}) {
        c->SetFont(family, 16, 0);
        for (const char16_t* line : lines) {
            c->TextOutW(60, y, line);
            y -= 26;
        }
        y -= 20;
    }
    if (shape) {
        // These two lines land at 480 and 454; y itself is not moved, as nothing is drawn after
        // them.
        c->SetFont("DejaVu Sans", 16, 0);
        c->TextOutW(60, y, u"مرحبا بالعالم");
        c->TextOutW(60, y - 26, u"שלום עולם");
    }
    if (!doc.SaveToFile(out)) {
        std::cerr << "textdemo: cannot write " << out << "\n";
        return 1;
    }
    std::cout << out << "\n";
    return 0;
}
