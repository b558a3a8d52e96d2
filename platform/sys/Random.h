// Random numbers from the system's source.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qel {

uint32_t Random32();
void RandomBytes(void* buffer, size_t count);
// Bytes for keys: from the kernel's cryptographic source only, waiting until
// it is seeded; EStreamError when it cannot be read.
void SecureRandomBytes(void* buffer, size_t count);

}  // namespace qel
