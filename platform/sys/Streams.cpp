/*
 * Implements byte streams over a string and over a C FILE, plus exact-count wrappers that turn a
 * short transfer into an exception. Each stream has one position shared by reading and writing.
 * The file stream's destructor closes without checking the outcome, so a writer that must know its
 * data was stored calls Close first.
 */
#include "platform/sys/Streams.h"

#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/sys/SysUtils.h"

namespace qel {

void TStream::WriteBuffer(const void* buffer, int64_t count) {
    if (count <= 0) return;
    // Cleared so that a short write which sets no error is not reported with a stale one.
    errno = 0;
    if (Write(buffer, count) != count)
        throw EStreamError(std::string("Cannot write to the stream: ") +
                           (errno != 0 ? std::strerror(errno) : "it took fewer bytes than given"));
}

// A count of zero or less succeeds without touching the stream. After a short read the bytes that
// did arrive have been consumed.
void TStream::ReadBuffer(void* buffer, int64_t count) {
    if (count > 0 && Read(buffer, count) != count) throw EStreamError("Stream read error");
}

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
    if (count <= 0 || fPos >= int64_t(fData.size())) return 0;
    int64_t n = std::min<int64_t>(count, int64_t(fData.size()) - fPos);
    std::memcpy(buffer, fData.data() + fPos, size_t(n));
    fPos += n;
    return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
    if (count <= 0) return 0;
    // A position past the end leaves a gap that resize fills with zeros: with 4 bytes held and
    // position 10, writing 2 gives 12 bytes, 4 to 9 being zero.
    if (fPos + count > int64_t(fData.size())) fData.resize(size_t(fPos + count));
    std::memcpy(fData.data() + fPos, buffer, size_t(count));
    fPos += count;
    return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
    int64_t base = origin == TSeekOrigin::soBeginning ? 0
                   : origin == TSeekOrigin::soCurrent ? fPos
                                                      : int64_t(fData.size());
    // Stops at the start but not at the end; reading beyond the end returns 0 and writing there
    // grows the data.
    fPos = std::max<int64_t>(0, base + offset);
    return fPos;
}

void TMemoryStream::SetSize(int64_t newSize) {
    fData.resize(size_t(std::max<int64_t>(0, newSize)));
    fPos = std::min<int64_t>(fPos, int64_t(fData.size()));
}

TFileStream::TFileStream(const std::string& fileName, TFileMode mode) {
    const bool create = mode == TFileMode::fmCreate;
    // Creating empties an existing file and also allows reading back what was written.
    fFile = std::fopen(fileName.c_str(), create ? "w+b" : "rb");
    if (!fFile)
        throw EStreamError("Cannot open \"" + fileName + (create ? "\" for writing: " : "\" for reading: ") +
                           std::strerror(errno));
    // A file is written in many small pieces: fewer, larger writes.
    if (create) {
        constexpr size_t kBuffer = size_t(1) << 16;
        fBuffer = std::make_unique<char[]>(kBuffer);
        // The buffer has to be set before any other operation on the newly opened file.
        std::setvbuf(fFile, fBuffer.get(), _IOFBF, kBuffer);
    }
}

TFileStream::~TFileStream() {
    if (fFile) std::fclose(fFile);
}

int64_t TFileStream::Read(void* buffer, int64_t count) {
    if (!fFile || count <= 0) return 0;
    return int64_t(std::fread(buffer, 1, size_t(count), fFile));
}

int64_t TFileStream::Write(const void* buffer, int64_t count) {
    if (!fFile || count <= 0) return 0;
    return int64_t(std::fwrite(buffer, 1, size_t(count), fFile));
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
    if (!fFile) return -1;
    int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET : origin == TSeekOrigin::soCurrent ? SEEK_CUR : SEEK_END;
    if (fseeko(fFile, off_t(offset), whence) != 0) return -1;
    return int64_t(ftello(fFile));
}

// Measures by seeking to the end and back, so the position is kept; a closed stream gives -1.
int64_t TFileStream::Size() {
    int64_t cur = Position();
    int64_t end = Seek(0, TSeekOrigin::soEnd);
    Seek(cur, TSeekOrigin::soBeginning);
    return end;
}

void TFileStream::SetSize(int64_t newSize) {
    if (!fFile) return;
    // Buffered bytes must reach the file first, or a later flush could write them past the new
    // end. The position stays where it was, unlike in TMemoryStream.
    std::fflush(fFile);
    if (ftruncate(fileno(fFile), off_t(newSize)) != 0)
        throw EStreamError(std::string("Cannot resize the file: ") + std::strerror(errno));
}

void TFileStream::Close() {
    if (!fFile) return;
    bool ok = true;
    int error = 0;
    // Keeps the error of the first step that failed while the later steps still run, so the file
    // is closed in every case.
    auto check = [&](bool good) {
        if (!good && ok) error = errno;
        ok = ok && good;
    };
    check(std::fflush(fFile) == 0);
    // Flushing only hands the data to the kernel; fsync then waits for it to reach the device, so
    // the order matters.
    check(fsync(fileno(fFile)) == 0);
    check(std::fclose(fFile) == 0);
    // Reset before throwing, so neither the destructor nor a second Close touches the closed file.
    fFile = nullptr;
    if (!ok) throw EStreamError(std::string("Cannot store the file's data: ") + std::strerror(error));
}

}  // namespace qel
