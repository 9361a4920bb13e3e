#pragma once

#include "text/HostText.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velocitor {

class TextList;

// The three lines that begin every database this program creates or rebuilds.
inline constexpr std::array<const char*, 3> HeaderLines = {
    "# Velocitor IP Database. DO NOT MODIFY!",
    "# You may cause Velocitor to fail parsing this file!",
    "127.0.0.1 localhost",
};

bool IsHeaderLine(std::string_view line);

// Where the header lines stand among a list's items. The header is recognised by its text,
// not by its place: entries whose address sorts before "127." come before the localhost line,
// and a file may have no header at all. The first item holding each header text is a header
// line; every other item is an entry, a later copy of a header text too.
class HeaderPlaces {
public:
    explicit HeaderPlaces(const std::vector<std::string>& items);
    // The same, without making the list's packed items strings.
    explicit HeaderPlaces(const TextList& list);
    bool IsHeader(std::size_t index) const {
        return index == places_[0] || index == places_[1] || index == places_[2];
    }

private:
    static constexpr std::size_t None = static_cast<std::size_t>(-1);
    std::array<std::size_t, 3> places_{None, None, None};
};

// A host entry is "<address> <name>", split at the first space.
// The address part is the text before the first space (empty when there is none).
std::string_view AddressPart(std::string_view line);
// The host-name part is everything after the first space, or the whole line without one.
std::string_view HostNamePart(std::string_view line);

// The entry model: what each item of a database is (text/HostText.h), the header lines by
// their place. Calls onLine(index, const HostLine&) for every item in list order; every
// reader of a database goes through it.
template <typename OnLine>
void ForEachHostLine(const std::vector<std::string>& items, OnLine&& onLine) {
    const HeaderPlaces headers(items);
    for (std::size_t i = 0; i < items.size(); ++i) {
        HostLine line;
        if (headers.IsHeader(i)) {
            line.kind = HostLineKind::Header;
            line.entry = items[i];
        } else {
            line = ParseHostLine(items[i]);
        }
        onLine(i, line);
    }
}

// The name an item is found by: the host-name part, and of a switched-off entry the name of
// the entry it holds.
std::string_view FoundName(std::string_view line);

// The index of the first item of list (from the index from on) that is not a header line and
// whose name (FoundName) equals name exactly, or -1; the header lines are passed over wherever
// they sort. The cursor stays on the item found, or on the last item when there is none.
int16_t FindHostEntry(TextList& list, std::string_view name, int16_t from = 0);

// The line stored for a name and the address text the resolver gave for it.
std::string MakeHostEntry(std::string_view address, std::string_view name);

} // namespace velocitor
