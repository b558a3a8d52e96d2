// Bitmaps as image external objects: identical bitmaps share one image.
#include <memory>
#include <string>
#include <vector>

#include "pdf/document/PdfDocument.h"
#include "pdf/document/PdfPageCanvas.h"
#include "pdf/document/PdfRect.h"
#include "pdf/file/PdfArray.h"
#include "pdf/xobjects/PdfImage.h"
#include "platform/compress/Crc32c.h"
#include "platform/image/Bitmap.h"
#include "platform/image/Jpeg.h"

namespace qel {

namespace {

// Two CRC-32C lanes and their running sums.
class TImageDigest {
public:
    // The checksums must be updated before they are added to the sums. Because the sums grow once
    // per call, the result depends on how the data is split as well as on its bytes, so equal
    // bitmaps must be fed in the same pieces.
    void Absorb(std::string_view d) {
        fHash.c0 = Crc32c(fHash.c0, d);
        fHash.c1 = Crc32c(fHash.c1, d);
        fHash.c2 += fHash.c0;
        fHash.c3 += fHash.c1;
    }
    const THash128Rec& Hash() const { return fHash; }

private:
    THash128Rec fHash{0, 0x5376F6B9, 0x932688C1, 0xBA0A537D};
};

// The palette (4 bytes an entry: red, green, blue, flags), then each row
// with its padding to 32 bits.
THash128Rec BitmapDigest(const TBitmap& b) {
    TImageDigest d;
    const int n = int(b.Palette().size());
    if (n > 0) {
        std::vector<TPaletteEntry> entries(static_cast<size_t>(n));
        if (b.GetPaletteEntries(0, n, entries.data()) == n)
            d.Absorb(std::string_view(reinterpret_cast<const char*>(entries.data()),
                                      entries.size() * sizeof(TPaletteEntry)));
    }
    // A row of 5 pixels at 24 bits has 120 bits, rounded up to 128, so 16 bytes are hashed. Width
    // and height aren't part of the digest; the lookup gets them separately.
    const size_t rowBytes = size_t(BytesPerScanline(b.Width(), b.BitsPerPixel(), 32));
    for (int y = 0; y < b.Height(); ++y)
        d.Absorb(std::string_view(reinterpret_cast<const char*>(b.ScanLine(y)), rowBytes));
    return d.Hash();
}

}  // namespace

// Returns the image's registered name, or an empty string for a null or empty bitmap, which draws
// nothing. Without drawAt the image is only registered, and clipRc is then ignored.
std::string TPdfDocument::CreateOrGetImage(const TBitmap* b, const TPdfBox* drawAt, const TPdfBox* clipRc) {
    Settle();
    std::string result;
    if (!b || b->Empty()) return result;
    const int w = b->Width(), h = b->Height();
    THash128Rec hash;
    // With reuse off the pixels aren't hashed or looked up, so each call adds a new image.
    if (!fForceNoBitmapReuse) {
        hash = BitmapDigest(*b);
        result = GetXObjectImageName(hash, w, h);
    }
    if (result.empty()) {
        if (fForceJPEGCompression != 0) {
            TJpegPicture jpeg;
            jpeg.Assign(*b);
            // Registered in the object registry at creation: the document owns it.
            auto* image = new TPdfImage(this, jpeg, false);
            image->SetHash(hash);
            result = "QelImg" + std::to_string(FXObjectList->ItemCount());
            RegisterXObject(image, result);
        } else {
            auto image = std::make_unique<TPdfImage>(this, *b, true);
            image->SetHash(hash);
            // The number is taken from the list of external objects before this image is added to
            // it.
            result = "QelImg" + std::to_string(FXObjectList->ItemCount());
            // The unique_ptr still owns the image here, so it is freed if AddXObject throws.
            AddXObject(result, image.get());
            image.release();  // the registry owns it now
        }
    }
    if (drawAt) {
        if (clipRc)
            PageCanvas()->DrawXObjectEx(drawAt->Left, drawAt->Top, drawAt->Width, drawAt->Height, clipRc->Left,
                                        clipRc->Top, clipRc->Width, clipRc->Height, result);
        else
            PageCanvas()->DrawXObject(drawAt->Left, drawAt->Top, drawAt->Width, drawAt->Height, result);
    }
    return result;
}

}  // namespace qel
