/*
 * Turns UTF-16 text into positioned glyphs. The text is decoded to code points, FriBidi gives each
 * an embedding level, neutral characters borrow a script, and stretches of equal level, script and
 * font become runs, which HarfBuzz then shapes one by one. Runs stay in logical order, with their
 * visual order kept beside them, and offsets and clusters count UTF-16 units of the whole text.
 * PlainText is a quick test, backed by a table shared between threads, that spares simple text
 * this work.
 */
#include "platform/text/Shaping.h"

#include <fribidi.h>
#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <atomic>
#include <iterator>

namespace qel {

// Owns the HarfBuzz objects of one font. It lives on the heap and is filled step by step, so it
// may be destroyed half built when Open throws.
struct TShapingFont::TImpl {
    std::string data;  // the font bytes when loaded from memory
    hb_blob_t* blob = nullptr;
    hb_face_t* face = nullptr;
    hb_font_t* font = nullptr;
    unsigned glyphCount = 0;
    unsigned unitsPerEm = 0;

    // HarfBuzz ignores null in its destroy calls, so a partly opened font is released too. The
    // body runs before the members are destroyed, so data outlives the blob that points into it.
    ~TImpl() {
        hb_font_destroy(font);
        hb_face_destroy(face);
        hb_blob_destroy(blob);
    }

    // Makes the face of blob and a font scaled to 1000 units per em.
    void Open(uint32_t faceIndex, const std::string& what) {
        // Bytes that are no font have a face count of 0, so even face 0 is refused here.
        if (faceIndex >= hb_face_count(blob))
            throw EShapingError("no face " + std::to_string(faceIndex) + " in font " + what);
        face = hb_face_create(blob, faceIndex);
        glyphCount = hb_face_get_glyph_count(face);
        if (glyphCount == 0) throw EShapingError("font without glyphs: " + what);
        unitsPerEm = hb_face_get_upem(face);
        hb_face_make_immutable(face);
        font = hb_font_create(face);
        // Advances and offsets thus come out in thousandths of an em whatever the font's own
        // units: 512 in a font of 2048 units per em becomes 250. The scale must be set before the
        // font is made immutable.
        hb_font_set_scale(font, 1000, 1000);
        hb_font_make_immutable(font);
    }
};

namespace {

bool IsSurrogateHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsSurrogateLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

bool IsNeutralScript(hb_script_t s) {
    return s == HB_SCRIPT_COMMON || s == HB_SCRIPT_INHERITED || s == HB_SCRIPT_UNKNOWN;
}

// Scripts of the code points: neutral ones (common, inherited, unknown) take
// the script of a real neighbour inside their span of equal level, the
// preceding one first; a span of neutral characters only takes the script
// before it (or, at the start, the first real script of the text).
std::vector<hb_script_t> ResolveScripts(const std::vector<TCodePoint>& cps, const std::vector<FriBidiLevel>& levels) {
    hb_unicode_funcs_t* uf = hb_unicode_funcs_get_default();
    size_t n = cps.size();
    std::vector<hb_script_t> script(n);
    hb_script_t firstReal = HB_SCRIPT_COMMON;
    for (size_t i = 0; i < n; ++i) {
        script[i] = hb_unicode_script(uf, cps[i].Value);
        // Remembers the first real script of the whole text for a neutral span at its very start.
        // It stays common when the text has no real script.
        if (firstReal == HB_SCRIPT_COMMON && !IsNeutralScript(script[i])) firstReal = script[i];
    }
    // Each pass handles one span [a, b) of equal level, so a script does not cross a change of
    // level while a neighbour inside the span can give it.
    for (size_t a = 0; a < n;) {
        size_t b = a;
        while (b < n && levels[b] == levels[a]) ++b;
        hb_script_t last = HB_SCRIPT_INVALID;
        std::vector<size_t> pending;  // neutral ones before the first real script
        // In "1a b" at one level the digit waits in pending, "a" sets last to Latin, and the space
        // takes Latin from it at once.
        for (size_t i = a; i < b; ++i) {
            if (!IsNeutralScript(script[i]))
                last = script[i];
            else if (last != HB_SCRIPT_INVALID)
                script[i] = last;
            else
                pending.push_back(i);
        }
        if (!pending.empty()) {
            hb_script_t fill = HB_SCRIPT_INVALID;
            for (size_t i = a; i < b && fill == HB_SCRIPT_INVALID; ++i)
                if (!IsNeutralScript(script[i])) fill = script[i];
            // Spans are resolved from left to right, so script[a - 1] already holds its final
            // value.
            if (fill == HB_SCRIPT_INVALID) fill = a > 0 ? script[a - 1] : firstReal;
            for (size_t i : pending) script[i] = fill;
        }
        a = b;
    }
    return script;
}

// Visual order of runs by their levels: from the highest level down to the
// lowest odd level, every maximal sequence of runs at that level or above is
// reversed.
std::vector<int> VisualRunOrder(const std::vector<TTextRun>& runs) {
    std::vector<int> order(runs.size());
    for (size_t i = 0; i < runs.size(); ++i) order[i] = int(i);
    if (runs.empty()) return order;
    // With no odd level lowestOdd stays 255, above any embedding level, so the loop below does not
    // run and the order stays logical.
    int highest = 0, lowestOdd = 255;
    for (const TTextRun& r : runs) {
        highest = std::max(highest, r.Level);
        if (r.Level % 2) lowestOdd = std::min(lowestOdd, r.Level);
    }
    // Levels 0 1 2 1 0 show the steps: at level 2 run 2 is reversed alone, at level 1 positions 1
    // to 3 are, giving 0 3 2 1 4.
    for (int level = highest; level >= lowestOdd; --level) {
        for (size_t i = 0; i < order.size();) {
            // Levels are looked up through order, because earlier passes have already moved the
            // runs.
            if (runs[order[i]].Level < level) {
                ++i;
                continue;
            }
            size_t j = i;
            while (j < order.size() && runs[order[j]].Level >= level) ++j;
            std::reverse(order.begin() + i, order.begin() + j);
            i = j;
        }
    }
    return order;
}

// Splits code points into runs without glyphs. fontOf gives a font index per code point; where it
// is null or too short, font 0 is taken.
TShapedText Itemize(const std::vector<TCodePoint>& cps, TParagraphDirection direction,
                    const std::vector<int>* fontOf = nullptr) {
    TShapedText result;
    // FRIBIDI_PAR_ON lets the text itself decide the paragraph direction; the outcome comes back
    // in resolved.
    FriBidiParType base = direction == TParagraphDirection::RightToLeft   ? FRIBIDI_PAR_RTL
                          : direction == TParagraphDirection::LeftToRight ? FRIBIDI_PAR_LTR
                                                                          : FRIBIDI_PAR_ON;
    size_t n = cps.size();
    if (n == 0) {
        result.ParagraphLevel = base == FRIBIDI_PAR_RTL ? 1 : 0;
        return result;
    }

    std::vector<FriBidiChar> chars(n);
    for (size_t i = 0; i < n; ++i) chars[i] = cps[i].Value;
    std::vector<FriBidiCharType> types(n);
    std::vector<FriBidiBracketType> brackets(n);
    std::vector<FriBidiLevel> levels(n);
    FriBidiStrIndex len = FriBidiStrIndex(n);
    // The bidi types must be ready first, since the bracket lookup reads them.
    fribidi_get_bidi_types(chars.data(), len, types.data());
    fribidi_get_bracket_types(chars.data(), len, types.data(), brackets.data());
    FriBidiParType resolved = base;
    // A result of 0 means failure. The whole text then gets one level, 1 for a right-to-left
    // request and 0 otherwise, so runs are still produced.
    if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), len, &resolved, levels.data()) == 0) {
        resolved = base == FRIBIDI_PAR_RTL ? FRIBIDI_PAR_RTL : FRIBIDI_PAR_LTR;
        std::fill(levels.begin(), levels.end(), resolved == FRIBIDI_PAR_RTL ? 1 : 0);
    } else {
        // Trailing white space goes back to the paragraph level (the text is
        // one line); the order itself is computed per run below.
        FriBidiLevel reordered =
            fribidi_reorder_line(0, types.data(), len, 0, resolved, levels.data(), nullptr, nullptr);
        (void)reordered;
    }
    result.ParagraphLevel = resolved == FRIBIDI_PAR_RTL ? 1 : 0;

    std::vector<hb_script_t> scripts = ResolveScripts(cps, levels);
    for (size_t i = 0; i < n; ++i) {
        uint32_t script = uint32_t(scripts[i]);
        int level = levels[i];
        int font = fontOf && i < fontOf->size() ? (*fontOf)[i] : 0;
        // A change of level, script or font starts a new run, so each run can go to HarfBuzz with
        // one direction, one script and one font.
        if (result.Runs.empty() || result.Runs.back().Level != level || result.Runs.back().Script != script ||
            result.Runs.back().Font != font) {
            TTextRun run;
            run.Start = cps[i].Offset;
            run.Script = script;
            run.Level = level;
            run.RightToLeft = level % 2 != 0;
            run.Complex = IsComplexScript(script);
            run.Font = font;
            result.Runs.push_back(std::move(run));
        }
        // Extended with every code point and measured in code units: a letter at offset 0 followed
        // by a surrogate pair at offset 1 gives 1 + 2 - 0 = 3.
        result.Runs.back().Length = cps[i].Offset + cps[i].Units - result.Runs.back().Start;
    }
    result.VisualOrder = VisualRunOrder(result.Runs);
    return result;
}

// Spacing marks are left out: they take up room of their own and do not count as marks here.
bool IsMarkCategory(hb_unicode_general_category_t c) {
    return c == HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK || c == HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK;
}

}  // namespace

// Offset and Units of the results cover the text without gaps, which ShapeTextWithFonts relies on
// to map units back to code points.
std::vector<TCodePoint> DecodeUtf16(std::u16string_view text) {
    std::vector<TCodePoint> out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        char16_t c = text[i];
        if (IsSurrogateHigh(c) && i + 1 < text.size() && IsSurrogateLow(text[i + 1])) {
            // For example D835 DC00 gives 0x10000 + 0xD400 + 0 = 0x1D400.
            char32_t v = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00);
            out.push_back({v, int(i), 2});
            i += 2;
        } else {
            // A lone surrogate changes its value but keeps its length of one unit, so later
            // offsets stay right.
            bool lone = IsSurrogateHigh(c) || IsSurrogateLow(c);
            out.push_back({lone ? char32_t(0xFFFD) : char32_t(c), int(i), 1});
            ++i;
        }
    }
    return out;
}

// The highest byte comes first: 0x41726162 gives "Arab".
std::string ScriptTagName(uint32_t tag) { return {char(tag >> 24), char(tag >> 16), char(tag >> 8), char(tag)}; }

bool IsComplexScript(uint32_t tag) {
    static constexpr uint32_t kComplex[] = {
        // right-to-left scripts with joining or marks
        ScriptTag("Arab"),
        ScriptTag("Hebr"),
        ScriptTag("Syrc"),
        ScriptTag("Thaa"),
        ScriptTag("Nkoo"),
        ScriptTag("Samr"),
        ScriptTag("Mand"),
        ScriptTag("Adlm"),
        ScriptTag("Rohg"),
        ScriptTag("Mani"),
        ScriptTag("Phlp"),
        ScriptTag("Sogd"),
        ScriptTag("Yezi"),
        ScriptTag("Ougr"),
        ScriptTag("Mong"),
        ScriptTag("Phag"),
        // Indic and other Brahmic scripts
        ScriptTag("Deva"),
        ScriptTag("Beng"),
        ScriptTag("Guru"),
        ScriptTag("Gujr"),
        ScriptTag("Orya"),
        ScriptTag("Taml"),
        ScriptTag("Telu"),
        ScriptTag("Knda"),
        ScriptTag("Mlym"),
        ScriptTag("Sinh"),
        ScriptTag("Tibt"),
        ScriptTag("Mymr"),
        ScriptTag("Khmr"),
        ScriptTag("Thai"),
        ScriptTag("Laoo"),
        ScriptTag("Lana"),
        ScriptTag("Tavt"),
        ScriptTag("Bali"),
        ScriptTag("Java"),
        ScriptTag("Sund"),
        ScriptTag("Bugi"),
        ScriptTag("Batk"),
        ScriptTag("Cham"),
        ScriptTag("Talu"),
        ScriptTag("Limb"),
        ScriptTag("Lepc"),
        ScriptTag("Saur"),
        ScriptTag("Kthi"),
        ScriptTag("Cakm"),
        ScriptTag("Shrd"),
        ScriptTag("Takr"),
        ScriptTag("Brah"),
        ScriptTag("Sylo"),
        ScriptTag("Mtei"),
        ScriptTag("Gran"),
        ScriptTag("Tirh"),
        ScriptTag("Khoj"),
        ScriptTag("Sind"),
        ScriptTag("Modi"),
        ScriptTag("Sidd"),
        ScriptTag("Mahj"),
        ScriptTag("Newa"),
        ScriptTag("Dogr"),
        ScriptTag("Gong"),
        ScriptTag("Gonm"),
        ScriptTag("Nand"),
        ScriptTag("Zanb"),
        ScriptTag("Soyo"),
        ScriptTag("Ahom"),
        ScriptTag("Bhks"),
        ScriptTag("Marc"),
        ScriptTag("Tglg"),
        ScriptTag("Hano"),
        ScriptTag("Buhd"),
        ScriptTag("Tagb"),
        ScriptTag("Rjng"),
        ScriptTag("Kali"),
        ScriptTag("Kawi"),
    };
    // A script missing from the list counts as simple, so NeedsShaping ignores it unless its run
    // is right-to-left.
    return std::find(std::begin(kComplex), std::end(kComplex), tag) != std::end(kComplex);
}

TShapingFont::TShapingFont(std::unique_ptr<TImpl> impl) : fImpl(std::move(impl)) {}
// Defaulted here, where TImpl is complete, because the unique_ptr must be able to delete it.
TShapingFont::~TShapingFont() = default;

std::unique_ptr<TShapingFont> TShapingFont::FromFile(const std::string& path, uint32_t faceIndex) {
    auto impl = std::make_unique<TImpl>();
    impl->blob = hb_blob_create_from_file_or_fail(path.c_str());
    if (!impl->blob) throw EShapingError("cannot read font file " + path);
    impl->Open(faceIndex, path);
    return std::unique_ptr<TShapingFont>(new TShapingFont(std::move(impl)));
}

std::unique_ptr<TShapingFont> TShapingFont::FromData(std::string data, uint32_t faceIndex) {
    auto impl = std::make_unique<TImpl>();
    // The bytes move to their final place before the blob takes their address; moving the string
    // afterwards could leave the blob pointing at old memory.
    impl->data = std::move(data);
    // The blob's length is an unsigned int, so a larger size would be cut by the cast below.
    if (impl->data.empty() || impl->data.size() > 0xFFFFFFFFu) throw EShapingError("font data of unusable size");
    // The read-only mode makes HarfBuzz use the bytes in place, and no destroy callback is given
    // because impl owns them.
    impl->blob = hb_blob_create_or_fail(impl->data.data(), unsigned(impl->data.size()), HB_MEMORY_MODE_READONLY,
                                        nullptr, nullptr);
    if (!impl->blob) throw EShapingError("cannot use font data");
    impl->Open(faceIndex, "data");
    return std::unique_ptr<TShapingFont>(new TShapingFont(std::move(impl)));
}

unsigned TShapingFont::GlyphCount() const { return fImpl->glyphCount; }
unsigned TShapingFont::UnitsPerEm() const { return fImpl->unitsPerEm; }

// Gives runs with font 0 and no glyphs, enough for asking about direction and script.
TShapedText ItemizeText(std::u16string_view text, TParagraphDirection direction) {
    return Itemize(DecodeUtf16(text), direction);
}

namespace {

// A character whose presence alone never makes text need shaping: no mark,
// no script that shapes, and a bidirectional type that keeps a paragraph
// without right-to-left characters at level 0 (left-to-right, numbers,
// separators, white space, other neutrals).
bool PlainForShaping(char32_t c) {
    hb_unicode_funcs_t* uf = hb_unicode_funcs_get_default();
    if (IsMarkCategory(hb_unicode_general_category(uf, c))) return false;
    if (IsComplexScript(uint32_t(hb_unicode_script(uf, c)))) return false;
    // Right-to-left letters, Arabic numbers and explicit direction controls are among the types
    // that fall to the default.
    switch (fribidi_get_bidi_type(FriBidiChar(c))) {
        case FRIBIDI_TYPE_LTR:
        case FRIBIDI_TYPE_EN:
        case FRIBIDI_TYPE_ES:
        case FRIBIDI_TYPE_ET:
        case FRIBIDI_TYPE_CS:
        case FRIBIDI_TYPE_BN:
        case FRIBIDI_TYPE_SS:
        case FRIBIDI_TYPE_WS:
        case FRIBIDI_TYPE_ON: return true;
        default: return false;
    }
}

// PlainForShaping of every BMP character, worked out on first use (a
// surrogate counts as not plain here: its pair is looked at on its own).
// Any thread may fill an entry; each fills it alike.
class TPlainTable {
public:
    bool Plain(char16_t c) {
        // Relaxed order is enough: the state depends on c alone, so threads that race on an entry
        // store the same byte, and no other data hangs on it.
        uint8_t state = fState[c].load(std::memory_order_relaxed);
        if (state == kUnknown) {
            state = !IsSurrogateHigh(c) && !IsSurrogateLow(c) && PlainForShaping(c) ? kPlain : kNotPlain;
            fState[c].store(state, std::memory_order_relaxed);
        }
        return state == kPlain;
    }

private:
    // kUnknown must stay first, with value 0, because the table starts zero-filled.
    enum : uint8_t { kUnknown, kPlain, kNotPlain };
    // One byte for each char16_t value, so any index of that type is in range.
    std::atomic<uint8_t> fState[0x10000] = {};
};

TPlainTable& PlainTable() {
    static TPlainTable table;
    return table;
}

}  // namespace

// Empty text is plain. The loop ends at the first character that may need shaping.
bool PlainText(std::u16string_view text) {
    TPlainTable& table = PlainTable();
    const size_t n = text.size();
    for (size_t i = 0; i < n; ++i) {
        const char16_t c = text[i];
        if (table.Plain(c)) continue;
        // Surrogates are stored as not plain in the table, so only for them does a negative answer
        // need the closer look below.
        if (!IsSurrogateHigh(c) && !IsSurrogateLow(c)) return false;
        if (IsSurrogateHigh(c) && i + 1 < n && IsSurrogateLow(text[i + 1])) {
            char32_t v = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00);
            if (!PlainForShaping(v)) return false;
            // Steps over the low half, which would otherwise be judged as an unpaired surrogate.
            ++i;
        } else if (!table.Plain(0xFFFD)) {  // an unpaired surrogate reads as U+FFFD
            return false;
        }
    }
    return true;
}

bool NeedsShaping(std::u16string_view text, TParagraphDirection direction) {
    // The shortcut does not hold for a right-to-left paragraph, where even a lone full stop gets
    // the odd level 1.
    if (direction != TParagraphDirection::RightToLeft && PlainText(text)) return false;
    TShapedText t = ItemizeText(text, direction);
    // Text that is not plain need not be shaped after all: the runs decide.
    return std::any_of(t.Runs.begin(), t.Runs.end(), [](const TTextRun& r) { return r.Complex || r.RightToLeft; });
}

bool IsCombiningMark(char32_t c) {
    return IsMarkCategory(hb_unicode_general_category(hb_unicode_funcs_get_default(), c));
}

TShapedText ShapeText(std::u16string_view text, const TShapingFont& font, TParagraphDirection direction,
                      std::string_view language) {
    // The empty font map sends every code point to font 0, the one font given.
    return ShapeTextWithFonts(text, {&font}, {}, direction, language);
}

TShapedText ShapeTextWithFonts(std::u16string_view text, const std::vector<const TShapingFont*>& fonts,
                               const std::vector<int>& fontOfCodePoint, TParagraphDirection direction,
                               std::string_view language) {
    std::vector<TCodePoint> cps = DecodeUtf16(text);
    TShapedText result = Itemize(cps, direction, &fontOfCodePoint);
    // Without fonts the caller still gets the runs and their visual order, only no glyphs.
    if (result.Runs.empty() || fonts.empty()) return result;

    // Code point of every code unit, for the mark test on clusters.
    std::vector<int> cpOfUnit(text.size());
    // Both halves of a surrogate pair map to the same code point, so any unit offset can be looked
    // up.
    for (size_t i = 0; i < cps.size(); ++i)
        for (int u = 0; u < cps[i].Units; ++u) cpOfUnit[cps[i].Offset + u] = int(i);

    hb_unicode_funcs_t* uf = hb_unicode_funcs_get_default();
    // HarfBuzz reads the process locale the first time it is asked for the
    // default language (and keeps it); that first call must not run on two
    // threads at once.
    static const hb_language_t kDefaultLanguage = hb_language_get_default();
    hb_language_t lang =
        language.empty() ? kDefaultLanguage : hb_language_from_string(language.data(), int(language.size()));
    // One buffer serves all runs and is released by the unique_ptr, also when an exception leaves
    // the function.
    std::unique_ptr<hb_buffer_t, void (*)(hb_buffer_t*)> buffer(hb_buffer_create(), hb_buffer_destroy);
    hb_buffer_t* buf = buffer.get();
    const auto* units = reinterpret_cast<const uint16_t*>(text.data());
    int textLen = int(text.size());
    std::vector<int> clusters;

    for (TTextRun& run : result.Runs) {
        // An index outside fonts falls back to font 0, and the run keeps the corrected index for
        // its reader.
        if (run.Font < 0 || size_t(run.Font) >= fonts.size()) run.Font = 0;
        // A run whose font is missing keeps no glyphs.
        if (!fonts[size_t(run.Font)]) continue;
        const TShapingFont::TImpl& f = *fonts[size_t(run.Font)]->fImpl;
        hb_buffer_clear_contents(buf);
        // The whole text is passed with the run as a window into it, so HarfBuzz sees the
        // neighbouring characters, which matter for joining letters, and cluster values are
        // offsets in the whole text, not in the run.
        hb_buffer_add_utf16(buf, units, textLen, unsigned(run.Start), run.Length);
        hb_buffer_set_direction(buf, run.RightToLeft ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
        hb_buffer_set_script(buf, hb_script_t(run.Script));
        hb_buffer_set_language(buf, lang);
        unsigned flags = HB_BUFFER_FLAG_DEFAULT;
        // Only runs touching the ends of the text get these flags; an inner run has real context
        // on that side.
        if (run.Start == 0) flags |= HB_BUFFER_FLAG_BOT;
        if (run.Start + run.Length == textLen) flags |= HB_BUFFER_FLAG_EOT;
        hb_buffer_set_flags(buf, hb_buffer_flags_t(flags));
        // No feature list is given, so HarfBuzz applies its defaults for the script and language.
        hb_shape(f.font, buf, nullptr, 0);

        unsigned count = 0;
        const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &count);
        const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &count);
        if (!info || !pos) count = 0;

        clusters.clear();
        for (unsigned i = 0; i < count; ++i) clusters.push_back(int(info[i].cluster));
        // Sorted because a right-to-left run yields its clusters in descending order, and made
        // unique because several glyphs can share one; the binary search below needs the order.
        std::sort(clusters.begin(), clusters.end());
        clusters.erase(std::unique(clusters.begin(), clusters.end()), clusters.end());

        run.Glyphs.reserve(count);
        for (unsigned i = 0; i < count; ++i) {
            TShapedGlyph g;
            // After shaping, the codepoint field holds a glyph index and no longer a character.
            g.Glyph = uint16_t(info[i].codepoint);
            g.Advance = pos[i].x_advance;
            g.XOffset = pos[i].x_offset;
            g.YOffset = pos[i].y_offset;
            g.Cluster = int(info[i].cluster);
            g.ZeroWidth = pos[i].x_advance == 0;
            // The font's own glyph classes are asked first. A glyph not classed as a mark gets a
            // second chance below if it has no advance.
            g.Diacritic = hb_ot_layout_get_glyph_class(f.face, info[i].codepoint) == HB_OT_LAYOUT_GLYPH_CLASS_MARK;
            if (!g.Diacritic && g.ZeroWidth) {
                // A cluster ends where the next distinct one starts: with clusters 0, 1 and 4, a
                // glyph of cluster 1 covers units 1 to 3. The last cluster reaches to the end of
                // the run.
                auto next = std::upper_bound(clusters.begin(), clusters.end(), g.Cluster);
                int end = next == clusters.end() ? run.Start + run.Length : *next;
                end = std::min(end, textLen);
                // One mark among the cluster's characters is enough to call the zero-width glyph a
                // diacritic.
                for (int u = std::max(g.Cluster, 0); u < end && !g.Diacritic;) {
                    const TCodePoint& cp = cps[cpOfUnit[u]];
                    g.Diacritic = IsMarkCategory(hb_unicode_general_category(uf, cp.Value));
                    // Moves to the next whole code point, so a surrogate pair is tested once.
                    u = cp.Offset + cp.Units;
                }
            }
            run.Glyphs.push_back(g);
        }
    }
    return result;
}

}  // namespace qel
