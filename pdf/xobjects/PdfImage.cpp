/*
 * Builds image XObjects from decoded pictures or from ready JPEG data. JPEG pictures are stored as
 * DCT data, indexed bitmaps as one palette index per pixel, and other graphics as RGB rows. The
 * direct JPEG path does not decode the picture: it reads the dimensions and component count from
 * the headers and stores the bytes as they are. Each constructor fills the stream and its
 * attributes first and calls Register last.
 */
#include "pdf/xobjects/PdfImage.h"

#include <memory>
#include <optional>

#include "pdf/file/PdfArray.h"
#include "pdf/file/PdfErrors.h"
#include "pdf/file/PdfXref.h"
#include "pdf/xobjects/PdfImageDocument.h"
#include "platform/image/Jpeg.h"

namespace qel {

namespace {

bool ReadByte(TStream& s, uint8_t& b) { return s.Read(&b, 1) == 1; }

bool ReadBigEndian16(TStream& s, int& v) {
    uint8_t hi, lo;
    if (!ReadByte(s, hi) || !ReadByte(s, lo)) return false;
    v = hi << 8 | lo;
    return true;
}

}  // namespace

// Walks the JPEG markers to the first frame header (C0 to C3) and takes the size from it. At the
// top of each turn b holds the byte that must be the FF before a marker. The outputs are set only
// when the result is true, and the stream's position is left wherever the walk stopped.
bool ReadJpegSize(TStream& stream, int& width, int& height, int& bitsPerPixel) {
    // Inside the loop the position is below Size() - 8, so at least nine bytes remain. That is
    // what a frame header needs from its marker code on: code 1, length 2, precision 1, height 2,
    // width 2 and component count 1.
    const int64_t n = stream.Size() - 8;
    stream.SetPosition(0);
    if (n <= 0) return false;
    uint8_t soi[2];
    if (stream.Read(soi, 2) != 2 || soi[0] != 0xFF || soi[1] != 0xD8) return false;
    uint8_t b;
    if (!ReadByte(stream, b)) return false;
    // Every turn reads at least the marker byte, so the walk ends.
    while (stream.Position() < n && b == 0xFF) {
        uint8_t m;
        if (!ReadByte(stream, m)) return false;
        if (m == 0x01 || (m >= 0xD0 && m <= 0xD9)) {
            stream.Seek(1, TSeekOrigin::soCurrent);
            if (!ReadByte(stream, b)) return false;
        } else if (m >= 0xC0 && m <= 0xC3) {
            // Skips the segment length and the sample precision. Height comes before width: after
            // the skip, 02 58 03 20 03 reads as height 600, width 800 and 3 components, which
            // gives 24 bits per pixel.
            stream.Seek(3, TSeekOrigin::soCurrent);
            int h, w;
            uint8_t components;
            if (!ReadBigEndian16(stream, h) || !ReadBigEndian16(stream, w) || !ReadByte(stream, components))
                return false;
            height = h;
            width = w;
            bitsPerPixel = components * 8;
            return true;
        } else if (m == 0xFF) {
            if (!ReadByte(stream, b)) return false;
        } else {
            int length;
            if (!ReadBigEndian16(stream, length) || length < 2) return false;
            // The length counts its own two bytes, already read, so a length of 16 skips 14 and
            // the next byte read should be the FF of the following marker. A length below 2 would
            // move the walk backwards.
            stream.Seek(length - 2, TSeekOrigin::soCurrent);
            if (!ReadByte(stream, b)) return false;
        }
    }
    return false;
}

// Reads exactly 256 entries, so the caller must supply that many. Red 255, green 128, blue 0
// becomes FF8000 and a space.
std::string PaletteToHex(const TPaletteEntry* entries) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string s;
    // Two angle brackets plus six digits and a space for each entry: 1794 characters, so the
    // string does not grow on the way.
    s.reserve(2 + 256 * 7);
    s.push_back('<');
    for (int i = 0; i < 256; ++i) {
        for (uint8_t v : {entries[i].peRed, entries[i].peGreen, entries[i].peBlue}) {
            s.push_back(kDigits[v >> 4]);
            s.push_back(kDigits[v & 15]);
        }
        s.push_back(' ');
    }
    s.push_back('>');
    return s;
}

// The stream is created outside the registry and registered only once the
// image is complete, so that an image that fails is simply freed.
TPdfImage::TPdfImage(TPdfImageDocument* aDoc, const TGraphic& aImage, bool dontAddToFXref) : TPdfXObject(aDoc, true) {
    fPixelWidth = aImage.Width();
    fPixelHeight = aImage.Height();
    TPdfDictionary* attr = Attributes();
    attr->AddItem("Type", "XObject");
    attr->AddItem("Subtype", "Image");
    if (const auto* jpeg = dynamic_cast<const TJpegPicture*>(&aImage)) {
        attr->AddItem("ColorSpace", "DeviceRGB");
        SetFilter("DCTDecode");
        Writer().Save();
        TMemoryStream encoded;
        // Zero means no forced quality, and the picture is saved as it stands. Any other value is
        // set on a copy, since the caller's picture is const.
        const int quality = aDoc ? aDoc->ForceJPEGCompression() : 0;
        if (quality != 0) {
            TJpegPicture copy = *jpeg;
            copy.SetCompressionQuality(quality);
            copy.SaveToStream(encoded);
        } else {
            jpeg->SaveInternalToStream(encoded);
        }
        Writer().Add(encoded.Data().data(), int(encoded.Data().size()));
    } else {
        const TBitmap* b = dynamic_cast<const TBitmap*>(&aImage);
        // Owns whatever converted bitmap b points to, so it has to live until the rows are
        // written.
        std::optional<TBitmap> drawn;
        if (!b) {
            // A graphic that is not a bitmap is drawn into 24-bit pixels, which sends it down the
            // WriteRGB path.
            drawn.emplace(fPixelWidth, fPixelHeight, TPixelFormat::pf24bit);
            aImage.Draw(*drawn, 0, 0);
            b = &*drawn;
        }
        if (IsIndexed(b->PixelFormat())) {
            if (b->PixelFormat() != TPixelFormat::pf8bit) {
                // Indexed formats other than 8-bit are converted so that each pixel takes one
                // byte, as WriteIndexed and BitsPerComponent 8 expect. The copy leaves the
                // caller's bitmap unchanged.
                TBitmap wide = *b;
                wide.SetPixelFormat(TPixelFormat::pf8bit);
                drawn = std::move(wide);
                b = &*drawn;
            }
            WriteIndexed(*b);
        } else {
            WriteRGB(*b);
        }
    }
    attr->AddItem("Width", fPixelWidth);
    attr->AddItem("Height", fPixelHeight);
    attr->AddItem("BitsPerComponent", 8);
    Register(aDoc, dontAddToFXref);
}

void TPdfImage::WriteIndexed(const TBitmap& b) {
    TPaletteEntry entries[256];
    // PaletteToHex reads all 256 entries, so a shorter palette would put uninitialised colours in
    // the file.
    if (b.GetPaletteEntries(0, 256, entries) < 256)
        throw EPdfInvalidValue("TPdfImage: an indexed bitmap without a full 256-entry palette");
    auto space = std::make_unique<TPdfArray>(nullptr);
    space->AddItem(std::make_unique<TPdfName>("Indexed"));
    space->AddItem(std::make_unique<TPdfName>("DeviceRGB"));
    // The highest index, not the number of colours.
    space->AddItem(std::make_unique<TPdfNumber>(255));
    space->AddItem(std::make_unique<TPdfRawText>(PaletteToHex(entries)));
    Attributes()->AddItem("ColorSpace", std::move(space));
    TPdfWrite& w = Writer();
    // Adds fPixelWidth bytes from each row, so padding at the end of a scan line stays out of the
    // stream.
    for (int y = 0; y < fPixelHeight; ++y) w.Add(reinterpret_cast<const char*>(b.ScanLine(y)), fPixelWidth);
}

void TPdfImage::WriteRGB(const TBitmap& b) {
    Attributes()->AddItem("ColorSpace", "DeviceRGB");
    const int step = b.PixelFormat() == TPixelFormat::pf32bit ? 4 : 3;
    TPdfWrite& w = Writer();
    for (int y = 0; y < fPixelHeight; ++y) w.AddRGB(reinterpret_cast<const char*>(b.ScanLine(y)), step, fPixelWidth);
    if (b.PixelFormat() == TPixelFormat::pf24bit && b.TransparentMode() == TTransparentMode::tmFixed) {
        const TColorRef c = b.TransparentColor();
        // The low byte is red. A colour mask takes a lowest and highest value per component, so
        // each is given twice to hide exactly one colour: 0x0000FF gives 255 255 0 0 0 0.
        const double r = c & 0xFF, g = c >> 8 & 0xFF, bl = c >> 16 & 0xFF;
        Attributes()->AddItem("Mask", TPdfArray::CreateReals(nullptr, {r, r, g, g, bl, bl}));
    }
}

TPdfImage::TPdfImage(TPdfImageDocument* aDoc, TJpegDirect, TMemoryStream& aJpegFile, bool dontAddToFXref)
    : TPdfXObject(aDoc, true) {
    const int64_t len = aJpegFile.Size();
    // Keeps the length within int for the cast at Add.
    if (len > int64_t(INT32_MAX) - 1024) throw EStreamError("JPEG data too large");
    int bits = 0;
    if (ReadJpegSize(aJpegFile, fPixelWidth, fPixelHeight, bits)) {
        TPdfDictionary* attr = Attributes();
        attr->AddItem("Type", "XObject");
        attr->AddItem("Subtype", "Image");
        SetFilter("DCTDecode");
        Writer().Save();
        Writer().Add(aJpegFile.Data().data(), int(len));
        attr->AddItem("Width", fPixelWidth);
        attr->AddItem("Height", fPixelHeight);
        // ReadJpegSize counts 8 bits per component, so 8 means one component and 24 means three.
        if (bits == 8)
            attr->AddItem("ColorSpace", "DeviceGray");
        else if (bits == 24)
            attr->AddItem("ColorSpace", "DeviceRGB");
        attr->AddItem("BitsPerComponent", 8);
    }
    Register(aDoc, dontAddToFXref);
}

TPdfImage* TPdfImage::CreateJpegDirect(TPdfImageDocument* aDoc, TMemoryStream& aJpegFile, bool dontAddToFXref) {
    return new TPdfImage(aDoc, TJpegDirect{}, aJpegFile, dontAddToFXref);
}

TPdfImage* TPdfImage::CreateJpegDirect(TPdfImageDocument* aDoc, const std::string& aJpegFileName, bool dontAddToFXref) {
    TMemoryStream data;
    {
        TFileStream file(aJpegFileName, TFileMode::fmOpenRead);
        const int64_t size = file.Size();
        // Checked before the buffer is sized, so an oversized file is refused without allocating
        // for it. The constructor checks again because it can also be reached with a stream.
        if (size > int64_t(INT32_MAX) - 1024) throw EStreamError("JPEG data too large");
        data.SetSize(size);
        file.ReadBuffer(data.Data().data(), size);
    }
    return CreateJpegDirect(aDoc, data, dontAddToFXref);
}

// Without a document, or when dontAddToFXref is set, the image stays out of the registry and its
// attributes get no object manager here.
void TPdfImage::Register(TPdfImageDocument* aDoc, bool dontAddToFXref) {
    if (dontAddToFXref || !aDoc) return;
    aDoc->Xref()->AddObject(this);
    Attributes()->SetObjectMgr(aDoc->Xref());
}

}  // namespace qel
