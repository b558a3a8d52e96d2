// The command-line convention of textpdf and emf2pdf, case by case: the
// exit code, the line on standard error, and which files are written.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

using qeltest::Quote;
using qeltest::RunCommand;

namespace {

// Runs the built command-line programs through the shell in a temporary folder and checks the exit
// code, the printed text and the files left behind. Most tests are tables of TCase rows handed to
// CommandLine::Check, which runs the rows in order in one folder and removes the PDFs a row wrote
// before the next begins. The last two tests call RunCommand themselves because they look at a
// partly successful run and at the raw control sequences sent to a terminal.
const std::string kTextPdf = QEL_BINARY_DIR "/tools/textpdf";
const std::string kEmf2Pdf = QEL_BINARY_DIR "/tools/emf2pdf";
const std::string kEmfDump = QEL_BINARY_DIR "/tools/emfdump";
const std::string kShapes = QEL_SOURCE_DIR "/tests/pdf/gdi/corpus/inkscape-shapes.emf";

struct TCase {
    std::string Args;  // run in the case's folder; may redirect
    int Exit;
    // In these expressions a dot does not match a line end, so patterns that reach over several
    // lines spell out \n.
    std::string Message;               // a regular expression the output holds
    std::vector<std::string> Written;  // files that must be PDFs afterwards
    std::vector<std::string> Absent;   // files that must not exist
    int Lines = 1;                     // lines of output, -1 any
};

class CommandLine : public testing::Test {
protected:
    CommandLine() {
        qeltest::WriteFile(dir.File("body.txt"), "正文 Body text。\n");
        qeltest::WriteFile(dir.File("notes.emf"), "plain text, not a metafile\n");
        qeltest::WriteFile(dir.File("kept.pdf"), "not a pdf");
        // The file is made read-only only after it has been filled. It lets the rows tell a
        // refusal to overwrite from a missing folder or a folder in the way.
        chmod(dir.File("kept.pdf").c_str(), 0444);
        mkdir(dir.File("sub").c_str(), 0755);
        // A valid metafile whose name looks like an option, so it can be named as an input only
        // after --.
        qeltest::WriteFile(dir.File("-dash.emf"), qeltest::ReadFile(kShapes));
    }

    // The order of rows matters little because each cleans up after itself, but a row that leaves
    // a file not listed in Written can upset a later Absent check.
    void Check(const std::string& tool, const std::vector<TCase>& cases) {
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.Args);
            // Args goes to the shell unquoted so that a row can redirect. The 2>&1 comes after it,
            // so in a row with >std.pdf the error output goes into std.pdf too: r.Output is then
            // empty, and a stray message would land in the PDF that is checked below.
            auto r = RunCommand("cd " + Quote(dir.Path()) + " && " + Quote(tool) + " " + c.Args + " 2>&1");
            EXPECT_EQ(r.ExitCode, c.Exit) << r.Output;
            EXPECT_TRUE(std::regex_search(r.Output, std::regex(c.Message))) << r.Output;
            if (c.Lines >= 0) {
                EXPECT_EQ(std::count(r.Output.begin(), r.Output.end(), '\n'), c.Lines) << r.Output;
            }
            for (const std::string& f : c.Written) {
                EXPECT_EQ(qeltest::ReadFile(dir.File(f)).compare(0, 5, "%PDF-"), 0) << f;
                EXPECT_EQ(RunCommand("qpdf --check " + Quote(dir.File(f))).ExitCode, 0) << f;
                // Without the removal a.pdf from a successful row would still be there when a
                // later row expects it to be absent.
                std::remove(dir.File(f).c_str());
            }
            for (const std::string& f : c.Absent) EXPECT_FALSE(qeltest::FileExists(dir.File(f))) << f;
            // Checked after each row, not just those that name the file, so a tool that reports
            // the protection but has already emptied the file is caught.
            EXPECT_EQ(qeltest::ReadFile(dir.File("kept.pdf")), "not a pdf");
        }
    }

    int Pages(const std::string& pdf) {
        // stoi stops at the line end after the number. If qpdf prints no number it throws, and the
        // test fails.
        return std::stoi(RunCommand("qpdf --show-npages " + Quote(dir.File(pdf))).Output);
    }

    qeltest::TTempDir dir;
};

TEST_F(CommandLine, TextPdf) {
    // Usage errors exit with 2 and failures with files or folders with 1. A success prints the
    // name really written: -o a gives a.pdf, while b.PDF already has its extension in capitals and
    // gets no second one. With -o - nothing is printed, as standard output carries the PDF.
    Check(kTextPdf,
          {
              {"--version", 0, "^textpdf [0-9]+\\.[0-9]+\n$", {}, {}},
              {"--help", 0, "Exit codes: 0 success, 1 failure.*\n2 usage error", {}, {}, -1},
              {"-h", 0, "--encoding NAME", {}, {}, -1},
              {"--bogus", 2, "^textpdf: unknown option --bogus", {}, {}},
              {"-x", 2, "unknown option -x", {}, {}},
              {"--title", 2, "--title needs a text", {}, {}},
              {"--title t", 2, "no output file given", {}, {}},
              {"--title t stray -o a", 2, "unexpected argument stray", {}, {"a.pdf"}},
              {"--title=t --body=body.txt -o a", 0, "^a\\.pdf\n$", {"a.pdf"}, {"a"}},
              {"--title t --output=b.PDF", 0, "^b\\.PDF\n$", {"b.PDF"}, {"b.PDF.pdf"}},
              {"--title t -oc", 0, "^c\\.pdf\n$", {"c.pdf"}, {}},
              // Standard output: the PDF and nothing else.
              {"--title t --body body.txt -o - >std.pdf", 0, "^$", {"std.pdf"}, {"-.pdf", "-"}, 0},
              {"--title t --body - -o a <body.txt", 0, "^a\\.pdf\n$", {"a.pdf"}, {}},
              {"--body - -o - <body.txt", 2, "standard input is the body", {}, {"-.pdf"}},
              // -- ends the options: what follows is an argument.
              {"--title t -o a -- --title", 2, "unexpected argument --title", {}, {"a.pdf"}},
              {"--title t -o sub", 1, "^textpdf: sub is a folder\n$", {}, {"sub.pdf"}},
              {"--title t -o sub/", 1, "sub/ is a folder", {}, {"sub/.pdf"}},
              {"--title t -o kept.pdf", 1, "kept\\.pdf is write-protected", {}, {}},
              {"--title t -o kept", 1, "kept\\.pdf is write-protected", {}, {}},
              {"--title t -o no/such/x", 1, "cannot write no/such/x\\.pdf: the folder no/such does not exist", {}, {}},
              {"--body missing.txt -o a", 1, "cannot read the body file missing\\.txt: No such file", {}, {"a.pdf"}},
              {"--encoding klingon --body body.txt -o a", 2, "--encoding: unknown encoding klingon", {}, {"a.pdf"}},
          });
}

TEST_F(CommandLine, Emf2Pdf) {
    // Quoted here because Check passes the arguments to the shell as they stand.
    const std::string shapes = Quote(kShapes);
    // Unlike textpdf, a successful run prints nothing, hence the rows with no lines. One
    // unreadable input stops the whole job and leaves no a.pdf. With --keep-going and no readable
    // input there are two lines: the skipped file and the statement that nothing was written.
    Check(
        kEmf2Pdf,
        {
            {"--version", 0, "^emf2pdf [0-9]+\\.[0-9]+\n$", {}, {}},
            {"--help", 0, "Exit codes: 0 success, 1 failure.*\n2 usage error", {}, {}, -1},
            {shapes, 2, "^emf2pdf: no output file given", {}, {}},
            {"-o a", 2, "no input given", {}, {"a.pdf"}},
            {shapes + " --frame -o a", 2, "unknown option --frame", {}, {"a.pdf"}},
            {shapes + " -o", 2, "-o needs a file name", {}, {}},
            {shapes + " -o a", 0, "^$", {"a.pdf"}, {"a"}, 0},
            {shapes + " --output=b.pdf", 0, "^$", {"b.pdf"}, {}, 0},
            {"- -o a <" + shapes, 0, "^$", {"a.pdf"}, {}, 0},
            {shapes + " -o - >std.pdf", 0, "^$", {"std.pdf"}, {"-.pdf", "-"}, 0},
            {"- - -o a <" + shapes, 2, "standard input .* more than once", {}, {"a.pdf"}},
            {"-o a -- -dash.emf", 0, "^$", {"a.pdf"}, {}, 0},
            {shapes + " -o sub", 1, "^emf2pdf: sub is a folder\n$", {}, {"sub.pdf"}},
            {shapes + " -o kept", 1, "kept\\.pdf is write-protected", {}, {}},
            {"missing.emf " + shapes + " -o a", 1, "^emf2pdf: cannot read missing\\.emf: No such file", {}, {"a.pdf"}},
            {"notes.emf -o a", 1, "cannot read notes\\.emf: not an enhanced metafile", {}, {"a.pdf"}},
            {"sub -o a", 1, "cannot read sub: it is a folder", {}, {"a.pdf"}},
            {"--keep-going missing.emf -o a", 1, "no input could be read: nothing written", {}, {"a.pdf"}, 2},
        });
}

TEST_F(CommandLine, EmfDump) {
    const std::string shapes = Quote(kShapes);
    // The tool takes exactly one metafile, so none and two are both usage errors. A dump has as
    // many lines as the metafile calls for, so those rows leave the count open with -1.
    Check(kEmfDump, {
                        {"--version", 0, "^emfdump [0-9]+\\.[0-9]+\n$", {}, {}},
                        {"--help", 0, "Exit codes: 0 success", {}, {}, -1},
                        {"", 2, "^emfdump: one metafile is needed", {}, {}},
                        {shapes + " " + shapes, 2, "one metafile is needed", {}, {}},
                        {"--all " + shapes, 2, "unknown option --all", {}, {}},
                        {"missing.emf", 1, "^emfdump: cannot read missing\\.emf: No such file", {}, {}},
                        {"- <" + shapes, 0, "EMR_HEADER.*\n(.*\n)*[0-9]+ records, 0 skipped\n$", {}, {}, -1},
                        {"-- -dash.emf", 0, "EMR_EOF", {}, {}, -1},
                    });
}

// --keep-going writes the inputs it could read and names the others.
TEST_F(CommandLine, Emf2PdfKeepsGoing) {
    auto r = RunCommand("cd " + Quote(dir.Path()) + " && " + Quote(kEmf2Pdf) + " -k missing.emf " + Quote(kShapes) +
                        " notes.emf -o a -- -dash.emf 2>&1");
    // The exit code is 1 although a PDF is written, so a caller can tell that inputs are missing
    // from it.
    EXPECT_EQ(r.ExitCode, 1);
    // One line for each of the two skipped files and one that sums them up.
    EXPECT_EQ(std::count(r.Output.begin(), r.Output.end(), '\n'), 3) << r.Output;
    EXPECT_NE(r.Output.find("emf2pdf: skipped missing.emf: No such file"), std::string::npos) << r.Output;
    EXPECT_NE(r.Output.find("emf2pdf: skipped notes.emf: not an enhanced metafile"), std::string::npos) << r.Output;
    EXPECT_NE(r.Output.find("without the inputs it skipped: missing.emf, notes.emf"), std::string::npos) << r.Output;
    // The two pages are the shapes file and its copy -dash.emf, which follows the -- and must
    // still be taken as an input.
    EXPECT_EQ(Pages("a.pdf"), 2);
}

// A long job shows a progress line on a terminal (a pseudo-terminal made by
// script), cleared before the program ends; --quiet and a pipe show none.
TEST_F(CommandLine, ProgressOnATerminalOnly) {
    if (!qeltest::HaveProgram("script")) GTEST_SKIP() << "script is not installed";
    // The body grows to at least 1572864 bytes. A line has 16 characters of three bytes in UTF-8
    // and a line end, 49 bytes, so the loop stops after 32100 lines with 1572900 bytes, the figure
    // expected in the progress line.
    std::string body;
    while (body.size() < (3u << 20) / 2) body += "春江潮水连海平，海上明月共潮生。\n";
    qeltest::WriteFile(dir.File("long.txt"), body);
    std::string inputs;
    for (int i = 0; i < 10; ++i) inputs += " " + Quote(kShapes);
    const struct {
        std::string Command;
        bool Terminal;
        std::string Progress;  // the line's end, or empty for none
    } cases[] = {
        {Quote(kTextPdf) + " --body long.txt -o a", true,
         "body bytes " + std::to_string(body.size()) + " of " + std::to_string(body.size()) + " (100 %)"},
        {Quote(kTextPdf) + " --quiet --body long.txt -o a", true, ""},
        {Quote(kTextPdf) + " --body long.txt -o a", false, ""},
        {Quote(kTextPdf) + " --body body.txt -o a", true, ""},  // a short job
        {Quote(kEmf2Pdf) + inputs + " -o a", true, "pages 10 of 10 (100 %)"},
        {Quote(kEmf2Pdf) + " -q" + inputs + " -o a", true, ""},
        {Quote(kEmf2Pdf) + inputs + " -o a", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Command + (c.Terminal ? " on a terminal" : ""));
        const std::string run = "cd " + Quote(dir.Path()) + " && " + c.Command;
        // With -e script returns the exit code of the command it ran, and the typescript goes to
        // /dev/null. Quoting run again keeps it one argument although it already holds quotes. The
        // other branch writes to a pipe.
        auto r = RunCommand(c.Terminal ? "script -qec " + Quote(run) + " /dev/null" : run + " 2>&1");
        EXPECT_EQ(r.ExitCode, 0) << r.Output;
        // The sequence that erases to the end of the line serves as the sign of a progress line:
        // it must appear exactly when one is expected.
        EXPECT_EQ(r.Output.find("\033[K") != std::string::npos, !c.Progress.empty()) << r.Output;
        if (!c.Progress.empty()) {
            // The output is the raw byte stream, so the last count is still there although a
            // terminal would have wiped it. After it come a return to the start of the line and
            // another erase, which leave the line empty.
            EXPECT_NE(r.Output.find(c.Progress + "\033[K\r\033[K"), std::string::npos) << r.Output;
        }
        EXPECT_EQ(RunCommand("qpdf --check " + Quote(dir.File("a.pdf"))).ExitCode, 0);
    }
}

}  // namespace
