// Metafile bytes read, replayed onto a page and the document saved to
// memory. Refusals are the engine's exceptions; anything else is a finding.
#include <cstdint>

#include "pdf/QelPdf.h"
#include "pdf/gdi/PdfMetafileDrawer.h"
#include "platform/sys/Streams.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qel;
    TPdfDocument doc;
    doc.SetMetafilePixelBudget(qelfuzz::kPixelBudget);
    TPdfMetafileDrawer drawer(&doc);
    try {
        drawer.AddPage(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const Exception&) {
        return 0;
    }
    TMemoryStream out;
    doc.SaveToStream(out, 1);
    return 0;
}
