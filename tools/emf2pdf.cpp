// emf2pdf IN.emf [IN2.emf ...] -o OUT.pdf: one page per metafile, each page
// the size of its metafile's frame with the picture filling it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "pdf/document/PdfDocument.h"
#include "pdf/gdi/PdfMetafileDrawer.h"
#include "platform/emf/EmfReader.h"
#include "platform/sys/SysUtils.h"
#include "tools/cli/CommandLine.h"
#include "tools/cli/Progress.h"

using namespace qel;

namespace {

const char* const kProgram = "emf2pdf";

const char* const kUsage =
    "usage: emf2pdf [options] IN.emf [IN2.emf ...] -o OUT.pdf\n"
    "  one page per metafile, sized to its frame; fonts embedded as subsets\n"
    "  IN.emf              an enhanced metafile; - reads one from standard input\n"
    "  -o, --output FILE   the PDF to write (\".pdf\" is appended unless the name\n"
    "                      holds it; - writes it to standard output); a folder or\n"
    "                      a write-protected file is refused\n"
    "  -k, --keep-going    skip an input that cannot be read or is not a metafile,\n"
    "                      name it, and write the others (the exit code is still 1)\n"
    "  -q, --quiet         no progress line (shown on a terminal for 10 inputs\n"
    "                      and more)\n"
    "  -h, --help          this text\n"
    "  --version           the program's name and version\n"
    "Options with a value also take it as --option=VALUE; -- ends the options.\n";

// "help" and "version" are absent because ParseArguments knows them by itself; main still has to
// handle their names.
const std::vector<cli::TOption> kOptions = {
    {"output", 'o', true, "a file name"}, {"keep-going", 'k', false}, {"quiet", 'q', false}};

// This many inputs and more show their progress on a terminal.
constexpr size_t kProgressInputs = 10;

// Prints the message and gives exit code 1, so that main can report and leave in one return
// statement.
int Fail(const std::string& message) { return cli::Report(kProgram, message, cli::kExitFailure); }

struct TInput {
    std::string name;
    std::string bytes;
    std::string folder;  // real path of the file's folder
};

// The real path of the folder holding fileName, or empty; the current
// folder for standard input.
std::string FolderOf(const std::string& fileName) {
    // With a null buffer realpath allocates the result, so the pointer carries std::free as its
    // deleter. Symbolic links are resolved: the folder is the one of the file a link points to.
    std::unique_ptr<char, void (*)(void*)> real(::realpath(fileName == "-" ? "." : fileName.c_str(), nullptr),
                                                std::free);
    if (!real) return {};
    std::string path(real.get());
    if (fileName == "-") return path;
    size_t slash = path.rfind('/');
    // A file directly under the root has its only slash at 0, where substr would give an empty
    // string: /a.emf gives "/", while /home/u/a.emf gives "/home/u".
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Reads a regular file (or standard input, "-") whole; empty when it could,
// else why not.
std::string ReadInput(const std::string& fileName, std::string& bytes) {
    int fd = 0;
    if (fileName != "-") {
        struct stat st {};
        if (::stat(fileName.c_str(), &st) != 0) return std::strerror(errno);
        // A folder can be opened for reading and would fail only at the first read, so it is
        // refused here with a clearer message.
        if (S_ISDIR(st.st_mode)) return "it is a folder";
        fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return std::strerror(errno);
    }
    char buf[1 << 16];
    std::string why;
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        // A signal can interrupt the read before any data arrives; that is no failure, and the
        // read is tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) why = std::strerror(errno);
        // 0 is the end of the input and leaves why empty; a negative count has set why. What was
        // read before a failure stays in bytes, so callers have to look at the returned text
        // first.
        if (n <= 0) break;
        bytes.append(buf, size_t(n));
    }
    // Descriptor 0 is standard input, which was not opened here and stays open.
    if (fd != 0) ::close(fd);
    return why;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> inputs;
    std::string output;
    bool keepGoing = false, quiet = false;
    try {
        // The whole command line is parsed before the first argument is handled, so a usage error
        // after --help still wins over the help text. When -o is repeated, the last value holds.
        for (const cli::TArgument& a : cli::ParseArguments(argc, argv, kOptions)) {
            if (!a.IsOption()) {
                inputs.push_back(a.Value);
            } else if (a.Name == "help") {
                std::cout << kUsage << cli::kExitCodesHelp;
                return 0;
            } else if (a.Name == "version") {
                std::cout << cli::VersionLine(kProgram) << "\n";
                return 0;
            } else if (a.Name == "output") {
                output = a.Value;
            } else if (a.Name == "keep-going") {
                keepGoing = true;
            } else if (a.Name == "quiet") {
                quiet = true;
            }
        }
        // These checks throw inside the try block so that they end in the same report and exit
        // code 2 as the parser's own errors.
        if (inputs.empty()) throw cli::TUsageError("no input given (see --help)");
        if (output.empty()) throw cli::TUsageError("no output file given (-o OUT.pdf, or -o - for standard output)");
        // Standard input can be read to its end only once; a second "-" would find nothing left.
        if (std::count(inputs.begin(), inputs.end(), "-") > 1)
            throw cli::TUsageError("standard input (-) is given more than once");
    } catch (const cli::TUsageError& e) {
        return cli::Report(kProgram, e.what(), cli::kExitUsage);
    }
    cli::TOutputTarget target(output);
    // Checked ahead of the inputs, so an unusable target is reported without waiting for any of
    // them to be read.
    if (std::string problem = target.Problem(); !problem.empty()) return Fail(problem);

    // Every input is read and checked before anything is written.
    std::vector<TInput> files;
    std::vector<std::string> skipped;
    for (const std::string& name : inputs) {
        const std::string shown = name == "-" ? std::string("standard input") : name;
        TInput f{name, {}, FolderOf(name)};
        std::string why = ReadInput(name, f.bytes);
        if (why.empty()) {
            try {
                // Called only for its exception: a header that cannot be read makes the input
                // unusable.
                TPdfMetafileDrawer::ReadHeaderOf(f.bytes);
            } catch (const Exception& e) {
                why = e.what();
                // The reason follows "cannot read NAME: " in the same line, so a message that
                // already says this only gets a small first letter. Other messages are put in
                // brackets after the same words.
                if (why.rfind("Not an enhanced metafile", 0) == 0)
                    why[0] = 'n';
                else
                    why = "not an enhanced metafile (" + why + ")";
            }
        }
        if (why.empty()) {
            files.push_back(std::move(f));
            continue;
        }
        if (!keepGoing) return Fail("cannot read " + shown + ": " + why);
        // The code Report returns is dropped on purpose; the skipped list decides the exit code at
        // the end.
        cli::Report(kProgram, "skipped " + shown + ": " + why, cli::kExitFailure);
        skipped.push_back(shown);
    }
    if (files.empty()) return Fail("no input could be read: nothing written");

    try {
        TPdfDocument doc;
        doc.SetEmbeddedTTF(true);
        TPdfMetafileDrawer drawer(&doc);
        // Counts the inputs that passed the check, not those given: of 12 inputs with 3 skipped, 9
        // remain and no line is shown.
        cli::TProgress progress(kProgram, !quiet && files.size() >= kProgressInputs);
        for (const TInput& f : files) {
            // One drawer serves all files, so the folder has to be set anew before each AddPage.
            drawer.SetFileFolder(f.folder);
            try {
                drawer.AddPage(f.bytes);
                // f refers into the vector's contiguous storage, so the pointer difference is its
                // index: the third file gives 2 + 1 = 3 pages done.
                progress.Show(uint64_t(&f - files.data() + 1), files.size(), "pages");
            } catch (const std::exception& e) {
                progress.Clear();
                // A page that fails ends the run even with --keep-going, which covers only the
                // reading and header check above. Nothing has been saved at this point.
                return Fail((f.name == "-" ? std::string("standard input") : f.name) + ": " + e.what());
            }
        }
        progress.Clear();
        if (!doc.SaveToFile(target.SavePath()))
            return Fail("cannot write " + target.DisplayName() + ": " + doc.LastError());
    } catch (const std::exception& e) {
        // The progress object is destroyed before this handler runs, so its line is already
        // cleared when the message appears.
        return Fail(e.what());
    }
    std::string why;
    // For standard output the PDF so far exists only as a temporary file, and this step sends it
    // on; for a named file it does nothing.
    if (!target.Deliver(why)) return Fail("cannot write standard output: " + why);
    if (!skipped.empty()) {
        std::string list;
        for (const std::string& s : skipped) list += (list.empty() ? "" : ", ") + s;
        // The PDF is complete for the other inputs, but the exit code is 1 so that a calling
        // script notices the gap.
        return Fail("wrote " + target.DisplayName() + " without the inputs it skipped: " + list);
    }
    return 0;
}
