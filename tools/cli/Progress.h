// A progress line on standard error for a long job, rewritten in place and
// cleared at the end; only when standard error is a terminal.
#pragma once

#include <cstdint>
#include <string>

namespace qel::cli {

class TProgress {
public:
    // enabled false (--quiet, or a short job) shows nothing.
    TProgress(std::string program, bool enabled);
    ~TProgress();
    TProgress(const TProgress&) = delete;
    TProgress& operator=(const TProgress&) = delete;

    bool Shown() const { return fEnabled; }
    // "program: what done of total (P %)", written when the percentage changes.
    void Show(uint64_t done, uint64_t total, const std::string& what);
    // Clears the line (before a message, or at the end).
    void Clear();

private:
    std::string fProgram;
    bool fEnabled;
    int fLastPercent = -1;
    bool fOnScreen = false;
};

}  // namespace qel::cli
