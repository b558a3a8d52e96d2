#include "platform/fonts/SfntDirectory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace qel {
namespace {

constexpr uint32_t Tag(const char (&s)[5]) {
    return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 |
           uint32_t(uint8_t(s[3]));
}

uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// Font bytes in memory.
class TMemorySource {
public:
    explicit TMemorySource(std::string_view data) : fData(data) {}
    uint64_t Size() const { return fData.size(); }
    bool Read(uint64_t offset, void* buffer, uint64_t length) const {
        if (offset > fData.size() || length > fData.size() - offset) return false;
        std::memcpy(buffer, fData.data() + offset, length);
        return true;
    }

private:
    std::string_view fData;
};

// A font file; its first block is read once, as the headers and the table
// directory usually lie there.
class TFileSource {
public:
    explicit TFileSource(const std::string& path) {
        // Not blocking on a pipe or device that stands where a font was.
        fFd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        struct stat st {};
        if (fFd < 0 || ::fstat(fFd, &st) != 0 || !S_ISREG(st.st_mode)) return;
        fSize = uint64_t(st.st_size);
        ssize_t n = ::pread(fFd, fBlock, sizeof fBlock, 0);
        fBlockSize = n > 0 ? uint64_t(n) : 0;
        fOpen = true;
    }
    ~TFileSource() {
        if (fFd >= 0) ::close(fFd);
    }
    TFileSource(const TFileSource&) = delete;
    TFileSource& operator=(const TFileSource&) = delete;

    bool IsOpen() const { return fOpen; }
    uint64_t Size() const { return fSize; }
    bool Read(uint64_t offset, void* buffer, uint64_t length) const {
        if (offset > fSize || length > fSize - offset) return false;
        if (offset + length <= fBlockSize) {
            std::memcpy(buffer, fBlock + offset, length);
            return true;
        }
        auto* out = static_cast<uint8_t*>(buffer);
        while (length > 0) {
            ssize_t n = ::pread(fFd, out, length, off_t(offset));
            if (n <= 0) return false;
            out += n;
            offset += uint64_t(n);
            length -= uint64_t(n);
        }
        return true;
    }

private:
    int fFd = -1;
    bool fOpen = false;
    uint64_t fSize = 0;
    uint8_t fBlock[4096];
    uint64_t fBlockSize = 0;
};

// A table as the font engine finds it: the first directory entry of the tag
// that lies inside the file (entries pointing past the end are passed
// over); a zero-length table counts as missing.
struct TTableEntry {
    uint64_t Offset = 0;
    uint64_t Length = 0;
    bool Present() const { return Length != 0; }
};

template <class TSource>
std::optional<TSfntOutlines> Probe(const TSource& source, uint32_t index) {
    // The upper bits select a named instance of a variable font.
    if (index > 0xFFFF) return std::nullopt;
    uint8_t header[12];
    if (!source.Read(0, header, sizeof header)) return std::nullopt;
    uint64_t start = 0;
    if (Get32(header) == Tag("ttcf")) {
        // A collection header the font engine refuses is left to it.
        uint32_t count = Get32(header + 8);
        uint8_t offset[4];
        if (index >= count || uint64_t(count) * 4 > source.Size() || !source.Read(12 + uint64_t(index) * 4, offset, 4))
            return std::nullopt;
        start = Get32(offset);
        if (!source.Read(start, header, sizeof header)) return std::nullopt;
    } else if (index != 0) {
        return std::nullopt;
    }
    const uint32_t version = Get32(header);
    if (version != 0x00010000 && version != Tag("OTTO") && version != Tag("true")) return std::nullopt;
    const uint16_t tableCount = Get16(header + 4);
    if (tableCount == 0) return std::nullopt;

    uint8_t directory[16 * 64];
    TTableEntry glyf, cff, os2;
    bool seenGlyf = false, seenCff = false, seenOs2 = false;
    const uint64_t size = source.Size();
    for (uint32_t first = 0; first < tableCount; first += 64) {
        const uint32_t n = std::min<uint32_t>(64, tableCount - first);
        if (!source.Read(start + 12 + uint64_t(first) * 16, directory, uint64_t(n) * 16)) return std::nullopt;
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t* e = directory + i * 16;
            const uint64_t offset = Get32(e + 8), length = Get32(e + 12);
            if (offset > size || length > size - offset) continue;
            const uint32_t tag = Get32(e);
            auto take = [&](uint32_t want, TTableEntry& entry, bool& seen) {
                if (tag != want || seen) return;
                seen = true;
                entry = {offset, length};
            };
            take(Tag("glyf"), glyf, seenGlyf);
            take(Tag("CFF "), cff, seenCff);
            take(Tag("OS/2"), os2, seenOs2);
        }
    }

    TSfntOutlines result;
    result.Glyf = glyf.Present();
    result.Cff = !result.Glyf && cff.Present();
    // The OS/2 fields are read as far as its version says (the reads are
    // bounded by the file, not the table); a read past the end drops the
    // whole table.
    if (os2.Present()) {
        uint8_t fields[86];
        if (source.Read(os2.Offset, fields, 78)) {
            const uint16_t os2Version = Get16(fields);
            uint64_t needed = 78;
            if (os2Version >= 1) needed += 8;
            if (os2Version >= 2) needed += 10;
            if (os2Version >= 5) needed += 4;
            if (os2Version != 0xFFFF && os2Version >= 1 && os2.Offset + needed <= size &&
                source.Read(os2.Offset + 78, fields + 78, 8))
                result.CodePageRange1 = Get32(fields + 78);
        }
    }
    return result;
}

}  // namespace

std::optional<TSfntOutlines> ReadSfntOutlines(const std::string& path, uint32_t index) {
    TFileSource source(path);
    if (!source.IsOpen()) return std::nullopt;
    return Probe(source, index);
}

std::optional<TSfntOutlines> SfntOutlinesOf(std::string_view data, uint32_t index) {
    return Probe(TMemorySource(data), index);
}

}  // namespace qel
