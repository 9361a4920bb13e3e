#pragma once

#include <string_view>

namespace velocitor {

// Windows wildcard matching of a file name: "*" any run of characters, "?" one character,
// ASCII letter case ignored, and "*.*" matches every name (also names without a dot).
bool MatchesWildcard(std::string_view name, std::string_view pattern);

} // namespace velocitor
