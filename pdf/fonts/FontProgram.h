// The embedded font program of a face, made from the font file's bytes and
// a subset request alone (no device context, no document), so that it can
// be made on a worker thread while the document goes on.
#pragma once

#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fonts/FontSubset.h"

namespace qel {

class TMappedFile;

// The bytes of the font file behind a font: a single font, or the whole
// collection with the face the font uses; read in place through a mapping
// when the file is known, else a copy.
struct TFontSource {
    TFontSource();
    ~TFontSource();
    TFontSource(const TFontSource&) = delete;
    TFontSource& operator=(const TFontSource&) = delete;

    std::string_view Data;
    bool Collection = false;
    uint32_t Face = 0;
    std::unique_ptr<TMappedFile> Mapping;
    std::string Copy;
    // The glyphs a subset keeps: those asked for, those of the characters
    // asked for and the missing glyph (empty for a whole font).
    std::vector<uint32_t> Kept;
};

// Before a subset is made from a mapped file: the outlines of the Kept
// glyphs are read apart from the rest of the file, so that only their pages
// become resident.
void IsolateGlyphOutlines(TFontSource& src, bool cff);

struct TFontProgram {
    std::string Bytes;    // empty: nothing can be embedded
    bool Subset = false;  // keeps only the requested glyphs
    // Bytes deflated, when asked for and long enough to be compressed.
    std::string Deflated;
};

// The program of the face: a bare CFF program (cff) whose CIDs are glyph
// ids, or a TrueType file; a subset of the request's glyphs unless
// wholeFont or the subset cannot be made. deflate also compresses it as a
// stream of the document would.
TFontProgram MakeFontProgram(const TFontSource& src, const TFontSubsetRequest& request, bool cff, bool wholeFont,
                             bool deflate);

// A program being made on a worker, with what its font needs of the
// request once it is done.
struct TPendingFontProgram {
    std::future<TFontProgram> Result;
    TFontSubsetRequest Request;
    bool Cff = false;
};

}  // namespace qel
