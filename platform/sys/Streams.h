// Byte streams: the abstract stream, an in-memory stream and a file stream.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace qel {

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream {
public:
    virtual ~TStream() = default;

    // Reads up to count bytes; returns how many were read.
    virtual int64_t Read(void* buffer, int64_t count) = 0;
    // Writes up to count bytes; returns how many were written.
    virtual int64_t Write(const void* buffer, int64_t count) = 0;
    // Moves the position; returns the new position.
    virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
    virtual int64_t Size() = 0;
    virtual void SetSize(int64_t newSize) = 0;

    int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
    void SetPosition(int64_t pos) { Seek(pos, TSeekOrigin::soBeginning); }

    // Writes all count bytes or raises EStreamError.
    void WriteBuffer(const void* buffer, int64_t count);
    // Reads exactly count bytes or raises EStreamError.
    void ReadBuffer(void* buffer, int64_t count);
};

// A stream over a growable byte string.
class TMemoryStream : public TStream {
public:
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override { return int64_t(fData.size()); }
    void SetSize(int64_t newSize) override;

    const std::string& Data() const { return fData; }
    std::string& Data() { return fData; }
    void Clear() {
        fData.clear();
        fPos = 0;
    }

private:
    std::string fData;
    int64_t fPos = 0;
};

enum class TFileMode { fmCreate, fmOpenRead };

// A stream over a file; raises EStreamError when the file cannot be opened.
class TFileStream : public TStream {
public:
    TFileStream(const std::string& fileName, TFileMode mode);
    ~TFileStream() override;

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override;
    void SetSize(int64_t newSize) override;

    // Flushes and closes; raises EStreamError when the data could not be stored.
    void Close();

private:
    std::FILE* fFile = nullptr;
    std::unique_ptr<char[]> fBuffer;  // the file's buffer when writing; outlives it
};

}  // namespace qel
