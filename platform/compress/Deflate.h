// zlib-format deflate compression as PDF streams use it.
#pragma once

#include <string>
#include <string_view>

namespace qel {

// Compresses data into the RFC 1950 zlib format with level 7, window bits 15,
// memory level 8 and the default strategy. Raises qel::Exception on failure.
std::string DeflateCompress(std::string_view data);

// Decompresses zlib-format data (used by tests and readers of our own output).
std::string DeflateDecompress(std::string_view data);

}  // namespace qel
