/*
 * Wraps raw LZ4 with a length prefix, since raw LZ4 data does not record its decoded size.
 * Decompression checks that prefix against its limits before allocating the output, and against
 * the decoder's count afterwards.
 */
#include "platform/compress/Lz4.h"

#include <lz4.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace qel {

namespace {

constexpr size_t kPrefix = 4;

void PutLength(char* p, uint32_t n) {
    // 300 is stored as 2C 01 00 00.
    for (int i = 0; i < 4; ++i) p[i] = char((n >> (8 * i)) & 0xFF);
}

uint32_t GetLength(const char* p) {
    uint32_t n = 0;
    // The uint8_t step keeps a byte such as 0xFF from being sign-extended over the higher bytes
    // where char is signed.
    for (int i = 0; i < 4; ++i) n |= uint32_t(uint8_t(p[i])) << (8 * i);
    return n;
}

}  // namespace

size_t Lz4CompressBound(size_t n) {
    if (n > kLz4MaxInput) throw ELz4Error("Data too large to compress");
    size_t lz4 = kPrefix + size_t(LZ4_compressBound(int(n)));
    // The LZ4 term wins for small inputs (20 against 16 for n = 0), the other for larger ones (128
    // against 120 for n = 100).
    return std::max(lz4, n + n / 8 + 16);
}

size_t Lz4Compress(const void* src, size_t n, void* dst, size_t capacity) {
    if (capacity < Lz4CompressBound(n)) throw ELz4Error("Compression buffer too small");
    if (n > 0 && !src) throw ELz4Error("No data to compress");
    char* out = static_cast<char*>(dst);
    PutLength(out, uint32_t(n));
    // LZ4 takes its sizes as int, so a larger capacity is clamped to what int can hold.
    size_t room = std::min(capacity - kPrefix, size_t(INT32_MAX));
    int written = LZ4_compress_default(static_cast<const char*>(src), out + kPrefix, int(n), int(room));
    if (written <= 0) throw ELz4Error("Compression failed");
    return kPrefix + size_t(written);
}

std::string Lz4Compress(std::string_view data) {
    std::string block(Lz4CompressBound(data.size()), '\0');
    block.resize(Lz4Compress(data.data(), data.size(), block.data(), block.size()));
    block.shrink_to_fit();
    return block;
}

size_t Lz4UncompressedLength(std::string_view block) {
    if (block.size() < kPrefix) throw ELz4Error("Compressed block too short");
    return GetLength(block.data());
}

std::string Lz4Decompress(std::string_view block, size_t maxOutput) {
    size_t length = Lz4UncompressedLength(block);
    if (length > maxOutput || length > kLz4MaxInput) throw ELz4Error("Compressed block claims too much data");
    std::string_view body = block.substr(kPrefix);
    // Even empty input compresses to one token byte, so a block with nothing after the prefix is
    // damaged.
    if (body.empty() || body.size() > size_t(INT32_MAX)) throw ELz4Error("Corrupt compressed block");
    std::string out(length, '\0');
    // A zero-length result still needs a buffer pointer for the decoder.
    char spare = 0;
    char* dst = length ? out.data() : &spare;
    int got = LZ4_decompress_safe(body.data(), dst, int(body.size()), int(length));
    if (got < 0 || size_t(got) != length) throw ELz4Error("Corrupt compressed block");
    return out;
}

}  // namespace qel
