// TPdfWinAnsiUse: what records the 8-bit codes a literal string shows (the
// font it is shown with).
#pragma once

#include <cstdint>

namespace qel {

class TPdfWinAnsiUse {
public:
    virtual void AddUsedWinAnsiChar(uint8_t c) = 0;

protected:
    ~TPdfWinAnsiUse() = default;
};

}  // namespace qel
