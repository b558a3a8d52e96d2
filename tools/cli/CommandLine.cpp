/*
 * Turns a program's arguments into an ordered list of options and operands, and manages where its
 * output goes. Bad arguments are thrown as TUsageError. An output target is either a file or
 * standard output; for the latter, SavePath provides a temporary file, Deliver copies it out, and
 * the destructor deletes it. Deliver therefore needs an earlier SavePath, while Problem can be
 * asked before anything is written.
 */
#include "tools/cli/CommandLine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "generator/TextPdfGenerator.h"

namespace qel::cli {

const char* const kExitCodesHelp =
    "Exit codes: 0 success, 1 failure (a message names the file and the reason),\n"
    "2 usage error (an unknown option or a bad value).\n";

namespace {

// Both lookups try these before the program's own table, so a table entry of the same name is not
// reached.
const TOption kHelp{"help", 'h', false};
const TOption kVersion{"version", 0, false};

const TOption* FindLong(const std::vector<TOption>& options, const std::string& name) {
    if (name == kHelp.Long) return &kHelp;
    if (name == kVersion.Long) return &kVersion;
    for (const TOption& o : options)
        if (o.Long == name) return &o;
    return nullptr;
}

const TOption* FindShort(const std::vector<TOption>& options, char c) {
    if (c == kHelp.Short) return &kHelp;
    for (const TOption& o : options)
        if (o.Short == c) return &o;
    return nullptr;
}

}  // namespace

// Operands get an empty option name. Repeated options are all kept, in the order given.
std::vector<TArgument> ParseArguments(int argc, const char* const* argv, const std::vector<TOption>& options) {
    std::vector<TArgument> out;
    bool operandsOnly = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // A lone "-" and an empty argument count as operands, as does everything after "--".
        if (operandsOnly || a == "-" || a.empty() || a[0] != '-') {
            out.push_back({{}, a});
            continue;
        }
        if (a == "--") {
            operandsOnly = true;
            continue;
        }
        const TOption* o = nullptr;
        std::string shown, value;
        bool hasValue = false;
        if (a[1] == '-') {
            // Splits at the first "=": "--name=a=b" gives the value "a=b", and "--name=" gives an
            // empty value that still counts as given.
            const size_t eq = a.find('=');
            shown = a.substr(0, eq);
            o = FindLong(options, shown.substr(2));
            if (eq != std::string::npos) {
                value = a.substr(eq + 1);
                hasValue = true;
            }
        } else {
            shown = a.substr(0, 2);
            o = FindShort(options, a[1]);
            // The rest of a short option is its value, so "-xfile" gives "file". Flags cannot be
            // joined: "-hv" is refused, as -h takes no value.
            if (a.size() > 2) {
                if (!o || !o->TakesValue) throw TUsageError("unknown option " + a + " (see --help)");
                value = a.substr(2);
                hasValue = true;
            }
        }
        if (!o) throw TUsageError("unknown option " + shown + " (see --help)");
        if (!o->TakesValue && hasValue) throw TUsageError(shown + " takes no value");
        // The next argument is taken as the value even if it starts with a dash.
        if (o->TakesValue && !hasValue) {
            if (i + 1 >= argc) throw TUsageError(shown + " needs " + o->ValueName);
            value = argv[++i];
        }
        // Records the long name for the short form too, so callers compare one name only.
        out.push_back({o->Long, value});
    }
    return out;
}

std::string VersionLine(const std::string& program) { return program + " " + QEL_VERSION; }

// Hands the code back, so a caller can report and return in one statement.
int Report(const std::string& program, const std::string& message, int code) {
    std::cerr << program << ": " << message << "\n";
    return code;
}

TOutputTarget::TOutputTarget(const std::string& given) : fGiven(given), fStdout(given == "-") {
    fFile = fStdout ? std::string() : EnsureFileExtension(given, ".pdf");
    fDisplay = fStdout ? std::string("standard output") : fFile;
}

TOutputTarget::~TOutputTarget() {
    if (!fTemp.empty()) unlink(fTemp.c_str());
}

// An empty result means no obstacle was found.
std::string TOutputTarget::Problem() const {
    if (fStdout) return {};
    struct stat st {};
    // The name as given first: a folder is not turned into FOLDER.pdf.
    for (const std::string& name : {fGiven, fFile})
        if (stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return name + " is a folder";
    if (!fGiven.empty() && fGiven.back() == '/') return fGiven + " is a folder";
    if (stat(fFile.c_str(), &st) == 0) {
        // The mode bits are checked too because access lets a superuser write to a file that has
        // no write bit.
        if (access(fFile.c_str(), W_OK) != 0 || (st.st_mode & 0222) == 0)
            return fFile + " is write-protected: it is not replaced";
    }
    // "a.pdf" gives ".", "/a.pdf" gives "/" and "out/a.pdf" gives "out".
    std::string dir = ".";
    if (size_t slash = fFile.rfind('/'); slash != std::string::npos) dir = slash == 0 ? "/" : fFile.substr(0, slash);
    if (stat(dir.c_str(), &st) != 0) return "cannot write " + fFile + ": the folder " + dir + " does not exist";
    if (access(dir.c_str(), W_OK | X_OK) != 0)
        return "cannot write " + fFile + ": the folder " + dir + " is not writable";
    return {};
}

// The temporary file is made on the first call and reused by later ones. An empty TMPDIR counts as
// unset.
const std::string& TOutputTarget::SavePath() {
    if (!fStdout) return fFile;
    if (fTemp.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qel-stdout-XXXXXX";
        // mkstemp creates the file and writes its final name into pattern. Only the name is
        // needed, so the descriptor is closed.
        int fd = mkstemp(pattern.data());
        if (fd < 0)
            throw std::runtime_error("cannot make a temporary file for standard output: " +
                                     std::string(std::strerror(errno)));
        close(fd);
        fTemp = pattern;
    }
    return fTemp;
}

// why is set only on failure; a file target has nothing to copy.
bool TOutputTarget::Deliver(std::string& why) {
    if (!fStdout) return true;
    int fd = open(fTemp.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    char buf[1 << 16];
    bool ok = true;
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        // Zero is the end of the file, a negative count an error.
        if (n <= 0) {
            if (n < 0) why = std::strerror(errno), ok = false;
            break;
        }
        // write may take less than asked: after 4096 of 65536 bytes, the next call continues at
        // buf + 4096.
        for (ssize_t done = 0; done < n;) {
            ssize_t w = write(1, buf + done, size_t(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) {
                // The reason is read before close, which may change errno.
                why = std::strerror(errno);
                close(fd);
                return false;
            }
            done += w;
        }
    }
    close(fd);
    return ok;
}

}  // namespace qel::cli
