// pdfsample: writes a small sample PDF with the engine.
//   pdfsample [OUT.pdf] [--pages N] [--pdf15] [--direct]
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "pdf/QelPdf.h"

// Parses the options, then writes a PDF of blank pages in one of two ways. By default it adds the
// pages to the document first and saves them in one call; with --direct it opens the output stream
// up front and alternates flushing a page with adding the next. Bad options exit with 2, failed
// writes with 1.
int main(int argc, char** argv) {
    std::string out = "sample.pdf";
    int pages = 1;
    bool pdf15 = false, direct = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--pages" && i + 1 < argc) {
            // Text that is not a number becomes 0 here and is turned down by the range check after
            // the loop.
            pages = std::atoi(argv[++i]);
        } else if (a == "--pdf15") {
            pdf15 = true;
        } else if (a == "--direct") {
            direct = true;
        } else if (a == "--help" || a == "-h") {
            std::cout << "usage: pdfsample [OUT.pdf] [--pages N] [--pdf15] [--direct]\n";
            return 0;
        } else if (!a.empty() && a[0] != '-') {
            out = a;
        } else {
            std::cerr << "pdfsample: unknown option " << a << "\n";
            return 2;
        }
    }
    if (pages < 1) {
        std::cerr << "pdfsample: --pages needs a number of at least 1\n";
        return 2;
    }
    qel::TPdfDocument doc;
    if (pdf15) doc.SetGeneratePDF15File(true);
    doc.Info()->SetTitle(u"Sample");
    if (!direct) {
        for (int i = 0; i < pages; ++i) doc.AddPage();
        if (!doc.SaveToFile(out)) {
            std::cerr << "pdfsample: cannot write " << out << "\n";
            return 1;
        }
    } else {
        try {
            qel::TFileStream file(out, qel::TFileMode::fmCreate);
            doc.AddPage();
            doc.SaveToStreamDirectBegin(file);
            // Starts at 1 because the first page was added before the save began: --pages 3 makes
            // two rounds of flush and add, and the end call follows the third page.
            for (int i = 1; i < pages; ++i) {
                doc.SaveToStreamDirectPageFlush(true);
                doc.AddPage();
            }
            doc.SaveToStreamDirectEnd();
            file.Close();
        } catch (const std::exception& e) {
            std::cerr << "pdfsample: " << e.what() << "\n";
            return 1;
        }
    }
    std::cout << out << "\n";
    return 0;
}
