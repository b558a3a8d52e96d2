// A whole file mapped read-only into memory: large inputs such as font files
// are read in place rather than copied.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

    // Byte ranges (offset, length) about to be read while the file around
    // them is not: each run of pages holding them becomes an area of the
    // mapping of its own, so that reading there makes only those pages
    // resident. (Reading one page of a mapping otherwise maps up to 16 of
    // its cached neighbours too: for a few hundred glyphs scattered through
    // a 20 MB font, that is most of the file.) The bytes do not change;
    // parts outside the file are ignored, and too many runs are left as
    // they are.
    void IsolateRanges(std::vector<std::pair<size_t, size_t>> ranges);

    // Drops the mapping's pages from this process's memory; they are read
    // again from the file when next touched, unchanged.
    void ReleasePages() const;

private:
    TMappedFile(const char* data, size_t size) : fData(data), fSize(size) {}
    const char* fData;
    size_t fSize;
};

}  // namespace qel
