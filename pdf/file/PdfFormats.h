// The settings that shape a written file: its format version, the PDF/A
// level it conforms to and how its streams are compressed.
#pragma once

namespace qel {

enum class TPdfCompressionMethod { cmNone, cmFlateDecode };
enum class TPdfFileFormat { pdf13, pdf14, pdf15, pdf16 };
enum class TPdfALevel { pdfaNone, pdfa1A, pdfa1B, pdfa2A, pdfa2B, pdfa3A, pdfa3B };

}  // namespace qel
