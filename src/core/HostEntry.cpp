#include "core/HostEntry.h"

#include "core/TextList.h"

#include <algorithm>

namespace velocitor {

bool IsHeaderLine(std::string_view line) {
    for (const char* header : HeaderLines) {
        if (line == header) {
            return true;
        }
    }
    return false;
}

namespace {
// The first place of each header line among count items, item(i) giving each.
template <typename ItemAt>
void FindHeaderPlaces(std::array<std::size_t, 3>& places, std::size_t none, std::size_t count,
                      ItemAt item) {
    std::size_t found = 0;
    for (std::size_t i = 0; i < count && found < places.size(); ++i) {
        for (std::size_t h = 0; h < places.size(); ++h) {
            if (places[h] == none && item(i) == HeaderLines[h]) {
                places[h] = i;
                ++found;
                break;
            }
        }
    }
}
} // namespace

HeaderPlaces::HeaderPlaces(const std::vector<std::string>& items) {
    FindHeaderPlaces(places_, None, items.size(),
                     [&items](std::size_t i) -> const std::string& { return items[i]; });
}

HeaderPlaces::HeaderPlaces(const TextList& list) {
    FindHeaderPlaces(places_, None, static_cast<std::size_t>(list.ListCount()),
                     [&list](std::size_t i) { return list.View(static_cast<int16_t>(i)); });
}

std::string_view AddressPart(std::string_view line) {
    const auto space = line.find(' ');
    return space == std::string_view::npos ? std::string_view{} : line.substr(0, space);
}

std::string_view HostNamePart(std::string_view line) {
    const auto space = line.find(' ');
    return space == std::string_view::npos ? line : line.substr(space + 1);
}

std::string_view FoundName(std::string_view line) {
    return line.substr(0, OffEntryMark.size()) == OffEntryMark ? ParseHostLine(line).name
                                                               : HostNamePart(line);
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

int16_t FindHostEntry(TextList& list, std::string_view name, int16_t from) {
    const HeaderPlaces headers(list);
    const auto count = static_cast<std::size_t>(list.ListCount());
    for (auto i = static_cast<std::size_t>(std::max<int16_t>(from, 0)); i < count; ++i) {
        const std::string_view item = list.View(static_cast<int16_t>(i));
        // Only a line that starts with '#' can be a switched-off entry.
        const bool names =
            !item.empty() && item.front() == '#' ? FoundName(item) == name : NamesHost(item, name);
        if (names && !headers.IsHeader(i)) {
            list.SetListIndex(static_cast<int16_t>(i));
            return static_cast<int16_t>(i);
        }
    }
    // Not found: the cursor stays on the last item, as after a scan to the end.
    list.SetListIndex(static_cast<int16_t>(list.ListCount() - 1));
    return -1;
}

} // namespace velocitor
