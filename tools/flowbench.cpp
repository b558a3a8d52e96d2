// flowbench: times the text flow on long paragraphs without spaces, in
// both line breaking modes, to show the cost grows with the length only.
//   flowbench [LENGTH...]   (default 100000 200000 400000)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "pdf/gdi/PdfDocumentGDI.h"
#include "platform/canvas/Canvas.h"
#include "textflow/PdfTextHelper.h"

namespace {

// Chinese with its punctuation, no spaces; every 40th character a Latin
// word or a number joins in.
std::u16string Paragraph(size_t length, bool latin) {
    // 43 characters. The stride of 7 below shares no factor with 43, so all of them appear once
    // before the order repeats.
    const std::u16string han =
        u"春江潮水连海平上明月共生滟随波千万里何处无流宛转绕芳甸照花林皆似霰空霜不觉飞汀白沙看见";
    const std::u16string punct = u"，。、；：？！";
    std::u16string s;
    // The last round can overshoot the length by at most 8 characters, which the 16 spare ones
    // cover without a new allocation.
    s.reserve(length + 16);
    for (size_t i = 0; s.size() < length; ++i) {
        s += han[(i * 7) % han.size()];
        if (i % 9 == 8) s += punct[(i / 9) % punct.size()];
        // The two words alternate: i = 39 adds the number, i = 79 the Latin word.
        if (latin && i % 40 == 39) s += (i / 40) % 2 ? u"Unicode" : u"3.14159";
    }
    // Cuts the overshoot so that runs of the same length compare exactly, even if this splits the
    // last word.
    s.resize(length);
    return s;
}

// Builds a fresh document for each run, so no pages or cached state of the document carry over.
// Only WriteText lies between the two clock readings; setup and page count stay outside.
double Seconds(const std::u16string& text, qel::TPdfLineBreaking mode, int& lines, size_t& pages) {
    qel::TPdfDocumentGDI doc(false, 0, false, nullptr);
    qel::TPdfPage* page = doc.AddPage();
    doc.VCLCanvas()->Font().SetName(u"宋体");
    doc.VCLCanvas()->Font().SetSize(14);
    qel::TPdfTextHelper h(&doc, page);
    h.SetLineBreaking(mode);
    h.SetMargins(2, 2, 2, 2);
    auto t0 = std::chrono::steady_clock::now();
    lines = h.WriteText(text);
    auto t1 = std::chrono::steady_clock::now();
    pages = doc.RawPages().size();
    return std::chrono::duration<double>(t1 - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<size_t> lengths;
    for (int i = 1; i < argc; ++i) lengths.push_back(std::strtoul(argv[i], nullptr, 10));
    if (lengths.empty()) lengths = {100000, 200000, 400000};
    std::printf("%-8s %-6s %9s %7s %6s %9s %11s\n", "mode", "text", "length", "lines", "pages", "seconds", "us/1000ch");
    for (bool latin : {false, true})
        for (auto mode : {qel::TPdfLineBreaking::lbSimple, qel::TPdfLineBreaking::lbUnicode})
            for (size_t n : lengths) {
                std::u16string text = Paragraph(n, latin);
                int lines = 0;
                size_t pages = 0;
                double best = 1e9;
                // The best of three runs is least disturbed by other load on the machine.
                for (int run = 0; run < 3; ++run) best = std::min(best, Seconds(text, mode, lines, pages));
                // Seconds times 1e9 over the length is microseconds per 1000 characters: 0.05 s
                // for 100000 characters gives 500. If the cost is linear, this column stays level
                // as the length grows.
                std::printf("%-8s %-6s %9zu %7d %6zu %9.4f %11.1f\n",
                            mode == qel::TPdfLineBreaking::lbSimple ? "simple" : "unicode", latin ? "mixed" : "han", n,
                            lines, pages, best, best * 1e9 / double(n));
            }
    return 0;
}
