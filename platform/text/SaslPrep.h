// Password preparation with the SASLprep profile of stringprep: spaces
// mapped, invisible characters dropped, NFKC, prohibited characters and
// mixed directions refused.
#pragma once

#include <string>
#include <string_view>

namespace qel {

// The prepared UTF-8 form of password. Unassigned code points are let
// through (the profile's rule for queries). A prohibited character, an
// unpaired surrogate or text mixing right-to-left and left-to-right
// characters raises EConvertError.
std::string SaslPrep(std::u16string_view password);

}  // namespace qel
