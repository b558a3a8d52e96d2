// A recorded picture: the bytes of an enhanced metafile and its size.
#pragma once

#include <cstdint>
#include <string>

#include "platform/sys/Streams.h"

namespace qel {

// The size is kept in .01 mm (MMWidth / MMHeight); Width and Height are the
// same in pixels of the 96-per-inch screen.
class TMetafile {
public:
    static constexpr int kPixelsPerInch = 96;

    TMetafile() = default;

    int Width() const;
    int Height() const;
    void SetWidth(int pixels);
    void SetHeight(int pixels);
    int MMWidth() const { return fMMWidth; }
    int MMHeight() const { return fMMHeight; }
    void SetMMWidth(int hundredthsOfMm) { fMMWidth = hundredthsOfMm; }
    void SetMMHeight(int hundredthsOfMm) { fMMHeight = hundredthsOfMm; }

    // No recording yet.
    bool Empty() const { return fBytes.empty(); }
    const std::string& Bytes() const { return fBytes; }
    // Takes a finished metafile (a writer's output, say); the size becomes
    // its frame's. Raises EEmfError unless the bytes start with a sound header.
    void SetBytes(std::string bytes);

    // Writes the metafile's bytes; an empty metafile is written as one of
    // its size without drawing.
    void SaveToStream(TStream& stream) const;
    // Reads one metafile from the stream's position: the header's nBytes
    // bytes. Raises EEmfError when they are not there or not a metafile.
    void LoadFromStream(TStream& stream);
    // Back to an empty metafile of size 0.
    void Clear();

private:
    void TakeSize(const std::string& bytes);

    std::string fBytes;
    int fMMWidth = 0;
    int fMMHeight = 0;
};

}  // namespace qel
