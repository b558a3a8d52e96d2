/*
 * Turns byte strings into zlib streams and back, each in one call. Compression reuses a per-thread
 * zlib state that is rewound before each further stream, while decompression sets up and frees its
 * own state every time.
 */
#include "platform/compress/Deflate.h"

#include <zlib.h>

#include "platform/sys/SysUtils.h"

namespace qel {

namespace {

// One compressor per thread, reset between streams: a fresh one costs a
// quarter megabyte of state, mapped anew on worker threads.
struct TDeflater {
    z_stream Stream{};
    bool Ready = false;
    ~TDeflater() {
        if (Ready) deflateEnd(&Stream);
    }
    z_stream& Get() {
        if (!Ready) {
            Stream = z_stream{};
            if (deflateInit2(&Stream, 7, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
                throw Exception("deflateInit2 failed");
            // Set only after a successful init, so a failed one is tried again on the next call
            // and the destructor never ends a stream that was not begun.
            Ready = true;
        } else if (deflateReset(&Stream) != Z_OK) {
            throw Exception("deflateReset failed");
        }
        return Stream;
    }
};

}  // namespace

std::string DeflateCompress(std::string_view data) {
    thread_local TDeflater deflater;
    z_stream& zs = deflater.Get();
    // The bound holds for a single deflate call with Z_FINISH, so the whole stream fits and
    // anything but Z_STREAM_END is an error.
    std::string out(deflateBound(&zs, uLong(data.size())), '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = uInt(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    int rc = deflate(&zs, Z_FINISH);
    size_t produced = zs.total_out;
    if (rc != Z_STREAM_END) throw Exception("deflate failed");
    out.resize(produced);
    return out;
}

std::string DeflateDecompress(std::string_view data) {
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) throw Exception("inflateInit failed");
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = uInt(data.size());
    std::string out;
    char buf[16384];
    int rc;
    do {
        zs.next_out = reinterpret_cast<Bytef*>(buf);
        zs.avail_out = sizeof buf;
        rc = inflate(&zs, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) {
            inflateEnd(&zs);
            throw Exception("inflate failed");
        }
        // avail_out is the unused part of buf: with 384 left, 16000 bytes are appended.
        out.append(buf, sizeof buf - zs.avail_out);
    } while (rc != Z_STREAM_END && (zs.avail_in > 0 || zs.avail_out == 0));
    inflateEnd(&zs);
    return out;
}

}  // namespace qel
