// TPdfFileFormat: the version a file's header names.
#pragma once

namespace qel {

enum class TPdfFileFormat { pdf13, pdf14, pdf15, pdf16 };

}  // namespace qel
