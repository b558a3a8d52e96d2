/*
 * Checks integer scaling, date and time conversion, random numbers, streams and memory-mapped
 * files, mostly by comparing results with fixed expected values. The tests build their own inputs
 * and do not depend on each other. Those for streams and mappings need Linux: they use its device
 * files, and ResidentBytes reads the kernel's list of mappings to measure how much of a mapped
 * file is really in memory.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <set>
#include <string>

#include "platform/sys/DateTime.h"
#include "platform/sys/Geometry.h"
#include "platform/sys/MappedFile.h"
#include "platform/sys/Random.h"
#include "platform/sys/Streams.h"
#include "platform/sys/SysUtils.h"
#include "tests/support/TestSupport.h"

using namespace qel;

namespace {

TEST(MulDiv, RoundsHalvesAwayFromZero) {
    // 14 * 96 / 72 is 18.67 and gives 19; 10 * -1 / 4 is -2.5 and gives -3. INT_MAX * 2 / 2 needs
    // a product wider than int, and a zero divisor gives -1.
    struct {
        int A, B, C, Out;
    } cases[] = {{1, 1, 2, 1}, {-1, 1, 2, -1}, {3, 1, 2, 2},    {-3, 1, 2, -2},          {14, 96, 72, 19},
                 {2, 1, 3, 1}, {1, 1, 3, 0},   {10, -1, 4, -3}, {1000, 1024, 1260, 813}, {INT_MAX, 2, 2, INT_MAX},
                 {5, 5, 0, -1}};
    for (auto c : cases) EXPECT_EQ(MulDiv(c.A, c.B, c.C), c.Out) << c.A << "*" << c.B << "/" << c.C;
}

TEST(DateTime, EncodeAndDecode) {
    // Day 0 is 30 December 1899, so 1 January 1900 is day 2.
    EXPECT_EQ(EncodeDate(1899, 12, 30), 0);
    EXPECT_EQ(EncodeDate(1900, 1, 1), 2);
    EXPECT_EQ(EncodeDate(2000, 1, 1), 36526);
    EXPECT_DOUBLE_EQ(EncodeTime(12, 0, 0, 0), 0.5);
    // A date is the whole part and a time the fraction of one number. The last millisecond of a
    // leap day shows whether rounding in the decoder spills into the next day.
    TDateTimeParts p = DecodeDateTime(EncodeDate(2024, 2, 29) + EncodeTime(23, 59, 59, 999));
    EXPECT_EQ(p.Year, 2024);
    EXPECT_EQ(p.Month, 2);
    EXPECT_EQ(p.Day, 29);
    EXPECT_EQ(p.Hour, 23);
    EXPECT_EQ(p.Minute, 59);
    EXPECT_EQ(p.Second, 59);
    EXPECT_EQ(p.MilliSecond, 999);
    EXPECT_THROW(EncodeDate(2023, 2, 29), EConvertError);
    EXPECT_THROW(EncodeDate(2023, 0, 1), EConvertError);
    EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
    EXPECT_GT(Now(), EncodeDate(2020, 1, 1));
}

TEST(DateTime, OffsetsOfTheSystemTimeZoneAtAnInstant) {
    const struct {
        const char* Zone;
        TDateTime Local;
        int Offset;  // minutes east of UTC
    } cases[] = {
        {"UTC", EncodeDate(2024, 7, 1), 0},
        {"Asia/Shanghai", EncodeDate(2024, 7, 1) + EncodeTime(12, 0, 0, 0), 480},
        {"Asia/Kolkata", EncodeDate(2024, 1, 1), 330},
        {"America/St_Johns", EncodeDate(2024, 1, 1), -210},
        {"America/St_Johns", EncodeDate(2024, 7, 1), -150},
        {"Europe/Berlin", EncodeDate(2024, 1, 15) + EncodeTime(12, 0, 0, 0), 60},
        {"Europe/Berlin", EncodeDate(2024, 7, 15) + EncodeTime(12, 0, 0, 0), 120},
    };
    for (const auto& c : cases) {
        qeltest::TTimeZone zone(c.Zone);
        EXPECT_EQ(UtcOffsetMinutes(c.Local), c.Offset) << c.Zone;
        // UTC back to the same local time, to the millisecond.
        TDateTime utc = c.Local - c.Offset / 1440.0 + EncodeTime(0, 0, 0, 250);
        // A day has 1440 minutes: 12:00 in Shanghai less 480 / 1440 is 04:00 UTC, and converting
        // must return 12:00. The tolerance of 1e-8 days is about 0.86 ms.
        EXPECT_NEAR(UtcToLocal(utc), c.Local + EncodeTime(0, 0, 0, 250), 1e-8) << c.Zone;
    }
    qeltest::TTimeZone zone("Asia/Shanghai");
    // 20:00 UTC plus eight hours is 04:00 on the next day, here also in the next year.
    TDateTimeParts p = DecodeDateTime(UtcToLocal(EncodeDate(2024, 12, 31) + EncodeTime(20, 0, 0, 0)));
    EXPECT_EQ(p.Year, 2025);
    EXPECT_EQ(p.Day, 1);
    EXPECT_EQ(p.Hour, 4);
}

TEST(Random, Varies) {
    std::set<uint32_t> seen;
    for (int i = 0; i < 20; ++i) seen.insert(Random32());
    // Repeats among 20 draws of 32 bits are very unlikely, so the bound leaves ample room while
    // still catching a stuck generator.
    EXPECT_GT(seen.size(), 15u);
}

TEST(Streams, MemoryStream) {
    TMemoryStream ms;
    ms.WriteBuffer("hello", 5);
    EXPECT_EQ(ms.Position(), 5);
    ms.SetPosition(1);
    char buf[3];
    ms.ReadBuffer(buf, 3);
    EXPECT_EQ(std::string(buf, 3), "ell");
    // The position is now 4 and one byte remains, so a full read of three has to raise.
    EXPECT_THROW(ms.ReadBuffer(buf, 3), EStreamError);
    ms.SetSize(2);
    EXPECT_EQ(ms.Data(), "he");
    // Shrinking the stream below its position pulls the position back to the new end.
    EXPECT_EQ(ms.Position(), 2);
}

TEST(Streams, FileStreamErrorsNameTheFileAndTheCause) {
    // Returns the message of the EStreamError raised by fn. The marker text makes a missing
    // exception show up as an ordinary mismatch.
    auto raised = [](const std::function<void()>& fn) -> std::string {
        try {
            fn();
        } catch (const EStreamError& e) {
            return e.what();
        }
        return "<nothing raised>";
    };
    EXPECT_EQ(raised([] { TFileStream("/nonexistent-dir/x", TFileMode::fmCreate); }),
              "Cannot open \"/nonexistent-dir/x\" for writing: No such file or directory");
    EXPECT_EQ(raised([] { TFileStream("/nonexistent-file", TFileMode::fmOpenRead); }),
              "Cannot open \"/nonexistent-file\" for reading: No such file or directory");
    // This device opens normally but refuses each write for lack of space. The single byte stays
    // buffered, so the error appears only when Close flushes it.
    TFileStream full("/dev/full", TFileMode::fmCreate);
    // Buffered bytes that cannot be stored are reported by Close.
    full.Write("x", 1);
    EXPECT_EQ(raised([&] { full.Close(); }), "Cannot store the file's data: No space left on device");
}

TEST(MappedFile, MapsRegularFilesOnly) {
    std::string path = ::testing::TempDir() + "mapped-file-test.bin";
    // The length is given because the bytes contain a zero: 4 + 1 + 4 = 9.
    std::string bytes("font\0data", 9);
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before it is mapped.
    std::ofstream(path, std::ios::binary) << bytes;
    auto file = TMappedFile::Open(path);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->Data(), bytes);
    std::ofstream(path, std::ios::binary | std::ios::trunc).close();
    EXPECT_FALSE(TMappedFile::Open(path)) << "an empty file";
    std::remove(path.c_str());
    EXPECT_FALSE(TMappedFile::Open(path)) << "a missing file";
    EXPECT_FALSE(TMappedFile::Open("/tmp")) << "a folder";
    EXPECT_FALSE(TMappedFile::Open("/dev/zero")) << "a device";
}

// Bytes of this process's mappings inside [begin, begin + size) that are
// resident.
size_t ResidentBytes(const char* begin, size_t size) {
    const uintptr_t low = uintptr_t(begin), high = low + size;
    std::ifstream smaps("/proc/self/smaps");
    bool inside = false;
    size_t total = 0;
    for (std::string line; std::getline(smaps, line);) {
        unsigned long from = 0, to = 0;
        const std::string first = line.substr(0, line.find(' '));
        // A line whose first word does not end in a colon opens a new mapping as "from-to" in hex;
        // the attribute lines below belong to it. Mappings that only partly lie in the range are
        // not counted.
        if (first.empty() || first.back() != ':') {
            inside = std::sscanf(first.c_str(), "%lx-%lx", &from, &to) == 2 && from >= low && to <= high;
        } else if (inside && first == "Rss:") {
            // The figure is in kB, hence the factor 1024; stoul skips the blanks in front of it.
            total += std::stoul(line.substr(4)) * 1024;
        }
    }
    return total;
}

// Reading isolated ranges makes only their pages resident; released pages
// leave memory and come back unchanged.
TEST(MappedFile, ResidentPagesOfIsolatedRangesAndAfterRelease) {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    std::string bytes(64 * page, '\0');
    // i * 7 alone repeats on every page because page sizes are multiples of 256. Adding the page
    // number makes equal offsets differ, so a misplaced page would be noticed.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 7 + i / page);
    const std::string path = ::testing::TempDir() + "mapped-file-isolate.bin";
    std::ofstream(path, std::ios::binary) << bytes;
    auto file = TMappedFile::Open(path);
    // An open mapping outlives its name, so the file can be removed right away.
    std::remove(path.c_str());
    ASSERT_TRUE(file);
    // One page, two pages (a range across their boundary), the last page
    // (a range running past the end), and ranges that hold no byte.
    file->IsolateRanges({{5 * page + 100, 10},
                         {21 * page - 8, 16},
                         {63 * page + 10, 10 * page},
                         {bytes.size() + 10, 5},
                         {30 * page, 0}});
    const char* data = file->Data().data();
    volatile char sink = 0;
    // These reads touch pages 5, 20, 21 and 63. The volatile sink keeps the compiler from dropping
    // them.
    for (size_t at : {5 * page + 100, 21 * page - 8, 21 * page + 7, 63 * page + 10}) sink = char(sink + data[at]);
    // Exactly four pages means that no neighbours came in with them, as the kernel may otherwise
    // map pages around a fault.
    EXPECT_EQ(ResidentBytes(data, bytes.size()), 4 * page);
    file->ReleasePages();
    // Measured before the contents are compared, since the comparison brings every page back.
    EXPECT_EQ(ResidentBytes(data, bytes.size()), 0u);
    EXPECT_EQ(file->Data(), bytes);
}

}  // namespace
