// TPdfImage: an image external object made from a picture, or from the
// bytes of a JPEG file embedded unchanged.
#pragma once

#include <cstdint>
#include <string>

#include "pdf/file/PdfStream.h"
#include "platform/image/Bitmap.h"
#include "platform/sys/Streams.h"

namespace qel {

class TPdfImageDocument;

// A 128-bit digest in four 32-bit lanes.
struct THash128Rec {
    uint32_t c0 = 0, c1 = 0, c2 = 0, c3 = 0;
    bool IsZero() const { return (c0 | c1 | c2 | c3) == 0; }
    bool operator==(const THash128Rec&) const = default;
};

class TPdfImage : public TPdfXObject {
public:
    // The image of a graphic: a JPEG picture is embedded as JPEG data
    // (re-encoded at the document's ForceJPEGCompression when that is set),
    // a bitmap of 1, 4 or 8 bits as an indexed image, anything else as RGB.
    // Unless dontAddToFXref, the document's registry owns the image once it
    // is constructed; a constructor that raises leaves nothing registered.
    // Raises EPdfInvalidValue "TPdfImage" for an indexed bitmap whose
    // palette has fewer than 256 entries once it is 8-bit.
    TPdfImage(TPdfImageDocument* aDoc, const TGraphic& aImage, bool dontAddToFXref);

    // The bytes of a JPEG file, embedded unchanged. Data without a frame
    // header this reader knows gives an empty stream (no Type, Width,
    // Height). Ownership as for the constructor. The file form raises
    // EStreamError when the file cannot be read.
    static TPdfImage* CreateJpegDirect(TPdfImageDocument* aDoc, const std::string& aJpegFileName, bool dontAddToFXref);
    static TPdfImage* CreateJpegDirect(TPdfImageDocument* aDoc, TMemoryStream& aJpegFile, bool dontAddToFXref);

    int PixelWidth() const { return fPixelWidth; }
    int PixelHeight() const { return fPixelHeight; }
    const THash128Rec& Hash() const { return fHash; }
    void SetHash(const THash128Rec& hash) { fHash = hash; }

private:
    struct TJpegDirect {};
    TPdfImage(TPdfImageDocument* aDoc, TJpegDirect, TMemoryStream& aJpegFile, bool dontAddToFXref);
    // Registers the finished image unless dontAddToFXref.
    void Register(TPdfImageDocument* aDoc, bool dontAddToFXref);
    void WriteIndexed(const TBitmap& b);
    void WriteRGB(const TBitmap& b);

    int fPixelHeight = 0;
    int fPixelWidth = 0;
    THash128Rec fHash;
};

// Reads the frame header of JPEG data from the stream's start: the size and
// BitsPerPixel (8 per component). False when no baseline, extended,
// progressive or lossless frame header comes first.
bool ReadJpegSize(TStream& stream, int& width, int& height, int& bitsPerPixel);

// "<RRGGBB RRGGBB ... RRGGBB >": the 256 entries of a palette as the
// hexadecimal string of an indexed colour space (1794 characters).
std::string PaletteToHex(const TPaletteEntry* entries);

}  // namespace qel
