// Arbitrary UTF-8 or UTF-16 text laid out by the text flow with options
// from the first bytes, the document saved to memory.
#include <cstdint>

#include "pdf/QelPdf.h"
#include "pdf/gdi/PdfDocumentGDI.h"
#include "platform/canvas/Canvas.h"
#include "platform/sys/Streams.h"
#include "tests/fuzz/FuzzSupport.h"
#include "textflow/PdfTextHelper.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qel;
    if (size > 4096) return 0;
    qelfuzz::TInput in(data, size);
    // One byte drives several options through overlapping bits: 0x30 gives UTF-8 (48 % 3 = 0),
    // embedding and Uniscribe on, simple line breaking, alignment 0 and no indent.
    const uint8_t options = in.Byte();
    const uint8_t fontSize = in.Byte();
    const uint8_t style = in.Byte();
    static const char16_t* const kFonts[] = {u"宋体", u"黑体", u"Arial", u"楷体"};
    try {
        TPdfDocumentGDI doc(false, 0, false, nullptr);
        doc.SetEmbeddedTTF((options & 0x10) != 0);
        doc.SetUseUniscribe((options & 0x20) != 0);
        TPdfPage* page = doc.AddPage();
        TPdfTextHelper helper(&doc, page);
        helper.SetLineBreaking((options & 0x40) ? TPdfLineBreaking::lbUnicode : TPdfLineBreaking::lbSimple);
        helper.SetAlignment(TPdfTextAlign((options >> 2) % 3));
        helper.SetIndent(options >> 7 ? 2 : 0);
        // The top two bits of style pick one of the four fonts, the low four go in as the font
        // style. Sizes run from 4 to 63: a fontSize of 255 gives 4 + 15 = 19.
        helper.SetFont(kFonts[style >> 6], 4 + fontSize % 60, 0x336699, style & 0x0F);
        helper.WriteText(qelfuzz::DecodeText(in.Rest(), options % 3));
        TMemoryStream out;
        doc.SaveToStream(out, 1);
    } catch (const Exception&) {}
    return 0;
}
