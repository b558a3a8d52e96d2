// The program of every consumer project (copied beside its CMakeLists.txt):
// a program as a user of the engine writes it: a page of Chinese text with
// an embedded subset, saved to the file named by the first argument.
#include "pdf/QelPdf.h"

#include <iostream>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: consumer OUT.pdf\n";
        return 2;
    }
    qel::TPdfDocument doc;
    doc.SetEmbeddedTTF(true);
    doc.Info()->SetTitle(u"你好");
    doc.AddPage();
    if (!doc.Canvas()->SetFont("SimSun", 24, 0)) {
        std::cerr << "no font for SimSun\n";
        return 1;
    }
    doc.Canvas()->TextOutW(72, 720, u"你好，世界");
    return doc.SaveToFile(argv[1]) ? 0 : 1;
}
