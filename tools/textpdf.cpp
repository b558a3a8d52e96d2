// textpdf: lays a title and a body text out on A4 pages and writes a PDF.
#include <malloc.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <system_error>

#include "generator/BodyText.h"
#include "generator/TextPdfGenerator.h"
#include "platform/sys/ReplacingFile.h"
#include "platform/text/CodePages.h"

namespace {

const char* const kUsage =
    "usage: textpdf --title TEXT --body FILE -o OUT.pdf [options]\n"
    "  --title TEXT        the title, centred on the first page\n"
    "  --body FILE         the body text (- for standard input): UTF-8, or UTF-16\n"
    "                      LE/BE with a byte order mark; refused as not text when\n"
    "                      it holds a NUL or more than 1 % malformed characters\n"
    "  --max-body-mb N     refuse a body larger than N MB (default 256)\n"
    "  -o, --output FILE   the PDF to write (\".pdf\" is appended unless the name holds it)\n"
    "  --title-font NAME   title font family (default 黑体)\n"
    "  --body-font NAME    body font family (default 宋体)\n"
    "  --font-size POINTS  size of both fonts (default 14), from 1 to 500;\n"
    "                      fractions such as 10.5 or 7.5 are kept\n"
    "  --title-size POINTS title font size (default: --font-size)\n"
    "  --body-size POINTS  body font size (default: --font-size)\n"
    "  --title-style STYLE title font style: a comma list of bold, italic,\n"
    "                      underline, strikeout; empty or regular for none\n"
    "  --body-style STYLE  body font style, the same way (default regular)\n"
    "  --layout NAME       parts (default): left-aligned paragraphs, each input\n"
    "                      line followed by an empty line; book: justified\n"
    "                      lines 1.7 em apart, paragraphs only at blank input\n"
    "                      lines, hanging punctuation, page numbers\n"
    "  --page-numbers      page numbers in the bottom margin (either layout)\n"
    "  --cjk-latin-space   a quarter em between Chinese and Latin runs\n"
    "  --no-embed          name the fonts only, do not embed them\n"
    "  --allow-missing-glyphs  write the file even when no installed font has\n"
    "                      some characters (they show as empty boxes); without\n"
    "                      it such characters are named and nothing is written\n"
    "  --threads N         threads the save uses (default: the machine's cores;\n"
    "                      1 does everything on the calling thread); the file's\n"
    "                      bytes do not depend on it\n"
    "  -h, --help          this text\n"
    "Options with a value also take it as --option=VALUE.\n";

// The temporary file of the save in progress, for the signal handler: the
// path is copied while the signals are blocked.
char gTempPath[4096];
volatile sig_atomic_t gHaveTemp = 0;

void BlockSignals(bool block) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    sigprocmask(block ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}

void TempHook(const char* path) {
    BlockSignals(true);
    gHaveTemp = 0;
    if (path && std::strlen(path) < sizeof gTempPath) {
        std::strcpy(gTempPath, path);
        gHaveTemp = 1;
    }
    BlockSignals(false);
}

// Removes the temporary file, then dies of the signal.
void OnSignal(int sig) {
    if (gHaveTemp) unlink(gTempPath);
    signal(sig, SIG_DFL);
    raise(sig);
}

void InstallSignalHandlers() {
    struct sigaction sa {};
    sa.sa_handler = &OnSignal;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
    qel::TReplacingFile::SetTempHook(&TempHook);
}

// Why the target may not be written, or empty: an existing file must be
// writable by the user and not write-protected (no write bit at all), and
// its folder writable.
std::string TargetProblem(const std::string& target) {
    struct stat st {};
    if (stat(target.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return target + " is a folder";
        if (access(target.c_str(), W_OK) != 0 || (st.st_mode & 0222) == 0)
            return target + " is write-protected: it is not replaced";
    }
    std::string dir = ".";
    if (size_t slash = target.rfind('/'); slash != std::string::npos) dir = slash == 0 ? "/" : target.substr(0, slash);
    if (access(dir.c_str(), W_OK | X_OK) != 0) return "cannot write in the folder " + dir;
    return {};
}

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
        if (word == "bold")
            style |= 1;
        else if (word == "italic")
            style |= 2;
        else if (word == "underline")
            style |= 4;
        else if (word == "strikeout")
            style |= 8;
        else if (!word.empty() && word != "regular") {
            unknown = word;
            return false;
        }
        start = end + 1;
    }
    return true;
}

// A font size in points: a plain decimal number from 1 to 500.
bool ParseSize(const std::string& text, double& points) {
    double v = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, v, std::chars_format::fixed);
    if (ec != std::errc() || ptr != end || !qel::ValidFontSize(v)) return false;
    points = v;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // Blocks of a megabyte and more (the font subsetter's buffers) get
    // mappings of their own, returned when freed, and the free top of the
    // heap is returned at once. Left to itself the allocator raises both
    // limits when the first large block is freed, and the peak then holds
    // memory that is no longer used.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    qel::TGenerateRequest req;
    std::string bodyFile, output, title;
    double fontSize = 14, titleSize = 0, bodySize = 0;
    uint64_t maxBodyBytes = uint64_t(256) << 20;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // --option=VALUE is --option VALUE.
        std::string inlineValue;
        bool hasInline = false;
        if (size_t eq = a.find('='); a.rfind("--", 0) == 0 && eq != std::string::npos) {
            inlineValue = a.substr(eq + 1);
            a.resize(eq);
            hasInline = true;
        }
        bool valueTaken = false;
        auto value = [&](std::string& out) {
            valueTaken = true;
            if (hasInline) {
                out = inlineValue;
                return true;
            }
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        auto size = [&](double& out) {
            std::string text;
            if (!value(text)) return Fail(a + " needs a number of points");
            if (!ParseSize(text, out))
                return Fail(a + " must be a number of points from 1 to 500, not \"" + text + "\"");
            return 0;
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
            if (int rc = size(fontSize)) return rc;
        } else if (a == "--title-size") {
            if (int rc = size(titleSize)) return rc;
        } else if (a == "--body-size") {
            if (int rc = size(bodySize)) return rc;
        } else if (a == "--layout") {
            if (!value(v)) return Fail("--layout needs a name (parts, book)");
            if (!qel::ParseGeneratorLayout(v, req.Layout))
                return Fail("--layout: unknown layout \"" + v + "\" (parts, book)");
        } else if (a == "--page-numbers") {
            req.PageNumbers = true;
        } else if (a == "--cjk-latin-space") {
            req.CjkLatinSpace = true;
        } else if (a == "--title-style" || a == "--body-style") {
            if (!value(v)) return Fail(a + " needs a style (bold, italic, underline, strikeout)");
            uint8_t style = 0;
            std::string unknown;
            if (!ParseStyle(v, style, unknown))
                return Fail(a + ": unknown style " + unknown + " (bold, italic, underline, strikeout, regular)");
            (a == "--title-style" ? req.TitleFont : req.BodyFont).Style = style;
        } else if (a == "--max-body-mb") {
            if (!value(v)) return Fail("--max-body-mb needs a number");
            char* end = nullptr;
            long n = std::strtol(v.c_str(), &end, 10);
            if (!end || *end || n < 1 || n > 4096) return Fail("--max-body-mb must be a whole number from 1 to 4096");
            maxBodyBytes = uint64_t(n) << 20;
        } else if (a == "--threads") {
            if (!value(v)) return Fail("--threads needs a number");
            char* end = nullptr;
            long n = std::strtol(v.c_str(), &end, 10);
            if (!end || *end || n < 1 || n > 256) return Fail("--threads must be a whole number from 1 to 256");
            req.Threads = int(n);
        } else if (a == "--no-embed") {
            req.EmbedFonts = false;
        } else if (a == "--allow-missing-glyphs") {
            req.AllowMissingGlyphs = true;
        } else {
            return Fail("unknown option " + a + " (see --help)");
        }
        if (hasInline && !valueTaken) return Fail(a + " takes no value");
    }
    if (output.empty()) return Fail("no output file given (-o OUT.pdf)");
    req.FileName = qel::EnsureFileExtension(output, ".pdf");
    if (std::string problem = TargetProblem(req.FileName); !problem.empty()) return Fail(problem);
    // A body file is read while the pages are written; a regular file is
    // checked through first.
    std::unique_ptr<qel::TBodyReader> reader;
    std::string bodyError;
    if (!bodyFile.empty()) {
        try {
            reader = std::make_unique<qel::TBodyReader>(bodyFile, maxBodyBytes);
        } catch (const std::exception& e) {
            return Fail(e.what());
        }
        req.BodyReader = [&](std::u16string& piece) {
            try {
                return reader->Next(piece);
            } catch (const std::exception& e) {
                bodyError = e.what();
                throw;
            }
        };
    }
    req.Title = qel::Utf8ToUtf16(title);
    req.TitleFont.Size = titleSize > 0 ? titleSize : fontSize;
    req.BodyFont.Size = bodySize > 0 ? bodySize : fontSize;
    InstallSignalHandlers();
    qel::TGenerateResult r = qel::GenerateTextPdf(req);
    if (!bodyError.empty()) return Fail(bodyError);
    if (!r.Saved && !r.MissingMessage.empty())
        return Fail(req.FileName + " not written: " + r.MissingMessage + " (--allow-missing-glyphs writes it anyway)");
    if (!r.Saved) return Fail("cannot write " + req.FileName + ": " + r.Error);
    if (!r.MissingMessage.empty()) std::cerr << "textpdf: warning: " << r.MissingMessage << "\n";
    std::cout << req.FileName << "\n";
    return 0;
}
