// Code pages: conversions between UTF-16, UTF-8 and the Windows ANSI code
// pages, the system ANSI code page and the lead bytes of double-byte pages.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qel {

constexpr int CP_WINDOWS_1252 = 1252;

// The code page of byte-string text when a document is given none: 1252,
// whatever the locale, so that a program writes the same file everywhere.
int SystemAnsiCodePage();
// Makes SystemAnsiCodePage report cp (0 returns to 1252).
void OverrideSystemAnsiCodePage(int cp);
// The ANSI code page Windows would choose for a locale name such as
// "zh_CN.UTF-8": zh_CN -> 936, zh_TW -> 950, ja -> 932, ...; 1252 otherwise.
int AnsiCodePageOfLocale(std::string_view locale);

// True when b begins a double-byte character in codePage.
bool IsLeadByte(int codePage, uint8_t b);
// True when some byte of text is a lead byte of codePage.
bool HasLeadByte(int codePage, std::string_view text);
// The same for the code page SystemAnsiCodePage reports.
bool HasSystemLeadByte(std::string_view text);

// Conversions; characters that cannot be converted become '?' (or U+FFFD),
// a surrogate pair one '?'.
std::u16string AnsiToUnicode(int codePage, std::string_view text);
std::string UnicodeToAnsi(int codePage, std::u16string_view text);

// UTF-8 <-> UTF-16. Malformed input becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);
inline std::u16string Utf8ToUtf16(std::u8string_view text) {
    return Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
}
std::string Utf16ToUtf8(std::u16string_view text);
bool IsValidUtf8(std::string_view text);
// The code point of the UTF-8 sequence at s[i] and its length (at least 1),
// or -1 for a malformed one; Utf8ToUtf16 reads text this way.
int32_t DecodeUtf8Sequence(std::string_view s, size_t i, size_t& len);

// The Unicode character of a code page 1252 byte (0x81, 0x8D, 0x8F, 0x90 and
// 0x9D map to themselves, as Windows does); 0 when b is not in the table.
char16_t WinAnsiToUnicode(uint8_t b);
// The code page 1252 byte of a character, or -1.
int UnicodeToWinAnsi(char16_t c);

}  // namespace qel
