// In-memory LZ4 compression of byte strings, for data that never leaves the
// process (recorded pages). A block is the uncompressed length as 4 bytes,
// little-endian, followed by one raw LZ4 block.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/sys/SysUtils.h"

namespace qel {

// A block could not be made or is not a sound compressed block.
class ELz4Error : public Exception {
public:
    using Exception::Exception;
};

// Largest input a block can hold.
inline constexpr size_t kLz4MaxInput = 0x7E000000;
// Longest result Lz4Decompress accepts unless told otherwise.
inline constexpr size_t kLz4DefaultMaxOutput = size_t(1) << 30;

// Room a block of n input bytes may need: at least n + n/8 + 16, and enough
// for the prefix and the worst LZ4 case. Raises ELz4Error above kLz4MaxInput.
size_t Lz4CompressBound(size_t n);

// Compresses n bytes into dst (capacity bytes, at least Lz4CompressBound(n))
// and returns the block's length. Raises ELz4Error when the room is short.
size_t Lz4Compress(const void* src, size_t n, void* dst, size_t capacity);
std::string Lz4Compress(std::string_view data);

// The uncompressed length a block records; raises ELz4Error when the block
// is too short to hold one.
size_t Lz4UncompressedLength(std::string_view block);

// Decompresses a block. Raises ELz4Error, never reading or writing outside
// the buffers, when the recorded length exceeds maxOutput or the block does
// not decompress to exactly that length.
std::string Lz4Decompress(std::string_view block, size_t maxOutput = kLz4DefaultMaxOutput);

}  // namespace qel
