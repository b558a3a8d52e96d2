// Optional content groups (layers).
#pragma once

#include "pdf/file/PdfDictionary.h"

namespace qel {

// A registered dictionary with "Type" /OCG and "Name".
class TPdfOptionalContentGroup : public TPdfDictionary {
public:
    using TPdfDictionary::TPdfDictionary;
};

}  // namespace qel
