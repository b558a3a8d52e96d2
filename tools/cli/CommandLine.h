// The command-line convention of the tools: long options with --name VALUE
// or --name=VALUE, short ones with -x VALUE or -xVALUE, -- ends the options,
// - is an argument (standard input or output); --help and --version; exit
// codes 0 success, 1 failure, 2 usage error; one-line messages.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace qel::cli {

constexpr int kExitSuccess = 0, kExitFailure = 1, kExitUsage = 2;

// The exit codes' lines for a program's --help.
extern const char* const kExitCodesHelp;

struct TOption {
    std::string Long;  // without the dashes
    char Short = 0;    // 0 for none
    bool TakesValue = false;
    std::string ValueName = "a value";  // in "--name needs ..."
};

// One argument: an option (Name is its long name) or, with Name empty, an
// operand.
struct TArgument {
    std::string Name;
    std::string Value;
    bool IsOption() const { return !Name.empty(); }
};

// A command line that breaks the convention: an unknown option, a missing
// or unexpected value.
class TUsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The arguments in their order; "help" (-h) and "version" are known without
// being listed. Raises TUsageError.
std::vector<TArgument> ParseArguments(int argc, const char* const* argv, const std::vector<TOption>& options);

// "NAME VERSION" with the project's version.
std::string VersionLine(const std::string& program);

// Prints "program: message" as one line on standard error and gives code.
int Report(const std::string& program, const std::string& message, int code);

// Where a PDF goes: "-" is standard output; another name gets ".pdf" unless
// it holds it already. A folder, a write-protected file or a folder that
// cannot be written is refused (TargetProblem says why).
class TOutputTarget {
public:
    explicit TOutputTarget(const std::string& given);
    ~TOutputTarget();
    TOutputTarget(const TOutputTarget&) = delete;
    TOutputTarget& operator=(const TOutputTarget&) = delete;

    bool IsStandardOutput() const { return fStdout; }
    // The name the user sees: the file, or "standard output".
    const std::string& DisplayName() const { return fDisplay; }
    // Why the target cannot be written, or empty.
    std::string Problem() const;
    // The file the PDF is saved to: the target, or for standard output a
    // temporary file. Raises std::runtime_error when none can be made.
    const std::string& SavePath();
    // Copies a temporary file to standard output and removes it; false
    // with why when that fails. Does nothing for a file.
    bool Deliver(std::string& why);

private:
    std::string fGiven, fFile, fDisplay, fTemp;
    bool fStdout = false;
};

}  // namespace qel::cli
