// The metafiles of tests/pdf/gdi/corpus, made by other programs, and damaged
// copies of them and of a page of our own writer, replayed onto pages sized
// by their frames: each gives a page, or the engine's exception.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <random>

#include "pdf/QelPdf.h"
#include "pdf/gdi/PdfMetafileDrawer.h"
#include "tests/platform/emf/EmfTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace qel;

namespace {

const std::string kCorpus = QEL_SOURCE_DIR "/tests/pdf/gdi/corpus";

std::vector<std::string> CorpusFiles() {
    std::vector<std::string> files;
    if (DIR* d = ::opendir(kCorpus.c_str())) {
        while (dirent* e = ::readdir(d)) {
            std::string n = e->d_name;
            if (n.size() > 4 && n.compare(n.size() - 4, 4, ".emf") == 0) files.push_back(n);
        }
        ::closedir(d);
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Replays emf on a page of its own and saves the document: false when the
// engine refused it with one of its exceptions. Anything else fails.
bool ReplayAndSave(const std::string& emf) {
    TPdfDocument doc;
    doc.SetEmbeddedTTF(true);
    TPdfMetafileDrawer drawer(&doc);
    try {
        drawer.AddPage(emf);
    } catch (const Exception&) {
        return false;
    }
    const std::string pdf = qeltest::SaveToString(doc);
    EXPECT_EQ(pdf.rfind("%PDF-", 0), 0u);
    EXPECT_NE(pdf.find("%%EOF", pdf.size() - 8), std::string::npos);
    return true;
}

TEST(CorpusReplay, EveryFileGivesAPage) {
    const std::vector<std::string> files = CorpusFiles();
    ASSERT_GE(files.size(), 8u);
    for (const std::string& f : files) {
        SCOPED_TRACE(f);
        EXPECT_TRUE(ReplayAndSave(qeltest::ReadFile(kCorpus + "/" + f)));
    }
}

// Deterministic damage: flipped bytes, awkward 32-bit values, nudged sizes
// and cuts, kept after the header so that most copies are still metafiles.
std::string Damaged(const std::string& sound, std::mt19937& rng) {
    static const uint32_t awkward[] = {0,          1,          4,          8,          0x4C,      0xFFFF,
                                       0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFFFFFC, 0x3F800000};
    std::string s = sound;
    const size_t from = std::min<size_t>(s.size() - 4, 108);
    const size_t words = (s.size() - from) / 4;
    for (int e = 1 + int(rng() % 4); e > 0; --e) {
        const size_t off = from + (rng() % words) * 4;
        switch (rng() % 3) {
            case 0: s[off + rng() % 4] ^= char(1 + rng() % 255); break;
            case 1: qel::emftest::Put32(s, off, awkward[rng() % std::size(awkward)]); break;
            default:
                qel::emftest::Put32(s, off, qel::emftest::Get32(s, off) + uint32_t(int32_t(rng() % 17) - 8));
                break;
        }
    }
    if (rng() % 6 == 0) s.resize(from + rng() % (s.size() - from));
    return s;
}

TEST(CorpusReplay, DamagedCopiesGiveAPageOrAnError) {
    std::vector<std::string> sources{qel::emftest::SamplePage()};
    for (const std::string& f : CorpusFiles()) {
        std::string bytes = qeltest::ReadFile(kCorpus + "/" + f);
        if (bytes.size() <= 16384) sources.push_back(bytes);  // the big ones cost too much time
    }
    std::mt19937 rng(20261221u);
    int pages = 0, refused = 0;
    for (const std::string& src : sources)
        for (int i = 0; i < 60; ++i) (ReplayAndSave(Damaged(src, rng)) ? pages : refused)++;
    EXPECT_GT(pages, 0);
}

}  // namespace
