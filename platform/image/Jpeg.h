// JPEG: the frame size of encoded data, decoding to RGB, encoding RGB at a
// quality, and a picture that keeps the encoded bytes it was loaded from.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/image/Bitmap.h"
#include "platform/sys/Streams.h"

namespace qel {

// Data that is no JPEG the codec can read (corrupt, truncated, too large),
// or an encoding that failed.
class EJpegError : public EInvalidGraphic {
public:
    using EInvalidGraphic::EInvalidGraphic;
};

struct TJpegInfo {
    int Width = 0;
    int Height = 0;
    int Components = 0;  // 1 grey, 3 colour, 4 CMYK
};

// Reads the headers up to the first frame; false when the codec rejects
// them. Nothing is decoded.
bool JpegFrameInfo(std::string_view data, TJpegInfo& info);

// Decodes to RGB rows of Width * 3 bytes, top to bottom. Grey pictures are
// expanded, CMYK ones converted. Raises EJpegError for data the codec
// rejects, data that ends early, more than 1000 scans, or a size beyond
// kMaxBitmapPixels. info, when given, receives the frame's values.
std::string JpegDecodeRGB(std::string_view data, TJpegInfo* info = nullptr);

// Encodes width x height RGB pixels as a baseline JFIF file at quality
// 1..100 (clamped). rgb holds height rows, top to bottom, stride bytes apart
// (at least width * 3). Raises EJpegError for a size of 0 or above 65500.
std::string JpegEncodeRGB(const uint8_t* rgb, int width, int height, int stride, int quality);

// The quality a picture is encoded at when none was set.
constexpr int kDefaultJpegQuality = 90;

// The JPEG picture. Loaded from colour (three-component) JPEG data it keeps
// those bytes unchanged; grey and CMYK data is decoded at once, so that the
// picture's encoded form is always colour.
class TJpegPicture : public TGraphic {
public:
    TJpegPicture() = default;

    int Width() const override { return fWidth; }
    int Height() const override { return fHeight; }

    // Raise EJpegError when the data is not a readable JPEG (the picture is
    // then unchanged); LoadFromFile raises EStreamError when it cannot open
    // the file. LoadFromStream reads to the stream's end.
    void LoadFromBytes(std::string bytes);
    void LoadFromStream(TStream& stream);
    void LoadFromFile(const std::string& fileName);
    // Takes the pixels of a bitmap; the picture then has no encoded bytes.
    void Assign(const TBitmap& bitmap);

    // 0 (not set) or 1..100.
    int CompressionQuality() const { return fQuality; }
    void SetCompressionQuality(int quality);

    // Encodes the pixels at the compression quality (kDefaultJpegQuality
    // when not set).
    void SaveToStream(TStream& stream) const;
    // The bytes the picture was loaded from; encodes as SaveToStream when
    // it has none.
    void SaveInternalToStream(TStream& stream) const;
    bool HasEncodedBytes() const { return !fEncoded.empty(); }
    const std::string& EncodedBytes() const { return fEncoded; }

    void Draw(TBitmap& target, int x, int y) const override;

private:
    // The RGB rows of the picture.
    std::string Pixels() const;

    int fWidth = 0;
    int fHeight = 0;
    int fQuality = 0;
    std::string fEncoded;  // colour JPEG data, or empty
    std::string fRGB;      // the pixels when there is no encoded data
};

}  // namespace qel
