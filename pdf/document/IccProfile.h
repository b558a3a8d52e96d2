// The built-in ICC colour profile of PDF/A output intents.
#pragma once

#include <string>

namespace qel {

// A 560-byte ICC 2.1 display-class RGB profile (XYZ connection space) of
// the wide-gamut "Adobe RGB (1998)" colour space: ten tags, gamma 563/256.
const std::string& BuiltInRgbProfile();

}  // namespace qel
