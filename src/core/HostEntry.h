#pragma once

#include <array>
#include <string>
#include <string_view>

namespace velocitor {

// The three lines that begin every database this program creates or rebuilds.
inline constexpr std::array<const char*, 3> HeaderLines = {
    "# Velocitor IP Database. DO NOT MODIFY!",
    "# You may cause Velocitor to fail parsing this file!",
    "127.0.0.1 localhost",
};

bool IsHeaderLine(std::string_view line);

// A host entry is "<address> <name>", split at the first space.
// The address part is the text before the first space (empty when there is none).
std::string_view AddressPart(std::string_view line);
// The host-name part is everything after the first space, or the whole line without one.
std::string_view HostNamePart(std::string_view line);

// The line stored for a name and the address text the resolver gave for it.
std::string MakeHostEntry(std::string_view address, std::string_view name);

} // namespace velocitor
