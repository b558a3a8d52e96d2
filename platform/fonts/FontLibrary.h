// The installed fonts as fontconfig and FreeType see them: the outline
// faces (TrueType glyf or OpenType CFF), matching a family request, and
// opened faces with their tables.
// Used by the font services of platform/fonts/Fonts.h; initialised on first use.
// Safe to use from several threads at once: the library locks its shared
// state, and each thread reads a face through a FreeType face of its own.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fonts/FontMetrics.h"

namespace qel {

// One face of a font file opened with FreeType. Tags are sfnt tags in
// big-endian order ('c' << 24 | 'm' << 16 | ...); tag 0 is the whole file
// (the whole collection for a member of one).
class TFontFace {
public:
    ~TFontFace();
    TFontFace(const TFontFace&) = delete;
    TFontFace& operator=(const TFontFace&) = delete;

    const std::string& Path() const;
    uint32_t Index() const;
    uint32_t FaceCount() const;  // faces in the file; 1 for a single font
    bool IsCollection() const;   // the file begins with "ttcf"
    bool HasGlyf() const;
    // Only a Windows symbol cmap: characters are found at U+F000 + code.
    bool IsSymbol() const;
    // Compact Font Format outlines (a 'CFF ' table and no 'glyf').
    bool HasCff() const;
    const TSfntMetrics& Metrics() const;
    uint32_t GlyphCount() const;

    // FreeType's PostScript name; empty when the face has none.
    std::string PostScriptName() const;
    // A name table string: Windows English first, then any Windows or
    // Unicode language, then Macintosh Roman. Empty when absent.
    std::u16string Name(uint16_t nameId) const;

    // Glyph of a character; 0 when the font lacks it. A symbol font (only a
    // Windows symbol cmap) also finds c at U+F000 + c.
    uint32_t GlyphIndex(char32_t c) const;
    // Unscaled hmtx advance; 0 for an unknown glyph.
    int32_t Advance(uint32_t glyph) const;
    // Unscaled left side bearing and outline width; false for an unknown glyph.
    bool HorizontalExtent(uint32_t glyph, int32_t& bearing, int32_t& width) const;
    // Closed contours of the glyph's outline; 0 for an unknown or empty glyph.
    int32_t ContourCount(uint32_t glyph) const;

    // Size of a table, -1 when absent.
    int64_t TableSize(uint32_t tag) const;
    // length bytes of a table from offset; false when they are not all there.
    bool ReadTable(uint32_t tag, uint64_t offset, void* buffer, uint64_t length) const;

private:
    friend class TFontLibrary;
    struct TImpl;
    explicit TFontFace(std::unique_ptr<TImpl> impl);
    std::unique_ptr<TImpl> fImpl;
};

// An installed face with TrueType outlines or OpenType CFF outlines.
struct TInstalledFace {
    std::string Path;
    uint32_t Index = 0;
    std::vector<std::string> Families;  // every family name fontconfig knows, UTF-8
    std::string FullName;
    std::string Style;
    int32_t Weight = 400;  // OpenType weight
    bool Italic = false;
    bool Monospaced = false;
    uint32_t CodePageRange1 = 0;  // OS/2 code pages; 0 when it declares none
    bool Cff = false;             // CFF outlines rather than glyf
};

// What a logical font asks of fontconfig.
struct TFontQuery {
    std::string Family;    // UTF-8; empty for the default family
    int32_t Weight = 400;  // OpenType weight, 1 to 1000
    bool Italic = false;
    std::string Language;  // fontconfig language such as "zh-cn", or empty
};

// The face a query resolved to.
struct TFaceLocation {
    std::string Path;
    uint32_t Index = 0;
    std::vector<std::string> Families;
};

class TFontLibrary {
public:
    static TFontLibrary& Instance();
    ~TFontLibrary();
    TFontLibrary(const TFontLibrary&) = delete;
    TFontLibrary& operator=(const TFontLibrary&) = delete;

    // The face, opened once and kept; null when FreeType cannot open it.
    TFontFace* Face(const std::string& path, uint32_t index);
    // The face index of font bytes held in memory, kept under name as if
    // it were the path of a file (Face(name, index) then finds it); the
    // library keeps its own copy of data. Replaces what name held before;
    // null when FreeType cannot open the bytes.
    TFontFace* FaceFromMemory(const std::string& name, std::string_view data, uint32_t index);
    // Closes and forgets every face kept under path (a file or a name given
    // to FaceFromMemory); pointers to them become invalid. For a thread that
    // is the only one to have used those faces (tests, fuzzing).
    void ForgetFaces(const std::string& path);
    // Drops the pages of the font files the faces read from this process's
    // memory (the files' cache is left alone): they are read again as the
    // faces need them. Before a step that needs much memory for a while.
    void ReleaseFilePages();

    // Every installed face with glyf or CFF outlines, by file and index. The
    // list stays valid after fonts are added (a new list is made then).
    const std::vector<TInstalledFace>& InstalledFaces();
    // The faces of InstalledFaces (in its order) with a family name keep
    // accepts; before that list is made, only those faces' files are read.
    std::vector<TInstalledFace> InstalledFacesWhere(const std::function<bool(const std::string&)>& keep);
    // Reads the files of the faces InstalledFaces will list, from the last
    // one back, until it meets those read already: run on a second thread
    // while a first one makes the list, it takes half the reading.
    void ReadInstalledFilesBackwards();

    // fontconfig's best match when it has glyf or CFF outlines, else the
    // closest face of fontconfig's sorted list that has them. Nothing only
    // when no such face is installed.
    std::optional<TFaceLocation> Match(const TFontQuery& query);

    // The first face of fontconfig's sorted list for the query (best match
    // first, every installed font considered) whose coverage holds c and
    // whose outlines the library takes. The list is sorted once per query.
    // Nothing when no such face is installed.
    std::optional<TFaceLocation> MatchCharacter(const TFontQuery& query, char32_t c);
    // The first faces (up to limit, best first) whose coverage holds every
    // character of chars.
    std::vector<TFaceLocation> MatchCharacters(const TFontQuery& query, std::u32string_view chars, size_t limit);

    // Makes the faces of a font file known to fontconfig for this process;
    // the number of faces added (0 when fontconfig rejects the file).
    int AddFontFile(const std::string& path);
    // Changes whenever AddFontFile adds faces.
    uint64_t Generation() const { return fGeneration.load(std::memory_order_acquire); }

private:
    TFontLibrary();
    std::vector<TInstalledFace> ListFaces(const std::function<bool(const std::string&)>& keep);

    struct TImpl;
    std::unique_ptr<TImpl> fImpl;
    std::atomic<uint64_t> fGeneration{0};
};

}  // namespace qel
