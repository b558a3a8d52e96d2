/*
 * Both public functions write a CMap as text in a fixed order: WriteHead, the code space range,
 * blocks of bfchar entries, then WriteTail. WriteHead stops just after the opening "<" of the code
 * space line, so the caller must write the range next. The number of entries stands before each
 * block, so entries are counted or collected before they are written.
 */
#include "pdf/fonts/PdfToUnicode.h"

#include <algorithm>

#include "pdf/file/PdfWrite.h"
#include "platform/sys/Utf16.h"
#include "platform/text/CodePages.h"

namespace qel {
namespace {

// A bfchar block may hold at most 100 entries, so this stays within the limit.
constexpr size_t kBlock = 99;

void WriteHead(TPdfWrite& W, std::string_view shortCut) {
    W.Add("/CIDInit/ProcSet findresource begin\n12 dict begin\nbegincmap\n/CIDSystemInfo\n<<\n/Registry (")
        .Add(shortCut)
        .Add("+0)\n/Ordering (UCS)\n/Supplement 0\n>> def\n/CMapName/")
        .Add(shortCut)
        .Add("+0 def\n/CMapType 2 def\n1 begincodespacerange\n<");
}

void WriteTail(TPdfWrite& W) { W.Add("endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend"); }

void WriteHex2(TPdfWrite& W, unsigned v) {
    static const char kHex[] = "0123456789ABCDEF";
    W.Add(kHex[(v >> 4) & 15]).Add(kHex[v & 15]);
}

// The UTF-16BE digits of a character; an unpaired surrogate, which is no
// text, as U+FFFD.
void WriteUtf16Hex(TPdfWrite& W, char32_t c) {
    // U+1F600 becomes D83DDE00. Values past U+10FFFF are also written as FFFD, since they have no
    // UTF-16 form.
    if (c > 0xFFFF && c <= 0x10FFFF)
        W.AddHex4(HighSurrogateOf(c)).AddHex4(LowSurrogateOf(c));
    else if (c > 0xFFFF || IsHighSurrogate(c) || IsLowSurrogate(c))
        W.AddHex4(0xFFFD);
    else
        W.AddHex4(uint16_t(c));
}

}  // namespace

void WriteToUnicodeCMap(TPdfWrite& W, std::string_view shortCut, const std::vector<char32_t>& chars,
                        const std::vector<TUsedWide>& used, uint16_t firstGlyph, uint16_t lastGlyph,
                        const std::map<uint16_t, std::u32string>& shapedTexts) {
    WriteHead(W, shortCut);
    W.AddHex4(firstGlyph).Add("> <").AddHex4(lastGlyph).Add(">\nendcodespacerange\n");
    const size_t count = std::min(chars.size(), used.size());
    for (size_t start = 0; start < count; start += kBlock) {
        const size_t end = std::min(count, start + kBlock);
        int mapped = 0;
        // This must skip the same entries as the writing loop below, or the announced count would
        // not match the block.
        for (size_t i = start; i < end; ++i)
            if (used[i].Glyph != 0) ++mapped;
        W.Add(mapped).Add(" beginbfchar\n");
        for (size_t i = start; i < end; ++i) {
            if (used[i].Glyph == 0) continue;
            W.Add('<').AddHex4(used[i].Glyph).Add("> <");
            WriteUtf16Hex(W, chars[i]);
            W.Add(">\n");
        }
        W.Add("endbfchar\n");
    }
    // Points at the texts inside shapedTexts instead of copying them; they are used up before the
    // function returns.
    std::vector<std::pair<uint16_t, const std::u32string*>> extra;
    if (!shapedTexts.empty()) {
        // One flag for every 16-bit glyph number, so no index can fall outside. Glyph 0 stays
        // unmarked because it stands for a character without a glyph.
        std::vector<bool> mapped(65536, false);
        for (size_t i = 0; i < count; ++i) mapped[used[i].Glyph] = used[i].Glyph != 0;
        for (const auto& [glyph, text] : shapedTexts)
            if (!text.empty() && !mapped[glyph]) extra.emplace_back(glyph, &text);
    }
    // These entries were filtered beforehand, so every block but the last is full. They come in
    // ascending glyph order, as the map yields them.
    for (size_t start = 0; start < extra.size(); start += kBlock) {
        const size_t end = std::min(extra.size(), start + kBlock);
        W.Add(int(end - start)).Add(" beginbfchar\n");
        for (size_t i = start; i < end; ++i) {
            W.Add('<').AddHex4(extra[i].first).Add("> <");
            for (char32_t c : *extra[i].second) WriteUtf16Hex(W, c);
            W.Add(">\n");
        }
        W.Add("endbfchar\n");
    }
    WriteTail(W);
}

void WriteWinAnsiToUnicodeCMap(TPdfWrite& W, std::string_view shortCut, const std::bitset<256>& used) {
    std::vector<std::pair<uint8_t, char16_t>> entries;
    // c is an int so that the loop can pass 255. A code for which WinAnsiToUnicode gives 0 gets no
    // entry, and filtering here keeps the block counts exact.
    for (int c = 32; c <= 255; ++c)
        if (used.test(size_t(c)))
            if (char16_t u = WinAnsiToUnicode(uint8_t(c))) entries.emplace_back(uint8_t(c), u);
    WriteHead(W, shortCut);
    // Completes the "<" that WriteHead left open.
    W.Add("00> <FF>\nendcodespacerange\n");
    for (size_t start = 0; start < entries.size(); start += kBlock) {
        const size_t end = std::min(entries.size(), start + kBlock);
        W.Add(int(end - start)).Add(" beginbfchar\n");
        for (size_t i = start; i < end; ++i) {
            W.Add('<');
            WriteHex2(W, entries[i].first);
            W.Add("> <").AddHex4(entries[i].second).Add(">\n");
        }
        W.Add("endbfchar\n");
    }
    WriteTail(W);
}

}  // namespace qel
