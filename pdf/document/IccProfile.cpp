#include "pdf/document/IccProfile.h"

#include <cmath>
#include <cstdint>

namespace qel {
namespace {

class TBigEndian {
public:
    void U8(uint8_t v) { fData.push_back(char(v)); }
    void U16(uint16_t v) { U8(uint8_t(v >> 8)), U8(uint8_t(v)); }
    void U32(uint32_t v) { U16(uint16_t(v >> 16)), U16(uint16_t(v)); }
    // Copies exactly four bytes, so shorter signatures need trailing blanks, as in "RGB ".
    void Tag(const char* t) { fData.append(t, 4); }
    // s15Fixed16Number
    void Fixed(double v) { U32(uint32_t(int32_t(std::lround(v * 65536)))); }
    void Pad4() {
        while (fData.size() % 4) U8(0);
    }
    size_t Size() const { return fData.size(); }
    std::string& Data() { return fData; }

private:
    std::string fData;
};

struct TTagData {
    const char* Signature;
    std::string Bytes;
};

// Each value is rounded to 1/65536: 0.9642 becomes 63190, written as 00 00 F6 D6.
std::string XYZ(double x, double y, double z) {
    TBigEndian b;
    b.Tag("XYZ ");
    b.U32(0);
    b.Fixed(x);
    b.Fixed(y);
    b.Fixed(z);
    return b.Data();
}

std::string Curve() {
    TBigEndian b;
    b.Tag("curv");
    b.U32(0);
    // A count of 1 means that the single entry is a gamma value and not a sampled table.
    b.U32(1);
    b.U16(0x0233);  // gamma 2.19921875 as u8Fixed8
    // Pads the 14 bytes so far to 16.
    b.U16(0);
    return b.Data();
}

std::string Text(const char* text) {
    TBigEndian b;
    b.Tag("text");
    b.U32(0);
    for (const char* p = text; *p; ++p) b.U8(uint8_t(*p));
    b.U8(0);
    b.Pad4();
    return b.Data();
}

std::string Description(const char* text) {
    TBigEndian b;
    b.Tag("desc");
    b.U32(0);
    uint32_t n = 0;
    for (const char* p = text; *p; ++p) ++n;
    // The count includes the closing zero: 17 for the 16 characters of "Adobe RGB (1998)".
    b.U32(n + 1);
    for (const char* p = text; *p; ++p) b.U8(uint8_t(*p));
    b.U8(0);
    b.U32(0);  // no Unicode description
    b.U32(0);
    b.U16(0);  // no Macintosh description
    b.U8(0);
    // The Macintosh field has a fixed length of 67 bytes, even when empty.
    for (int i = 0; i < 67; ++i) b.U8(0);
    b.Pad4();
    return b.Data();
}

std::string Build() {
    const std::string curve = Curve();
    const TTagData tags[] = {
        {"cprt", Text("Public domain: no copyright, use freely.")},
        {"desc", Description("Adobe RGB (1998)")},
        {"wtpt", XYZ(0.9642, 1.0, 0.8249)},
        {"bkpt", XYZ(0, 0, 0)},
        {"rTRC", curve},
        {"gTRC", curve},
        {"bTRC", curve},
        {"rXYZ", XYZ(0.6097, 0.3111, 0.0195)},
        {"gXYZ", XYZ(0.2053, 0.6257, 0.0609)},
        {"bXYZ", XYZ(0.1492, 0.0632, 0.7446)},
    };
    const size_t count = sizeof tags / sizeof tags[0];
    // Tag data follows the table, each tag on a 4-byte boundary.
    std::string body;
    uint32_t offsets[count], sizes[count];
    const uint32_t dataStart = uint32_t(128 + 4 + 12 * count);
    for (size_t i = 0; i < count; ++i) {
        offsets[i] = dataStart + uint32_t(body.size());
        sizes[i] = uint32_t(tags[i].Bytes.size());
        body += tags[i].Bytes;
        while (body.size() % 4) body.push_back('\0');
    }
    TBigEndian p;
    const uint32_t total = dataStart + uint32_t(body.size());
    p.U32(total);
    p.U32(0);           // preferred CMM
    p.U32(0x02100000);  // version 2.1
    p.Tag("mntr");
    p.Tag("RGB ");
    p.Tag("XYZ ");
    p.U16(2000), p.U16(8), p.U16(11), p.U16(0), p.U16(0), p.U16(0);
    p.Tag("acsp");
    p.U32(0);                                        // primary platform
    p.U32(0);                                        // flags
    p.U32(0);                                        // manufacturer
    p.U32(0);                                        // model
    p.U32(0), p.U32(0);                              // attributes
    p.U32(0);                                        // perceptual intent
    p.Fixed(0.9642), p.Fixed(1.0), p.Fixed(0.8249);  // D50 illuminant
    p.U32(0);                                        // creator
    while (p.Size() < 128) p.U8(0);
    p.U32(uint32_t(count));
    for (size_t i = 0; i < count; ++i) {
        p.Tag(tags[i].Signature);
        p.U32(offsets[i]);
        p.U32(sizes[i]);
    }
    p.Data() += body;
    return p.Data();
}

}  // namespace

const std::string& BuiltInRgbProfile() {
    // Built on the first call; the returned reference stays valid until static objects are
    // destroyed at exit.
    static const std::string profile = Build();
    return profile;
}

}  // namespace qel
