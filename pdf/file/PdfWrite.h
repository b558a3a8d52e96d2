// TPdfWrite: the buffered writer through which every byte of a PDF file or
// stream passes, with the number, string, name, hex and date formats.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/sys/DateTime.h"
#include "platform/sys/Streams.h"

namespace qel {

class TPdfFileDocument;
class TPdfEncryption;
class TPdfWinAnsiUse;

// Which font the glyph writer last selected.
enum class TPdfAddGlyphFont { fNone, fMain, fFallBack };

class TPdfWrite {
public:
    // The writer never owns the stream; destination may be null.
    TPdfWrite(TPdfFileDocument* destination, TStream* destStream);
    TPdfWrite(const TPdfWrite&) = delete;
    TPdfWrite& operator=(const TPdfWrite&) = delete;

    // Absolute destination offset of the next byte.
    int Position() const { return fDestStreamPosition + int(B - Tmp); }
    // Flushes the buffer to the stream.
    TPdfWrite& Save();
    // The whole output as a byte string (for writers over a private stream).
    std::string ToPDFString();

    TPdfWrite& Add(char c);
    TPdfWrite& Add(int value);
    TPdfWrite& AddWithSpace(int value);
    // value (0 if negative) as exactly digitCount digits, then a space.
    TPdfWrite& Add(int value, int digitCount);
    // 2 decimals, trailing zeros trimmed.
    TPdfWrite& Add(double value);
    // As Add(double), "0" below 0.01 in magnitude, then a space.
    TPdfWrite& AddWithSpace(double value);
    // Exactly decimals decimals, nothing trimmed, then a space.
    TPdfWrite& AddWithSpace(double value, unsigned decimals);
    TPdfWrite& Add(std::string_view text);
    TPdfWrite& Add(const char* text, int len);
    TPdfWrite& AddHex(std::string_view bin);
    TPdfWrite& AddHex4(uint32_t wordValue);
    TPdfWrite& AddUnicodeHex(const char16_t* pw, int wideCharCount);
    TPdfWrite& AddToUnicodeHex(std::string_view text);
    TPdfWrite& AddEscape(const char* text, int textLen);
    TPdfWrite& AddEscapeContent(std::string_view text);
    TPdfWrite& AddEscapeName(const char* text);
    // Records each byte in font when that is given.
    TPdfWrite& AddEscapeText(const char* text, TPdfWinAnsiUse* font);
    TPdfWrite& AddColorStr(uint32_t color);
    void AddRGB(const char* p, int pInc, int count);
    TPdfWrite& AddIntegerBin(int value, unsigned byteSize);
    // "YYYY-MM-DDTHH:mm:SS" of a local date-time with its UTC offset
    // ("Z" or "+08:00").
    TPdfWrite& AddIso8601(TDateTime dateTime);

    TPdfFileDocument* Doc() const { return fDoc; }
    // The handler that encrypts the strings written here, or null: none for
    // the document, or this writer fills a stream encrypted as a whole.
    TPdfEncryption* Encryption() const;
    void SetEncryptStrings(bool v) { fEncryptStrings = v; }
    int CodePage() const { return fCodePage; }
    TPdfAddGlyphFont AddGlyphFont() const { return fAddGlyphFont; }
    void SetAddGlyphFont(TPdfAddGlyphFont f) { fAddGlyphFont = f; }
    // The font of the open glyph string, compared only.
    const TPdfWinAnsiUse* GlyphRunFont() const { return fGlyphRunFont; }
    void SetGlyphRunFont(const TPdfWinAnsiUse* f) { fGlyphRunFont = f; }

private:
    // Room past the flush limit for the longest formatted number.
    static constexpr int kBufSize = 576;
    static constexpr int kFlushLimit = 511;

    // Flushes when no more than room bytes are free before the flush limit.
    void Need(int room) {
        if (BEnd - B <= room) Save();
    }
    void AddFormatted(const char* s, int len);
    void WriteDirect(const char* p, int len);

    char* B;
    char* BEnd;
    char* BEnd4;
    TStream* fDestStream;
    int fDestStreamPosition;
    int fCodePage;
    TPdfAddGlyphFont fAddGlyphFont = TPdfAddGlyphFont::fNone;
    const TPdfWinAnsiUse* fGlyphRunFont = nullptr;
    TPdfFileDocument* fDoc;
    bool fEncryptStrings = true;
    char Tmp[kBufSize];
};

// Writes value in fixed point with decimals digits after the point (no point
// when 0), halves away from zero, no trimming; returns the length written to
// out (which must hold 64 bytes).
int FormatFixed(double value, unsigned decimals, char* out);

// "D:YYYYMMDDHHmmSS" of a local date-time with its UTC offset ("Z" or
// "+08'00'").
std::string DateTimeToPdfDate(TDateTime value);
// Reads a date in any form PDF allows, as local time: "D:" optional, the
// year required, each later field optional (month and day default to 1),
// then "Z", or "+" or "-" with the hours and optional minutes of the offset,
// apostrophes optional. A date with no offset is taken as local time.
// Raises EConvertError "Invalid argument to date encode".
TDateTime PdfDateToDateTime(std::string_view text);

inline TPdfWrite& TPdfWrite::AddHex4(uint32_t wordValue) {
    // One room check for the four digits.
    static constexpr char kDigits[] = "0123456789ABCDEF";
    if (B >= BEnd4) Save();
    B[0] = kDigits[(wordValue >> 12) & 15];
    B[1] = kDigits[(wordValue >> 8) & 15];
    B[2] = kDigits[(wordValue >> 4) & 15];
    B[3] = kDigits[wordValue & 15];
    B += 4;
    return *this;
}

}  // namespace qel
