// The metafile object: size in pixels and .01 mm, streams, clearing.
#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>

#include "platform/emf/TMetafile.h"
#include "tests/platform/emf/EmfTestSupport.h"

namespace qel {
namespace {

using namespace emftest;

// Millimetre sizes come from the pixel sizes and are rounded to nearest, not cut off: 1123 * 2540
// / 96 is 29712.7 and gives 29713, while 793 gives 20981.46 and so 20981.
TEST(TMetafile, SizeInPixelsAndHundredthsOfMm) {
    struct Case {
        int px, mm;
    };
    // Pixels at 96 per inch: 2540 / 96 .01 mm each.
    const Case cases[] = {{793, 20981}, {1123, 29713}, {4958, 131180}, {7017, 185658}, {1, 26}, {0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.px);
        TMetafile m;
        m.SetWidth(c.px);
        m.SetHeight(c.px);
        EXPECT_EQ(m.MMWidth(), c.mm);
        EXPECT_EQ(m.MMHeight(), c.mm);
        EXPECT_EQ(m.Width(), c.px);
        EXPECT_EQ(m.Height(), c.px);
    }
}

// Width and height set by hand must agree with those read back from the recorded bytes after
// SetBytes.
TEST(TMetafile, RecordingSavesAndLoadsExactly) {
    TMetafile m;
    m.SetWidth(793);
    m.SetHeight(1123);
    TEmfWriter w(m.Width(), m.Height());
    w.Polygon({{1, 1}, {5, 5}, {1, 9}});
    m.SetBytes(w.Finish());
    EXPECT_FALSE(m.Empty());
    EXPECT_EQ(m.Width(), 793);
    EXPECT_EQ(m.Height(), 1123);

    TMemoryStream s;
    // The metafile sits between foreign bytes, so loading has to start at the current position, 3,
    // and take its length from the metafile itself rather than from the end of the stream.
    s.Write("pre", 3);
    m.SaveToStream(s);
    s.Write("post", 4);
    s.SetPosition(3);
    TMetafile back;
    back.LoadFromStream(s);
    EXPECT_EQ(back.Bytes(), m.Bytes());
    EXPECT_EQ(back.Width(), 793);
    EXPECT_EQ(back.Height(), 1123);
    EXPECT_EQ(back.MMWidth(), m.MMWidth());
    EXPECT_EQ(s.Position(), int64_t(3 + m.Bytes().size()));  // the rest is left unread
}

TEST(TMetafile, FileRoundTrip) {
    std::filesystem::path p =
        std::filesystem::temp_directory_path() / ("qel-metafile-" + std::to_string(::getpid()) + ".emf");
    TMetafile m;
    m.SetBytes(SamplePage());
    {
        // The writing stream is closed before the file is opened again, so the second stream reads
        // the complete contents.
        TFileStream f(p.string(), TFileMode::fmCreate);
        m.SaveToStream(f);
        f.Close();
    }
    TMetafile back;
    {
        TFileStream f(p.string(), TFileMode::fmOpenRead);
        back.LoadFromStream(f);
    }
    std::filesystem::remove(p);
    EXPECT_EQ(back.Bytes(), m.Bytes());
    EXPECT_EQ(back.Width(), 200);
    EXPECT_EQ(back.Height(), 100);
}

// A metafile without a recording is still written as a valid one, a header and an end record,
// because the header is what carries 300 by 150 to the reader.
TEST(TMetafile, EmptyMetafileSavesItsSize) {
    TMetafile m;
    m.SetWidth(300);
    m.SetHeight(150);
    EXPECT_TRUE(m.Empty());
    TMemoryStream s;
    m.SaveToStream(s);
    TWalk walk = Walk(s.Data());
    EXPECT_EQ(walk.types, (std::vector<uint32_t>{EMR_HEADER, EMR_EOF}));
    s.SetPosition(0);
    TMetafile back;
    back.LoadFromStream(s);
    EXPECT_EQ(back.Width(), 300);
    EXPECT_EQ(back.Height(), 150);
}

// Clearing drops the size along with the bytes; both the pixel and the .01 mm values return to 0.
TEST(TMetafile, ClearForgetsEverything) {
    TMetafile m;
    m.SetBytes(SamplePage());
    m.Clear();
    EXPECT_TRUE(m.Empty());
    EXPECT_EQ(m.Width(), 0);
    EXPECT_EQ(m.MMHeight(), 0);
}

TEST(TMetafile, LoadRefusesWhatIsNotAMetafile) {
    const std::string sample = SamplePage();
    struct Case {
        const char* name;
        std::string bytes;
    };
    std::string badSignature = sample;
    // Offset 40 of the header record holds the signature; the rest of the sample stays intact, so
    // only that check can refuse it.
    Put32(badSignature, 40, 0);
    std::string longer = sample;
    // The size field now claims 4 bytes more than the stream holds. The truncated case below
    // reaches the same mismatch from the other side, by dropping the last 4 bytes.
    Put32(longer, 48, uint32_t(sample.size() + 4));  // nBytes
    const Case cases[] = {
        {"empty", ""},
        {"short", sample.substr(0, 50)},
        {"signature", badSignature},
        {"truncated", sample.substr(0, sample.size() - 4)},
        {"claims more", longer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMemoryStream s;
        s.Write(c.bytes.data(), int64_t(c.bytes.size()));
        s.SetPosition(0);
        TMetafile m;
        m.SetWidth(10);
        EXPECT_THROW(m.LoadFromStream(s), EEmfError);
    }
    TMetafile m;
    // SetBytes checks its input as well, not just the stream path.
    EXPECT_THROW(m.SetBytes("not a metafile at all"), EEmfError);
}

}  // namespace
}  // namespace qel
