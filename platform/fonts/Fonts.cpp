/*
 * Realises GDI-style logical fonts on installed faces and answers queries about the font selected
 * in a device context. CreateFontIndirect resolves a TLogFont through the aliases, the library's
 * matching and a last resort, and stores the resulting TFontInstance in a handle table guarded by
 * a lock. SelectObject puts a shared pointer to it in the context, and the queries fetch it with
 * FontOf, which falls back to the stock font. Text measuring goes on to CharacterFace, which finds
 * another face for a character the font lacks. Resolved faces are cached per thread and forgotten
 * when the library's generation changes.
 */
#include "platform/fonts/Fonts.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <tuple>
#include <unordered_map>

#include "platform/fonts/FontAliases.h"
#include "platform/fonts/FontLibrary.h"
#include "platform/fonts/FontMetrics.h"
#include "platform/fonts/TextFaces.h"
#include "platform/sys/AsciiCase.h"
#include "platform/text/CodePages.h"

namespace qel {

// A logical font realised on an installed face.
class TFontInstance {
public:
    // The request as it was given: GetObject hands it back unchanged, and the weight, slant and
    // height for fall-back faces are taken from it.
    TLogFont LogFont;
    TFontFace* Face = nullptr;  // null only when no outline face is installed
    // The name the face was matched under, which differs from the requested one when an alias or
    // the last resort supplied the face.
    std::u16string Family;
    // Left at its default when Face is null, so it means something only together with a face.
    TFontScale Scale;

    int32_t ScaleX(int64_t v) const { return ScaleFontUnits(v, Scale.XScale); }
};

namespace {

// Reserved for the stock font, which is not kept in the handle table; created fonts are numbered
// from 2.
constexpr uint32_t kStockFontId = 1;
constexpr char kLastResortFamily[] = "DejaVu Sans";

// A face the library owns, with the family name to report for it. A null Face means that nothing
// was found, and the caches store that answer too.
struct TResolvedFace {
    TFontFace* Face = nullptr;
    std::u16string Family;
};

using TResolveKey = std::tuple<std::u16string, int32_t, bool, uint8_t, uint8_t>;

// A character looked for beyond a face: the face, the weight and slant
// asked for, the context's fall-back family, the character.
using TFallbackKey = std::tuple<const TFontFace*, int32_t, bool, std::u16string, char32_t>;

// The font handles, shared by every thread as the system's are.
struct THandleTable {
    // Guards Fonts and NextId. Font matching is done outside it.
    std::mutex Lock;
    // Shared with the contexts that have the font selected; DeleteObject reads the use count to
    // tell whether a font is still held.
    std::unordered_map<uint32_t, std::shared_ptr<TFontInstance>> Fonts;
    uint32_t NextId = kStockFontId + 1;
};

THandleTable& Handles() {
    static THandleTable table;
    return table;
}

// What requests and missing characters resolved to. Each thread keeps its
// own, so that a lookup takes no lock; faces live as long as the process.
// A word looked for in a face of a font's style: the face, the weight and
// slant asked for, the word's characters.
using TStyleKey = std::tuple<const TFontFace*, int32_t, bool, std::u32string>;

struct TResolveCache {
    std::map<TResolveKey, TResolvedFace> Resolved;
    std::map<TFallbackKey, TResolvedFace> Fallbacks;
    std::map<TStyleKey, TResolvedFace> StyleFaces;
    // The library generation the maps were filled at; CurrentCache compares it on each call.
    uint64_t Generation = 0;
};

// Folds A to Z alone, so accented letters stay distinct by case.
char16_t AsciiLower(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; }

std::u16string FoldCase(std::u16string_view s) {
    std::u16string out(s);
    std::transform(out.begin(), out.end(), out.begin(), AsciiLower);
    return out;
}

bool SameFamily(std::string_view a, std::string_view b) {
    // Most names are ASCII: compared in place, without decoding.
    auto ascii = [](std::string_view s) {
        return std::all_of(s.begin(), s.end(), [](char c) { return uint8_t(c) < 0x80; });
    };
    if (ascii(a) && ascii(b)) return CompareAsciiNoCase(a, b) == 0;
    // Reached when either name has a byte from 0x80 up. Folding still touches ASCII letters alone,
    // so "É" and "é" remain different names.
    return FoldCase(Utf8ToUtf16(a)) == FoldCase(Utf8ToUtf16(b));
}

// The face name up to its terminating U+0000.
std::u16string_view FaceNameOf(const TLogFont& lf) {
    // The view points into lf, which must outlive it. A name without U+0000 is taken whole, since
    // find then gives npos.
    std::u16string_view name(lf.lfFaceName);
    return name.substr(0, name.find(u'\0'));
}

// fontconfig language that steers an unknown family towards the script of
// a character set.
std::string LanguageOfCharSet(uint8_t charSet) {
    // An empty result leaves the query without a language, as for the Western and Turkish
    // character sets.
    switch (charSet) {
        case GB2312_CHARSET: return "zh-cn";
        case CHINESEBIG5_CHARSET: return "zh-tw";
        case SHIFTJIS_CHARSET: return "ja";
        case HANGUL_CHARSET:
        case JOHAB_CHARSET: return "ko";
        case RUSSIAN_CHARSET: return "ru";
        case GREEK_CHARSET: return "el";
        case HEBREW_CHARSET: return "he";
        case ARABIC_CHARSET: return "ar";
        case THAI_CHARSET: return "th";
        default: return {};
    }
}

// fontconfig's generic family for a logical font without a face name.
std::string GenericFamily(uint8_t pitchAndFamily) {
    // The high four bits hold the family and the low two the pitch. FF_MODERN gives monospace
    // whatever the pitch; with no family set, a fixed pitch (0x01) still gives monospace, and
    // otherwise the name stays empty.
    switch (pitchAndFamily & 0xF0) {
        case FF_ROMAN: return "serif";
        case FF_SWISS: return "sans-serif";
        case FF_MODERN: return "monospace";
        case FF_SCRIPT: return "cursive";
        case FF_DECORATIVE: return "fantasy";
        default: return (pitchAndFamily & 3) == FIXED_PITCH ? "monospace" : "";
    }
}

std::u16string ScriptName(uint8_t charSet) {
    switch (charSet) {
        case ANSI_CHARSET: return u"Western";
        case EASTEUROPE_CHARSET: return u"Central European";
        case RUSSIAN_CHARSET: return u"Cyrillic";
        case GREEK_CHARSET: return u"Greek";
        case TURKISH_CHARSET: return u"Turkish";
        case HEBREW_CHARSET: return u"Hebrew";
        case ARABIC_CHARSET: return u"Arabic";
        case BALTIC_CHARSET: return u"Baltic";
        case VIETNAMESE_CHARSET: return u"Vietnamese";
        case THAI_CHARSET: return u"Thai";
        case SHIFTJIS_CHARSET: return u"Japanese";
        case GB2312_CHARSET: return u"CHINESE_GB2312";
        case HANGUL_CHARSET: return u"Hangul";
        case CHINESEBIG5_CHARSET: return u"CHINESE_BIG5";
        case JOHAB_CHARSET: return u"Johab";
        case SYMBOL_CHARSET: return u"Symbol";
        case MAC_CHARSET: return u"Mac";
        case OEM_CHARSET: return u"OEM/DOS";
        default: return {};
    }
}

// The face of a location, named by the requested family when it is one of
// the face's names, else by its first.
TResolvedFace Open(const TFaceLocation& location, std::string_view requested = {}) {
    TFontFace* face = TFontLibrary::Instance().Face(location.Path, location.Index);
    // Faces without glyf or CFF outlines, such as bitmap-only ones, are refused, so a resolved
    // face has outlines to draw and measure.
    if (!face || !(face->HasGlyf() || face->HasCff())) return {};
    if (location.Families.empty()) return {face, face->Name(1)};
    std::string family = location.Families[0];
    // The face's own spelling is kept rather than the caller's: a request for "ARIAL" reports
    // "Arial" when the face lists it so.
    for (const std::string& f : location.Families)
        if (!requested.empty() && SameFamily(f, requested)) family = f;
    return {face, Utf8ToUtf16(family)};
}

// The last resort: DejaVu Sans, else the first installed face that opens.
TResolvedFace AnyOutlineFace() {
    TFontLibrary& library = TFontLibrary::Instance();
    const auto& faces = library.InstalledFaces();
    // The first pass accepts just the upright DejaVu Sans of weight 400, the second whatever
    // opens. Families[0] is read unchecked, so installed faces must list at least one family.
    for (int pass = 0; pass < 2; ++pass) {
        for (const TInstalledFace& installed : faces) {
            if (pass == 0 &&
                !(installed.Families[0] == kLastResortFamily && !installed.Italic && installed.Weight == 400))
                continue;
            TResolvedFace r = Open({installed.Path, installed.Index, installed.Families});
            if (r.Face) return r;
        }
    }
    return {};
}

// Tries the alias's targets in order, then the name itself, then the last resort. The result has
// no face only when no installed outline face opens.
TResolvedFace ResolveUncached(std::u16string_view name, int32_t weight, bool italic, const TLogFont& lf) {
    TFontLibrary& library = TFontLibrary::Instance();
    if (const TFontAlias* alias = FindFontAlias(name)) {
        for (const std::string& target : alias->Targets) {
            auto match = library.Match({target, weight, italic, {}});
            if (!match) continue;
            // A match may be merely the nearest font to the query. Unless it really carries the
            // target's name the next target is tried, so that a later one that is installed is not
            // passed over.
            bool isTarget = std::any_of(match->Families.begin(), match->Families.end(),
                                        [&](const std::string& f) { return SameFamily(f, target); });
            if (!isTarget) continue;
            TResolvedFace r = Open(*match, target);
            if (r.Face) return r;
        }
    }
    // Here a near match is accepted whatever its name, and the character set's language helps to
    // pick one that covers the script.
    TFontQuery query{Utf16ToUtf8(name), weight, italic, LanguageOfCharSet(lf.lfCharSet)};
    // Without a face name, the pitch and family bits choose a generic family instead.
    if (query.Family.empty()) query.Family = GenericFamily(lf.lfPitchAndFamily);
    if (auto match = library.Match(query)) {
        TResolvedFace r = Open(*match, query.Family);
        if (r.Face) return r;
    }
    return AnyOutlineFace();
}

// This thread's cache, emptied when fonts were added since it was filled.
TResolveCache& CurrentCache() {
    thread_local TResolveCache cache;
    const uint64_t generation = TFontLibrary::Instance().Generation();
    // Added fonts may match better or hold a character that was missing before, so all three maps
    // go together. The reference returned belongs to the calling thread.
    if (cache.Generation != generation) {
        cache.Resolved.clear();
        cache.Fallbacks.clear();
        cache.StyleFaces.clear();
        cache.Generation = generation;
    }
    return cache;
}

TResolvedFace Resolve(const TLogFont& lf) {
    TResolveCache& table = CurrentCache();
    std::u16string_view name = FaceNameOf(lf);
    int32_t weight = lf.lfWeight <= 0 ? FW_NORMAL : std::min(lf.lfWeight, 1000);
    bool italic = lf.lfItalic != 0;
    // Height and width are left out because ResolveUncached does not look at them: one entry
    // serves all sizes. The folded name lets "Arial" and "ARIAL" share it.
    TResolveKey key{FoldCase(name), weight, italic, lf.lfCharSet, lf.lfPitchAndFamily};
    auto it = table.Resolved.find(key);
    if (it != table.Resolved.end()) return it->second;
    TResolvedFace r = ResolveUncached(name, weight, italic, lf);
    table.Resolved.emplace(key, r);
    return r;
}

// The same rule as in Resolve: 0 or less becomes FW_NORMAL (400), and 1200 becomes 1000.
int32_t WeightOf(const TLogFont& lf) { return lf.lfWeight <= 0 ? FW_NORMAL : std::min(lf.lfWeight, 1000); }

// Finds the words anywhere in the name, not just as whole words. They must be given in lower case,
// since only the family is folded.
bool HoldsWord(std::u16string_view family, std::initializer_list<std::string_view> words) {
    const std::string name = qel::AsciiLower(Utf16ToUtf8(family));
    return std::any_of(words.begin(), words.end(),
                       [&](std::string_view w) { return name.find(w) != std::string::npos; });
}

// A face with serifs (Ming, Song, Mincho, Batang, Roman) rather than a sans
// one (Hei, Gothic): told by the family name, else by the PANOSE serif style;
// sans when neither tells.
bool SerifStyle(const TFontFace& face, std::u16string_view family) {
    // Tested before the serif words because sans names can hold those too: "MS Sans Serif"
    // contains "serif" and would otherwise be taken for a serif face.
    if (HoldsWord(family, {"sans", "hei", "gothic", "gulim", "dotum", "arial", "helvetica", "verdana", "tahoma"}))
        return false;
    if (HoldsWord(family, {"serif", "ming", "song", "sun", "mincho", "batang", "times", "roman", "kai", "georgia",
                           "garamond", "hanamin"}))
        return true;
    const auto& panose = face.Metrics().Panose;
    // In PANOSE, family type 2 is Latin text, whose serif styles 2 to 10 have serifs and from 11
    // up are sans; 0 and 1 say nothing, so they count as sans here.
    return panose.bFamilyType == 2 && panose.bSerifStyle >= 2 && panose.bSerifStyle <= 10;
}

// Needs a font with a face, as FontOf returns.
const char* StyleFamily(const TFontInstance& font) {
    return SerifStyle(*font.Face, font.Family) ? "serif" : "sans-serif";
}

// The first face of fontconfig's list for family with the font's weight and
// slant that has every character of chars; among the first few such faces,
// one of the font's style (serif or sans, fixed pitch or not) when one is,
// except for emoji, whose first face serves every font.
TResolvedFace MatchFor(const TFontInstance& font, const std::string& family, std::u32string_view chars) {
    TFontQuery query{family, WeightOf(font.LogFont), font.LogFont.lfItalic != 0, {}};
    // Emoji take the first candidate without comparing styles; other characters compare up to
    // eight, which bounds the faces opened for one search.
    const size_t kCandidates = family == "emoji" ? 1 : 8;
    const bool serif = SerifStyle(*font.Face, font.Family);
    TResolvedFace first;
    for (const TFaceLocation& match : TFontLibrary::Instance().MatchCharacters(query, chars, kCandidates)) {
        TResolvedFace r = Open(match);
        // The opened face is asked again for each character, since one glyph 0 among them would
        // leave a gap in the text.
        if (!r.Face || !std::all_of(chars.begin(), chars.end(), [&](char32_t c) { return r.Face->GlyphIndex(c) != 0; }))
            continue;
        // For a serif font with candidates sans A and serif B of the same pitch, B is returned
        // although A came first; if B were absent, A would be returned after the loop.
        if (SerifStyle(*r.Face, r.Family) == serif && r.Face->Metrics().FixedWidth == font.Face->Metrics().FixedWidth)
            return r;
        if (!first.Face) first = r;
    }
    return first;
}

// The face that has c for a font whose own face lacks it; no face when no
// installed face has it. Pictographs come from the emoji faces first, so
// that the emoji of a text share one face; other characters from a face of
// the font's style (serif or sans), the context's fall-back family first
// when it has that style.
TResolvedFace FallbackUncached(const TFontInstance& font, std::u16string_view fallbackFamily, char32_t c) {
    // Views the parameter itself, so it is valid only during this call.
    const std::u32string_view chars(&c, 1);
    // A pictograph that no emoji face supplies goes on through the ordinary search below.
    if (IsPictograph(c))
        if (TResolvedFace r = MatchFor(font, "emoji", chars); r.Face) return r;
    const bool serif = SerifStyle(*font.Face, font.Family);
    TResolvedFace preferred;
    if (!fallbackFamily.empty()) {
        // Keeps the weight, slant and character set and swaps the name alone, so the context's
        // family gets the same alias handling and cache as a created font.
        TLogFont lf = font.LogFont;
        lf.lfFaceName = std::u16string(fallbackFamily);
        TResolvedFace r = Resolve(lf);
        if (r.Face && r.Face != font.Face && r.Face->GlyphIndex(c) != 0) preferred = r;
    }
    // The order is: the context's family if its style agrees, a face found through the generic
    // family, the context's family whatever its style, and last a search under the font's own
    // family name.
    if (preferred.Face && SerifStyle(*preferred.Face, preferred.Family) == serif) return preferred;
    if (TResolvedFace r = MatchFor(font, StyleFamily(font), chars); r.Face) return r;
    if (preferred.Face) return preferred;
    return MatchFor(font, Utf16ToUtf8(font.Family), chars);
}

// The face that draws c with font: its own when it has c.
TResolvedFace CharacterFace(const TDeviceContext& dc, const TFontInstance& font, char32_t c, uint32_t& glyph) {
    // font must have a face. The returned Face is then not null either, so callers use it
    // unchecked; when nothing has c, it is the font's own face with glyph 0.
    glyph = font.Face->GlyphIndex(c);
    // A symbol font keeps its missing glyph even with fall-back on, so its characters are not
    // drawn from a text face.
    if (glyph != 0 || !dc.FontFallback() || font.Face->IsSymbol()) return {font.Face, font.Family};
    TResolveCache& table = CurrentCache();
    TFallbackKey key{font.Face, WeightOf(font.LogFont), font.LogFont.lfItalic != 0, dc.FallbackFamily(), c};
    auto it = table.Fallbacks.find(key);
    // An empty answer is stored as well, so a character that no face has is searched for once per
    // key, not each time it is measured.
    if (it == table.Fallbacks.end())
        it = table.Fallbacks.emplace(key, FallbackUncached(font, dc.FallbackFamily(), c)).first;
    if (!it->second.Face) return {font.Face, font.Family};
    glyph = it->second.Face->GlyphIndex(c);
    return it->second;
}

// The advance of glyph of face at font's size.
int32_t ScaledAdvance(const TFontInstance& font, const TFontFace& face, uint32_t glyph) {
    if (&face == font.Face) return font.ScaleX(face.Advance(glyph));
    TLogFont lf = font.LogFont;
    // A negative lfHeight gives the em size and a positive one the cell height. With a Ppem of 16
    // the other face is scaled at -16, so both faces share an em size however their ascents and
    // descents differ.
    lf.lfHeight = -font.Scale.Ppem;
    return ScaleFontUnits(face.Advance(glyph), FontScaleFor(face.Metrics(), lf).XScale);
}

// An instance is made even when no face was found; FontOf then turns the font into a null for the
// queries.
std::shared_ptr<TFontInstance> MakeInstance(const TLogFont& lf) {
    auto font = std::make_shared<TFontInstance>();
    font->LogFont = lf;
    TResolvedFace r = Resolve(lf);
    font->Face = r.Face;
    font->Family = r.Family;
    if (font->Face) font->Scale = FontScaleFor(font->Face->Metrics(), lf);
    return font;
}

// Made once, on first use, and kept for the life of the process. Its lfFaceName is not set here,
// and fonts added later do not change the face it settled on.
const std::shared_ptr<TFontInstance>& StockInstance() {
    static const std::shared_ptr<TFontInstance> stock = [] {
        TLogFont lf;
        lf.lfHeight = 16;
        lf.lfWeight = FW_BOLD;
        return MakeInstance(lf);
    }();
    return stock;
}

// The font of a handle; null for an unknown one.
std::shared_ptr<TFontInstance> FindFont(HFONT font) {
    if (uint32_t(font) == kStockFontId) return StockInstance();
    THandleTable& table = Handles();
    std::lock_guard<std::mutex> guard(table.Lock);
    auto it = table.Fonts.find(uint32_t(font));
    // The copy is made under the lock and keeps the font alive for the caller, even if another
    // thread deletes the handle meanwhile.
    return it == table.Fonts.end() ? nullptr : it->second;
}

// The selected font of dc with a face, or null.
const TFontInstance* FontOf(const TDeviceContext& dc) {
    // The context holds no instance both when nothing was selected and when the stock font was;
    // either way the stock font serves. The pointer stays good while the selection is unchanged.
    const TFontInstance* font = dc.SelectedFontInstance();
    if (!font) font = StockInstance().get();
    return font->Face ? font : nullptr;
}

TEnumLogFont EnumEntry(const TInstalledFace& face, std::u16string faceName, uint8_t charSet) {
    TEnumLogFont e;
    e.elfLogFont.lfFaceName = std::move(faceName);
    e.elfLogFont.lfWeight = face.Weight;
    e.elfLogFont.lfItalic = face.Italic ? 1 : 0;
    // A filter of DEFAULT_CHARSET reports the face's main character set; a specific one is echoed
    // back, since callers list only faces that support it.
    e.elfLogFont.lfCharSet = charSet == DEFAULT_CHARSET ? PrimaryCharSet(face.CodePageRange1) : charSet;
    e.elfLogFont.lfOutPrecision = OUT_STROKE_PRECIS;
    e.elfLogFont.lfClipPrecision = CLIP_STROKE_PRECIS;
    e.elfLogFont.lfQuality = DRAFT_QUALITY;
    e.elfLogFont.lfPitchAndFamily = face.Monospaced ? (FIXED_PITCH | FF_MODERN) : VARIABLE_PITCH;
    e.elfFullName = Utf8ToUtf16(face.FullName.empty() ? face.Families[0] : face.FullName);
    e.elfStyle = Utf8ToUtf16(face.Style);
    e.elfScript = ScriptName(e.elfLogFont.lfCharSet);
    return e;
}

bool HasFamily(const TInstalledFace& face, std::string_view family) {
    return std::any_of(face.Families.begin(), face.Families.end(),
                       [&](const std::string& f) { return SameFamily(f, family); });
}

// The first installed face of the first installed target of an alias.
const TInstalledFace* AliasTarget(const std::vector<TInstalledFace>& faces, const TFontAlias& alias,
                                  std::string* targetFamily = nullptr) {
    // The alias's order of preference decides, not the order of installation: a face of the first
    // target wins even when it stands last in faces. targetFamily is written only on success.
    for (const std::string& target : alias.Targets)
        for (const TInstalledFace& face : faces)
            if (HasFamily(face, target)) {
                if (targetFamily) *targetFamily = target;
                return &face;
            }
    return nullptr;
}

// One entry per family name of the faces (the first face with a name gives
// it), names seen before left out.
void ListFamilies(const std::vector<TInstalledFace>& faces, uint8_t charSet, std::set<std::u16string>& seen,
                  std::vector<TEnumLogFont>& result) {
    for (const TInstalledFace& face : faces) {
        // A face without the character set is skipped before its names are recorded, so a later
        // face of the same family can still supply the entry.
        if (!SupportsCharSet(face.CodePageRange1, charSet)) continue;
        for (const std::string& family : face.Families) {
            std::u16string family16 = Utf8ToUtf16(family);
            if (seen.insert(FoldCase(family16)).second) result.push_back(EnumEntry(face, std::move(family16), charSet));
        }
    }
}

// An empty word is found in every text, so it filters nothing out.
bool HoldsNoCase(std::string_view text, std::string_view word) {
    return qel::AsciiLower(std::string(text)).find(qel::AsciiLower(std::string(word))) != std::string::npos;
}

}  // namespace

// ---------------------------------------------------------------- families

std::vector<TEnumLogFont> EnumFontFamiliesEx(const TDeviceContext&, const TLogFont& filter) {
    const auto& faces = TFontLibrary::Instance().InstalledFaces();
    uint8_t charSet = filter.lfCharSet;
    std::u16string_view name = FaceNameOf(filter);
    std::vector<TEnumLogFont> result;

    if (name.empty()) {
        std::set<std::u16string> seen;
        ListFamilies(faces, charSet, seen, result);
        // Aliases come after the installed families, and one whose name is already listed is left
        // out: the installed family keeps its own entry.
        for (const TFontAlias& alias : FontAliases()) {
            const TInstalledFace* face = AliasTarget(faces, alias);
            if (!face || !SupportsCharSet(face->CodePageRange1, charSet)) continue;
            if (seen.insert(FoldCase(alias.Name)).second)
                result.push_back(EnumEntry(*face, std::u16string(alias.Name), charSet));
        }
        return result;
    }

    std::string family = Utf16ToUtf8(name);
    // For an alias, family becomes the installed target's name, which the faces are searched by,
    // while the entries below carry the name that was asked for.
    if (const TFontAlias* alias = FindFontAlias(name))
        if (!AliasTarget(faces, *alias, &family)) return result;
    // One entry per style, as GDI lists them: two packages may install the
    // same family.
    std::set<std::tuple<int32_t, uint8_t, uint8_t>> styles;
    for (const TInstalledFace& face : faces) {
        if (!HasFamily(face, family) || !SupportsCharSet(face.CodePageRange1, charSet)) continue;
        TEnumLogFont entry = EnumEntry(face, std::u16string(name), charSet);
        const TLogFont& lf = entry.elfLogFont;
        if (styles.insert({lf.lfWeight, lf.lfItalic, lf.lfCharSet}).second) result.push_back(std::move(entry));
    }
    return result;
}

std::vector<TEnumLogFont> EnumFontFamiliesHolding(const TDeviceContext& dc, const TLogFont& filter,
                                                  std::string_view word) {
    auto holds = [&](const TEnumLogFont& e) { return HoldsNoCase(Utf16ToUtf8(FaceNameOf(e.elfLogFont)), word); };
    std::vector<TEnumLogFont> result;
    if (!FaceNameOf(filter).empty()) {
        result = EnumFontFamiliesEx(dc, filter);
    } else {
        // The faces of the families holding the word and of the targets of
        // the aliases holding it: the first face of each such name is the
        // one the whole list gives it.
        std::vector<const TFontAlias*> aliases;
        for (const TFontAlias& alias : FontAliases())
            if (HoldsNoCase(Utf16ToUtf8(alias.Name), word)) aliases.push_back(&alias);
        auto keep = [&](const std::string& family) {
            if (HoldsNoCase(family, word)) return true;
            for (const TFontAlias* alias : aliases)
                for (const std::string& target : alias->Targets)
                    if (SameFamily(family, target)) return true;
            return false;
        };
        // Held here until the entries are made, because AliasTarget returns pointers into this
        // vector.
        const std::vector<TInstalledFace> faces = TFontLibrary::Instance().InstalledFacesWhere(keep);
        const uint8_t charSet = filter.lfCharSet;
        std::set<std::u16string> seen;
        ListFamilies(faces, charSet, seen, result);
        for (const TFontAlias* alias : aliases) {
            const TInstalledFace* face = AliasTarget(faces, *alias);
            if (!face || !SupportsCharSet(face->CodePageRange1, charSet)) continue;
            if (seen.insert(FoldCase(alias->Name)).second)
                result.push_back(EnumEntry(*face, std::u16string(alias->Name), charSet));
        }
    }
    // Names without the word can get in: a kept face lists all its families, and an alias brings
    // in its target. If "Arial" stood for "Liberation Sans", the word "arial" would list both, and
    // this leaves just Arial.
    result.erase(std::remove_if(result.begin(), result.end(), [&](const TEnumLogFont& e) { return !holds(e); }),
                 result.end());
    return result;
}

int EnumFontFamiliesEx(const TDeviceContext& dc, const TLogFont& filter, const TFontEnumProc& proc) {
    // The result when the list is empty. Otherwise the callback's last value is returned, and a 0
    // from it ends the listing early.
    int last = 1;
    for (const TEnumLogFont& font : EnumFontFamiliesEx(dc, filter)) {
        last = proc(font, TRUETYPE_FONTTYPE);
        if (last == 0) break;
    }
    return last;
}

// Fonts already created keep the face they were realised on; later lookups see the new file once
// the generation has changed.
int AddFontResource(const std::string& path) { return TFontLibrary::Instance().AddFontFile(path); }

// ----------------------------------------------------------- logical fonts

HFONT CreateFontIndirect(const TLogFont& logFont) {
    // Resolved before the lock is taken, so a slow font match does not hold up other threads using
    // handles.
    std::shared_ptr<TFontInstance> font = MakeInstance(logFont);
    THandleTable& table = Handles();
    std::lock_guard<std::mutex> guard(table.Lock);
    uint32_t id = table.NextId++;
    table.Fonts.emplace(id, std::move(font));
    return HFONT(id);
}

HFONT GetStockFont() {
    StockInstance();
    return HFONT(kStockFontId);
}

HFONT SelectObject(TDeviceContext& dc, HFONT font) {
    // The stock font is realised only when a query needs it (FontOf): a
    // context often passes through it while fonts are swapped.
    const bool stock = uint32_t(font) == kStockFontId;
    std::shared_ptr<TFontInstance> instance = stock ? nullptr : FindFont(font);
    // An unknown handle leaves the selection as it was.
    if (!stock && !instance) return HFONT{};
    // A context with nothing selected reports the stock font, so the caller can select the
    // returned handle again to restore it.
    HFONT previous = dc.SelectedFont() == HFONT{} ? HFONT(kStockFontId) : dc.SelectedFont();
    dc.SetSelectedFont(font, std::move(instance));
    return previous;
}

bool DeleteObject(HFONT font) {
    // Reported as deleted but left alone, as GDI does for stock objects.
    if (uint32_t(font) == kStockFontId) return true;
    THandleTable& table = Handles();
    std::lock_guard<std::mutex> guard(table.Lock);
    auto it = table.Fonts.find(uint32_t(font));
    // The table holds one reference. A higher count means a context still has the font selected or
    // a call is using it; the handle then stays valid and the caller may try again later.
    if (it == table.Fonts.end() || it->second.use_count() > 1) return false;
    table.Fonts.erase(it);
    return true;
}

bool GetObject(HFONT font, TLogFont& logFont) {
    std::shared_ptr<TFontInstance> instance = FindFont(font);
    if (!instance) return false;
    logFont = instance->LogFont;
    return true;
}

// ----------------------------------------------------------------- metrics

bool GetTextMetrics(const TDeviceContext& dc, TTextMetric& metrics) {
    const TFontInstance* font = FontOf(dc);
    if (!font) return false;
    metrics = MakeTextMetric(font->Face->Metrics(), font->Scale, font->LogFont, dc.LogPixelsY());
    return true;
}

bool GetOutlineTextMetrics(const TDeviceContext& dc, TOutlineTextMetric& metrics) {
    const TFontInstance* font = FontOf(dc);
    if (!font) return false;
    // otmSize is the caller's own field, saved because the whole structure is overwritten next.
    uint32_t size = metrics.otmSize;
    metrics = MakeOutlineTextMetric(font->Face->Metrics(), font->Scale, font->LogFont, dc.LogPixelsY());
    metrics.otmSize = size;
    const TFontFace& face = *font->Face;
    // Ids of the sfnt name table: 1 is the family, 2 the style, 3 the unique identifier and 4 the
    // full name. So otmpFaceName gets the full name and otmpFullName the identifier.
    metrics.otmpFamilyName = face.Name(1);
    if (metrics.otmpFamilyName.empty()) metrics.otmpFamilyName = font->Family;
    metrics.otmpFaceName = face.Name(4);
    metrics.otmpStyleName = face.Name(2);
    metrics.otmpFullName = face.Name(3);
    return true;
}

bool GetCharWidth32(const TDeviceContext& dc, uint32_t first, uint32_t last, int32_t* widths) {
    const TFontInstance* font = FontOf(dc);
    if (!font || first > last || !widths) return false;
    // The 64-bit counter lets the loop end when last is 0xFFFFFFFF. widths must hold last - first
    // + 1 entries, 95 for 32 to 126. Characters the face lacks get the advance of glyph 0, without
    // fall-back.
    for (uint64_t c = first; c <= last; ++c)
        widths[c - first] = font->ScaleX(font->Face->Advance(font->Face->GlyphIndex(char32_t(c))));
    return true;
}

bool GetCharABCWidths(const TDeviceContext& dc, uint32_t first, uint32_t last, TABC* widths) {
    const TFontInstance* font = FontOf(dc);
    if (!font || first > last || !widths) return false;
    for (uint64_t c = first; c <= last; ++c) {
        uint32_t glyph = font->Face->GlyphIndex(char32_t(c));
        int32_t advance = font->ScaleX(font->Face->Advance(glyph));
        int32_t bearing = 0, width = 0;
        font->Face->HorizontalExtent(glyph, bearing, width);
        TABC& abc = widths[c - first];
        abc.abcA = font->ScaleX(bearing);
        abc.abcB = uint32_t(std::max(0, font->ScaleX(width)));
        // Taken as the remainder, so A + B + C is exactly the rounded advance. Advance 10, A 1 and
        // B 8 give C = 1; a B of 11 gives -2, an overhang.
        abc.abcC = advance - abc.abcA - int32_t(abc.abcB);
    }
    return true;
}

bool GetTextExtentPoint32(const TDeviceContext& dc, const char16_t* text, int count, TSize& size) {
    const TFontInstance* font = FontOf(dc);
    if (!font || count < 0 || (count > 0 && !text)) return false;
    int64_t cx = 0;
    for (int i = 0; i < count; ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < count && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. An unpaired surrogate is
            // looked up as it stands.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        uint32_t glyph = 0;
        TResolvedFace face = CharacterFace(dc, *font, c, glyph);
        // Each advance is scaled to whole units before it is added, so rounding happens per
        // character. The sum has 64 bits and is clamped to the 32-bit result below.
        cx += ScaledAdvance(*font, *face.Face, glyph);
    }
    TTextMetric tm = MakeTextMetric(font->Face->Metrics(), font->Scale, font->LogFont, dc.LogPixelsY());
    size.cx = int32_t(std::clamp<int64_t>(cx, INT32_MIN, INT32_MAX));
    // The height is the selected font's, even when some characters came from other faces.
    size.cy = tm.tmHeight;
    return true;
}

// Gives the family that was matched, not the name the font was created with.
std::u16string GetTextFace(const TDeviceContext& dc) {
    const TFontInstance* font = FontOf(dc);
    return font ? font->Family : std::u16string();
}

// ------------------------------------------------------------------ glyphs

uint32_t GetGlyphIndices(const TDeviceContext& dc, const char16_t* text, int count, uint16_t* glyphs, uint32_t flags) {
    const TFontInstance* font = FontOf(dc);
    if (!font || count < 0 || (count > 0 && (!text || !glyphs))) return GDI_ERROR;
    // Works by UTF-16 unit and in the selected face alone: both halves of a surrogate pair are
    // looked up separately, and no fall-back face is tried.
    for (int i = 0; i < count; ++i) {
        uint32_t glyph = font->Face->GlyphIndex(text[i]);
        // Without the flag a missing character stays 0, the missing glyph. With it the caller gets
        // 0xFFFF and can tell it from a real index.
        if (glyph == 0 && (flags & GGI_MARK_NONEXISTING_GLYPHS)) glyph = 0xFFFF;
        glyphs[i] = uint16_t(std::min<uint32_t>(glyph, 0xFFFF));
    }
    return uint32_t(count);
}

uint32_t GetGlyphIndex(const TDeviceContext& dc, char32_t codePoint) {
    const TFontInstance* font = FontOf(dc);
    return font ? font->Face->GlyphIndex(codePoint) : 0;
}

double GetGlyphBoldStrength(const TDeviceContext& dc, uint32_t glyph) {
    const TFontInstance* font = FontOf(dc);
    if (!font) return 1;
    constexpr int32_t kPlain = 16;
    const int32_t contours = font->Face->ContourCount(glyph);
    if (contours <= kPlain) return 1;
    // Up to 16 contours the strength is 1, then it falls as 16 / contours: 32 give 0.5, and from
    // 64 on it stays at 0.25.
    return std::max(0.25, double(kPlain) / contours);
}

// glyph is an index in the selected face. One found in a fall-back face needs GetCharAdvance or
// GetCharAdvanceInFace instead.
int32_t GetGlyphAdvance(const TDeviceContext& dc, uint32_t glyph) {
    const TFontInstance* font = FontOf(dc);
    return font ? font->ScaleX(font->Face->Advance(glyph)) : 0;
}

// ---------------------------------------------------------------- fallback

bool GetCharacterFace(const TDeviceContext& dc, char32_t c, TCharacterFace& result) {
    const TFontInstance* font = FontOf(dc);
    if (!font) return false;
    uint32_t glyph = 0;
    // Succeeds even when no face has c: the result is then the font's own face with Glyph 0 and
    // Fallback false.
    TResolvedFace face = CharacterFace(dc, *font, c, glyph);
    result.Family = face.Family;
    result.Path = face.Face->Path();
    result.FaceIndex = face.Face->Index();
    result.Glyph = glyph;
    result.Fallback = face.Face != font->Face;
    return true;
}

bool GetStyleFace(const TDeviceContext& dc, std::u32string_view chars, TCharacterFace& result) {
    const TFontInstance* font = FontOf(dc);
    // Empty chars must stop here: chars[0] is read below, and MatchFor would take any face as
    // holding all of no characters.
    if (!font || chars.empty() || !dc.FontFallback() || font->Face->IsSymbol()) return false;
    TResolveCache& table = CurrentCache();
    TStyleKey key{font->Face, WeightOf(font->LogFont), font->LogFont.lfItalic != 0, std::u32string(chars)};
    auto it = table.StyleFaces.find(key);
    if (it == table.StyleFaces.end()) {
        // One face has to hold the whole word, so the emoji list is used only when all its
        // characters are pictographs; a mixed word goes to the font's style.
        const bool pictographs = std::all_of(chars.begin(), chars.end(), IsPictograph);
        it = table.StyleFaces.emplace(key, MatchFor(*font, pictographs ? "emoji" : StyleFamily(*font), chars)).first;
    }
    const TResolvedFace& face = it->second;
    // A failed search was cached too, so repeating the same word costs one map lookup.
    if (!face.Face) return false;
    result.Family = face.Family;
    result.Path = face.Face->Path();
    result.FaceIndex = face.Face->Index();
    // The glyph of the first character only; the others have to be looked up in the face returned.
    result.Glyph = face.Face->GlyphIndex(chars[0]);
    result.Fallback = face.Face != font->Face;
    return true;
}

int32_t GetCharAdvanceInFace(const TDeviceContext& dc, const std::string& path, uint32_t faceIndex, char32_t c) {
    const TFontInstance* font = FontOf(dc);
    if (!font) return 0;
    const TFontFace* face = TFontLibrary::Instance().Face(path, faceIndex);
    // When that face cannot be opened, the character is measured as if no face had been named.
    if (!face) return GetCharAdvance(dc, c);
    return ScaledAdvance(*font, *face, face->GlyphIndex(c));
}

int32_t GetCharAdvance(const TDeviceContext& dc, char32_t c) {
    const TFontInstance* font = FontOf(dc);
    if (!font) return 0;
    uint32_t glyph = 0;
    // Chooses the face as GetTextExtentPoint32 does, so these advances add up to the width it
    // gives for the same characters.
    TResolvedFace face = CharacterFace(dc, *font, c, glyph);
    return ScaledAdvance(*font, *face.Face, glyph);
}

// ---------------------------------------------------------------- raw data

uint32_t GetFontData(const TDeviceContext& dc, uint32_t table, uint32_t offset, void* buffer, uint32_t size) {
    const TFontInstance* font = FontOf(dc);
    if (!font) return GDI_ERROR;
    const TFontFace& face = *font->Face;
    // GDI names the table by its bytes in memory order; the font engine by
    // the big-endian tag.
    uint32_t tag = __builtin_bswap32(table);
    // Refused for a single font. For a collection it becomes tag 0, the same tag that a table
    // argument of 0 gives.
    if (table == FontTableTag("ttcf")) {
        if (!face.IsCollection()) return GDI_ERROR;
        tag = 0;
    }
    int64_t total = face.TableSize(tag);
    // GDI_ERROR is 0xFFFFFFFF, so a size that would equal or exceed it cannot be returned as a
    // count.
    if (total < 0 || total > int64_t(GDI_ERROR - 1)) return GDI_ERROR;
    // Offset 0 is allowed even for an empty table, which then reports 0 bytes rather than an
    // error.
    if (offset != 0 && offset >= uint64_t(total)) return GDI_ERROR;
    uint32_t available = uint32_t(total - offset);
    // Asking without a buffer tells how much is left: a 100-byte table at offset 40 gives 60. With
    // a buffer of 80 bytes, the same 60 are read.
    if (!buffer || size == 0) return available;
    uint32_t n = std::min(size, available);
    if (!face.ReadTable(tag, offset, buffer, n)) return GDI_ERROR;
    return n;
}

TFontSimulations GetFontSimulations(const TDeviceContext& dc) {
    TFontSimulations sim;
    const TFontInstance* font = FontOf(dc);
    if (!font) return sim;
    const TFontFace& face = *font->Face;
    const TSfntMetrics& m = face.Metrics();
    uint8_t macStyle[2] = {0, 0};
    // macStyle is a big-endian 16-bit field at offset 44 of head, so bit 0 (bold) and bit 1
    // (italic) are in its second byte. A failed read counts as neither.
    if (!face.ReadTable(0x68656164 /* head */, 44, macStyle, 2)) macStyle[1] = 0;
    const bool macBold = (macStyle[1] & 1) != 0, macItalic = (macStyle[1] & 2) != 0;
    // The OS/2 weight decides when it is present and not 0; otherwise macStyle gives 700 or 400.
    const int32_t faceWeight =
        m.HasOS2 && m.WeightClass != 0 ? int32_t(m.WeightClass) : (macBold ? FW_BOLD : FW_NORMAL);
    // Asking for 700 on a face of 400 needs simulated bold; a face of 600 or more is bold enough,
    // and a request for 500 does not call for it.
    sim.Bold = font->LogFont.lfWeight >= FW_SEMIBOLD && faceWeight < FW_SEMIBOLD;
    // In fsSelection, 0x201 joins bit 0 (italic) and bit 9 (oblique). Any one sign of slant is
    // enough, so that an italic face is not slanted twice.
    const bool slanted = (m.HasOS2 && (m.FsSelection & 0x201) != 0) || macItalic || m.ItalicAngle != 0;
    sim.Italic = font->LogFont.lfItalic != 0 && !slanted;
    return sim;
}

// The face stays the library's; the caller must not delete it.
const TFontFace* SelectedFontFace(const TDeviceContext& dc) {
    const TFontInstance* font = FontOf(dc);
    return font ? font->Face : nullptr;
}

void ReleaseFontFilePages() { TFontLibrary::Instance().ReleaseFilePages(); }

bool GetFontFileInfo(const TDeviceContext& dc, TFontFileInfo& info) {
    const TFontInstance* font = FontOf(dc);
    if (!font) return false;
    const TFontFace& face = *font->Face;
    // Path and FaceIndex together identify the face, in the form GetCharAdvanceInFace takes them.
    // Family is the matched name, not read from the file here.
    info.Path = face.Path();
    info.FaceIndex = face.Index();
    info.FaceCount = face.FaceCount();
    info.IsCollection = face.IsCollection();
    info.PostScriptName = face.PostScriptName();
    info.Family = font->Family;
    info.CffOutlines = face.HasCff();
    return true;
}

}  // namespace qel
