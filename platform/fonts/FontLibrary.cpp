/*
 * Finds font files through fontconfig, opens their faces with FreeType and answers questions about
 * glyphs, names, tables and metrics. A query goes to fontconfig under one lock, and a candidate is
 * accepted only after a probe of its file shows outlines; the location found is then opened by
 * Face. The description of a face is shared by all threads, while the FreeType face behind it is
 * opened again by each thread that asks something the description does not hold. Probes, matches,
 * sorted lists and the installed list are cached, and AddFontFile drops or retires what a new font
 * could change.
 */
#include "platform/fonts/FontLibrary.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H
#include FT_ADVANCES_H
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "platform/fonts/SfntDirectory.h"
#include "platform/sys/MappedFile.h"

namespace qel {

namespace {

using TFaceKey = std::pair<std::string, uint32_t>;

// Copies the fields out of the tables FreeType has parsed. A table the font lacks comes back null,
// and its fields in m keep the values they had.
void FillMetrics(FT_Face face, TSfntMetrics& m) {
    if (auto* head = static_cast<const TT_Header*>(FT_Get_Sfnt_Table(face, FT_SFNT_HEAD))) {
        m.UnitsPerEm = head->Units_Per_EM;
        m.XMin = int16_t(head->xMin);
        m.YMin = int16_t(head->yMin);
        m.XMax = int16_t(head->xMax);
        m.YMax = int16_t(head->yMax);
        m.LowestRecPPEM = head->Lowest_Rec_PPEM;
    }
    if (auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA))) {
        m.Ascender = hhea->Ascender;
        m.Descender = hhea->Descender;
        m.LineGap = hhea->Line_Gap;
        m.CaretSlopeRise = hhea->caret_Slope_Rise;
        m.CaretSlopeRun = hhea->caret_Slope_Run;
    }
    if (auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2))) {
        m.HasOS2 = true;
        m.OS2Version = os2->version;
        m.XAvgCharWidth = os2->xAvgCharWidth;
        m.WeightClass = os2->usWeightClass;
        m.FsType = os2->fsType;
        m.SubscriptXSize = os2->ySubscriptXSize;
        m.SubscriptYSize = os2->ySubscriptYSize;
        m.SubscriptXOffset = os2->ySubscriptXOffset;
        m.SubscriptYOffset = os2->ySubscriptYOffset;
        m.SuperscriptXSize = os2->ySuperscriptXSize;
        m.SuperscriptYSize = os2->ySuperscriptYSize;
        m.SuperscriptXOffset = os2->ySuperscriptXOffset;
        m.SuperscriptYOffset = os2->ySuperscriptYOffset;
        m.StrikeoutSize = os2->yStrikeoutSize;
        m.StrikeoutPosition = os2->yStrikeoutPosition;
        const FT_Byte* p = os2->panose;
        m.Panose = {p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9]};
        m.FsSelection = os2->fsSelection;
        m.FirstCharIndex = os2->usFirstCharIndex;
        m.LastCharIndex = os2->usLastCharIndex;
        m.TypoAscender = os2->sTypoAscender;
        m.TypoDescender = os2->sTypoDescender;
        m.TypoLineGap = os2->sTypoLineGap;
        m.WinAscent = os2->usWinAscent;
        m.WinDescent = os2->usWinDescent;
        // The code page bits came into OS/2 with version 1 and the four fields below with version
        // 2; in an older table they are not present in the file, so m keeps its defaults.
        if (os2->version >= 1) m.CodePageRange1 = uint32_t(os2->ulCodePageRange1);
        if (os2->version >= 2) {
            m.XHeight = os2->sxHeight;
            m.CapHeight = os2->sCapHeight;
            m.DefaultChar = os2->usDefaultChar;
            m.BreakChar = os2->usBreakChar;
        }
    }
    if (auto* post = static_cast<const TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST))) {
        // The angle stays in 16.16 fixed point: a slant of -12 degrees is -12 * 65536 = -786432.
        m.ItalicAngle = int32_t(post->italicAngle);
        m.UnderlinePosition = post->underlinePosition;
        m.UnderlineThickness = post->underlineThickness;
    }
    m.FixedWidth = FT_IS_FIXED_WIDTH(face);
}

// With no buffer and a length of 0, FreeType only reports the table's size, so the test copies no
// table data.
bool FaceHasTable(FT_Face face, FT_ULong tag) {
    FT_ULong length = 0;
    return FT_Load_Sfnt_Table(face, tag, 0, nullptr, &length) == 0;
}

bool FaceHasGlyf(FT_Face face) { return FaceHasTable(face, TTAG_glyf); }
// Compact Font Format outlines in an sfnt (OpenType); the variable 'CFF2'
// form is not taken.
bool FaceHasCff(FT_Face face) { return !FaceHasGlyf(face) && FaceHasTable(face, TTAG_CFF); }

// Rank of a name record for the name lookup; lower is better, -1 unusable.
int NameRank(const FT_SfntName& n) {
    // The three Microsoft encodings taken here store 16-bit units, which is what DecodeName
    // expects. A Microsoft record in an older code page such as Big5 falls through to -1.
    if (n.platform_id == TT_PLATFORM_MICROSOFT &&
        (n.encoding_id == TT_MS_ID_UNICODE_CS || n.encoding_id == TT_MS_ID_UCS_4 ||
         n.encoding_id == TT_MS_ID_SYMBOL_CS))
        return n.language_id == TT_MS_LANGID_ENGLISH_UNITED_STATES ? 0 : 1;
    if (n.platform_id == TT_PLATFORM_APPLE_UNICODE) return 2;
    if (n.platform_id == TT_PLATFORM_MACINTOSH && n.encoding_id == TT_MAC_ID_ROMAN) return 3;
    return -1;
}

std::u16string DecodeName(const FT_SfntName& n) {
    std::u16string out;
    // Only the ASCII half of Mac Roman is translated; a byte from 0x80 up becomes a question mark.
    if (n.platform_id == TT_PLATFORM_MACINTOSH) {
        for (FT_UInt i = 0; i < n.string_len; ++i) out.push_back(n.string[i] < 0x80 ? char16_t(n.string[i]) : u'?');
        return out;
    }
    // Other records are big-endian 16-bit units: the bytes 0x5B 0x8B give U+5B8B. The test on i +
    // 1 leaves out an odd last byte instead of reading past the record.
    for (FT_UInt i = 0; i + 1 < n.string_len; i += 2) out.push_back(char16_t(n.string[i] << 8 | n.string[i + 1]));
    return out;
}

// The string belongs to the pattern, so it is copied before the pattern can go. A missing property
// and a k past the last value both give an empty string.
std::string PatternString(FcPattern* p, const char* object, int k = 0) {
    FcChar8* s = nullptr;
    if (FcPatternGetString(p, object, k, &s) != FcResultMatch || !s) return {};
    return reinterpret_cast<const char*>(s);
}

int PatternInt(FcPattern* p, const char* object, int fallback) {
    int v = 0;
    return FcPatternGetInteger(p, object, 0, &v) == FcResultMatch ? v : fallback;
}

std::vector<std::string> PatternFamilies(FcPattern* p) {
    std::vector<std::string> families;
    // A property may hold several values, here the family's names; the first k without a string
    // value ends the list.
    for (int k = 0;; ++k) {
        FcChar8* s = nullptr;
        if (FcPatternGetString(p, FC_FAMILY, k, &s) != FcResultMatch) break;
        if (s) families.emplace_back(reinterpret_cast<const char*>(s));
    }
    return families;
}

// A pattern fontconfig says is neither TrueType nor OpenType with CFF
// outlines is passed over without opening it.
bool MaybeOutlineFont(FcPattern* p) {
    // An unstated format passes: the probe of the file decides later.
    std::string format = PatternString(p, FC_FONTFORMAT);
    return format.empty() || format == "TrueType" || format == "CFF";
}

}  // namespace

// ---------------------------------------------------------------- TFontFace

struct TFontFace::TImpl {
    // For a face from memory this is the name the caller gave, not a file.
    std::string Path;
    uint32_t Index = 0;
    TSfntMetrics Metrics;
    bool HasGlyf = false;
    bool HasCff = false;
    bool Collection = false;
    // Set when the face has a Windows symbol map and no Unicode one; GlyphIndex then tries a
    // second code for low characters.
    bool Symbol = false;
    uint32_t FaceCount = 1;
    uint32_t GlyphCount = 0;
    // The bytes of a face opened from memory (null for a file).
    std::shared_ptr<const std::string> Memory;
    // The file mapped once for all its faces on every thread; null for
    // memory, or a file read through its path.
    std::shared_ptr<const TMappedFile> Mapping;

    // Glyphs of the BMP characters looked up so far, in blocks of 256 made
    // on first use and shared by every thread: glyph + 1, 0 not looked up.
    mutable std::array<std::atomic<std::atomic<uint32_t>*>, 256> Glyphs{};
    ~TImpl() {
        // Blocks never made are null, which delete[] accepts. No thread may still be in GlyphIndex
        // for this face.
        for (auto& block : Glyphs) delete[] block.load();
    }

    // What FreeType reads: no data for a file read through its path.
    std::string_view Bytes() const {
        // OpenFace tells the cases apart by the data pointer, so the empty view returned for
        // neither source must keep a null pointer.
        if (Memory) return *Memory;
        return Mapping ? Mapping->Data() : std::string_view();
    }
};

namespace {

// Face index of bytes in memory, or of the file when bytes has no data.
FT_Face OpenFace(FT_Library library, const std::string& path, uint32_t index, std::string_view bytes) {
    FT_Face face = nullptr;
    if (!library) return nullptr;
    // The pointer is tested, not the size: an empty buffer in memory is still memory and must not
    // turn into a read of the path.
    if (bytes.data()) {
        // FreeType takes the size as a signed long, so a larger buffer is refused before the cast
        // could change it.
        if (bytes.size() > size_t(LONG_MAX) ||
            FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(bytes.data()), FT_Long(bytes.size()),
                               FT_Long(index), &face) != 0)
            return nullptr;
    } else if (FT_New_Face(library, path.c_str(), FT_Long(index), &face) != 0) {
        return nullptr;
    }
    return face;
}

// Selects the Unicode map, else the Windows symbol map (true), else none.
bool ChooseCharmap(FT_Face face) {
    // FreeType normally selects a Unicode map on opening, so most faces leave here.
    if (face->charmap && face->charmap->encoding == FT_ENCODING_UNICODE) return false;
    if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) == 0) return false;
    if (FT_Select_Charmap(face, FT_ENCODING_MS_SYMBOL) == 0) return true;
    FT_Set_Charmap(face, nullptr);
    return false;
}

// The faces this thread has opened, in a FreeType library of its own: a
// FreeType face must not be used by two threads at once, and a library must
// not open faces on two threads at once. Freed when the thread ends.
class TThreadFaces {
public:
    ~TThreadFaces() {
        // The faces go before the library that made them, since closing one uses the library. A
        // null entry is a face that failed to open.
        for (auto& entry : fFaces)
            if (entry.second) FT_Done_Face(entry.second);
        if (fLibrary) FT_Done_FreeType(fLibrary);
    }

    FT_Library Library() {
        // Made on first use, so a thread that asks nothing of FreeType pays nothing. After a
        // failure the pointer is null and the next call tries again.
        if (!fLibrary && FT_Init_FreeType(&fLibrary) != 0) fLibrary = nullptr;
        return fLibrary;
    }

    // This thread's face for the known face key (file path, face index);
    // null when it no longer opens.
    FT_Face Get(const void* key, const std::string& path, uint32_t index, std::string_view bytes) {
        // Text asks the same face many times in a row; this shortcut saves the hash lookup.
        if (fLast == key) return fLastFace;
        auto it = fFaces.find(key);
        if (it == fFaces.end()) {
            FT_Face face = OpenFace(Library(), path, index, bytes);
            // The same choice MakeFace made on its thread, so that a character gives the same
            // glyph whichever thread looks it up.
            if (face) ChooseCharmap(face);
            // A null face is stored too, so a file that fails is not opened again at each
            // question.
            it = fFaces.emplace(key, face).first;
        }
        fLast = key;
        fLastFace = it->second;
        return fLastFace;
    }

    // Takes a face this thread opened for key.
    void Adopt(const void* key, FT_Face face) { fFaces[key] = face; }

    // Closes this thread's face for key.
    void Drop(const void* key) {
        auto it = fFaces.find(key);
        if (it == fFaces.end()) return;
        if (it->second) FT_Done_Face(it->second);
        fFaces.erase(it);
        // Without this the shortcut in Get would hand out the face just closed.
        if (fLast == key) fLast = nullptr, fLastFace = nullptr;
    }

private:
    FT_Library fLibrary = nullptr;
    // Keyed by the address of the face's TImpl, which stays put while its TFontFace lives.
    std::unordered_map<const void*, FT_Face> fFaces;
    const void* fLast = nullptr;
    FT_Face fLastFace = nullptr;
};

// One set per thread, made at the thread's first call; the reference must not be passed to another
// thread.
TThreadFaces& ThreadFaces() {
    thread_local TThreadFaces faces;
    return faces;
}

}  // namespace

TFontFace::TFontFace(std::unique_ptr<TImpl> impl) : fImpl(std::move(impl)) {}
TFontFace::~TFontFace() = default;

// The accessors from here to GlyphCount read what MakeFace stored before the face was shared, so
// they need neither a lock nor a FreeType face.
const std::string& TFontFace::Path() const { return fImpl->Path; }
uint32_t TFontFace::Index() const { return fImpl->Index; }
uint32_t TFontFace::FaceCount() const { return fImpl->FaceCount; }
bool TFontFace::IsCollection() const { return fImpl->Collection; }
bool TFontFace::HasGlyf() const { return fImpl->HasGlyf; }
bool TFontFace::IsSymbol() const { return fImpl->Symbol; }
bool TFontFace::HasCff() const { return fImpl->HasCff; }
const TSfntMetrics& TFontFace::Metrics() const { return fImpl->Metrics; }
uint32_t TFontFace::GlyphCount() const { return fImpl->GlyphCount; }

std::string TFontFace::PostScriptName() const {
    FT_Face face = ThreadFaces().Get(fImpl.get(), fImpl->Path, fImpl->Index, fImpl->Bytes());
    const char* name = face ? FT_Get_Postscript_Name(face) : nullptr;
    return name ? name : "";
}

// Scans every name record for nameId and keeps the one of lowest rank, the first among equals.
// With records of rank 3, 1 and 0 in that order, each replaces the one before and the US English
// Microsoft name is decoded. Empty when no usable record exists.
std::u16string TFontFace::Name(uint16_t nameId) const {
    FT_Face face = ThreadFaces().Get(fImpl.get(), fImpl->Path, fImpl->Index, fImpl->Bytes());
    if (!face) return {};
    FT_UInt count = FT_Get_Sfnt_Name_Count(face);
    int bestRank = -1;
    // The copy holds a pointer to the name's bytes inside the face, not the bytes, so it is
    // decoded while the face is open.
    FT_SfntName best{};
    for (FT_UInt i = 0; i < count; ++i) {
        FT_SfntName n;
        if (FT_Get_Sfnt_Name(face, i, &n) != 0 || n.name_id != nameId) continue;
        int rank = NameRank(n);
        if (rank < 0 || (bestRank >= 0 && rank >= bestRank)) continue;
        bestRank = rank;
        best = n;
    }
    return bestRank >= 0 ? DecodeName(best) : std::u16string();
}

// Looks a BMP character up in the shared cache and asks this thread's FreeType face only on a
// miss; characters above U+FFFF go to FreeType each time. Glyph 0 means the font lacks the
// character.
uint32_t TFontFace::GlyphIndex(char32_t c) const {
    std::atomic<uint32_t>* block = nullptr;
    if (c <= 0xFFFF) {
        // The high byte picks the block and the low byte the entry: U+4E2D is entry 0x2D of block
        // 0x4E.
        std::atomic<std::atomic<uint32_t>*>& slot = fImpl->Glyphs[c >> 8];
        block = slot.load(std::memory_order_acquire);
        if (!block) {
            // The trailing parentheses zero the entries, and 0 is the mark for not looked up.
            auto* made = new std::atomic<uint32_t>[256]();
            // Two threads may make the same block at once. One exchange wins; the loser finds the
            // winner's block written into block and frees its own. Acquire and release make the
            // zeroed entries visible before the pointer is followed.
            if (slot.compare_exchange_strong(block, made, std::memory_order_acq_rel))
                block = made;
            else
                delete[] made;
        }
        // The stored value is one more than the glyph, so a known absence is 1 and returns 0.
        // Relaxed order is enough: threads racing on an entry would store the same number, and
        // nothing else depends on it.
        if (const uint32_t known = block[c & 0xFF].load(std::memory_order_relaxed)) return known - 1;
    }
    FT_Face face = ThreadFaces().Get(fImpl.get(), fImpl->Path, fImpl->Index, fImpl->Bytes());
    // This answer is not cached, so the entry still counts as not looked up.
    if (!face || !face->charmap) return 0;
    FT_UInt glyph = FT_Get_Char_Index(face, FT_ULong(c));
    // Windows symbol fonts place their characters from U+F000 up: 'A', 0x41, is tried again as
    // 0xF041.
    if (glyph == 0 && fImpl->Symbol && c <= 0xFF) glyph = FT_Get_Char_Index(face, 0xF000 | FT_ULong(c));
    if (block) block[c & 0xFF].store(uint32_t(glyph) + 1, std::memory_order_relaxed);
    return glyph;
}

// The result is in font units, because FT_LOAD_NO_SCALE leaves the design size alone. An unknown
// glyph, or a face that does not open, counts as 0.
int32_t TFontFace::Advance(uint32_t glyph) const {
    if (glyph >= GlyphCount()) return 0;
    FT_Face face = ThreadFaces().Get(fImpl.get(), fImpl->Path, fImpl->Index, fImpl->Bytes());
    FT_Fixed advance = 0;
    if (!face || FT_Get_Advances(face, glyph, 1, FT_LOAD_NO_SCALE, &advance) != 0) return 0;
    return int32_t(advance);
}

bool TFontFace::HorizontalExtent(uint32_t glyph, int32_t& bearing, int32_t& width) const {
    // Cleared first, so that a caller who ignores a false result still reads zeros.
    bearing = width = 0;
    if (glyph >= GlyphCount()) return false;
    FT_Face face = ThreadFaces().Get(fImpl.get(), fImpl->Path, fImpl->Index, fImpl->Bytes());
    if (!face || FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_IGNORE_TRANSFORM) != 0)
        return false;
    // The glyph slot belongs to the face and the next load on this thread overwrites it, so the
    // numbers are copied out at once.
    bearing = int32_t(face->glyph->metrics.horiBearingX);
    width = int32_t(face->glyph->metrics.width);
    return true;
}

// Loads the glyph's outline and counts its contours; the parts of a composite glyph are already
// merged by then. A glyph without contours, such as a space, gives 0, as does one that is not an
// outline or does not load.
int32_t TFontFace::ContourCount(uint32_t glyph) const {
    if (glyph >= GlyphCount()) return 0;
    FT_Face face = ThreadFaces().Get(fImpl.get(), fImpl->Path, fImpl->Index, fImpl->Bytes());
    if (!face || FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_IGNORE_TRANSFORM) != 0 ||
        face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
        return 0;
    return std::max<int32_t>(0, face->glyph->outline.n_contours);
}

// Asks for the length alone. The result is -1 when the table is missing, which keeps it apart from
// a table of 0 bytes.
int64_t TFontFace::TableSize(uint32_t tag) const {
    FT_Face face = ThreadFaces().Get(fImpl.get(), fImpl->Path, fImpl->Index, fImpl->Bytes());
    FT_ULong length = 0;
    if (!face || FT_Load_Sfnt_Table(face, tag, 0, nullptr, &length) != 0) return -1;
    return int64_t(length);
}

bool TFontFace::ReadTable(uint32_t tag, uint64_t offset, void* buffer, uint64_t length) const {
    // Reading nothing succeeds even when the table is missing, and buffer is not touched.
    if (length == 0) return true;
    int64_t size = TableSize(tag);
    // The offset is checked first so that the subtraction cannot wrap. In a table of 100 bytes,
    // offset 90 with length 20 fails because 20 is more than the 10 left.
    if (size < 0 || offset > uint64_t(size) || length > uint64_t(size) - offset) return false;
    FT_ULong n = FT_ULong(length);
    return FT_Load_Sfnt_Table(ThreadFaces().Get(fImpl.get(), fImpl->Path, fImpl->Index, fImpl->Bytes()), tag,
                              FT_Long(offset), static_cast<FT_Byte*>(buffer), &n) == 0;
}

// ------------------------------------------------------------- TFontLibrary

namespace {

// What the enumeration needs to know of a face without keeping it open.
struct TFaceProbe {
    bool Glyf = false;
    bool Cff = false;
    // A face without either kind is neither listed nor matched.
    bool Outlines() const { return Glyf || Cff; }
    // Stays 0 when the font has no OS/2 table or one of version 0.
    uint32_t CodePageRange1 = 0;
};

}  // namespace

// One lock guards fontconfig and everything below: fontconfig's
// configuration is not used from two threads at once. Faces are opened per
// thread (TThreadFaces); their descriptions here are shared.
struct TFontLibrary::TImpl {
    std::mutex Lock;
    // What FcInit answered. While false, matching and listing find nothing and AddFontFile adds
    // nothing.
    bool FontconfigReady = false;
    // A null face marks a file that was tried and refused.
    std::map<TFaceKey, std::unique_ptr<TFontFace>> Faces;
    // The mapping of each file faces were opened from, kept with them.
    std::map<std::string, std::shared_ptr<const TMappedFile>> Mappings;
    // Guards Probes and ReadForward alone (taken after Lock when both
    // are): files are read while faces are opened under Lock.
    std::mutex ProbeLock;
    std::map<TFaceKey, TFaceProbe> Probes;
    // Null until InstalledFaces has made the list, and again after AddFontFile.
    std::unique_ptr<std::vector<TInstalledFace>> Installed;
    // Lists replaced after fonts were added; callers may still hold them.
    std::vector<std::unique_ptr<std::vector<TInstalledFace>>> Retired;
    // fontconfig's sorted lists, by query.
    std::map<std::tuple<std::string, int32_t, bool, std::string>, FcFontSet*> Sorted;
    // Match's answers, by query: fonts realised for several character sets
    // or sizes ask the same.
    std::map<std::tuple<std::string, int32_t, bool, std::string>, std::optional<TFaceLocation>> Matched;

    static std::unique_ptr<TFontFace> MakeFace(FT_Face face, const std::string& path, uint32_t index,
                                               std::shared_ptr<const std::string> memory,
                                               std::shared_ptr<const TMappedFile> mapping);

    ~TImpl() {
        // The sorted sets were handed over by FcFontSort and are freed here; a null one is a query
        // made without fontconfig.
        for (auto& entry : Sorted)
            if (entry.second) FcFontSetDestroy(entry.second);
    }

    // The pattern of a query, with fontconfig's substitutions applied.
    static FcPattern* QueryPattern(const TFontQuery& query) {
        // The caller owns the pattern and must destroy it.
        FcPattern* pattern = FcPatternCreate();
        if (!query.Family.empty())
            FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(query.Family.c_str()));
        // fontconfig has a weight scale of its own: 400 becomes 80 and 700 becomes 200. The clamp
        // keeps a weight outside 1 to 1000, such as 0, within what the conversion takes.
        FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(std::clamp(query.Weight, 1, 1000)));
        FcPatternAddInteger(pattern, FC_SLANT, query.Italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        if (!query.Language.empty())
            FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>(query.Language.c_str()));
        FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
        // Matching expects both substitutions, the configuration's rules first and then the
        // defaults for what is still unset.
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        return pattern;
    }

    // fontconfig's fonts for a query, best first, sorted once and kept. Call with Lock held; the
    // set stays owned by Sorted, so callers must not destroy it, and it is null without
    // fontconfig.
    FcFontSet* SortedFor(const TFontQuery& query) {
        auto key = std::make_tuple(query.Family, query.Weight, query.Italic, query.Language);
        auto it = Sorted.find(key);
        if (it != Sorted.end()) return it->second;
        FcFontSet* set = nullptr;
        if (FontconfigReady) {
            FcPattern* pattern = QueryPattern(query);
            FcResult result = FcResultNoMatch;
            // FcFalse turns trimming off, so a font that adds no new characters stays in the list.
            // MatchCharacters needs it there, as an earlier font may be refused.
            set = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
            FcPatternDestroy(pattern);
        }
        return Sorted.emplace(key, set).first->second;
    }

    // What fontconfig lists of the faces that may have outlines, before
    // their files are read (no Cff, no code pages); made once per
    // generation. With the lock held.
    std::unique_ptr<std::vector<TInstalledFace>> Listed;
    uint64_t ListedGeneration = 0;
    // How far the list being made has read the listing's files.
    size_t ReadForward = 0;
    // The reference holds only while Lock is held, since a later generation replaces the vector;
    // callers copy what they need.
    const std::vector<TInstalledFace>& Listing(uint64_t generation) {
        if (Listed && ListedGeneration == generation) return *Listed;
        auto listed = std::make_unique<std::vector<TInstalledFace>>();
        if (FontconfigReady) {
            // The configuration's own sets, read in place: a listing would
            // copy every pattern first.
            for (FcSetName which : {FcSetSystem, FcSetApplication}) {
                // The set belongs to the configuration and is not destroyed here.
                FcFontSet* set = FcConfigGetFonts(nullptr, which);
                for (int i = 0; set && i < set->nfont; ++i) {
                    FcPattern* font = set->fonts[i];
                    std::string path = PatternString(font, FC_FILE);
                    if (path.empty() || !MaybeOutlineFont(font)) continue;
                    TInstalledFace face;
                    face.Families = PatternFamilies(font);
                    if (face.Families.empty()) continue;
                    face.Path = std::move(path);
                    face.Index = uint32_t(std::max(0, PatternInt(font, FC_INDEX, 0)));
                    face.FullName = PatternString(font, FC_FULLNAME);
                    face.Style = PatternString(font, FC_STYLE);
                    double weight = 0;
                    // A weight that is not a single number, such as the range of a variable font,
                    // is not read and face.Weight keeps its default. Adding 0.5 before the cut to
                    // an integer rounds to the nearest.
                    if (FcPatternGetDouble(font, FC_WEIGHT, 0, &weight) == FcResultMatch)
                        face.Weight = int32_t(FcWeightToOpenTypeDouble(weight) + 0.5);
                    face.Italic = PatternInt(font, FC_SLANT, FC_SLANT_ROMAN) != FC_SLANT_ROMAN;
                    // FC_MONO is 100 and character-cell fonts lie above it at 110; dual-width
                    // fonts, at 90, do not count.
                    face.Monospaced = PatternInt(font, FC_SPACING, FC_PROPORTIONAL) >= FC_MONO;
                    listed->push_back(std::move(face));
                }
            }
            // By file and face, each once (a file may be in both sets).
            auto key = [](const TInstalledFace& f) { return std::tie(f.Path, f.Index, f.Families, f.Style); };
            // std::unique removes only neighbours, so equal keys must be brought together first.
            std::stable_sort(listed->begin(), listed->end(),
                             [&](const TInstalledFace& a, const TInstalledFace& b) { return key(a) < key(b); });
            listed->erase(
                std::unique(listed->begin(), listed->end(),
                            [&](const TInstalledFace& a, const TInstalledFace& b) { return key(a) == key(b); }),
                listed->end());
        }
        Listed = std::move(listed);
        ListedGeneration = generation;
        // ReadForward counts positions in the listing, so a new listing starts it at 0. Lock is
        // already held here; taking the two in the other order elsewhere could deadlock.
        std::lock_guard<std::mutex> probes(ProbeLock);
        ReadForward = 0;
        return *Listed;
    }

    // What a face's file tells; reads no shared state.
    static TFaceProbe ReadProbe(const std::string& path, uint32_t index) {
        TFaceProbe probe;
        // The table directory tells without the font engine; files of other
        // kinds are opened.
        if (auto outlines = ReadSfntOutlines(path, index)) {
            probe.Glyf = outlines->Glyf;
            probe.Cff = outlines->Cff;
            probe.CodePageRange1 = outlines->CodePageRange1;
            return probe;
        }
        FT_Face face = nullptr;
        FT_Library library = ThreadFaces().Library();
        // This face is opened for the probe alone and closed again; it does not enter the thread's
        // set. A file that does not open leaves the probe without outlines.
        if (library && FT_New_Face(library, path.c_str(), FT_Long(index), &face) == 0) {
            probe.Glyf = FaceHasGlyf(face);
            probe.Cff = FaceHasCff(face);
            if (auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2)))
                if (os2->version >= 1) probe.CodePageRange1 = uint32_t(os2->ulCodePageRange1);
            FT_Done_Face(face);
        }
        return probe;
    }

    // The probe of a face, read once; with or without Lock held (the file
    // is read under neither ProbeLock nor, when not held, Lock).
    TFaceProbe Probe(const std::string& path, uint32_t index) {
        TFaceKey key{path, index};
        {
            std::lock_guard<std::mutex> guard(ProbeLock);
            auto it = Probes.find(key);
            if (it != Probes.end()) return it->second;
        }
        TFaceProbe probe = ReadProbe(path, index);
        std::lock_guard<std::mutex> guard(ProbeLock);
        // Two threads may have read the same file meanwhile; emplace keeps the first probe and
        // both return that one.
        return Probes.emplace(key, probe).first->second;
    }

    // Turns a pattern into a location, or nothing when it names no file or the file has no
    // outlines. Called with Lock held. The checks on the pattern come first because the probe may
    // have to read the file.
    std::optional<TFaceLocation> Accept(FcPattern* font) {
        std::string path = PatternString(font, FC_FILE);
        if (path.empty() || !MaybeOutlineFont(font)) return std::nullopt;
        uint32_t index = uint32_t(std::max(0, PatternInt(font, FC_INDEX, 0)));
        if (!Probe(path, index).Outlines()) return std::nullopt;
        return TFaceLocation{path, index, PatternFamilies(font)};
    }
};

TFontLibrary& TFontLibrary::Instance() {
    // Made on the first call, which runs FcInit and so loads fontconfig's configuration.
    static TFontLibrary library;
    return library;
}

TFontLibrary::TFontLibrary() : fImpl(std::make_unique<TImpl>()) { fImpl->FontconfigReady = FcInit(); }

TFontLibrary::~TFontLibrary() = default;

// The face FreeType opened, with what the library learns of it up front; the
// calling thread keeps the FreeType face.
std::unique_ptr<TFontFace> TFontLibrary::TImpl::MakeFace(FT_Face face, const std::string& path, uint32_t index,
                                                         std::shared_ptr<const std::string> memory,
                                                         std::shared_ptr<const TMappedFile> mapping) {
    auto impl = std::make_unique<TFontFace::TImpl>();
    impl->Path = path;
    impl->Index = index;
    impl->Memory = std::move(memory);
    impl->Mapping = std::move(mapping);
    FillMetrics(face, impl->Metrics);
    impl->HasGlyf = FaceHasGlyf(face);
    impl->HasCff = FaceHasCff(face);
    unsigned char magic[4] = {};
    FT_ULong length = sizeof magic;
    // Tag 0 stands for the whole file, so this reads its first four bytes; a collection starts
    // with ttcf. Fonts outside the sfnt format fail the call and count as no collection.
    impl->Collection = FT_Load_Sfnt_Table(face, 0, 0, magic, &length) == 0 && std::memcmp(magic, "ttcf", 4) == 0;
    // Besides telling symbol fonts, this sets the character map on the face the thread is about to
    // keep.
    impl->Symbol = ChooseCharmap(face);
    impl->FaceCount = uint32_t(std::max<FT_Long>(1, face->num_faces));
    impl->GlyphCount = uint32_t(std::max<FT_Long>(0, face->num_glyphs));
    // The key is the address of the TImpl, which the move into the TFontFace below does not
    // change, so later calls on this thread find this face.
    ThreadFaces().Adopt(impl.get(), face);
    return std::unique_ptr<TFontFace>(new TFontFace(std::move(impl)));
}

// Opens a face once and returns the same pointer afterwards, or null for a file that could not be
// opened. The library owns the face; the pointer is good until ForgetFaces or FaceFromMemory is
// called for its path.
TFontFace* TFontLibrary::Face(const std::string& path, uint32_t index) {
    std::lock_guard<std::mutex> guard(fImpl->Lock);
    TFaceKey key{path, index};
    auto it = fImpl->Faces.find(key);
    if (it != fImpl->Faces.end()) return it->second.get();
    // The faces of a file, on every thread, read one mapping of it: each
    // mapping's pages count apart.
    std::shared_ptr<const TMappedFile>& mapping = fImpl->Mappings[path];
    // If no mapping can be made the pointer stays null, and OpenFace lets FreeType read the path
    // itself.
    if (!mapping) mapping = TMappedFile::Open(path);
    std::unique_ptr<TFontFace> result;
    if (FT_Face face = OpenFace(ThreadFaces().Library(), path, index, mapping ? mapping->Data() : std::string_view()))
        result = TImpl::MakeFace(face, path, index, nullptr, mapping);
    // A count of 1 means that only the map holds the mapping, and 0 that there is none; either way
    // the entry goes. Another face of the same file would hold it too, and then it stays. The
    // reference mapping is dead after the erase.
    if (!result && mapping.use_count() <= 1) fImpl->Mappings.erase(path);
    // A file FreeType refuses is remembered as such.
    return fImpl->Faces.emplace(key, std::move(result)).first->second.get();
}

TFontFace* TFontLibrary::FaceFromMemory(const std::string& name, std::string_view data, uint32_t index) {
    // Faces of the same name are dropped first, at every index, so the new bytes replace them. The
    // call takes Lock itself and so has to come before the guard below, as std::mutex cannot be
    // locked twice by one thread.
    ForgetFaces(name);
    std::lock_guard<std::mutex> guard(fImpl->Lock);
    // FreeType reads the bytes in place: they live as long as the face.
    auto bytes = std::make_shared<const std::string>(data);
    std::unique_ptr<TFontFace> result;
    if (FT_Face face = OpenFace(ThreadFaces().Library(), name, index, *bytes))
        result = TImpl::MakeFace(face, name, index, bytes, nullptr);
    return fImpl->Faces.emplace(TFaceKey{name, index}, std::move(result)).first->second.get();
}

// Drops the faces, mapping and probes of one path, together with the stored matches. Pointers that
// Face returned for this path are invalid afterwards.
void TFontLibrary::ForgetFaces(const std::string& path) {
    std::lock_guard<std::mutex> guard(fImpl->Lock);
    // Keys sort by path and then index, so the path's faces form one run starting at index 0.
    auto face = fImpl->Faces.lower_bound(TFaceKey{path, 0});
    while (face != fImpl->Faces.end() && face->first.first == path) {
        // Closed before the erase, which may free the bytes or the mapping FreeType reads from.
        if (face->second) ThreadFaces().Drop(face->second->fImpl.get());
        face = fImpl->Faces.erase(face);
    }
    // The mapping itself ends when its last holder lets go.
    fImpl->Mappings.erase(path);
    std::lock_guard<std::mutex> probes(fImpl->ProbeLock);
    auto probe = fImpl->Probes.lower_bound(TFaceKey{path, 0});
    while (probe != fImpl->Probes.end() && probe->first.first == path) probe = fImpl->Probes.erase(probe);
    // A stored match may rest on a probe just dropped, and the key does not tell which file it led
    // to, so all of them go.
    fImpl->Matched.clear();
}

void TFontLibrary::ReleaseFilePages() {
    std::lock_guard<std::mutex> guard(fImpl->Lock);
    // The faces stay open and keep their mappings. An entry is null for a file that FreeType reads
    // through its path.
    for (const auto& entry : fImpl->Mappings)
        if (entry.second) entry.second->ReleasePages();
}

// The faces fontconfig lists, with a family that keep accepts (every face
// when keep is null), sorted by file and index. fontconfig is asked under
// the lock; the files are probed outside it, so that other threads match
// and open faces meanwhile.
std::vector<TInstalledFace> TFontLibrary::ListFaces(const std::function<bool(const std::string&)>& keep) {
    std::vector<TInstalledFace> listed;
    {
        std::lock_guard<std::mutex> guard(fImpl->Lock);
        const std::vector<TInstalledFace>& all = fImpl->Listing(Generation());
        // The faces are copied because the listing may be replaced once Lock is released. keep
        // runs under Lock, so it must not call back into the library.
        for (const TInstalledFace& face : all)
            if (!keep || std::any_of(face.Families.begin(), face.Families.end(), keep)) listed.push_back(face);
    }
    std::vector<TInstalledFace> faces;
    faces.reserve(listed.size());
    for (size_t i = 0; i < listed.size(); ++i) {
        TInstalledFace& face = listed[i];
        // Only the full list moves the mark, since only then is i also the position in the
        // listing. It is set before the probe: at i = 3 it becomes 4, and a backward reader
        // arriving at 3 stops while this thread reads that file.
        if (!keep) {
            std::lock_guard<std::mutex> guard(fImpl->ProbeLock);
            fImpl->ReadForward = std::max(fImpl->ReadForward, i + 1);
        }
        TFaceProbe probe = fImpl->Probe(face.Path, face.Index);
        if (!probe.Outlines()) continue;
        // The listing leaves these two fields unset; they are known only now that the file has
        // been probed.
        face.Cff = probe.Cff;
        face.CodePageRange1 = probe.CodePageRange1;
        faces.push_back(std::move(face));
    }
    std::sort(faces.begin(), faces.end(), [](const TInstalledFace& a, const TInstalledFace& b) {
        return std::tie(a.Path, a.Index) < std::tie(b.Path, b.Index);
    });
    return faces;
}

// Fills the probe cache from the end of the listing, so that a thread making the full list from
// the front finds the later files already read. It returns nothing and stops where the two meet;
// run alone, it reads every file.
void TFontLibrary::ReadInstalledFilesBackwards() {
    std::vector<std::pair<std::string, uint32_t>> files;
    {
        std::lock_guard<std::mutex> guard(fImpl->Lock);
        // Once the list is made, its files have been probed and there is nothing to gain.
        if (fImpl->Installed) return;
        for (const TInstalledFace& face : fImpl->Listing(Generation())) files.emplace_back(face.Path, face.Index);
    }
    // The index is tested before it is lowered, which suits an unsigned count: 3 files are visited
    // as 2, 1, 0, and an empty list not at all.
    for (size_t i = files.size(); i-- > 0;) {
        {
            // Met the forward reading, which reads the rest.
            std::lock_guard<std::mutex> guard(fImpl->ProbeLock);
            if (i < fImpl->ReadForward) return;
        }
        // The answer is not needed here; Probe keeps it for ListFaces.
        fImpl->Probe(files[i].first, files[i].second);
    }
}

// Makes the list on the first call and returns it from then on. The reference stays valid after
// AddFontFile, which retires the old list instead of freeing it, but does not show the added font;
// call again for that.
const std::vector<TInstalledFace>& TFontLibrary::InstalledFaces() {
    for (;;) {
        uint64_t generation = 0;
        {
            std::lock_guard<std::mutex> guard(fImpl->Lock);
            if (fImpl->Installed) return *fImpl->Installed;
            // Taken before listing, so that a font added while the files are being read shows up
            // as a changed number.
            generation = Generation();
        }
        std::vector<TInstalledFace> faces = ListFaces(nullptr);
        std::lock_guard<std::mutex> guard(fImpl->Lock);
        // Another thread may have listed them meanwhile; fonts added
        // meanwhile call for a new list.
        if (fImpl->Installed) return *fImpl->Installed;
        // The guard is released on the way round, and the next turn lists again; files already
        // probed are not read a second time.
        if (Generation() != generation) continue;
        fImpl->Installed = std::make_unique<std::vector<TInstalledFace>>(std::move(faces));
        return *fImpl->Installed;
    }
}

// Filters the full list when there is one. Otherwise only the files whose families keep accepts
// are probed, and the full list is left unmade. keep must hold a function and, as it runs under
// Lock, must not call the library.
std::vector<TInstalledFace> TFontLibrary::InstalledFacesWhere(const std::function<bool(const std::string&)>& keep) {
    {
        std::lock_guard<std::mutex> guard(fImpl->Lock);
        if (fImpl->Installed) {
            std::vector<TInstalledFace> faces;
            for (const TInstalledFace& face : *fImpl->Installed)
                if (std::any_of(face.Families.begin(), face.Families.end(), keep)) faces.push_back(face);
            return faces;
        }
    }
    return ListFaces(keep);
}

// Asks fontconfig for its single best font and, if that one has no usable outlines, takes the
// first in the sorted list that has. A Type 1 font as best match, for instance, leads on to the
// list.
std::optional<TFaceLocation> TFontLibrary::Match(const TFontQuery& query) {
    std::lock_guard<std::mutex> guard(fImpl->Lock);
    if (!fImpl->FontconfigReady) return std::nullopt;
    auto key = std::make_tuple(query.Family, query.Weight, query.Italic, query.Language);
    // An empty answer is stored as well, so a query without result is not repeated.
    if (auto it = fImpl->Matched.find(key); it != fImpl->Matched.end()) return it->second;
    FcPattern* pattern = TImpl::QueryPattern(query);

    std::optional<TFaceLocation> found;
    FcResult result = FcResultNoMatch;
    if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
        found = fImpl->Accept(match);
        FcPatternDestroy(match);
    }
    if (!found) {
        // This set is used once and freed, because the answer itself is cached.
        if (FcFontSet* set = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result)) {
            for (int i = 0; !found && i < set->nfont; ++i) found = fImpl->Accept(set->fonts[i]);
            FcFontSetDestroy(set);
        }
    }
    FcPatternDestroy(pattern);
    fImpl->Matched.emplace(key, found);
    return found;
}

std::optional<TFaceLocation> TFontLibrary::MatchCharacter(const TFontQuery& query, char32_t c) {
    // The view covers the parameter c, which outlives the call.
    std::vector<TFaceLocation> found = MatchCharacters(query, std::u32string_view(&c, 1), 1);
    if (found.empty()) return std::nullopt;
    return std::move(found[0]);
}

// Returns up to limit faces, best first, that each cover all of chars; characters spread over two
// fonts do not count. With no characters every face with outlines qualifies, and a limit of 0
// gives an empty result.
std::vector<TFaceLocation> TFontLibrary::MatchCharacters(const TFontQuery& query, std::u32string_view chars,
                                                         size_t limit) {
    std::vector<TFaceLocation> result;
    std::lock_guard<std::mutex> guard(fImpl->Lock);
    FcFontSet* set = fImpl->SortedFor(query);
    for (int i = 0; set && i < set->nfont && result.size() < limit; ++i) {
        FcCharSet* coverage = nullptr;
        // The coverage comes from fontconfig's own data, without opening the file, and belongs to
        // the pattern.
        if (FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &coverage) != FcResultMatch || !coverage) continue;
        if (!std::all_of(chars.begin(), chars.end(),
                         [&](char32_t c) { return FcCharSetHasChar(coverage, FcChar32(c)); }))
            continue;
        // Done last, since the probe may read the file; the many fonts that lack a character are
        // already out.
        if (auto found = fImpl->Accept(set->fonts[i])) result.push_back(std::move(*found));
    }
    return result;
}

// Adds a file to fontconfig's application fonts and returns its number of faces. The result is 0
// when fontconfig refuses the file, and also when FreeType cannot open it; in that second case the
// caches below are still renewed.
int TFontLibrary::AddFontFile(const std::string& path) {
    std::lock_guard<std::mutex> guard(fImpl->Lock);
    FT_Library library = ThreadFaces().Library();
    if (!fImpl->FontconfigReady || !library) return 0;
    if (!FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(path.c_str()))) return 0;
    int count = 0;
    FT_Face face = nullptr;
    // Index -1 opens no particular face and only asks how many the file has.
    if (FT_New_Face(library, path.c_str(), -1, &face) == 0) {
        count = int(std::max<FT_Long>(0, face->num_faces));
        FT_Done_Face(face);
    }
    {
        std::lock_guard<std::mutex> probes(fImpl->ProbeLock);
        // erase returns the next entry, so the loop steps forward itself only when it keeps one.
        for (auto it = fImpl->Probes.begin(); it != fImpl->Probes.end();)
            it = it->first.first == path ? fImpl->Probes.erase(it) : std::next(it);
    }
    // References returned by InstalledFaces may still be in use, so the list is kept until the
    // library ends.
    if (fImpl->Installed) fImpl->Retired.push_back(std::move(fImpl->Installed));
    // These orders were made without the new font, which might now come first; the same holds for
    // the stored matches.
    for (auto& entry : fImpl->Sorted)
        if (entry.second) FcFontSetDestroy(entry.second);
    fImpl->Sorted.clear();
    fImpl->Matched.clear();
    // A new number makes Listing ask fontconfig again and makes an InstalledFaces call under way
    // start over.
    fGeneration.fetch_add(1, std::memory_order_release);
    return count;
}

}  // namespace qel
