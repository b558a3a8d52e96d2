// The files the tools and the guide's examples write keep their bytes. A
// change of where code lives or how it is built must not show in any file;
// the digests below are of the files with their dates, IDs and subset tags
// set aside (lengths kept, so offsets stay as written).
//
// A deliberate change of the output changes a digest: check the new file
// with the real readers, then take the digest the failure prints.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/TestSupport.h"

using qeltest::Quote;
using qeltest::RunCommand;

namespace {

const std::string kCorpus = QEL_SOURCE_DIR "/tests/pdf/gdi/corpus/";
const std::string kGuide = QEL_BINARY_DIR "/tests/docs/";

std::string Digest(std::string pdf) { return qeltest::Md5Hex(qeltest::WithoutVolatileParts(std::move(pdf))); }

struct TDigestCase {
    const char* Name;
    const char* Digest;
    // The dates of a file with object streams are compressed: such a file
    // is digested as qpdf expands it, with its streams uncompressed.
    bool Expanded = false;
};

void ExpectDigest(const std::string& file, const TDigestCase& c) {
    ASSERT_TRUE(qeltest::FileExists(file)) << file << " was not written";
    std::string bytes;
    if (c.Expanded) {
        const std::string expanded = file + ".qdf";
        auto run = RunCommand("qpdf --qdf --object-streams=disable --static-id " + Quote(file) + " " + Quote(expanded));
        ASSERT_EQ(run.ExitCode, 0) << run.Output;
        bytes = qeltest::ReadFile(expanded);
    } else {
        bytes = qeltest::ReadFile(file);
    }
    EXPECT_EQ(Digest(std::move(bytes)), c.Digest) << file;
}

const TDigestCase kCorpusDigests[] = {
#include "OutputIdentityCorpus.inc"
};

TEST(OutputIdentity, EveryCorpusFileThroughEmf2Pdf) {
    qeltest::TTempDir dir;
    for (const TDigestCase& c : kCorpusDigests) {
        SCOPED_TRACE(c.Name);
        const std::string pdf = dir.File(std::string(c.Name) + ".pdf");
        auto run = RunCommand("TZ=UTC LANG=C " + Quote(QEL_BINARY_DIR "/tools/emf2pdf") + " " +
                              Quote(kCorpus + c.Name) + " -o " + Quote(pdf));
        ASSERT_EQ(run.ExitCode, 0) << run.Output;
        ExpectDigest(pdf, c);
    }
}

// Program and file; the encrypted example is left out, its key being new
// with every run.
const TDigestCase kGuideDigests[] = {
#include "OutputIdentityGuide.inc"
};

TEST(OutputIdentity, EveryGuideExample) {
    if (!qeltest::HaveProgram("qpdf")) GTEST_SKIP() << "qpdf is not installed";
    qeltest::TTempDir dir;
    for (const TDigestCase& c : kGuideDigests) {
        SCOPED_TRACE(c.Name);
        const std::string name = c.Name;
        const std::string program = name.substr(0, name.find('/'));
        const std::string run_dir = dir.File(program);
        std::filesystem::create_directories(run_dir);
        if (!qeltest::FileExists(run_dir + "/.ran")) {
            auto run = RunCommand("cd " + Quote(run_dir) + " && TZ=UTC LANG=C " + Quote(kGuide + "guide_" + program) +
                                  " >/dev/null 2>&1; touch .ran");
            ASSERT_EQ(run.ExitCode, 0) << run.Output;
        }
        ExpectDigest(run_dir + "/" + name.substr(name.find('/') + 1), c);
    }
}

}  // namespace
