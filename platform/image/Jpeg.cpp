/*
 * Decodes and encodes JPEG through libjpeg, and keeps a picture either as its encoded bytes or as
 * RGB rows. The free functions fill a job object, pass it to RunDecode or RunEncode and turn a
 * failure into false or an EJpegError; the job's destructor then releases the codec. Loading a
 * picture reads the header first and decodes at once only when there are not three components. At
 * most one of fEncoded and fRGB is non-empty, and fEncoded is asked first, so code that fills one
 * must clear the other.
 */
#include "platform/image/Jpeg.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

namespace qel {

namespace {

// Progressive data may hold any number of scans, each costing a pass.
constexpr int kMaxScans = 1000;
// 2^30 still fits a long of 32 bits, the type of max_memory_to_use.
constexpr long kMaxCodecMemory = 1024L * 1024 * 1024;
// Limits encoding only; decoding goes by the bitmap limits.
constexpr int kMaxJpegSide = 65500;

// The codec reports errors by a jump back to the call that set it up: no
// C++ exception ever crosses its frames. Each job keeps all its state in
// one object outside the frame that calls setjmp.
struct TErrorManager {
    // Must stay the first member: the codec knows only this part, and the handlers cast its
    // address back to TErrorManager.
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// The codec requires that error_exit does not return. The text is formatted before the jump, while
// the codec's state still describes the error.
void OnErrorExit(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<TErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

// Data that ends early is an error, not a picture padded with grey.
void OnEmitMessage(j_common_ptr cinfo, int level) {
    // Negative levels are warnings, the others trace messages. Warnings other than the early end
    // are only counted, so slightly damaged data still decodes.
    if (level >= 0) return;
    if (cinfo->err->msg_code == JWRN_JPEG_EOF) OnErrorExit(cinfo);
    cinfo->err->num_warnings++;
}

// Replaces the default handler, which would print to stderr.
void OnOutputMessage(j_common_ptr) {}

// Without buffered-image mode the codec reads all scans of a progressive file inside
// jpeg_start_decompress, so this hook is where they can be stopped. Scan 1000 passes, scan 1001
// jumps out.
void OnProgress(j_common_ptr cinfo) {
    if (!cinfo->is_decompressor) return;
    if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxScans) {
        auto* err = reinterpret_cast<TErrorManager*>(cinfo->err);
        std::snprintf(err->message, sizeof err->message, "more than %d scans", kMaxScans);
        std::longjmp(err->jump, 1);
    }
}

void InitErrors(TErrorManager& err) {
    jpeg_std_error(&err.pub);
    // jpeg_std_error fills in every handler, so the replacements have to come after it.
    err.pub.error_exit = OnErrorExit;
    err.pub.emit_message = OnEmitMessage;
    err.pub.output_message = OnOutputMessage;
    err.message[0] = 0;
}

struct TDecodeJob {
    jpeg_decompress_struct cinfo{};
    TErrorManager err{};
    jpeg_progress_mgr progress{};
    bool created = false;
    std::string_view data;
    bool headerOnly = false;
    TJpegInfo info;
    std::string rgb;
    std::vector<uint8_t> cmyk;

    ~TDecodeJob() {
        // Stays false if creation itself fails, so that a half-made codec object is not destroyed.
        if (created) jpeg_destroy_decompress(&cinfo);
    }
};

// False with err.message set when the codec fails.
bool RunDecode(TDecodeJob& job) {
    // Returns 0 when set up and 1 after a jump from a handler. A jump runs no destructors, so keep
    // locals of this function plain values and put anything that owns memory in the job.
    if (setjmp(job.err.jump)) return false;
    InitErrors(job.err);
    // Set before creation, which can already report errors; creation clears the rest of cinfo
    // except client_data, so progress and the memory limit are set after it.
    job.cinfo.err = &job.err.pub;
    jpeg_create_decompress(&job.cinfo);
    job.created = true;
    job.cinfo.mem->max_memory_to_use = kMaxCodecMemory;
    job.progress.progress_monitor = OnProgress;
    job.cinfo.progress = &job.progress;
    // The bytes are not copied: job.data must stay valid until decoding ends. Empty data is an
    // error here.
    jpeg_mem_src(&job.cinfo, reinterpret_cast<const unsigned char*>(job.data.data()),
                 static_cast<unsigned long>(job.data.size()));
    jpeg_read_header(&job.cinfo, TRUE);
    job.info.Width = int(job.cinfo.image_width);
    job.info.Height = int(job.cinfo.image_height);
    job.info.Components = job.cinfo.num_components;
    if (job.headerOnly) return true;

    // Checked before jpeg_start_decompress allocates for the frame. A 10000 x 10000 picture has
    // allowed sides but 100,000,000 pixels, above the 67,108,864 permitted.
    if (job.cinfo.image_width > unsigned(kMaxBitmapDimension) ||
        job.cinfo.image_height > unsigned(kMaxBitmapDimension) ||
        int64_t(job.cinfo.image_width) * job.cinfo.image_height > kMaxBitmapPixels) {
        std::snprintf(job.err.message, sizeof job.err.message, "picture too large (%u x %u)", job.cinfo.image_width,
                      job.cinfo.image_height);
        return false;
    }
    // The codec turns YCCK into CMYK but neither into RGB, so those two are converted by the loop
    // below; grey is expanded by the codec.
    const bool cmyk = job.cinfo.jpeg_color_space == JCS_CMYK || job.cinfo.jpeg_color_space == JCS_YCCK;
    job.cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_start_decompress(&job.cinfo);
    const size_t width = job.cinfo.output_width;
    const size_t height = job.cinfo.output_height;
    const size_t comps = size_t(job.cinfo.output_components);
    // The row buffers are sized for exactly 3 or 4 bytes per pixel; another count would write past
    // them.
    if (comps != (cmyk ? 4u : 3u)) {
        std::snprintf(job.err.message, sizeof job.err.message, "unexpected component count");
        return false;
    }
    job.rgb.assign(width * height * 3, '\0');
    if (cmyk) job.cmyk.assign(width * 4, 0);
    // Adobe writes CMYK inverted (255 is no ink).
    const bool inverted = job.cinfo.saw_Adobe_marker;
    while (job.cinfo.output_scanline < height) {
        // Taken before the read, which advances output_scanline; the CMYK conversion still needs
        // this row's address afterwards.
        auto* out = reinterpret_cast<uint8_t*>(job.rgb.data()) + size_t(job.cinfo.output_scanline) * width * 3;
        JSAMPROW row = cmyk ? job.cmyk.data() : out;
        if (jpeg_read_scanlines(&job.cinfo, &row, 1) != 1) {
            std::snprintf(job.err.message, sizeof job.err.message, "no scan line");
            return false;
        }
        if (!cmyk) continue;
        for (size_t x = 0; x < width; ++x) {
            const uint8_t* p = job.cmyk.data() + 4 * x;
            // Both branches yield the light left by black and by each ink, 255 for none. Adding
            // 127 rounds to nearest: v = 200 and k = 128 give (25600 + 127) / 255 = 100.
            int k = inverted ? p[3] : 255 - p[3];
            for (int c = 0; c < 3; ++c) {
                int v = inverted ? p[c] : 255 - p[c];
                out[3 * x + size_t(c)] = uint8_t((v * k + 127) / 255);
            }
        }
    }
    // Reads on to the end marker, so data cut off after the last row fails too.
    jpeg_finish_decompress(&job.cinfo);
    return true;
}

struct TEncodeJob {
    jpeg_compress_struct cinfo{};
    TErrorManager err{};
    bool created = false;
    // Allocated by jpeg_mem_dest with malloc, hence std::free; null until then, which free
    // accepts.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    const uint8_t* rgb = nullptr;
    int width = 0, height = 0, stride = 0, quality = 0;

    ~TEncodeJob() {
        if (created) jpeg_destroy_compress(&cinfo);
        std::free(buffer);
    }
};

bool RunEncode(TEncodeJob& job) {
    if (setjmp(job.err.jump)) return false;
    InitErrors(job.err);
    job.cinfo.err = &job.err.pub;
    jpeg_create_compress(&job.cinfo);
    job.created = true;
    jpeg_mem_dest(&job.cinfo, &job.buffer, &job.size);
    job.cinfo.image_width = JDIMENSION(job.width);
    job.cinfo.image_height = JDIMENSION(job.height);
    job.cinfo.input_components = 3;
    // jpeg_set_defaults derives its settings from the input colour space, so this precedes it, and
    // the quality follows because the defaults would reset it.
    job.cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&job.cinfo);
    jpeg_set_quality(&job.cinfo, job.quality, TRUE);
    jpeg_start_compress(&job.cinfo, TRUE);
    while (job.cinfo.next_scanline < job.cinfo.image_height) {
        // The const_cast only suits the codec's signature; input rows are just read. Writing
        // advances next_scanline, which ends the loop.
        JSAMPROW row = const_cast<JSAMPROW>(job.rgb + size_t(job.cinfo.next_scanline) * size_t(job.stride));
        jpeg_write_scanlines(&job.cinfo, &row, 1);
    }
    jpeg_finish_compress(&job.cinfo);
    return true;
}

}  // namespace

bool JpegFrameInfo(std::string_view data, TJpegInfo& info) {
    TDecodeJob job;
    job.data = data;
    job.headerOnly = true;
    if (!RunDecode(job)) return false;
    // info is left untouched on failure.
    info = job.info;
    return true;
}

std::string JpegDecodeRGB(std::string_view data, TJpegInfo* info) {
    TDecodeJob job;
    job.data = data;
    if (!RunDecode(job)) throw EJpegError(std::string("Invalid JPEG data: ") + job.err.message);
    if (info) *info = job.info;
    // A member is not moved implicitly on return; without std::move all pixels would be copied.
    return std::move(job.rgb);
}

std::string JpegEncodeRGB(const uint8_t* rgb, int width, int height, int stride, int quality) {
    if (width <= 0 || height <= 0 || width > kMaxJpegSide || height > kMaxJpegSide || !rgb ||
        int64_t(stride) < int64_t(width) * 3)
        throw EJpegError("JPEG encoding: bad picture size");
    TEncodeJob job;
    job.rgb = rgb;
    job.width = width;
    job.height = height;
    job.stride = stride;
    job.quality = std::clamp(quality, 1, 100);
    if (!RunEncode(job)) throw EJpegError(std::string("JPEG encoding: ") + job.err.message);
    // Copied out before the job's destructor frees the buffer.
    return std::string(reinterpret_cast<const char*>(job.buffer), size_t(job.size));
}

// ------------------------------------------------------------ TJpegPicture

void TJpegPicture::LoadFromBytes(std::string bytes) {
    TJpegInfo info;
    if (!JpegFrameInfo(bytes, info)) throw EJpegError("Invalid JPEG data");
    // Needed here because a header-only run returns before RunDecode's own size check.
    if (info.Width > kMaxBitmapDimension || info.Height > kMaxBitmapDimension ||
        int64_t(info.Width) * info.Height > kMaxBitmapPixels)
        throw EJpegError("JPEG picture too large");
    // Three-component data is kept undecoded, so damage in its scans shows only when Pixels
    // decodes it.
    if (info.Components == 3) {
        fEncoded = std::move(bytes);
        fRGB.clear();
    } else {
        // Decoded into a local first: if this throws, no field has changed yet.
        std::string rgb = JpegDecodeRGB(bytes);
        fRGB = std::move(rgb);
        fEncoded.clear();
    }
    fWidth = info.Width;
    fHeight = info.Height;
}

void TJpegPicture::LoadFromStream(TStream& stream) {
    const int64_t left = stream.Size() - stream.Position();
    // Four bytes for each allowed pixel, 256 MiB, checked before the buffer is allocated.
    if (left > int64_t(kMaxBitmapPixels) * 4) throw EJpegError("JPEG data too large");
    std::string bytes(size_t(std::max<int64_t>(0, left)), '\0');
    // Trims to what was really read; a position past the end leaves an empty string, which
    // LoadFromBytes rejects.
    bytes.resize(size_t(std::max<int64_t>(0, stream.Read(bytes.data(), int64_t(bytes.size())))));
    LoadFromBytes(std::move(bytes));
}

void TJpegPicture::LoadFromFile(const std::string& fileName) {
    TFileStream stream(fileName, TFileMode::fmOpenRead);
    LoadFromStream(stream);
}

void TJpegPicture::Assign(const TBitmap& bitmap) {
    std::string rgb(size_t(bitmap.Width()) * size_t(bitmap.Height()) * 3, '\0');
    auto* p = reinterpret_cast<uint8_t*>(rgb.data());
    const bool direct = !IsIndexed(bitmap.PixelFormat());
    const int step = bitmap.BitsPerPixel() / 8;
    for (int y = 0; y < bitmap.Height(); ++y) {
        const uint8_t* row = bitmap.ScanLine(y);
        for (int x = 0; x < bitmap.Width(); ++x, p += 3) {
            if (direct) {
                // Direct rows hold blue first, so the bytes are swapped; a fourth byte is skipped.
                // step is 0 for 1 and 4 bits, but only this branch uses it.
                const uint8_t* s = row + size_t(x) * size_t(step);
                p[0] = s[2];
                p[1] = s[1];
                p[2] = s[0];
            } else {
                const TColorRef c = bitmap.Pixel(x, y);
                p[0] = uint8_t(c);
                p[1] = uint8_t(c >> 8);
                p[2] = uint8_t(c >> 16);
            }
        }
    }
    fRGB = std::move(rgb);
    fEncoded.clear();
    fWidth = bitmap.Width();
    fHeight = bitmap.Height();
}

// 0 stays allowed as "not set", so -5 also selects the default quality, while 150 becomes 100.
void TJpegPicture::SetCompressionQuality(int quality) { fQuality = std::clamp(quality, 0, 100); }

// Decodes anew on each call, so callers keep the result in a local.
std::string TJpegPicture::Pixels() const { return fEncoded.empty() ? fRGB : JpegDecodeRGB(fEncoded); }

void TJpegPicture::SaveToStream(TStream& stream) const {
    if (Empty()) throw EJpegError("JPEG encoding: empty picture");
    // Encodes again even when the original bytes exist, losing some detail; SaveInternalToStream
    // writes those bytes unchanged.
    const std::string rgb = Pixels();
    const std::string jpeg = JpegEncodeRGB(reinterpret_cast<const uint8_t*>(rgb.data()), fWidth, fHeight, fWidth * 3,
                                           fQuality ? fQuality : kDefaultJpegQuality);
    stream.WriteBuffer(jpeg.data(), int64_t(jpeg.size()));
}

void TJpegPicture::SaveInternalToStream(TStream& stream) const {
    if (fEncoded.empty()) {
        SaveToStream(stream);
        return;
    }
    stream.WriteBuffer(fEncoded.data(), int64_t(fEncoded.size()));
}

void TJpegPicture::Draw(TBitmap& target, int x, int y) const {
    if (Empty()) return;
    const std::string rgb = Pixels();
    const auto* p = reinterpret_cast<const uint8_t*>(rgb.data());
    const int x0 = std::max(0, x), y0 = std::max(0, y);
    // The 64-bit sum cannot overflow for a large x. With x = -5, width 20 and a target 10 wide, tx
    // runs from 0 to 9 and reads source columns 5 to 14; a picture wholly outside gives an empty
    // range.
    const int x1 = int(std::min<int64_t>(target.Width(), int64_t(x) + fWidth));
    const int y1 = int(std::min<int64_t>(target.Height(), int64_t(y) + fHeight));
    for (int ty = y0; ty < y1; ++ty)
        for (int tx = x0; tx < x1; ++tx) {
            const uint8_t* s = p + (size_t(ty - y) * size_t(fWidth) + size_t(tx - x)) * 3;
            target.SetPixel(tx, ty, RGBColor(s[0], s[1], s[2]));
        }
}

}  // namespace qel
