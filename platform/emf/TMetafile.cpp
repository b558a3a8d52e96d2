/*
 * Holds a metafile as its raw bytes together with a size in .01 mm, from which the pixel size is
 * derived. Loading and SetBytes both take the size from the header's frame through TakeSize.
 * Saving writes the held bytes unchanged, or builds an empty metafile of the current size when
 * there are none.
 */
#include "platform/emf/TMetafile.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/emf/EmfReader.h"
#include "platform/emf/EmfWriter.h"

namespace qel {

namespace {

// a * b / c rounded to nearest, halves away from zero, clamped to int.
int Scale(int64_t a, int64_t b, int64_t c) {
    int64_t n = a * b;
    // Division truncates, so half the divisor is added on the side of the sign: 7 / 2 gives 4 and
    // -7 / 2 gives -4. c must be positive.
    int64_t q = (n >= 0 ? n + c / 2 : n - c / 2) / c;
    return int(std::clamp<int64_t>(q, INT_MIN, INT_MAX));
}

}  // namespace

int TMetafile::Width() const { return Scale(fMMWidth, kPixelsPerInch, 2540); }
int TMetafile::Height() const { return Scale(fMMHeight, kPixelsPerInch, 2540); }
void TMetafile::SetWidth(int pixels) { fMMWidth = Scale(pixels, 2540, kPixelsPerInch); }
void TMetafile::SetHeight(int pixels) { fMMHeight = Scale(pixels, 2540, kPixelsPerInch); }

void TMetafile::TakeSize(const std::string& bytes) {
    TEmfReader reader(bytes);
    TEmfRecord rec;
    TEmfSkip skip;
    // The first record must be the header. Both checks come before the members are assigned, so a
    // refused file leaves the old size in place.
    if (reader.Step(rec, skip) != TEmfReader::TStep::Record || !reader.HasHeader())
        throw EEmfError("Not an enhanced metafile: " + (skip.reason.empty() ? std::string("no header") : skip.reason));
    const emf::EmrHeader& h = reader.Header().header;
    int64_t w = int64_t(h.rclFrame.right) - h.rclFrame.left;
    int64_t ht = int64_t(h.rclFrame.bottom) - h.rclFrame.top;
    // A reversed frame counts as size 0.
    fMMWidth = int(std::clamp<int64_t>(w, 0, INT_MAX));
    fMMHeight = int(std::clamp<int64_t>(ht, 0, INT_MAX));
}

void TMetafile::SetBytes(std::string bytes) {
    // Runs first because it throws on bad input, and the old bytes then survive.
    TakeSize(bytes);
    fBytes = std::move(bytes);
}

void TMetafile::SaveToStream(TStream& stream) const {
    if (!fBytes.empty()) {
        stream.WriteBuffer(fBytes.data(), int64_t(fBytes.size()));
        return;
    }
    TEmfWriter w(Width(), Height());
    // Replaces the frame computed from whole pixels, so the exact .01 mm size is kept through
    // saving and loading.
    w.SetFrame(emf::RectL{0, 0, fMMWidth, fMMHeight});
    std::string empty = w.Finish();
    stream.WriteBuffer(empty.data(), int64_t(empty.size()));
}

void TMetafile::LoadFromStream(TStream& stream) {
    int64_t left = stream.Size() - stream.Position();
    if (left < int64_t(sizeof(emf::EmrHeader))) throw EEmfError("Not an enhanced metafile: too short");
    std::string bytes(sizeof(emf::EmrHeader), '\0');
    stream.ReadBuffer(bytes.data(), int64_t(bytes.size()));
    emf::EmrHeader h;
    std::memcpy(&h, bytes.data(), sizeof h);
    if (h.emr.iType != EMR_HEADER || h.dSignature != emf::ENHMETA_SIGNATURE)
        throw EEmfError("Not an enhanced metafile");
    // Guarantees that nBytes is at least the header size, so the subtraction in the second read
    // cannot wrap.
    if (h.nBytes < h.emr.nSize || h.emr.nSize < sizeof(emf::EmrHeader))
        throw EEmfError("Not an enhanced metafile: bad sizes in the header");
    // Checked before resizing, so the buffer does not grow beyond what the stream still holds.
    // Data after nBytes is left unread.
    if (int64_t(h.nBytes) > left) throw EEmfError("Enhanced metafile truncated");
    bytes.resize(h.nBytes);
    stream.ReadBuffer(bytes.data() + sizeof h, int64_t(h.nBytes - sizeof h));
    SetBytes(std::move(bytes));
}

void TMetafile::Clear() {
    fBytes.clear();
    fMMWidth = 0;
    fMMHeight = 0;
}

}  // namespace qel
