#pragma once

#include <string_view>
#include <vector>

namespace velocitor {

// The lines of a text, without their line ends: CR LF, LF or a lone CR. A final line end
// does not start another line. The views point into text.
std::vector<std::string_view> SplitLines(std::string_view text);

} // namespace velocitor
