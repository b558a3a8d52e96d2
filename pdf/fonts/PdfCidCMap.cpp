/*
 * Writes a CMap as PostScript text straight to the output: a fixed header around the name, the
 * code entries in blocks, and a fixed trailer.
 */
#include "pdf/fonts/PdfCidCMap.h"

#include <algorithm>

#include "pdf/file/PdfWrite.h"

namespace qel {

void WriteByteToCidCMap(TPdfWrite& W, std::string_view name, const std::vector<std::pair<uint8_t, uint16_t>>& codes) {
    static const char kHex[] = "0123456789ABCDEF";
    constexpr size_t kBlock = 100;
    W.Add(
         "/CIDInit/ProcSet findresource begin\n12 dict begin\nbegincmap\n/CIDSystemInfo\n<<\n"
         "/Registry (Adobe)\n/Ordering (Identity)\n/Supplement 0\n>> def\n/CMapName/")
        .Add(name)
        .Add(" def\n/CMapType 1 def\n1 begincodespacerange\n<00> <FF>\nendcodespacerange\n");
    for (size_t start = 0; start < codes.size(); start += kBlock) {
        // 250 pairs give blocks of 100, 100 and 50, each opened with its own count; an empty list
        // writes no block.
        const size_t end = std::min(codes.size(), start + kBlock);
        W.Add(int(end - start)).Add(" begincidchar\n");
        for (size_t i = start; i < end; ++i) {
            uint8_t c = codes[i].first;
            // Code 0x4A with CID 300 is written as 4A in angle brackets, then 300 in decimal.
            W.Add('<').Add(kHex[c >> 4]).Add(kHex[c & 15]).Add("> ").Add(int(codes[i].second)).Add('\n');
        }
        W.Add("endcidchar\n");
    }
    W.Add("endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend");
}

}  // namespace qel
