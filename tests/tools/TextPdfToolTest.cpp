// The textpdf command line end to end, checked with independent readers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <regex>
#include <sstream>

#include "generator/TextPdfGenerator.h"
#include "platform/text/CodePages.h"
#include "tests/support/TestSupport.h"

using qeltest::Quote;
using qeltest::RunCommand;

namespace {

const std::string kTool = QEL_BINARY_DIR "/tools/textpdf";

// Drops ASCII white space and form feeds, since pdftotext adds line and page breaks of its own.
// Used on both sides of a comparison, because the source text has spaces and line ends too.
std::string WithoutSpace(const std::string& s) {
    std::string out;
    for (char c : s)
        if (c != ' ' && c != '\n' && c != '\r' && c != '\t' && c != '\f') out += c;
    return out;
}

// Page counts from 1. The box is in points with y growing downwards from the top of the page, as
// pdftotext gives it, so YMin is the upper edge.
struct TWord {
    int Page;
    double XMin, YMin, XMax, YMax;
    std::string Text;
};

// Words with their boxes, from pdftotext -bbox.
std::vector<TWord> Words(const std::string& pdf) {
    auto r = RunCommand("pdftotext -bbox " + Quote(pdf) + " -");
    std::vector<TWord> words;
    std::regex page("<page "),
        word("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>");
    // pdftotext writes each page and word element on a line of its own. Counting the page tags as
    // they pass gives the page of the words that follow.
    int p = 0;
    std::istringstream in(r.Output);
    std::string line;
    while (std::getline(in, line)) {
        if (std::regex_search(line, page)) ++p;
        std::smatch m;
        // The matches point into line, so they are turned into numbers and a string before the
        // next getline overwrites it.
        if (std::regex_search(line, m, word))
            words.push_back({p, std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4]), m[5]});
    }
    return words;
}

class TextPdfTool : public testing::Test {
protected:
    // One paragraph of varied Chinese text, over five pages long: every page
    // break falls inside the text.
    std::string Body() {
        std::string poem = qeltest::ReadFile(QEL_SOURCE_DIR "/examples/body.txt");
        // Keeps the text up to the first blank line; without one, find gives npos and the whole
        // file stays. Removing the line ends then leaves a single paragraph.
        poem = poem.substr(0, poem.find("\n\n"));
        poem.erase(std::remove(poem.begin(), poem.end(), '\n'), poem.end());
        std::string body;
        // The number in front of each copy, from 第1节 to 第22节, makes the copies differ, so a
        // section lost or out of order shows when the text is compared.
        for (int i = 0; i < 22; ++i) body += "第" + std::to_string(i + 1) + "节" + poem;
        return body;
    }
    qeltest::TTempDir dir;
};

// Checks one long document from several sides: file structure, page count, text order, embedded
// fonts and the position of the text on each page.
TEST_F(TextPdfTool, LongChineseBody) {
    std::string body = Body();
    qeltest::WriteFile(dir.File("body.txt"), body);
    std::string out = dir.File("long.pdf");
    auto r =
        RunCommand(Quote(kTool) + " --title 春江花月夜 --body " + Quote(dir.File("body.txt")) + " -o " + Quote(out));
    ASSERT_EQ(r.ExitCode, 0) << r.Output;

    auto check = RunCommand("qpdf --check " + Quote(out));
    EXPECT_EQ(check.ExitCode, 0) << check.Output;

    auto info = RunCommand("pdfinfo " + Quote(out));
    std::smatch m;
    ASSERT_TRUE(std::regex_search(info.Output, m, std::regex("Pages:\\s+(\\d+)")));
    int pages = std::stoi(m[1]);
    EXPECT_GE(pages, 5);
    // The same generation in this process: the flow's page breaks.
    qel::TGenerateRequest req;
    // Only the title, body and file name are set. The other fields keep their defaults, so the
    // page counts agree only while the tool's own defaults lay the text out alike.
    req.Title = u"春江花月夜";
    req.Body = qel::Utf8ToUtf16(body);
    req.FileName = dir.File("again.pdf");
    qel::TGenerateResult again = qel::GenerateTextPdf(req);
    ASSERT_TRUE(again.Saved) << again.Error;
    EXPECT_EQ(again.Pages, pages);

    // Every character in order, title first.
    auto text = RunCommand("pdftotext " + Quote(out) + " -");
    EXPECT_EQ(WithoutSpace(text.Output), WithoutSpace("春江花月夜" + body));

    // Both fonts embedded as subsets with Unicode maps.
    auto fonts = RunCommand("pdffonts " + Quote(out));
    int rows = 0;
    std::istringstream in(fonts.Output);
    std::string line;
    // The first two lines of pdffonts are the column names and a row of dashes, not fonts.
    std::getline(in, line);
    std::getline(in, line);
    while (std::getline(in, line)) {
        ++rows;
        // The three columns say embedded, subset and has a Unicode map, in that order.
        EXPECT_NE(line.find("yes yes yes"), std::string::npos) << line;
    }
    EXPECT_GE(rows, 2) << fonts.Output;
    EXPECT_NE(fonts.Output.find("WenQuanYiZenHei"), std::string::npos) << fonts.Output;
    EXPECT_NE(fonts.Output.find("UMingCN"), std::string::npos) << fonts.Output;

    // The title is centred 2.5 cm (70.9 pt) from the top; later pages start 2 cm (56.7 pt) down.
    std::vector<TWord> words = Words(out);
    ASSERT_FALSE(words.empty());
    const TWord& title = words.front();
    EXPECT_EQ(title.Text, "春江花月夜");
    // 595 is the width of an A4 page in points, so the middle of the title has to lie near 297.5.
    EXPECT_NEAR((title.XMin + title.XMax) / 2, 595 / 2.0, 2.0);
    // 94 * 0.75 is 70.5 pt and, for the later pages below, 76 * 0.75 is 57 pt. The tolerance of 3
    // pt covers the gap to the exact centimetres and to the box that pdftotext draws round a word.
    EXPECT_NEAR(title.YMin, 94 * 0.75, 3.0);
    for (int p = 2; p <= pages; ++p) {
        // The start value is larger than any coordinate, so a page without words keeps it and
        // fails both checks.
        double top = 1e9, left = 1e9;
        for (const TWord& w : words)
            if (w.Page == p) {
                top = std::min(top, w.YMin);
                left = std::min(left, w.XMin);
            }
        EXPECT_NEAR(top, 76 * 0.75, 3.0) << "page " << p;
        EXPECT_NEAR(left, 57.0, 1.0) << "page " << p;
    }
}

// No --title is given at all, and the output name has no extension, so the file has to appear as
// empty.pdf.
TEST_F(TextPdfTool, EmptyTitleAndBodyGiveOnePage) {
    qeltest::WriteFile(dir.File("empty.txt"), "");
    std::string out = dir.File("empty");
    auto r = RunCommand(Quote(kTool) + " --body " + Quote(dir.File("empty.txt")) + " -o " + Quote(out));
    ASSERT_EQ(r.ExitCode, 0) << r.Output;
    EXPECT_TRUE(qeltest::FileExists(out + ".pdf"));
    auto info = RunCommand("pdfinfo " + Quote(out + ".pdf"));
    // The line end in the pattern keeps a count such as 10 from matching.
    EXPECT_TRUE(std::regex_search(info.Output, std::regex("Pages:\\s+1\\n"))) << info.Output;
    EXPECT_EQ(RunCommand("qpdf --check " + Quote(out + ".pdf")).ExitCode, 0);
}

TEST_F(TextPdfTool, FileNamesAndStandardInput) {
    // A name without an extension gets .pdf; one that has an extension is kept as given, in
    // capitals or with another ending.
    struct {
        const char* Given;
        const char* Written;
    } names[] = {{"out", "out.pdf"}, {"OUT.PDF", "OUT.PDF"}, {"a.pdf.bak", "a.pdf.bak"}};
    for (auto n : names) {
        // "--body -" reads the text from the pipe; the exit code is that of the tool, the last
        // command in it.
        auto r = RunCommand("echo 正文 | " + Quote(kTool) + " --title T --body - -o " + Quote(dir.File(n.Given)));
        EXPECT_EQ(r.ExitCode, 0) << r.Output;
        EXPECT_TRUE(qeltest::FileExists(dir.File(n.Written))) << n.Given;
    }
    auto text = RunCommand("pdftotext " + Quote(dir.File("out.pdf")) + " -");
    EXPECT_NE(text.Output.find("正文"), std::string::npos);
}

TEST_F(TextPdfTool, FailuresExitNonZeroWithOneLine) {
    // Each case breaks one thing: an unreadable body, a missing folder, an unknown option, no
    // output name, a bad number, or a style that is unknown or left out. "Bold" is refused because
    // style names are matched with their case.
    struct {
        std::string Args;
        const char* Message;
    } cases[] = {
        {"--body /nonexistent/body.txt -o " + Quote(dir.File("x.pdf")), "cannot read the body file"},
        {"--title t -o " + Quote(dir.File("no/such/dir/x.pdf")), "cannot write"},
        {"--bogus", "unknown option"},
        {"--title t", "no output file"},
        {"--font-size abc -o x.pdf", "--font-size"},
        {"--title-style bold,heavy -o x.pdf", "unknown style heavy"},
        {"--body-style Bold -o x.pdf", "unknown style Bold"},
        {"--title t --body-style", "--body-style needs a style"},
    };
    for (auto& c : cases) {
        auto r = RunCommand(Quote(kTool) + " " + c.Args);
        EXPECT_NE(r.ExitCode, 0) << c.Args;
        EXPECT_NE(r.Output.find(c.Message), std::string::npos) << r.Output;
        EXPECT_EQ(std::count(r.Output.begin(), r.Output.end(), '\n'), 1) << r.Output;
    }
    EXPECT_FALSE(qeltest::FileExists(dir.File("x.pdf")));
    auto help = RunCommand(Quote(kTool) + " --help");
    EXPECT_EQ(help.ExitCode, 0);
    EXPECT_NE(help.Output.find("usage: textpdf"), std::string::npos);
}

// A command line that makes no sense ends with 2. A body file that cannot be read is found only
// once the tool is at work, so it ends with 1.
TEST_F(TextPdfTool, FailuresExitOneAndUsageErrorsTwo) {
    EXPECT_EQ(RunCommand(Quote(kTool) + " --title-style bold,shadow -o " + Quote(dir.File("s.pdf"))).ExitCode, 2);
    EXPECT_EQ(RunCommand(Quote(kTool) + " --bogus").ExitCode, 2);
    EXPECT_EQ(RunCommand(Quote(kTool) + " --body /nonexistent/b.txt -o " + Quote(dir.File("s.pdf"))).ExitCode, 1);
    EXPECT_FALSE(qeltest::FileExists(dir.File("s.pdf")));
}

// A page region rendered in grey: width, height and one byte a pixel.
struct TGreyImage {
    // Pixels holds the rows from the top down without padding, so it needs Width * Height bytes.
    // Dark does not check its arguments; TitleBand compares the size after reading.
    int Width = 0, Height = 0;
    std::string Pixels;
    // The cast matters where char is signed: white, 255, would read as -1 and count as dark.
    bool Dark(int x, int y) const { return uint8_t(Pixels[size_t(y) * size_t(Width) + size_t(x)]) < 128; }
    int Ink() const {
        int n = 0;
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x) n += Dark(x, y);
        return n;
    }
    // Horizontal centre of the ink in rows [y0, y1).
    double CentreX(int y0, int y1) const {
        // The mean x of the dark pixels: ink at 10 and 12 gives 11. Rows without ink give 0
        // instead of a division by zero. As y1 is left out, two calls that share a border count no
        // row twice.
        double sum = 0;
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < Width; ++x)
                if (Dark(x, y)) {
                    sum += x;
                    ++n;
                }
        return n ? sum / n : 0;
    }
    // First and last row with ink.
    std::pair<int, int> InkRows() const {
        // Both rows returned are part of the ink, and a blank image gives -1 for both. The break
        // leaves a row at its first dark pixel, since one is enough.
        int top = -1, bottom = -1;
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x)
                if (Dark(x, y)) {
                    if (top < 0) top = y;
                    bottom = y;
                    break;
                }
        return {top, bottom};
    }
};

// The title band of page 1 (1.8 to 4.4 cm from the top) at 100 dpi.
TGreyImage TitleBand(const std::string& pdf, const std::string& stem) {
    // An A4 page is 827 pixels wide at 100 dpi, so the band spans the page and its x needs no
    // shift. Row 0 of the image is row 70 of the page. With -singlefile the name is the stem plus
    // .pgm, without a page number.
    auto r = RunCommand("pdftoppm -gray -r 100 -f 1 -l 1 -singlefile -x 0 -y 70 -W 827 -H 105 " + Quote(pdf) + " " +
                        Quote(stem));
    EXPECT_EQ(r.ExitCode, 0) << r.Output;
    std::string data = qeltest::ReadFile(stem + ".pgm");
    TGreyImage img;
    std::istringstream in(data);
    std::string magic;
    int maxValue = 0;
    in >> magic >> img.Width >> img.Height >> maxValue;
    // Exactly one white space byte stands between the header and the pixels. Skipping more, as >>
    // does, would swallow leading pixels whose value happens to be a white space code. The
    // position after it is where the pixels start in data.
    in.get();
    EXPECT_EQ(magic, "P5");
    img.Pixels = data.substr(size_t(in.tellg()));
    EXPECT_EQ(img.Pixels.size(), size_t(img.Width) * size_t(img.Height));
    return img;
}

TEST_F(TextPdfTool, StylesOfFacesWithoutBoldOrItalic) {
    // Faces with one upright weight: bold and italic are simulated.
    qeltest::WriteFile(dir.File("body.txt"), "春江潮水连海平，海上明月共潮生。\n");
    // Writes one PDF with the given title and options and returns its path. The fonts, size and
    // body are the same in each call, so two results differ only by what the caller passes. The
    // name must be new, or the earlier file is overwritten.
    auto make = [&](const std::string& name, const std::string& title, const std::string& options) {
        std::string out = dir.File(name + ".pdf");
        auto r = RunCommand(Quote(kTool) + " --title " + Quote(title) +
                            " --title-font 'WenQuanYi Zen Hei' --body-font 'AR PL UKai CN' --font-size 28 --body " +
                            Quote(dir.File("body.txt")) + " " + options + " -o " + Quote(out));
        EXPECT_EQ(r.ExitCode, 0) << r.Output;
        return out;
    };
    const std::string title = "春江花月夜";
    std::string regular = make("regular", title, "--title-style regular --body-style ''");
    std::string styled = make("styled", title, "--title-style bold --body-style italic");

    for (const std::string& pdf : {regular, styled}) {
        EXPECT_EQ(RunCommand("qpdf --check " + Quote(pdf)).ExitCode, 0) << pdf;
        // Ghostscript interprets each page and throws the result away, so a drawing operator it
        // cannot handle shows as a failure without an image being made.
        auto gs = RunCommand("gs -q -dNOPAUSE -dBATCH -sDEVICE=nullpage " + Quote(pdf) + " 2>&1");
        EXPECT_EQ(gs.ExitCode, 0) << gs.Output;
        auto text = RunCommand("pdftotext " + Quote(pdf) + " -");
        // The styled file must give the same text as the regular one. A bold imitated by writing
        // the characters twice would show here as doubled text.
        EXPECT_EQ(WithoutSpace(text.Output), WithoutSpace(title + "春江潮水连海平，海上明月共潮生。")) << pdf;
    }
    // Both named ",Bold" / ",Italic" as before; the face is the regular one.
    auto fonts = RunCommand("pdffonts " + Quote(styled)).Output;
    EXPECT_NE(fonts.find("WenQuanYiZenHei,Bold"), std::string::npos) << fonts;
    EXPECT_NE(fonts.find(",Italic"), std::string::npos) << fonts;

    // The bold title is visibly heavier than the regular one.
    TGreyImage plain = TitleBand(regular, dir.File("regular-band"));
    TGreyImage bold = TitleBand(styled, dir.File("styled-band"));
    // Makes sure that the band really holds the title; the ratio below means little against a few
    // stray pixels.
    ASSERT_GT(plain.Ink(), 500);
    EXPECT_GT(bold.Ink(), plain.Ink() * 1.2) << bold.Ink() << " vs " << plain.Ink();

    // An italic title leans right: the ink of its upper half lies right of
    // the ink of its lower half, by about tan 12° of the half height.
    const std::string bars = "IIIIIIII";
    TGreyImage upright = TitleBand(make("bars", bars, "--title-font 'WenQuanYi Zen Hei'"), dir.File("bars"));
    TGreyImage italic = TitleBand(make("italic", bars, "--title-style italic"), dir.File("italic"));
    // Centre of the upper half minus centre of the lower half, in pixels; positive means leaning
    // right. With ink in rows 10 to 49 the middle is 30, and the halves are rows 10 to 29 and 30
    // to 49.
    auto lean = [](const TGreyImage& img) {
        auto [top, bottom] = img.InkRows();
        EXPECT_GT(bottom - top, 20);
        int middle = (top + bottom + 1) / 2;
        return img.CentreX(top, middle) - img.CentreX(middle, bottom + 1);
    };
    // The centres of the two halves are half the ink height apart, so a slant of 12° (tangent
    // 0.2126) moves them by 0.2126 * half. With half at 20 pixels that is about 4.3, and 2.1 to
    // 6.4 is accepted.
    const double half = (upright.InkRows().second - upright.InkRows().first) / 2.0;
    EXPECT_LT(std::fabs(lean(upright)), 1.0);
    EXPECT_GT(lean(italic), 0.5 * 0.2126 * half) << lean(italic);
    EXPECT_LT(lean(italic), 1.5 * 0.2126 * half) << lean(italic);
}

TEST_F(TextPdfTool, NoEmbedNamesTheFontsOnly) {
    std::string out = dir.File("names.pdf");
    auto r = RunCommand("echo 中文 | " + Quote(kTool) + " --title 标题 --body - --no-embed -o " + Quote(out));
    ASSERT_EQ(r.ExitCode, 0) << r.Output;
    // /FontFile2 is the key under which a PDF carries an embedded TrueType font, so its absence
    // shows that no such font went in. The text must still copy out below.
    EXPECT_EQ(qeltest::ReadFile(out).find("/FontFile2"), std::string::npos);
    EXPECT_EQ(RunCommand("qpdf --check " + Quote(out)).ExitCode, 0);
    EXPECT_NE(RunCommand("pdftotext " + Quote(out) + " -").Output.find("中文"), std::string::npos);
}

// The file without what differs from one save to the next: the dates, the
// file identifier and the subset tags.
std::string WithoutSaveStamps(std::string pdf) {
    // Each pattern puts a fixed text in place of the changing one; a font name such as
    // /ABCDEF+Name becomes /TAG+Name. The byte offsets stored in the file are not touched, so the
    // results agree only if the stamps are equally long in each save.
    pdf = std::regex_replace(pdf, std::regex(R"(\(D:[^)]*\))"), "()");
    pdf = std::regex_replace(pdf, std::regex(R"(/ID ?\[[^\]]*\])"), "/ID[]");
    return std::regex_replace(pdf, std::regex("/[A-Z]{6}\\+"), "/TAG+");
}

// The number of threads changes nothing in the file, for Chinese pages and
// for shaped, right-to-left and fall-back text, also with more threads than
// processors (where nothing spins); a bad number is refused.
TEST_F(TextPdfTool, ThreadsDoNotChangeTheFile) {
    std::string body = dir.File("body.txt");
    std::string text;
    // Six long Chinese bodies with a mixed paragraph after every first one, so pages of plain and
    // of shaped text follow each other in the same document.
    for (int i = 0; i < 3; ++i)
        text += Body() + "\nمرحبا بالعالم abc שלום 123\ncafe\u0301 हिन्दी 😀 \U00020000\n\n" + Body() + "\n";
    qeltest::WriteFile(body, text);
    // Tells whether taskset exists and may use processor 0. If not, the run that needs it is left
    // out and the others still count.
    const bool oneProcessor = RunCommand("taskset -c 0 true").ExitCode == 0;
    struct TRun {
        const char* Name;
        std::string Prefix;
        const char* Threads;
    };
    const TRun runs[] = {{"1", "", "1"}, {"2", "", "2"}, {"8", "", "8"}, {"8 on one processor", "taskset -c 0 ", "8"}};
    std::string first;
    for (const TRun& run : runs) {
        SCOPED_TRACE(run.Name);
        if (!run.Prefix.empty() && !oneProcessor) continue;
        // Both runs with 8 threads write threads8.pdf. Each is read before the next starts, and
        // the qpdf check after the loop sees the one written last.
        std::string out = dir.File(std::string("threads") + run.Threads + ".pdf");
        auto r = RunCommand(run.Prefix + Quote(kTool) + " --threads " + run.Threads + " --title 标题 --body " +
                            Quote(body) + " -o " + Quote(out));
        ASSERT_EQ(r.ExitCode, 0) << r.Output;
        std::string bytes = WithoutSaveStamps(qeltest::ReadFile(out));
        // Enough pages for the later ones to replay on a worker.
        std::smatch count;
        ASSERT_TRUE(std::regex_search(bytes, count, std::regex("/Count (\\d+)")));
        EXPECT_GE(std::stoi(count[1]), 8);
        // The run with one thread comes first and sets the bytes the others are held against.
        // EXPECT_TRUE on == keeps a mismatch from printing two whole PDF files.
        if (first.empty())
            first = bytes;
        else
            EXPECT_TRUE(bytes == first) << "differs from one thread's";
    }
    EXPECT_EQ(RunCommand("qpdf --check " + Quote(dir.File("threads8.pdf"))).ExitCode, 0);
    // The quotes in the command pass the last case on as an empty argument; without them --threads
    // would take --body as its value.
    for (const char* bad : {"0", "-2", "two", "3x", ""}) {
        auto r = RunCommand(Quote(kTool) + " --threads '" + bad + "' --body " + Quote(body) + " -o " +
                            Quote(dir.File("bad.pdf")));
        EXPECT_EQ(r.ExitCode, 2) << bad;
        EXPECT_NE(r.Output.find("--threads"), std::string::npos) << r.Output;
    }
    EXPECT_NE(RunCommand(Quote(kTool) + " --help").Output.find("--threads N"), std::string::npos);
}

// The dates pdfinfo reads are the true instant of the save whatever the
// zone the tool ran in (a local time once claimed to be UTC).
TEST_F(TextPdfTool, DatesAreTheTrueInstantInEveryTimeZone) {
    std::string body = dir.File("body.txt");
    qeltest::WriteFile(body, "正文\n");
    // The zones cover offsets ahead of and behind UTC, and two that are not whole hours, where a
    // lost sign or lost minutes would show.
    for (const char* zone : {"Asia/Shanghai", "America/St_Johns", "Asia/Kolkata", "UTC"}) {
        std::string out = dir.File("dates.pdf");
        // The clock is read on both sides of the run, so the saved date has to fall between the
        // two, with a minute of slack.
        const time_t before = time(nullptr);
        auto r = RunCommand(std::string("TZ=") + zone + " " + Quote(kTool) + " --title T --body " + Quote(body) +
                            " -o " + Quote(out));
        ASSERT_EQ(r.ExitCode, 0) << r.Output;
        const time_t after = time(nullptr);
        std::string info = RunCommand("TZ=UTC pdfinfo -isodates " + Quote(out)).Output;
        for (const char* key : {"CreationDate", "ModDate"}) {
            std::smatch m;
            // Accepts Z or a signed offset whose minutes, and the colon before them, may be
            // absent. Groups 1 to 6 are the date and time, 7 the whole zone, 8 its sign, 9 the
            // hours and 10 the minutes.
            std::regex date(std::string(key) +
                            R"(:\s+(\d{4})-(\d\d)-(\d\d)T(\d\d):(\d\d):(\d\d)(Z|([+-])(\d\d):?(\d\d)?))");
            ASSERT_TRUE(std::regex_search(info, m, date)) << zone << "\n" << info;
            std::tm t{};
            // std::tm counts years from 1900 and months from 0.
            t.tm_year = std::stoi(m[1]) - 1900;
            t.tm_mon = std::stoi(m[2]) - 1;
            t.tm_mday = std::stoi(m[3]);
            t.tm_hour = std::stoi(m[4]);
            t.tm_min = std::stoi(m[5]);
            t.tm_sec = std::stoi(m[6]);
            long offset = 0;
            if (m[7] != "Z") {
                // Seconds east of UTC: +05:30 gives (5 * 60 + 30) * 60 = 19800. The sign is
                // applied to the sum, so the minutes of -03:30 count as negative too.
                offset = (std::stol(m[9]) * 60 + (m[10].matched ? std::stol(m[10]) : 0)) * 60;
                if (m[8] == "-") offset = -offset;
            }
            // timegm reads the fields as UTC whatever zone the test runs in; mktime would add the
            // local one. Taking the offset away then gives the instant: 12:00 at +05:30 is 06:30
            // UTC.
            const time_t instant = timegm(&t) - offset;
            EXPECT_GE(instant, before - 60) << zone << " " << key << "\n" << info;
            EXPECT_LE(instant, after + 60) << zone << " " << key << "\n" << info;
        }
    }
}

}  // namespace

namespace {

// Starts with the byte order mark, then writes each unit as it stands: 春, U+6625, becomes 25 66 in
// little-endian order. Surrogates are not checked, so a caller can also build malformed text.
std::string Utf16Bytes(const std::u16string& text, bool littleEndian) {
    std::string out = littleEndian ? "\xFF\xFE" : "\xFE\xFF";
    for (char16_t c : text) {
        char lo = char(c & 0xFF), hi = char(c >> 8);
        // The braces make a string of these two bytes, a zero byte included; parentheses would
        // mean a count and a character.
        out += littleEndian ? std::string{lo, hi} : std::string{hi, lo};
    }
    return out;
}

// The names in a folder that start with prefix.
std::vector<std::string> FilesStartingWith(const std::string& folder, const std::string& prefix) {
    std::vector<std::string> names = qeltest::FolderEntries(folder);
    // rfind with position 0 can match only at the start, so a name that holds the prefix further
    // on is dropped.
    std::erase_if(names, [&](const std::string& n) { return n.rfind(prefix, 0) != 0; });
    return names;
}

}  // namespace

TEST_F(TextPdfTool, BodyInEveryEncodingReadsTheSame) {
    // 𠀋 lies beyond U+FFFF and takes two units in UTF-16, D840 DC0B, so the decoder has to join a
    // pair in both byte orders.
    const std::u16string text = u"春江潮水连海平，海上明月共潮生。\nMoon 𠀋 tide";
    const std::string utf8 = qel::Utf16ToUtf8(text);
    const struct {
        const char* Name;
        std::string Bytes;
    } cases[] = {
        {"utf8", utf8},
        {"utf8-bom", "\xEF\xBB\xBF" + utf8},
        {"utf16le", Utf16Bytes(text, true)},
        {"utf16be", Utf16Bytes(text, false)},
    };
    std::string first;
    for (const auto& c : cases) {
        std::string body = dir.File(std::string(c.Name) + ".txt"), out = dir.File(std::string(c.Name) + ".pdf");
        qeltest::WriteFile(body, c.Bytes);
        auto r = RunCommand(Quote(kTool) + " --body " + Quote(body) + " -o " + Quote(out));
        ASSERT_EQ(r.ExitCode, 0) << c.Name << ": " << r.Output;
        std::string got = WithoutSpace(RunCommand("pdftotext " + Quote(out) + " -").Output);
        EXPECT_EQ(got, WithoutSpace(utf8)) << c.Name;
        // EF BF BD is U+FFFD in UTF-8, the character that stands for malformed input.
        EXPECT_EQ(got.find("\xEF\xBF\xBD"), std::string::npos) << c.Name;
    }
}

// GBK and Big5 bodies (made by iconv) read the same as their UTF-8, found by
// their bytes or named with --encoding; a body that is not in the encoding
// named is refused with the file's name.
TEST_F(TextPdfTool, LegacyChineseBodies) {
    if (!qeltest::HaveProgram("iconv")) GTEST_SKIP() << "iconv is not installed";
    const std::string simplified = "春江潮水连海平，海上明月共潮生。\n这是我们的国家。",
                      traditional = "春江潮水連海平，海上明月共潮生。\n這是我們的國家。";
    qeltest::WriteFile(dir.File("s.utf8"), simplified);
    qeltest::WriteFile(dir.File("t.utf8"), traditional);
    // iconv fails on a character the target encoding lacks, so each text has to be in the script
    // of its encoding: 国, for one, is not in Big5.
    ASSERT_EQ(
        RunCommand("iconv -f UTF-8 -t GBK " + Quote(dir.File("s.utf8")) + " >" + Quote(dir.File("gbk.txt"))).ExitCode,
        0);
    ASSERT_EQ(
        RunCommand("iconv -f UTF-8 -t BIG5 " + Quote(dir.File("t.utf8")) + " >" + Quote(dir.File("big5.txt"))).ExitCode,
        0);
    const struct {
        const char* Body;
        const char* Options;
        // A reference to one of the two strings above, which live until the test ends.
        const std::string& Want;
    } cases[] = {
        {"gbk.txt", "", simplified},
        {"big5.txt", "", traditional},
        {"gbk.txt", "--encoding=gb18030", simplified},
        {"big5.txt", "--encoding big5", traditional},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Body) + " " + c.Options);
        const std::string out = dir.File("legacy.pdf");
        auto r =
            RunCommand(Quote(kTool) + " " + c.Options + " --body " + Quote(dir.File(c.Body)) + " -o " + Quote(out));
        ASSERT_EQ(r.ExitCode, 0) << r.Output;
        EXPECT_EQ(WithoutSpace(RunCommand("pdftotext " + Quote(out) + " -").Output), WithoutSpace(c.Want));
    }
    // Naming an encoding switches the guessing off: the same bytes that were read without an
    // option are refused when said to be UTF-8.
    auto r = RunCommand(Quote(kTool) + " --encoding utf-8 --body " + Quote(dir.File("gbk.txt")) + " -o " +
                        Quote(dir.File("refused.pdf")));
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_NE(r.Output.find("textpdf: the body file " + dir.File("gbk.txt") +
                            " is not text: more than 1 % of it is not UTF-8"),
              std::string::npos)
        << r.Output;
    EXPECT_EQ(std::count(r.Output.begin(), r.Output.end(), '\n'), 1) << r.Output;
    EXPECT_FALSE(qeltest::FileExists(dir.File("refused.pdf")));
}

TEST_F(TextPdfTool, BodiesThatAreNotTextAreRefused) {
    std::string latin1;
    // A lone E9 byte before a space is not UTF-8. It is one byte in five here, far above the 1 %
    // that the refusal message names.
    for (int i = 0; i < 50; ++i) latin1 += "caf\xE9 ";
    std::string fewBad;
    for (int i = 0; i < 300; ++i) fewBad += "good text ";
    // 1 byte in 3001 is about 0.03 %, below that limit, so the body is accepted.
    fewBad += "\xFF";  // one malformed byte in 3000: shown as U+FFFD
    const struct {
        const char* Name;
        std::string Bytes;
        bool Refused;
    } cases[] = {
        {"nul", std::string("abc\0def", 7), true},
        {"latin1", latin1, true},
        {"utf16-nul", Utf16Bytes(std::u16string(u"ab\0cd", 5), true), true},
        {"utf16-lone-surrogates", Utf16Bytes(std::u16string(10, char16_t(0xDC00)), false), true},
        {"few-bad", fewBad, false},
    };
    for (const auto& c : cases) {
        std::string body = dir.File(std::string(c.Name) + ".txt"), out = dir.File(std::string(c.Name) + ".pdf");
        qeltest::WriteFile(body, c.Bytes);
        auto r = RunCommand(Quote(kTool) + " --body " + Quote(body) + " -o " + Quote(out));
        if (c.Refused) {
            EXPECT_EQ(r.ExitCode, 1) << c.Name;
            EXPECT_NE(r.Output.find("not text"), std::string::npos) << c.Name << ": " << r.Output;
            EXPECT_EQ(std::count(r.Output.begin(), r.Output.end(), '\n'), 1) << r.Output;
            EXPECT_FALSE(qeltest::FileExists(out)) << c.Name;
        } else {
            EXPECT_EQ(r.ExitCode, 0) << c.Name << ": " << r.Output;
        }
    }
    // An endless input of zeros stops at its first NUL.
    auto zero = RunCommand(Quote(kTool) + " --body /dev/zero -o " + Quote(dir.File("zero.pdf")));
    EXPECT_EQ(zero.ExitCode, 1);
    EXPECT_NE(zero.Output.find("not text"), std::string::npos) << zero.Output;
}

TEST_F(TextPdfTool, BodiesOverTheSizeLimitAreRefused) {
    // Each line is 7 characters of 3 bytes and a line end, 22 bytes. The loop stops at 1048586
    // bytes, ten over 1 MiB, so a limit only slightly too loose would let it through.
    std::string big;
    while (big.size() <= (1u << 20)) big += "春江潮水连海平\n";
    qeltest::WriteFile(dir.File("big.txt"), big);
    const std::string out = dir.File("big.pdf");
    const std::string cases[] = {
        Quote(kTool) + " --max-body-mb 1 --body " + Quote(dir.File("big.txt")) + " -o " + Quote(out),
        // Endless text on standard input.
        "yes 春江潮水连海平 | " + Quote(kTool) + " --max-body-mb 1 --body - -o " + Quote(out),
    };
    for (const std::string& c : cases) {
        auto r = RunCommand(c);
        EXPECT_EQ(r.ExitCode, 1) << c;
        EXPECT_NE(r.Output.find("larger than the limit"), std::string::npos) << r.Output;
        EXPECT_EQ(std::count(r.Output.begin(), r.Output.end(), '\n'), 1) << r.Output;
    }
    EXPECT_FALSE(qeltest::FileExists(out));
    // The same body goes through with a higher limit, which shows that its size alone was the
    // reason for the refusals.
    auto ok = RunCommand(Quote(kTool) + " --max-body-mb 2 --body " + Quote(dir.File("big.txt")) + " -o " + Quote(out));
    EXPECT_EQ(ok.ExitCode, 0) << ok.Output;
    EXPECT_NE(RunCommand(Quote(kTool) + " --max-body-mb 0 -o " + Quote(out)).Output.find("--max-body-mb"),
              std::string::npos);
}

// Both halves use the same path: first the old content must survive a refusal, then a save has to
// replace it.
TEST_F(TextPdfTool, WriteProtectedTargetIsNotReplaced) {
    const std::string out = dir.File("kept.pdf");
    qeltest::WriteFile(out, "not a pdf");
    ASSERT_EQ(chmod(out.c_str(), 0444), 0);
    auto r = RunCommand(Quote(kTool) + " --title t -o " + Quote(out));
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_NE(r.Output.find("write-protected"), std::string::npos) << r.Output;
    EXPECT_EQ(std::count(r.Output.begin(), r.Output.end(), '\n'), 1) << r.Output;
    EXPECT_EQ(qeltest::ReadFile(out), "not a pdf");
    // A writable one is replaced and keeps its mode.
    ASSERT_EQ(chmod(out.c_str(), 0640), 0);
    // 0640 differs from the 0644 that a new file gets under the common umask of 022, so there a
    // replacement made with default rights would be noticed.
    ASSERT_EQ(RunCommand(Quote(kTool) + " --title t -o " + Quote(out)).ExitCode, 0);
    struct stat st {};
    ASSERT_EQ(stat(out.c_str(), &st), 0);
    // The mask leaves the permission bits and drops the file type, which st_mode holds as well.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(qeltest::ReadFile(out).compare(0, 5, "%PDF-"), 0);
    // The save goes through a file of this prefix in the target's folder; after a finished save
    // none may be left.
    EXPECT_TRUE(FilesStartingWith(dir.Path(), ".pdf-save-").empty());
}

TEST_F(TextPdfTool, SignalDuringTheSaveLeavesNoTemporaryFile) {
    std::string body;
    // The size buys time: the save has to last long enough for the loop below to see the temporary
    // file before it is gone.
    for (int i = 0; i < 4000; ++i)
        body += "春江潮水连海平，海上明月共潮生。滟滟随波千万里，何处春江无月明！江流宛转绕芳甸，月照花林皆似霰。\n";
    qeltest::WriteFile(dir.File("huge.txt"), body);
    const std::string out = dir.File("sig.pdf");
    // A file, and standard output, whose PDF waits in a file of TMPDIR.
    for (const std::string& target : {out, std::string("-")})
        for (int sig : {SIGTERM, SIGINT}) {
            SCOPED_TRACE(target);
            pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                // Silences the child, and with the target "-" it is also where the PDF would go.
                int null = open("/dev/null", O_WRONLY);
                dup2(null, 1);
                dup2(null, 2);
                // Brings the temporary file for standard output into the folder that the parent
                // watches.
                setenv("TMPDIR", dir.Path().c_str(), 1);
                std::string body = dir.File("huge.txt");
                execl(kTool.c_str(), "textpdf", "--body", body.c_str(), "-o", target.c_str(),
                      static_cast<char*>(nullptr));
                // Reached only if execl fails. _exit skips the destructors and exit handlers, so
                // the child does not remove the folder the parent still uses or go on running
                // tests.
                _exit(127);
            }
            // The signal goes once the temporary file exists.
            bool seen = false;
            int status = 0;
            // Looks about every half millisecond, 20000 times at most, so it waits 10 seconds or
            // somewhat more.
            for (int i = 0; i < 20000 && !seen; ++i) {
                seen = !FilesStartingWith(dir.Path(), ".pdf-save-").empty();
                if (!seen) {
                    // The child ended before the file was seen. This call has already collected
                    // it, so the loop stops and the assertion below reports the case.
                    if (waitpid(pid, &status, WNOHANG) == pid) break;
                    usleep(500);
                }
            }
            if (seen) {
                kill(pid, sig);
                waitpid(pid, &status, 0);
            }
            ASSERT_TRUE(seen) << "the save ended before the signal";
            // The process has to die of the signal itself. Cleaning up and then exiting with a
            // code of its own would hide the reason from the caller and fail here.
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
            EXPECT_TRUE(FilesStartingWith(dir.Path(), ".pdf-save-").empty());
            EXPECT_TRUE(FilesStartingWith(dir.Path(), "qel-stdout-").empty());
            EXPECT_FALSE(qeltest::FileExists(out));
        }
}

// Peak resident memory of a generation in a child process, in kB above the
// memory before it.
long GenerationPeakKb(int paragraphs, const std::string& out) {
    // The child sends one long back through this pipe. The result is -1 if the pipe, the
    // generation or the child fails, and callers must check for that before they compare.
    int fds[2];
    if (pipe(fds) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        // Finds a line such as "VmRSS:     1234 kB" and returns 1234: stol skips the leading
        // blanks and stops at the unit. A missing key gives -1.
        auto statusKb = [](const char* key) {
            std::istringstream in(qeltest::ReadFile("/proc/self/status"));
            std::string line;
            while (std::getline(in, line))
                if (line.rfind(key, 0) == 0) return std::stol(line.substr(std::strlen(key)));
            return -1L;
        };
        // A first small generation brings in what is loaded only once, such as libraries and
        // fonts, so that it counts in the starting memory and not in the growth.
        qel::TGenerateRequest warm;
        warm.Title = u"warm";
        warm.Body = u"春江";
        warm.FileName = out;
        qel::GenerateTextPdf(warm);
        qel::TGenerateRequest req;
        req.Title = u"春江花月夜";
        for (int i = 0; i < paragraphs; ++i)
            req.Body += u"第" + qel::Utf8ToUtf16(std::to_string(i)) +
                        u"段：春江潮水连海平，海上明月共潮生。滟滟随波千万里，何处春江无月明！\n";
        // Writing 5 to clear_refs sets the peak, VmHWM, back to the present use. Without it the
        // peak would still include the warm-up and the building of the body.
        if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
            std::fputs("5", f);
            std::fclose(f);
        }
        // Read after the body is built and the peak is reset, so the difference is what the
        // generation adds on top of both.
        long start = statusKb("VmRSS:");
        req.FileName = out;
        long peak = qel::GenerateTextPdf(req).Saved ? statusKb("VmHWM:") - start : -1;
        ssize_t ignored = write(fds[1], &peak, sizeof peak);
        (void)ignored;
        // Leaves without running the destructors and exit handlers that the child inherited from
        // the test program.
        _exit(0);
    }
    // The parent has to close its writing end, or the read below would wait for ever if the child
    // died without writing.
    close(fds[1]);
    long peak = -1;
    if (read(fds[0], &peak, sizeof peak) != ssize_t(sizeof peak)) peak = -1;
    close(fds[0]);
    int status = 0;
    // Collects the child, so that no zombie stays behind and the file is complete before the
    // caller opens it.
    waitpid(pid, &status, 0);
    return peak;
}

TEST_F(TextPdfTool, GenerationMemoryDoesNotGrowWithTheBody) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "freed memory stays resident under the address sanitizer";
#endif
    // The second body has ten times the paragraphs. A generator that kept each page in memory
    // until the end would show it in the difference.
    long small = GenerationPeakKb(200, dir.File("m200.pdf")), large = GenerationPeakKb(2000, dir.File("m2000.pdf"));
    ASSERT_GE(small, 0);
    ASSERT_GE(large, 0);
    // The larger body itself holds about 0.2 MB more.
    EXPECT_LT(large - small, 3 * 1024) << small << " kB against " << large << " kB";
    auto info = RunCommand("pdfinfo " + Quote(dir.File("m2000.pdf")));
    EXPECT_EQ(info.ExitCode, 0) << info.Output;
}
