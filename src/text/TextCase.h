#pragma once

#include <string>
#include <string_view>

namespace velocitor {

// Letter case of ASCII letters only, independent of the locale: host names, Windows path
// components and setting names all fold this way.
char FoldCase(char c);
// Negative, zero or positive like strcmp, ignoring the case of ASCII letters.
int CompareNoCase(std::string_view a, std::string_view b);
bool EqualNoCase(std::string_view a, std::string_view b);
std::string LowerCase(std::string_view text);
// The text with its first letter made upper case (a reason shown as a sentence).
std::string Capitalised(std::string_view text);

} // namespace velocitor
