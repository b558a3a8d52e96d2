#include "platform/sys/MappedFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace qel {
namespace {

// Every run splits the mapping in up to three areas; a process may hold
// some tens of thousands.
constexpr size_t kMaxRuns = 4096;

}  // namespace

std::unique_ptr<TMappedFile> TMappedFile::Open(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st {};
    void* data = MAP_FAILED;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
        data = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (data == MAP_FAILED) return nullptr;
    return std::unique_ptr<TMappedFile>(new TMappedFile(static_cast<const char*>(data), size_t(st.st_size)));
}

TMappedFile::~TMappedFile() { ::munmap(const_cast<char*>(fData), fSize); }

void TMappedFile::ReleasePages() const {
    // The mapping is private and never written: the file holds every byte.
    ::madvise(const_cast<char*>(fData), fSize, MADV_DONTNEED);
}

void TMappedFile::IsolateRanges(std::vector<std::pair<size_t, size_t>> ranges) {
    const size_t page = size_t(::sysconf(_SC_PAGESIZE));
    // Page runs [first, end) in page numbers, sorted and merged.
    std::vector<std::pair<size_t, size_t>> runs;
    runs.reserve(ranges.size());
    for (const auto& [offset, length] : ranges) {
        if (length == 0 || offset >= fSize) continue;
        const size_t last = offset + std::min(length, fSize - offset) - 1;
        runs.emplace_back(offset / page, last / page + 1);
    }
    std::sort(runs.begin(), runs.end());
    size_t kept = 0;
    for (const auto& run : runs) {
        if (kept > 0 && run.first <= runs[kept - 1].second)
            runs[kept - 1].second = std::max(runs[kept - 1].second, run.second);
        else
            runs[kept++] = run;
    }
    runs.resize(kept);
    if (runs.empty() || runs.size() > kMaxRuns) return;
    // A mapping flag that changes nothing else (an unchanged private file
    // mapping is not dumped anyway) gives each run an area of its own.
    for (const auto& [first, end] : runs)
        ::madvise(const_cast<char*>(fData) + first * page, (end - first) * page, MADV_DONTDUMP);
}

}  // namespace qel
