#include "core/HostEntry.h"

#include "core/TextList.h"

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

bool HoldsControlCharacter(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7f) {
            return true;
        }
        const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        // C1: U+0080..U+009F
        if (c == 0xc2 && next >= 0x80 && next <= 0x9f) {
            return true;
        }
        // U+2028, U+2029
        if (c == 0xe2 && next == 0x80 && i + 2 < text.size() &&
            (static_cast<unsigned char>(text[i + 2]) == 0xa8 ||
             static_cast<unsigned char>(text[i + 2]) == 0xa9)) {
            return true;
        }
    }
    return false;
}

std::string MakeHostEntry(std::string_view address, std::string_view name) {
    std::string line;
    line.reserve(address.size() + 1 + name.size());
    line.append(address);
    line.push_back(' ');
    line.append(name);
    return line;
}

namespace {

// HostNamePart(line) == name, tried from the line's end: most lines are told apart by their
// length and one byte, without a search for the space in each of a full list's lines.
bool NamesHost(std::string_view line, std::string_view name) {
    if (line.size() == name.size()) {
        // A line without a space is all name.
        return line == name && line.find(' ') == std::string_view::npos;
    }
    if (line.size() < name.size() + 1) {
        return false;
    }
    const std::size_t space = line.size() - name.size() - 1;
    return line[space] == ' ' && line.substr(space + 1) == name &&
           line.substr(0, space).find(' ') == std::string_view::npos;
}

} // namespace

int16_t FindHostEntry(TextList& list, std::string_view name) {
    const std::vector<std::string>& items = list.Items();
    const HeaderPlaces headers(items);
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (NamesHost(items[i], name) && !headers.IsHeader(i)) {
            list.SetListIndex(static_cast<int16_t>(i));
            return static_cast<int16_t>(i);
        }
    }
    // Not found: the cursor stays on the last item, as after a scan to the end.
    list.SetListIndex(static_cast<int16_t>(list.ListCount() - 1));
    return -1;
}

} // namespace velocitor
