#include "pdf/fonts/PdfToUnicode.h"

#include <algorithm>

#include "pdf/file/PdfWrite.h"

namespace qel {

void WriteToUnicodeCMap(TPdfWrite& W, std::string_view shortCut, const std::vector<uint16_t>& chars,
                        const std::vector<TUsedWide>& used, uint16_t firstGlyph, uint16_t lastGlyph) {
    constexpr size_t kBlock = 99;
    W.Add("/CIDInit/ProcSet findresource begin\n12 dict begin\nbegincmap\n/CIDSystemInfo\n<<\n/Registry (")
        .Add(shortCut)
        .Add("+0)\n/Ordering (UCS)\n/Supplement 0\n>> def\n/CMapName/")
        .Add(shortCut)
        .Add("+0 def\n/CMapType 2 def\n1 begincodespacerange\n<")
        .AddHex4(firstGlyph)
        .Add("> <")
        .AddHex4(lastGlyph)
        .Add(">\nendcodespacerange\n");
    const size_t count = std::min(chars.size(), used.size());
    for (size_t start = 0; start < count; start += kBlock) {
        const size_t end = std::min(count, start + kBlock);
        int mapped = 0;
        for (size_t i = start; i < end; ++i)
            if (used[i].Glyph != 0) ++mapped;
        W.Add(mapped).Add(" beginbfchar\n");
        for (size_t i = start; i < end; ++i) {
            if (used[i].Glyph == 0) continue;
            W.Add('<').AddHex4(used[i].Glyph).Add("> <").AddHex4(chars[i]).Add(">\n");
        }
        W.Add("endbfchar\n");
    }
    W.Add("endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend");
}

}  // namespace qel
