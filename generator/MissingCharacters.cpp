/*
 * Finds the characters of a text that no font can show and words the advice about them.
 * TMissingCharacterCheck selects a font into its own device context, asks about each character
 * once while that font stays selected, and gathers the failures of all texts in the sorted list
 * fMissing. The free functions work on such a list: one names its first characters, one maps it to
 * font packages, and one joins both into a message.
 */
#include "generator/MissingCharacters.h"

#include <algorithm>

#include "platform/fonts/DeviceContext.h"
#include "platform/fonts/Fonts.h"
#include "platform/fonts/TextFaces.h"
#include "platform/sys/Utf16.h"
#include "platform/text/CodePages.h"

namespace qel {
namespace {

// One past the last Unicode code point, U+10FFFF; fAsked has one flag for each value below it.
constexpr char32_t kCodePoints = 0x110000;

// Characters that draw nothing visible or are no character: they are never
// asked of a font.
bool NotAsked(char32_t c) {
    return c <= 0x20 || (c >= 0x7F && c <= 0xA0) || c == 0xAD || c == 0x034F || c == 0x061C || c == 0x1680 ||
           (c >= 0x180B && c <= 0x180F) || (c >= 0x2000 && c <= 0x200F) || (c >= 0x2028 && c <= 0x202F) ||
           (c >= 0x205F && c <= 0x206F) || c == 0x3000 || (c >= 0xD800 && c <= 0xDFFF) ||
           (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF || (c >= 0x1BCA0 && c <= 0x1BCA3) ||
           (c >= 0xE0000 && c <= 0xE0FFF);
}

bool IsCjk(char32_t c) {
    return (c >= 0x1100 && c <= 0x11FF) || (c >= 0x2E80 && c <= 0x2FDF) || (c >= 0x2FF0 && c <= 0x33FF) ||
           (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA960 && c <= 0xA97F) ||
           (c >= 0xAC00 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
           (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x1B000 && c <= 0x1B16F) || (c >= 0x20000 && c <= 0x3FFFF);
}

// Private use and noncharacters: no font package has them.
bool NoPackageHas(char32_t c) {
    // The last test catches the final two code points of every plane: 0x1FFFE & 0xFFFE is 0xFFFE.
    return (c >= 0xE000 && c <= 0xF8FF) || c >= 0xF0000 || (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE;
}

std::string CodePointName(char32_t c) {
    static const char* kDigits = "0123456789ABCDEF";
    std::string hex;
    // Writes digits from the right until the value is used up and there are at least four: 0x41
    // gives U+0041, 0x1F600 gives U+1F600.
    for (char32_t v = c; v != 0 || hex.size() < 4; v >>= 4) hex.insert(hex.begin(), kDigits[v & 15]);
    return "U+" + hex;
}

}  // namespace

TMissingCharacterCheck::TMissingCharacterCheck() : fDC(std::make_unique<TDeviceContext>()) {}

TMissingCharacterCheck::~TMissingCharacterCheck() {
    const HFONT font = fDC->SelectedFont();
    // A font must not be deleted while it is selected, so the stock font takes its place first.
    SelectObject(*fDC, GetStockFont());
    DeleteObject(font);
}

// The key is the name, bold and italic, and the character set. Size, underline and strikeout are
// left out, so fonts differing in those alone share one selection and its answers; the height
// below is fixed for the same reason.
void TMissingCharacterCheck::Select(const TGeneratorFont& font) {
    std::u16string key = font.Name;
    key.push_back(char16_t(font.Style & 3));
    key.push_back(char16_t(font.CharSet));
    if (key == fFont && fDC->SelectedFont() != HFONT{}) return;
    TLogFont lf;
    lf.lfHeight = -100;
    lf.lfWeight = (font.Style & 1) ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = (font.Style & 2) ? 1 : 0;
    lf.lfCharSet = font.CharSet;
    lf.lfFaceName = font.Name;
    const HFONT old = SelectObject(*fDC, CreateFontIndirect(lf));
    DeleteObject(old);
    fFont = std::move(key);
    // The flags belong to the font before. fMissing is kept, as it collects over all fonts.
    fAsked.assign(size_t(kCodePoints), false);
}

void TMissingCharacterCheck::Check(const TGeneratorFont& font, std::u16string_view text) {
    bool selected = false;
    for (size_t i = 0; i < text.size();) {
        char32_t c;
        i += size_t(CodePointAt(text, i, c));
        if (NotAsked(c)) continue;
        // The font is realised only for a text with something to ask.
        if (!selected) {
            Select(font);
            selected = true;
        }
        // Read after Select, which gives fAsked its size and clears it for a new font.
        if (fAsked[size_t(c)]) continue;
        fAsked[size_t(c)] = true;
        TCharacterFace face;
        // Glyph 0 is a font's sign for a missing character, so it counts as a failure even when a
        // face was found.
        if (GetCharacterFace(*fDC, c, face) && face.Glyph != 0) continue;
        Add(c);
    }
}

void TMissingCharacterCheck::Add(char32_t c) {
    if (c >= kCodePoints || NotAsked(c)) return;
    // Keeps the list in code point order and without duplicates, also when the same character
    // fails in a second font.
    const auto at = std::lower_bound(fMissing.begin(), fMissing.end(), c);
    if (at == fMissing.end() || *at != c) fMissing.insert(at, c);
}

std::string MissingCharactersList(std::u32string_view chars, size_t shown) {
    std::string out;
    const size_t n = std::min(chars.size(), shown);
    for (size_t i = 0; i < n; ++i) {
        if (i > 0) out += ", ";
        std::u16string one;
        AppendCodePoint(one, chars[i]);
        out += "\"" + Utf16ToUtf8(one) + "\" (" + CodePointName(chars[i]) + ")";
    }
    // Counts the remainder: three characters with shown at 2 end in " and 1 more".
    if (chars.size() > n) out += " and " + std::to_string(chars.size() - n) + " more";
    return out;
}

// The order of the result matters: callers write "or" before fonts-symbola, which relies on
// fonts-noto-color-emoji standing right before it. Characters no package has are passed over, so
// the result can be empty.
std::vector<std::string> FontPackagesFor(std::u32string_view chars) {
    bool cjk = false, emoji = false, other = false;
    for (char32_t c : chars) {
        if (NoPackageHas(c)) continue;
        if (IsCjk(c))
            cjk = true;
        else if (IsPictograph(c))
            emoji = true;
        else
            other = true;
    }
    std::vector<std::string> packages;
    if (cjk) packages.push_back("fonts-noto-cjk");
    if (other) packages.push_back("fonts-noto-core");
    if (emoji) {
        packages.push_back("fonts-noto-color-emoji");
        packages.push_back("fonts-symbola");
    }
    return packages;
}

std::string MissingCharactersMessage(std::u32string_view chars) {
    std::string out = chars.size() == 1 ? "no installed font has the character "
                                        : "no installed font has " + std::to_string(chars.size()) + " characters: ";
    out += MissingCharactersList(chars);
    const std::vector<std::string> packages = FontPackagesFor(chars);
    // Without a package to suggest, for example for private use characters alone, the message ends
    // after the list.
    if (packages.empty()) return out;
    std::string install;
    for (const std::string& p : packages) {
        // CJK and emoji together read "fonts-noto-cjk and fonts-noto-color-emoji or
        // fonts-symbola".
        if (p == "fonts-symbola")
            install += " or ";
        else if (!install.empty())
            install += " and ";
        install += p;
    }
    return out + "; installing " + install + " would help";
}

}  // namespace qel
