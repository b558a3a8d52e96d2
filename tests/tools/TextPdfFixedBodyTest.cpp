// textpdf on a fixed body gives fixed bytes. Caches, number formatting and
// worker threads are meant to be invisible: any change they make to the
// file shows here. Dates, IDs and subset tags are set aside, keeping their
// lengths so that the offsets stay as written.
//
// A deliberate change of the output (layout, operators, font programs, or a
// new version of the installed fonts or of the subsetter) changes the digest:
// check the new file with the real readers, then take the digest the failure
// prints.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/support/TestSupport.h"

using qeltest::Quote;
using qeltest::RunCommand;

namespace {

const std::string kTool = QEL_BINARY_DIR "/tools/textpdf";
constexpr const char* kDigest = "76bf90f4074fecce3bb06953e07ac353";

// Several pages of what the job meets: CJK runs and punctuation, Latin words
// with double spaces, numbers, a word too long for a line, empty lines.
std::string FixedBody() {
    const std::string poem = qeltest::ReadFile(QEL_SOURCE_DIR "/examples/body.txt");
    std::string body;
    for (int round = 0; round < 4; ++round) {
        body += poem;
        body += "\n第" + std::to_string(round + 1) + "轮：《春江花月夜》“引号”、顿号，½ € 3.14159 和 2026 年。\n";
        body +=
            "Latin words  with double  spaces and a line that goes on and on until the column is full "
            "and it has to wrap onto the next line at a space.\n\n";
        body += std::string(120, 'W') + "\n";
        body += "\r\n";
    }
    return body;
}

TEST(TextPdfFixedBody, GivesTheSameBytes) {
    qeltest::TTempDir dir;
    const std::string body = dir.File("body.txt"), pdf = dir.File("fixed.pdf");
    std::ofstream(body, std::ios::binary) << FixedBody();
    // UTC keeps the dates' length fixed; the locale must not matter.
    auto r = RunCommand("TZ=UTC LANG=C " + Quote(kTool) + " --title " + Quote("固定正文 Fixed body") + " --body " +
                        Quote(body) + " -o " + Quote(pdf));
    ASSERT_EQ(r.ExitCode, 0) << r.Output;
    const std::string normalised = qeltest::WithoutVolatileParts(qeltest::ReadFile(pdf));
    ASSERT_NE(normalised.find("/Count 6"), std::string::npos) << "the body no longer fills six pages";
    const std::string digest = qeltest::Md5Hex(normalised);
    if (digest != kDigest) {
        const std::string kept = QEL_BINARY_DIR "/fixed-body-normalised.pdf";
        std::ofstream(kept, std::ios::binary) << normalised;
        ADD_FAILURE() << "digest " << digest << " (expected " << kDigest << "); the normalised file is " << kept;
    }
}

}  // namespace
