// TrueType fonts built in memory for tests: empty glyphs with chosen
// advances and cmap subtables of format 4 or 12.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace qeltest {

struct TTinyCmap {
    uint16_t Platform = 3;
    uint16_t Encoding = 1;
    uint16_t Format = 4;  // 4 (characters up to U+FFFF) or 12
    // Character to glyph. Format 4 sorts them; format 12 writes one group
    // per entry in the given order, so a test can make an unsorted table.
    std::vector<std::pair<char32_t, uint16_t>> Map;
};

struct TTinyFont {
    uint16_t UnitsPerEm = 1000;
    std::vector<uint16_t> Advances = {500};  // one per glyph, glyph 0 first
    std::vector<TTinyCmap> Cmaps;
};

// Big-endian fields appended to b.
void Put16(std::string& b, uint32_t v);
void Put32(std::string& b, uint32_t v);

// An sfnt file of the given tables (tag to bytes), with a zero checksum.
std::string BuildSfnt(const std::map<std::string, std::string>& tables);

// The font file; without a name table, so the font engine names the family
// after the file it is stored in.
std::string BuildTinyFont(const TTinyFont& font);

// Writes the font as <dir>/<family>.ttf and makes it available to the
// process; true when one face was added.
bool InstallTinyFont(const std::string& dir, const std::string& family, const TTinyFont& font);

}  // namespace qeltest
