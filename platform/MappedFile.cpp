/*
 * Maps a file read-only through a short-lived descriptor and hands the pages to an owner that
 * unmaps them; the mapping outlives the descriptor.
 */
#include "platform/MappedFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qel {

std::unique_ptr<TMappedFile> TMappedFile::Open(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st {};
    void* data = MAP_FAILED;
    // mmap refuses a zero length, so an empty file stays at MAP_FAILED.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
        data = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (data == MAP_FAILED) return nullptr;
    return std::unique_ptr<TMappedFile>(new TMappedFile(static_cast<const char*>(data), size_t(st.st_size)));
}

TMappedFile::~TMappedFile() { ::munmap(const_cast<char*>(fData), fSize); }

}  // namespace qel
