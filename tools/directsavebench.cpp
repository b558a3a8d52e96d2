// directsavebench: streams a document of recorded pages, each with a line of
// Chinese text, page by page, and reports its time and peak memory.
//   directsavebench [--whole] [PAGES] [OUTPUT.pdf]   (default 2000 pages, no file)
// --whole records every page first and saves the document in one call, for
// comparison.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "pdf/gdi/PdfDocumentGDI.h"
#include "platform/canvas/Canvas.h"
#include "platform/sys/Streams.h"

namespace {

// Counts the bytes and keeps none.
class TNullStream : public qel::TStream {
public:
    int64_t Read(void*, int64_t) override { return 0; }
    // Claims the full count as written, so the writer sees no short write; only the position moves
    // on.
    int64_t Write(const void*, int64_t count) override {
        fPos += count;
        return count;
    }
    int64_t Seek(int64_t offset, qel::TSeekOrigin origin) override {
        fPos = origin == qel::TSeekOrigin::soCurrent ? fPos + offset : offset;
        return fPos;
    }
    int64_t Size() override { return fPos; }
    void SetSize(int64_t) override {}

private:
    int64_t fPos = 0;
};

}  // namespace

int main(int argc, char** argv) {
    const bool whole = argc > 1 && std::string(argv[1]) == "--whole";
    // --whole is recognised only as the first argument. Dropping it puts PAGES at argv[1] and
    // OUTPUT.pdf at argv[2] in both modes.
    if (whole) {
        --argc;
        ++argv;
    }
    // Text that does not start with a number gives 0, which the check below turns into the usage
    // message and exit code 2.
    const long pages = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 2000;
    const std::string path = argc > 2 ? argv[2] : "";
    if (pages < 1) {
        std::fprintf(stderr, "usage: directsavebench [--whole] [PAGES] [OUTPUT.pdf]\n");
        return 2;
    }
    // The clock runs until after the try block, so building, saving and destroying the document
    // and its stream all count.
    auto t0 = std::chrono::steady_clock::now();
    try {
        qel::TPdfDocumentGDI doc;
        doc.SetEmbeddedTTF(true);
        std::unique_ptr<qel::TStream> out;
        if (path.empty())
            out = std::make_unique<TNullStream>();
        else
            out = std::make_unique<qel::TFileStream>(path, qel::TFileMode::fmCreate);
        // Direct saving begins before the first page, flushes after each one and ends after the
        // last, so the stream has to live through the whole loop.
        if (!whole) doc.SaveToStreamDirectBegin(*out);
        for (long i = 1; i <= pages; ++i) {
            doc.AddPage();
            qel::TCanvas* c = doc.VCLCanvas();
            c->Brush().SetStyle(qel::TBrushStyle::bsClear);
            c->Font().SetName(u"SimSun");
            c->Font().SetSize(12);
            std::u16string line = u"第";
            for (char d : std::to_string(i)) line.push_back(char16_t(d));
            line += u"页：春江潮水连海平，海上明月共潮生。";
            c->TextOut(40, 60, line);
            if (!whole) doc.SaveToStreamDirectPageFlush();
        }
        if (whole)
            doc.SaveToStream(*out);
        else
            doc.SaveToStreamDirectEnd();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "directsavebench: %s\n", e.what());
        return 1;
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // On Linux ru_maxrss is in kilobytes, hence the division by 1024. It is the peak of the whole
    // process, so the two modes need separate runs to be compared.
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    std::printf("%s pages %ld  seconds %.2f  peak_rss_mb %.1f\n", whole ? "whole" : "direct", pages, seconds,
                double(ru.ru_maxrss) / 1024.0);
    return 0;
}
