// A whole file mapped read-only into memory: large inputs such as font files
// are read in place rather than copied.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace qel {

class TMappedFile {
public:
    // Null when the file cannot be opened, is not a regular file, is empty or
    // cannot be mapped.
    static std::unique_ptr<TMappedFile> Open(const std::string& path);

    ~TMappedFile();
    TMappedFile(const TMappedFile&) = delete;
    TMappedFile& operator=(const TMappedFile&) = delete;

    std::string_view Data() const { return {fData, fSize}; }

private:
    TMappedFile(const char* data, size_t size) : fData(data), fSize(size) {}
    const char* fData;
    size_t fSize;
};

}  // namespace qel
