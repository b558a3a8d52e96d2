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
#include <vector>

#include "generator/BodyText.h"
#include "generator/TextPdfGenerator.h"
#include "platform/sys/ReplacingFile.h"
#include "platform/text/CodePages.h"
#include "tools/cli/CommandLine.h"
#include "tools/cli/Progress.h"

namespace {

// Turns the command line into a TGenerateRequest, has GenerateTextPdf carry it out, and maps the
// result to messages and exit codes. Options are checked first, then the output target, then the
// body, so mistakes show before any page is laid out. The body reaches the generator through a
// callback that pulls pieces from a TBodyReader and reports progress. Two global path buffers,
// each with a flag, tell the signal handler which temporary files to remove; a flag may be 1 only
// while its buffer holds a complete path.
const char* const kUsage =
    "usage: textpdf --title TEXT --body FILE -o OUT.pdf [options]\n"
    "  --title TEXT        the title, centred on the first page\n"
    "  --body FILE         the body text (- for standard input): UTF-8, UTF-16\n"
    "                      with a byte order mark, GB18030 (GBK) or Big5, told\n"
    "                      apart by their bytes; refused as not text when it holds\n"
    "                      a NUL or more than 1 % malformed characters\n"
    "  --encoding NAME     read the body in NAME (utf-8, utf-16le, utf-16be,\n"
    "                      gb18030, gbk, big5, or another name iconv knows)\n"
    "  --max-body-mb N     refuse a body larger than N MB (default 256)\n"
    "  -o, --output FILE   the PDF to write (\".pdf\" is appended unless the name\n"
    "                      holds it; - writes it to standard output); a folder or\n"
    "                      a write-protected file is refused\n"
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
    "  -q, --quiet         no progress line (shown on a terminal for a body of\n"
    "                      1 MB and more)\n"
    "  --version           the program's name and version\n"
    "Options with a value also take it as --option=VALUE; -- ends the options.\n"
    "The name of the file written is printed on standard output.\n";

// The temporary file of the save in progress, for the signal handler: the
// path is copied while the signals are blocked.
char gTempPath[4096];
// The handler reads this flag, hence the type: a volatile sig_atomic_t can be read and written
// whole even when a signal cuts in.
volatile sig_atomic_t gHaveTemp = 0;

// Blocks or unblocks the same three signals that InstallSignalHandlers catches; the two lists must
// stay alike, or a signal could reach the handler while TempHook is copying. A signal that arrives
// while blocked stays pending and is delivered on unblocking. Calls do not nest, because
// unblocking does not restore an earlier mask.
void BlockSignals(bool block) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    sigprocmask(block ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}

// Records the path of the current temporary file, or forgets it when path is null. The flag drops
// to 0 first and rises only after a full copy, so a path that does not fit leaves nothing for the
// handler to remove. The longest path that fits has 4095 bytes, as the buffer also holds the
// closing NUL.
void TempHook(const char* path) {
    BlockSignals(true);
    gHaveTemp = 0;
    if (path && std::strlen(path) < sizeof gTempPath) {
        std::strcpy(gTempPath, path);
        gHaveTemp = 1;
    }
    BlockSignals(false);
}

// The file that holds a PDF for standard output until it is copied there.
char gStdoutTemp[4096];
// Set by main once the path is copied, which happens before the handlers are installed, so this
// pair needs no signal blocking.
volatile sig_atomic_t gHaveStdoutTemp = 0;

// Removes the temporary files, then dies of the signal.
void OnSignal(int sig) {
    // Only calls that are allowed inside a signal handler belong here. That is why the paths wait
    // in plain char arrays: building a string could allocate in the middle of an interrupted
    // allocation.
    if (gHaveTemp) unlink(gTempPath);
    if (gHaveStdoutTemp) unlink(gStdoutTemp);
    // With the default action back in place, the raised signal stays pending until the handler
    // returns, since a signal is blocked during its own handler, and then ends the process. The
    // parent thus sees a death by signal, which a shell shows for SIGINT as status 130, and not an
    // ordinary exit.
    signal(sig, SIG_DFL);
    raise(sig);
}

// Routes the three signals to OnSignal and registers TempHook, through which the path of a save in
// progress reaches the handler. The braces zero the structure, so no flags are set.
void InstallSignalHandlers() {
    struct sigaction sa {};
    sa.sa_handler = &OnSignal;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
    qel::TReplacingFile::SetTempHook(&TempHook);
}

const char* const kProgram = "textpdf";

// Fail and Usage differ only in the exit code they pass on. Both return the result of Report, so
// main can print a message and leave in one return statement.
int Fail(const std::string& message) { return qel::cli::Report(kProgram, message, qel::cli::kExitFailure); }
int Usage(const std::string& message) { return qel::cli::Report(kProgram, message, qel::cli::kExitUsage); }

// Each entry gives the long name, the short letter or 0, whether a value follows, and words for
// that value. main picks its branch by the long name, so a new option needs an entry here, a
// branch there and a line in kUsage.
const std::vector<qel::cli::TOption> kOptions = {
    {"title", 0, true, "a text"},
    {"body", 0, true, "a file name"},
    {"encoding", 0, true, "an encoding name"},
    {"max-body-mb", 0, true, "a number"},
    {"output", 'o', true, "a file name"},
    {"title-font", 0, true, "a name"},
    {"body-font", 0, true, "a name"},
    {"font-size", 0, true, "a number of points"},
    {"title-size", 0, true, "a number of points"},
    {"body-size", 0, true, "a number of points"},
    {"title-style", 0, true, "a style (bold, italic, underline, strikeout)"},
    {"body-style", 0, true, "a style (bold, italic, underline, strikeout)"},
    {"layout", 0, true, "a name (parts, book)"},
    {"page-numbers", 0, false},
    {"cjk-latin-space", 0, false},
    {"no-embed", 0, false},
    {"allow-missing-glyphs", 0, false},
    {"threads", 0, true, "a number"},
    {"quiet", 'q', false},
};

// A body of this size and more shows its progress on a terminal.
constexpr uint64_t kProgressBytes = uint64_t(1) << 20;

// The style bits of the font dialog (bold 1, italic 2, underline 4,
// strike-out 8) for a comma list; false names the first unknown word.
bool ParseStyle(const std::string& list, uint8_t& style, std::string& unknown) {
    // Clearing first means a repeated style option replaces the earlier one instead of adding to
    // it. For "bold,underline" the result is 1 | 4 = 5.
    style = 0;
    size_t start = 0;
    // The <= lets an empty list, or the end after a trailing comma, pass through once as an empty
    // word, which sets no bit. After the last word start becomes size + 1 and the loop ends.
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
    // from_chars ignores the locale, so the decimal sign is a point everywhere, and it skips no
    // leading blanks. The fixed format takes no exponent: "10.5" is read whole, while "1e2" stops
    // at the e, leaves ptr short of end and is refused. The caller's value changes only on
    // success.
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
    std::string bodyFile, output, title, encoding;
    bool quiet = false;
    // Zero means the size was not given. The defaults here and the 256 MB below are also quoted in
    // kUsage and have to change together with it.
    double fontSize = 14, titleSize = 0, bodySize = 0;
    uint64_t maxBodyBytes = uint64_t(256) << 20;
    std::vector<qel::cli::TArgument> args;
    try {
        // The whole command line is split before any option is acted on, so a malformed option
        // anywhere is reported even when --help comes earlier.
        args = qel::cli::ParseArguments(argc, argv, kOptions);
    } catch (const qel::cli::TUsageError& e) {
        return Usage(e.what());
    }
    for (const qel::cli::TArgument& arg : args) {
        const std::string a = "--" + arg.Name;
        const std::string& v = arg.Value;
        // Returns 0 when the size was stored and otherwise the exit code from Usage, which the
        // branches below hand straight back from main.
        auto size = [&](double& out) {
            if (!ParseSize(v, out)) return Usage(a + " must be a number of points from 1 to 500, not \"" + v + "\"");
            return 0;
        };
        if (!arg.IsOption()) {
            return Usage("unexpected argument " + v + " (the body is given with --body)");
        } else if (arg.Name == "help") {
            std::cout << kUsage << qel::cli::kExitCodesHelp;
            return 0;
        } else if (arg.Name == "version") {
            std::cout << qel::cli::VersionLine(kProgram) << "\n";
            return 0;
        } else if (arg.Name == "title") {
            title = v;
        } else if (arg.Name == "body") {
            bodyFile = v;
        } else if (arg.Name == "encoding") {
            encoding = v;
            try {
                // This decoder is built only to test the name: its constructor throws for one it
                // cannot use, which makes a wrong name a usage error here and not a failure once
                // the body is opened.
                qel::TBodyDecoder check(false, encoding);
            } catch (const std::exception& e) {
                return Usage("--encoding: " + std::string(e.what()));
            }
        } else if (arg.Name == "output") {
            output = v;
        } else if (arg.Name == "title-font") {
            req.TitleFont.Name = qel::Utf8ToUtf16(v);
        } else if (arg.Name == "body-font") {
            req.BodyFont.Name = qel::Utf8ToUtf16(v);
        } else if (arg.Name == "font-size") {
            if (int rc = size(fontSize)) return rc;
        } else if (arg.Name == "title-size") {
            if (int rc = size(titleSize)) return rc;
        } else if (arg.Name == "body-size") {
            if (int rc = size(bodySize)) return rc;
        } else if (arg.Name == "layout") {
            if (!qel::ParseGeneratorLayout(v, req.Layout))
                return Usage("--layout: unknown layout \"" + v + "\" (parts, book)");
        } else if (arg.Name == "page-numbers") {
            req.PageNumbers = true;
        } else if (arg.Name == "cjk-latin-space") {
            req.CjkLatinSpace = true;
        } else if (arg.Name == "title-style" || arg.Name == "body-style") {
            uint8_t style = 0;
            std::string unknown;
            if (!ParseStyle(v, style, unknown))
                return Usage(a + ": unknown style " + unknown + " (bold, italic, underline, strikeout, regular)");
            (arg.Name == "title-style" ? req.TitleFont : req.BodyFont).Style = style;
        } else if (arg.Name == "max-body-mb") {
            char* end = nullptr;
            long n = std::strtol(v.c_str(), &end, 10);
            // A leftover character at end refuses input such as "12x". A number too large for long
            // is clamped by strtol to the largest long, which the upper limit then refuses.
            if (v.empty() || !end || *end || n < 1 || n > 4096)
                return Usage("--max-body-mb must be a whole number from 1 to 4096");
            // The value is widened before the shift because the top setting, 4096, gives 2^32
            // bytes, one more than 32 bits can hold.
            maxBodyBytes = uint64_t(n) << 20;
        } else if (arg.Name == "threads") {
            char* end = nullptr;
            long n = std::strtol(v.c_str(), &end, 10);
            if (v.empty() || !end || *end || n < 1 || n > 256)
                return Usage("--threads must be a whole number from 1 to 256");
            req.Threads = int(n);
        } else if (arg.Name == "no-embed") {
            req.EmbedFonts = false;
        } else if (arg.Name == "allow-missing-glyphs") {
            req.AllowMissingGlyphs = true;
        } else if (arg.Name == "quiet") {
            quiet = true;
        }
    }
    if (output.empty()) return Usage("no output file given (-o OUT.pdf, or -o - for standard output)");
    if (output == "-" && bodyFile == "-")
        return Usage("standard input is the body: the PDF cannot go to standard output too");
    qel::cli::TOutputTarget target(output);
    // Checked before the body is opened, so an unusable output is reported without reading any
    // input.
    if (std::string problem = target.Problem(); !problem.empty()) return Fail(problem);
    // A body file is read while the pages are written; a regular file is
    // checked through first.
    std::unique_ptr<qel::TBodyReader> reader;
    std::unique_ptr<qel::cli::TProgress> progress;
    std::string bodyError;
    // Without --body the callback stays unset and reader and progress stay null.
    if (!bodyFile.empty()) {
        try {
            reader = std::make_unique<qel::TBodyReader>(bodyFile, maxBodyBytes, encoding);
        } catch (const std::exception& e) {
            return Fail(e.what());
        }
        progress = std::make_unique<qel::cli::TProgress>(kProgram, !quiet && reader->Size() >= kProgressBytes);
        // The callback holds references to reader, progress and bodyError, so all three must live
        // until GenerateTextPdf has returned.
        req.BodyReader = [&](std::u16string& piece) {
            try {
                const bool more = reader->Next(piece);
                progress->Show(reader->BytesRead(), reader->Size(), "body bytes");
                return more;
            } catch (const std::exception& e) {
                // The text is kept before the exception goes on into the generator, so that main
                // can report the reader's own message afterwards.
                bodyError = e.what();
                throw;
            }
        };
    }
    try {
        req.FileName = target.SavePath();
    } catch (const std::exception& e) {
        return Fail(e.what());
    }
    // The strict comparison leaves room for the closing NUL; a longer path is simply not recorded
    // for the handler.
    if (target.IsStandardOutput() && req.FileName.size() < sizeof gStdoutTemp) {
        std::strcpy(gStdoutTemp, req.FileName.c_str());
        gHaveStdoutTemp = 1;
    }
    req.Title = qel::Utf8ToUtf16(title);
    // Resolved after the loop so the order of options does not matter: --title-size 20 --font-size
    // 10 gives a title of 20 and a body of 10 either way round.
    req.TitleFont.Size = titleSize > 0 ? titleSize : fontSize;
    req.BodyFont.Size = bodySize > 0 ? bodySize : fontSize;
    // This has to come before GenerateTextPdf, since the hook must be in place when the save
    // creates its temporary file.
    InstallSignalHandlers();
    qel::TGenerateResult r = qel::GenerateTextPdf(req);
    // Progress is finished before any message below is printed. The callback in req uses this
    // object, so it must not be called from here on.
    progress.reset();
    // The order runs from the most specific cause to the least: a body that could not be read,
    // then characters no font has, then any other failure of the save.
    if (!bodyError.empty()) return Fail(bodyError);
    if (!r.Saved && !r.MissingMessage.empty())
        return Fail(target.DisplayName() + " not written: " + r.MissingMessage +
                    " (--allow-missing-glyphs writes it anyway)");
    if (!r.Saved) return Fail("cannot write " + target.DisplayName() + ": " + r.Error);
    // Reaching this line with a message means the file was written despite missing characters, so
    // it is only a warning and the run still counts as a success.
    if (!r.MissingMessage.empty()) std::cerr << "textpdf: warning: " << r.MissingMessage << "\n";
    std::string why;
    if (!target.Deliver(why)) return Fail("cannot write standard output: " + why);
    // The name is left out when the PDF itself went to standard output, where an extra line would
    // end up in the document's bytes.
    if (!target.IsStandardOutput()) std::cout << req.FileName << "\n";
    return 0;
}
