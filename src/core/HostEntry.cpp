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

HeaderPlaces::HeaderPlaces(const std::vector<std::string>& items) {
    std::size_t found = 0;
    for (std::size_t i = 0; i < items.size() && found < places_.size(); ++i) {
        for (std::size_t h = 0; h < places_.size(); ++h) {
            if (places_[h] == None && items[i] == HeaderLines[h]) {
                places_[h] = i;
                ++found;
                break;
            }
        }
    }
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
