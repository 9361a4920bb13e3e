#pragma once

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

// True when the text (UTF-8) holds a control character: C0 (line feed, carriage return, tab
// ...), DEL, C1, or the Unicode line and paragraph separators.
bool HoldsControlCharacter(std::string_view text);

// The index of the first entry of list whose host-name part equals name exactly, or -1; the
// header lines are passed over wherever they sort. The cursor stays on the item found, or on
// the last item when there is none.
int16_t FindHostEntry(TextList& list, std::string_view name);

// The line stored for a name and the address text the resolver gave for it.
std::string MakeHostEntry(std::string_view address, std::string_view name);

} // namespace velocitor
