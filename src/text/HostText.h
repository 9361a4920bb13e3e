#pragma once

// What a hosts line is made of, one rule for every layer and the helper: the address, the
// host name, and the line as a whole (an entry of Velocitor's, one switched off, or a line of
// another program's).

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

namespace velocitor {

// What a lookup that found nothing gives, and what is stored for a name without an address.
inline constexpr std::string_view UnresolvedAddress = "0.0.0.0";

// Four decimal parts 0..255 joined by dots, each of one to three digits and without a leading
// zero (which some readers take as octal): what inet_pton takes for IPv4.
bool IsDottedQuad(std::string_view text);

// True when the text (UTF-8) holds a control character: C0 (line feed, carriage return, tab
// ...), DEL, C1, or the Unicode line and paragraph separators.
bool HoldsControlCharacter(std::string_view text);

// Why a text cannot be a host name; None when it can.
enum class HostNameFault { None, Empty, ControlCharacter, Blank, TooLong, NotAscii, Reserved };

// What a kind of name may hold beyond what every name must be (not empty, and without a
// control character, which would make a stored line two lines or hide what it says).
struct HostNamePolicy {
    bool blanks = true;          // spaces, inside the name or around it
    bool nonAscii = true;        // bytes from 0x80 on (UTF-8 letters)
    std::string_view reserved{}; // further characters it cannot hold
    std::size_t maxBytes = std::numeric_limits<std::size_t>::max();
};

// The window's Go and the commands: the name as typed, its case and its spaces unchanged.
inline constexpr HostNamePolicy TypedName{};
// A name the resolver looks up, as a verify run does: one field of a hosts line.
inline constexpr HostNamePolicy LookedUpName{false};
// A host that an importer took out of a URL: nothing a URL's host cannot hold, so that a
// crafted line cannot store two names, or a cut one, in one entry.
inline constexpr HostNamePolicy ImportedName{false, true, "\"#/<>?@[\\]^`{|}"};
// A name in Velocitor's block of the system's hosts file, which every program on the
// machine reads: printable ASCII without '#', at most 253 bytes.
inline constexpr HostNamePolicy BlockName{false, false, "#", 253};

HostNameFault CheckHostName(std::string_view name, const HostNamePolicy& policy);

// The fault as the window tells it, and the command line with it.
std::string HostNameFaultText(HostNameFault fault, const HostNamePolicy& policy);

// What a line of a hosts file is. The header lines are known only by their place in a
// database (core), so ParseHostLine never gives Header.
enum class HostLineKind { Header, Entry, OffEntry, Other };

struct HostLine {
    HostLineKind kind = HostLineKind::Other;
    // The address part (empty when there is none) and the host-name part, split at the first
    // space; of a switched-off entry, those of the entry it holds.
    std::string_view address;
    std::string_view name;
    // Entry: the line; OffEntry: the entry as it was before it was switched off.
    std::string_view entry;
};

// A switched-off entry is this mark and then the entry as it was. No resolver reads a line
// that starts with '#', and no other program writes this one.
inline constexpr std::string_view OffEntryMark = "#off# ";

// An entry of Velocitor's is the address (empty, "0.0.0.0" or a dotted quad), one space and a
// typed name (TypedName), or a name alone that does not start with '#'. Every other line is
// another program's: a comment, a line with tabs, an IPv6 address, a byte-order mark in front.
HostLine ParseHostLine(std::string_view line);

// The line that holds entry switched off.
std::string SwitchedOffLine(std::string_view entry);

} // namespace velocitor
