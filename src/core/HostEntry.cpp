#include "core/HostEntry.h"

namespace velocitor {

bool IsHeaderLine(std::string_view line) {
    for (const char* header : HeaderLines) {
        if (line == header) {
            return true;
        }
    }
    return false;
}

std::string_view AddressPart(std::string_view line) {
    const auto space = line.find(' ');
    return space == std::string_view::npos ? std::string_view{} : line.substr(0, space);
}

std::string_view HostNamePart(std::string_view line) {
    const auto space = line.find(' ');
    return space == std::string_view::npos ? line : line.substr(space + 1);
}

std::string MakeHostEntry(std::string_view address, std::string_view name) {
    std::string line;
    line.reserve(address.size() + 1 + name.size());
    line.append(address);
    line.push_back(' ');
    line.append(name);
    return line;
}

} // namespace velocitor
