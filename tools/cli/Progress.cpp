/*
 * Draws a job's progress by overwriting one terminal line, using a carriage return and an erase to
 * the line's end, and wipes that line on Clear or destruction.
 */
#include "tools/cli/Progress.h"

#include <unistd.h>

#include <iostream>

namespace qel::cli {

TProgress::TProgress(std::string program, bool enabled)
    : fProgram(std::move(program)), fEnabled(enabled && isatty(2) == 1) {}

TProgress::~TProgress() { Clear(); }

void TProgress::Show(uint64_t done, uint64_t total, const std::string& what) {
    if (!fEnabled || total == 0) return;
    const int percent = int(done >= total ? 100 : done * 100 / total);
    if (percent == fLastPercent) return;
    fLastPercent = percent;
    std::cerr << "\r" << fProgram << ": " << what << " " << done << " of " << total << " (" << percent << " %)"
              << "\033[K" << std::flush;
    fOnScreen = true;
}

void TProgress::Clear() {
    if (!fOnScreen) return;
    std::cerr << "\r\033[K" << std::flush;
    fOnScreen = false;
    // Forgetting the percentage lets the next Show redraw the line even at an unchanged value.
    fLastPercent = -1;
}

}  // namespace qel::cli
