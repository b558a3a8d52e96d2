// Random numbers from the system's source.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qel {

uint32_t Random32();
void RandomBytes(void* buffer, size_t count);

}  // namespace qel
