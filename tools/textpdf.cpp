// textpdf: lays a title and a body text out on A4 pages and writes a PDF.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

#include "app/TextPdfGenerator.h"
#include "platform/CodePages.h"

namespace {

const char* const kUsage =
    "usage: textpdf --title TEXT --body FILE -o OUT.pdf [options]\n"
    "  --title TEXT        the title, centred on the first page\n"
    "  --body FILE         the body text, UTF-8 (- for standard input)\n"
    "  -o, --output FILE   the PDF to write (\".pdf\" is appended unless the name holds it)\n"
    "  --title-font NAME   title font family (default 黑体)\n"
    "  --body-font NAME    body font family (default 宋体)\n"
    "  --font-size POINTS  size of both fonts (default 14)\n"
    "  --title-style STYLE title font style: a comma list of bold, italic,\n"
    "                      underline, strikeout; empty or regular for none\n"
    "  --body-style STYLE  body font style, the same way (default regular)\n"
    "  --no-embed          name the fonts only, do not embed them\n"
    "  -h, --help          this text\n";

// Every failure, a bad command line included, exits 1.
int Fail(const std::string& message) {
    std::cerr << "textpdf: " << message << "\n";
    return 1;
}

// The style bits of the font dialog (bold 1, italic 2, underline 4,
// strike-out 8) for a comma list; false names the first unknown word.
bool ParseStyle(const std::string& list, uint8_t& style, std::string& unknown) {
    style = 0;
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(',', start);
        if (end == std::string::npos) end = list.size();
        std::string word = list.substr(start, end - start);
        if (word == "bold") style |= 1;
        else if (word == "italic") style |= 2;
        else if (word == "underline") style |= 4;
        else if (word == "strikeout") style |= 8;
        else if (!word.empty() && word != "regular") {
            unknown = word;
            return false;
        }
        start = end + 1;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    qel::TGenerateRequest req;
    std::string bodyFile, output, title;
    int size = 14;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        if (a == "-h" || a == "--help") {
            std::cout << kUsage;
            return 0;
        } else if (a == "--title") {
            if (!value(title)) return Fail("--title needs a text");
        } else if (a == "--body") {
            if (!value(bodyFile)) return Fail("--body needs a file name");
        } else if (a == "-o" || a == "--output") {
            if (!value(output)) return Fail(a + " needs a file name");
        } else if (a == "--title-font") {
            if (!value(v)) return Fail("--title-font needs a name");
            req.TitleFont.Name = qel::Utf8ToUtf16(v);
        } else if (a == "--body-font") {
            if (!value(v)) return Fail("--body-font needs a name");
            req.BodyFont.Name = qel::Utf8ToUtf16(v);
        } else if (a == "--font-size") {
            if (!value(v)) return Fail("--font-size needs a number");
            char* end = nullptr;
            long n = std::strtol(v.c_str(), &end, 10);
            if (!end || *end || n < 1 || n > 500) return Fail("--font-size must be a whole number from 1 to 500");
            size = int(n);
        } else if (a == "--title-style" || a == "--body-style") {
            if (!value(v)) return Fail(a + " needs a style (bold, italic, underline, strikeout)");
            uint8_t style = 0;
            std::string unknown;
            if (!ParseStyle(v, style, unknown))
                return Fail(a + ": unknown style " + unknown + " (bold, italic, underline, strikeout, regular)");
            (a == "--title-style" ? req.TitleFont : req.BodyFont).Style = style;
        } else if (a == "--no-embed") {
            req.EmbedFonts = false;
        } else {
            return Fail("unknown option " + a + " (see --help)");
        }
    }
    if (output.empty()) return Fail("no output file given (-o OUT.pdf)");
    std::string body;
    if (bodyFile == "-") {
        body.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    } else if (!bodyFile.empty()) {
        std::ifstream in(bodyFile, std::ios::binary);
        if (!in) return Fail("cannot read the body file " + bodyFile);
        std::ostringstream ss;
        ss << in.rdbuf();
        body = ss.str();
    }
    if (body.size() >= 3 && body.compare(0, 3, "\xEF\xBB\xBF") == 0) body.erase(0, 3);
    req.Title = qel::Utf8ToUtf16(title);
    req.Body = qel::Utf8ToUtf16(body);
    req.TitleFont.Size = req.BodyFont.Size = size;
    req.FileName = qel::EnsureFileExtension(output, ".pdf");
    qel::TGenerateResult r = qel::GenerateTextPdf(req);
    if (!r.Saved) return Fail("cannot write " + req.FileName + ": " + r.Error);
    std::cout << req.FileName << "\n";
    return 0;
}
