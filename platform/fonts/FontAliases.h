// Windows family names the installed fonts stand in for. Debian's fontconfig
// does not know the Windows Chinese names, so the font layer consults this
// table before fontconfig.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qel {

struct TFontAlias {
    std::u16string_view Name;          // the Windows family name
    std::vector<std::string> Targets;  // installed families, first installed wins
};

// Every alias, in table order.
const std::vector<TFontAlias>& FontAliases();

// The alias of a family name: ASCII letters compare without case, other
// characters exactly. Null when the name is not an alias.
const TFontAlias* FindFontAlias(std::u16string_view name);

}  // namespace qel
