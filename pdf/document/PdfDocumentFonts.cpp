// The document's font registry and installed TrueType family names.
#include <algorithm>
#include <future>

#include "pdf/document/PdfDocument.h"
#include "pdf/file/PdfDictionary.h"
#include "pdf/fonts/PdfFontTrueType.h"
#include "platform/compress/Crc32c.h"
#include "platform/fonts/FontLibrary.h"
#include "platform/fonts/Fonts.h"
#include "platform/sys/AsciiCase.h"
#include "platform/sys/ThreadPool.h"
#include "platform/text/CodePages.h"

namespace qel {
namespace {

// Keeps the document's registered fonts and a sorted list of installed TrueType family names, and
// answers lookups in both. The family list is made on a pool worker if StartInstalledFonts ran
// first, otherwise on first use, and EnsureInstalledFonts is where it is taken over and published.
// Lookups by family name are binary searches, so the list must stay in the order this comparison
// gives. Registered fonts are searched in order of registration and the first match wins.
bool LessNoCase(const std::string& a, const std::string& b) { return CompareAsciiNoCase(a, b) < 0; }

// Case folding of UTF-16 text for characters below 256.
char16_t FoldLow(char16_t c) {
    // Lower and upper case lie 32 apart in both ranges, so 0xE9 becomes 0xC9. 0xF7 is the division
    // sign, not a letter, and 0xFF stays out because its capital lies above 255.
    if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) return char16_t(c - 32);
    return c;
}

// Face names may come from fixed arrays padded with NULs, so both are cut at the first NUL before
// their lengths are compared. Without a NUL the whole view counts.
bool SameFaceName(std::u16string_view a, std::u16string_view b) {
    a = a.substr(0, a.find(u'\0'));
    b = b.substr(0, b.find(u'\0'));
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldLow(a[i]) != FoldLow(b[i])) return false;
    return true;
}

// A read that would pass the end gives 0 instead of failing, so callers need their own bounds
// check where 0 is a plausible value.
uint16_t BigEndian16(const std::string& s, size_t at) {
    return at + 1 < s.size() ? uint16_t(uint8_t(s[at]) << 8 | uint8_t(s[at + 1])) : 0;
}

// The PostScript name (name ID 6, Windows Unicode English) of the font in dc.
std::string PostScriptName(const TDeviceContext& dc) {
    std::string table;
    if (!ReadFontTable(dc, "name", table) || table.size() < 6) return {};
    if (BigEndian16(table, 0) != 0) return {};
    uint16_t count = BigEndian16(table, 2);
    uint16_t storage = BigEndian16(table, 4);
    for (size_t i = 0; i < count; ++i) {
        // Records of 12 bytes follow the 6-byte header, so record 2 starts at 6 + 2 * 12 = 30. A
        // count larger than the table can hold ends the search at the first record that doesn't
        // fit.
        size_t r = 6 + i * 12;
        if (r + 12 > table.size()) break;
        if (BigEndian16(table, r) != 3 || BigEndian16(table, r + 2) != 1 || BigEndian16(table, r + 4) != 0x0409 ||
            BigEndian16(table, r + 6) != 6)
            continue;
        // The string offset in a record counts from the storage area, not from the start of the
        // table.
        size_t len = BigEndian16(table, r + 8), off = size_t(storage) + BigEndian16(table, r + 10);
        if (off + len > table.size()) return {};
        std::u16string name;
        // Takes whole 16-bit units only; the last byte of an odd length is dropped.
        for (size_t k = 0; k + 1 < len; k += 2) name.push_back(char16_t(BigEndian16(table, off + k)));
        return Utf16ToUtf8(name);
    }
    return {};
}

// The names of enumerated families as the document lists them: no
// vertical (@) forms, sorted with ASCII case ignored.
std::vector<std::string> FamilyNames(const std::vector<TEnumLogFont>& fonts) {
    std::vector<std::string> names;
    for (const TEnumLogFont& f : fonts) {
        std::u16string face = f.elfLogFont.lfFaceName;
        face = face.substr(0, face.find(u'\0'));
        if (face.empty() || face[0] == u'@') continue;
        std::string name = Utf16ToUtf8(face);
        // Compares with the previous name only, so a family enumerated several times in a row is
        // listed once.
        if (names.empty() || names.back() != name) names.push_back(name);
    }
    std::sort(names.begin(), names.end(), LessNoCase);
    return names;
}

// Every installed TrueType family; reads no document state, so that a
// worker can make the list.
std::vector<std::string> InstalledFamilies() {
    TDeviceContext dc;
    TLogFont filter;
    filter.lfCharSet = DEFAULT_CHARSET;
    return FamilyNames(EnumFontFamiliesEx(dc, filter));
}

// Position of name in a sorted list, ASCII case ignored; -1 when absent.
int IndexIn(const std::vector<std::string>& names, std::string_view name) {
    // An empty list makes hi -1, so the loop is skipped and the result is -1. The names must be
    // sorted by CompareAsciiNoCase, or the halving can miss a name that is there.
    int lo = 0, hi = int(names.size()) - 1;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        int c = CompareAsciiNoCase(names[size_t(mid)], name);
        if (c == 0) return mid;
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return -1;
}

int FallBackIndexIn(const std::vector<std::string>& names) {
    int index = IndexIn(names, "Arial Unicode MS");
    if (index < 0) index = IndexIn(names, "Lucida Sans Unicode");
    // The last resort is case-sensitive and takes the first hit in sorted order; the index test in
    // the loop condition keeps an earlier match and stops at the first new one.
    for (size_t i = 0; index < 0 && i < names.size(); ++i)
        if (names[i].find("Unicode") != std::string::npos) index = int(i);
    return index;
}

}  // namespace

void TPdfDocument::ChooseFontFallBack() {
    TLogFont filter;
    filter.lfCharSet = DEFAULT_CHARSET;
    // Arial Unicode MS, else Lucida Sans Unicode, else the first family
    // whose name holds "Unicode": all are among the families holding it in
    // any case, found in the same order as in the whole list.
    const std::vector<std::string> names = FamilyNames(EnumFontFamiliesHolding(*FDC, filter, "unicode"));
    const int index = FallBackIndexIn(names);
    // Keeps the name, not the index, because the index counts in this short list.
    // EnsureInstalledFonts looks the name up again in the full list.
    fFontFallBackEarlyName = index < 0 ? std::string() : names[size_t(index)];
}

void TPdfDocument::StartInstalledFonts(TThreadPool& pool) {
    // Does nothing when the list is ready or a job is already pending, so repeated calls don't
    // enumerate twice.
    if (fInstalledFontsReady.load(std::memory_order_acquire) || fInstalledFontsJob.valid()) return;
    fInstalledFontsJob = pool.Submit([] { return InstalledFamilies(); });
    // A second worker reads half the font files meanwhile.
    if (pool.WorkerCount() > 1) pool.Submit([] { TFontLibrary::Instance().ReadInstalledFilesBackwards(); });
}

void TPdfDocument::EnsureInstalledFonts() const {
    Settle();
    if (fInstalledFontsReady.load(std::memory_order_acquire)) return;
    std::vector<std::string> names;
    if (fInstalledFontsJob.valid()) {
        try {
            names = fInstalledFontsJob.get();
        } catch (const std::future_error&) {
            // The save's workers stopped before the job ran.
            names = InstalledFamilies();
        }
    } else {
        names = InstalledFamilies();
    }
    FTrueTypeFonts = std::move(names);
    fFontFallBackIndex = fFontFallBackEarlyName.empty() ? -1 : IndexIn(FTrueTypeFonts, fFontFallBackEarlyName);
    // Set last: the release store pairs with the acquire loads, so a thread that sees the flag
    // also sees the finished list and fall-back index.
    fInstalledFontsReady.store(true, std::memory_order_release);
}

const std::vector<std::string>& TPdfDocument::TrueTypeFonts() const {
    EnsureInstalledFonts();
    return FTrueTypeFonts;
}

void TPdfDocument::StartFontPrograms(TThreadPool& pool) {
    // The fonts with the most characters first: their subsets take longest.
    // Only WinAnsi fonts embed (a sibling lists the font's whole table).
    std::vector<TPdfFontTrueType*> fonts;
    for (auto& f : FFontList) {
        auto* tt = dynamic_cast<TPdfFontTrueType*>(f.get());
        if (tt && tt->TrueTypeFontsIndex() != 0 && !tt->Unicode()) fonts.push_back(tt);
    }
    // Equal counts keep their registration order. With 40, 900 and 300 used characters, 300 and 40
    // go to the pool in that order and the caller makes 900. The pool's share is submitted first
    // so that it runs alongside.
    std::stable_sort(fonts.begin(), fonts.end(), [](TPdfFontTrueType* a, TPdfFontTrueType* b) {
        return a->UsedWideChar().size() > b->UsedWideChar().size();
    });
    // The caller makes the largest itself: it would only wait meanwhile.
    for (size_t i = 1; i < fonts.size(); ++i) fonts[i]->StartEmbedding(&pool);
    if (!fonts.empty()) fonts[0]->StartEmbedding(nullptr);
}

void TPdfDocument::RegisterFont(TPdfFont* font) {
    Settle();
    // The number is the list size before the font is added, so the first font is F0 and names stay
    // unique while the list only grows. The list takes ownership of the font.
    font->SetShortCut("F" + std::to_string(FFontList.size()));
    font->Data()->AddItem("Name", std::string_view(font->ShortCut()));
    FFontList.emplace_back(font);
}

TPdfFont* TPdfDocument::GetRegisteredStandardFont(std::string_view name) const {
    Settle();
    for (auto& f : FFontList)
        if (f->TrueTypeFontsIndex() == 0 && f->Name() == name) return f.get();
    return nullptr;
}

TPdfFontTrueType* TPdfDocument::GetRegisteredTrueTypeFont(int fontIndex, uint8_t style, int charSet) const {
    Settle();
    if (fontIndex < 0) return nullptr;
    for (auto& f : FFontList) {
        auto* tt = dynamic_cast<TPdfFontTrueType*>(f.get());
        // Index, style and character set must all agree, so one family can be registered several
        // times. Unicode siblings are passed over.
        if (tt && tt->TrueTypeFontsIndex() == fontIndex && !tt->Unicode() && tt->Style() == style &&
            tt->LogFont().lfCharSet == uint8_t(charSet))
            return tt;
    }
    return nullptr;
}

TPdfFontTrueType* TPdfDocument::GetRegisteredTrueTypeFontByLogFont(const TLogFont& lf) const {
    Settle();
    for (auto& f : FFontList) {
        auto* tt = dynamic_cast<TPdfFontTrueType*>(f.get());
        // Only weight, italic and face name are compared; a difference in size or character set
        // still finds the font.
        if (tt && tt->TrueTypeFontsIndex() != 0 && !tt->Unicode() && tt->LogFont().lfWeight == lf.lfWeight &&
            tt->LogFont().lfItalic == lf.lfItalic && SameFaceName(tt->LogFont().lfFaceName, lf.lfFaceName))
            return tt;
    }
    return nullptr;
}

int TPdfDocument::GetTrueTypeFontIndex(std::string_view name) {
    EnsureInstalledFonts();
    // Remembers the last name found, which saves the search when the same font is asked for
    // repeatedly. Misses aren't remembered, and an empty name means nothing is.
    if (!FTrueTypeFontLastName.empty() && CompareAsciiNoCase(name, FTrueTypeFontLastName) == 0)
        return FTrueTypeFontLastIndex;
    int index = IndexIn(FTrueTypeFonts, name);
    if (index >= 0) {
        FTrueTypeFontLastName = std::string(name);
        FTrueTypeFontLastIndex = index;
    }
    return index;
}

bool TPdfDocument::AddTrueTypeFont(std::string_view name) {
    Settle();
    if (GetTrueTypeFontIndex(name) >= 0) return false;
    FTrueTypeFonts.emplace_back(name);
    std::sort(FTrueTypeFonts.begin(), FTrueTypeFonts.end(), LessNoCase);
    // Sorting shifts the families behind the new one: adding C to B, D moves D from 1 to 2. The
    // remembered index could then be wrong, so it is dropped, and callers must not keep indexes
    // across this call.
    FTrueTypeFontLastName.clear();
    return true;
}

TDeviceContext* TPdfDocument::GetDCWithFont(TPdfFontTrueType* font) {
    Settle();
    TDeviceContext& dc = *FontDC();
    // Selected already: nothing to swap.
    if (fHasSelectedDCFont && dc.SelectedFont() == font->Handle() && font->Handle() != HFONT{}) return &dc;
    // Puts the original font back before selecting the next, so fSelectedDCFontOld keeps holding
    // the context's own font and not one of the document's.
    if (fHasSelectedDCFont) SelectObject(dc, fSelectedDCFontOld);
    fSelectedDCFontOld = SelectObject(dc, font->Handle());
    fHasSelectedDCFont = true;
    return &dc;
}

// Builds the name from printable ASCII without spaces plus a style suffix: "Times New Roman" with
// style 1 gives "TimesNewRoman,Bold". An index out of range leaves only the suffix, if any.
std::string TPdfDocument::TrueTypeFontName(int fontIndex, uint8_t style, TPdfFontTrueType* font) {
    EnsureInstalledFonts();
    std::string name =
        fontIndex >= 0 && fontIndex < int(FTrueTypeFonts.size()) ? FTrueTypeFonts[size_t(fontIndex)] : std::string();
    std::string source = name;
    bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return uint8_t(c) < 0x80; });
    if (!ascii && font) {
        source = PostScriptName(*GetDCWithFont(font));
        // A font without a usable PostScript name keeps its family name.
        if (source.empty()) source = name;
    }
    std::string result;
    bool high = false;
    for (char c : source) {
        auto b = uint8_t(c);
        if (b >= 0x80) high = true;
        if (b > 0x20 && b < 0x7F) result.push_back(c);
    }
    if (high) {
        // The loop dropped the non-ASCII bytes, so names differing only there would look alike.
        // Eight hex digits of a checksum over the full source, highest first, tell them apart.
        uint32_t crc = Crc32c(0, source);
        for (int shift = 28; shift >= 0; shift -= 4) result.push_back("0123456789abcdef"[(crc >> shift) & 15]);
    }
    // Both bits must be tested first, or style 3 would end as Italic.
    if ((style & 3) == 3)
        result += ",BoldItalic";
    else if (style & 2)
        result += ",Italic";
    else if (style & 1)
        result += ",Bold";
    return result;
}

}  // namespace qel
