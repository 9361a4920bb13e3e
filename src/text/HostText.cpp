#include "text/HostText.h"

#include <algorithm>

namespace velocitor {

bool IsDottedQuad(std::string_view text) {
    int parts = 0;
    std::size_t i = 0;
    for (;;) {
        const std::size_t start = i;
        int value = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - start < 4) {
            value = value * 10 + (text[i] - '0');
            ++i;
        }
        const std::size_t digits = i - start;
        if (digits == 0 || digits > 3 || value > 255 || (digits > 1 && text[start] == '0')) {
            return false;
        }
        if (++parts == 4) {
            return i == text.size();
        }
        if (i == text.size() || text[i] != '.') {
            return false;
        }
        ++i;
    }
}

bool HoldsControlCharacter(std::string_view text) {
    // Printable ASCII alone, as nearly every name is, is told in one pass without a branch
    // per byte (every database line is checked on each load).
    bool printable = true;
    for (const char c : text) {
        printable &= static_cast<unsigned char>(c - 0x20) < 0x5f;
    }
    if (printable) {
        return false;
    }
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

HostNameFault CheckHostName(std::string_view name, const HostNamePolicy& policy) {
    if (name.empty()) {
        return HostNameFault::Empty;
    }
    // Printable ASCII without a space, as nearly every name is, is told in one pass without a
    // branch per byte: only its length and the reserved characters are left to check.
    bool plain = true;
    for (const char c : name) {
        plain &= static_cast<unsigned char>(c - 0x21) < 0x5e;
    }
    if (plain) {
        if (name.size() > policy.maxBytes) {
            return HostNameFault::TooLong;
        }
        return name.find_first_of(policy.reserved) != std::string_view::npos
                   ? HostNameFault::Reserved
                   : HostNameFault::None;
    }
    if (HoldsControlCharacter(name)) {
        return HostNameFault::ControlCharacter;
    }
    if (!policy.blanks && name.find(' ') != std::string_view::npos) {
        return HostNameFault::Blank;
    }
    if (name.size() > policy.maxBytes) {
        return HostNameFault::TooLong;
    }
    if (!policy.nonAscii && std::any_of(name.begin(), name.end(), [](char c) {
            return static_cast<unsigned char>(c) >= 0x80;
        })) {
        return HostNameFault::NotAscii;
    }
    if (name.find_first_of(policy.reserved) != std::string_view::npos) {
        return HostNameFault::Reserved;
    }
    return HostNameFault::None;
}

std::string HostNameFaultText(HostNameFault fault, const HostNamePolicy& policy) {
    switch (fault) {
    case HostNameFault::None:
        return {};
    case HostNameFault::Empty:
        return "Must Enter a server to add or delete!";
    case HostNameFault::ControlCharacter:
        return "A server name cannot hold a line break or any other control character!";
    case HostNameFault::Blank:
        return "A server name cannot hold a space!";
    case HostNameFault::TooLong:
        return "A server name cannot be longer than " + std::to_string(policy.maxBytes) + " bytes!";
    case HostNameFault::NotAscii:
        return "A server name cannot hold a letter outside ASCII!";
    case HostNameFault::Reserved: {
        std::string text = "A server name cannot hold ";
        text += policy.reserved.size() == 1 ? "the character " : "any of the characters ";
        text += policy.reserved;
        return text + "!";
    }
    }
    return {};
}

namespace {

// The split of an entry at its first space, when it is one of Velocitor's.
bool ParseEntry(std::string_view line, HostLine& parsed) {
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos) {
        // A name alone: an entry whose address part is empty.
        if (line.empty() || line.front() == '#' ||
            CheckHostName(line, TypedName) != HostNameFault::None) {
            return false;
        }
        parsed.address = {};
        parsed.name = line;
    } else {
        parsed.address = line.substr(0, space);
        parsed.name = line.substr(space + 1);
        if ((!parsed.address.empty() && !IsDottedQuad(parsed.address)) ||
            CheckHostName(parsed.name, TypedName) != HostNameFault::None) {
            return false;
        }
    }
    parsed.entry = line;
    return true;
}

} // namespace

HostLine ParseHostLine(std::string_view line) {
    HostLine parsed;
    if (line.substr(0, OffEntryMark.size()) == OffEntryMark &&
        ParseEntry(line.substr(OffEntryMark.size()), parsed)) {
        parsed.kind = HostLineKind::OffEntry;
        return parsed;
    }
    if (ParseEntry(line, parsed)) {
        parsed.kind = HostLineKind::Entry;
        return parsed;
    }
    // Another program's line keeps the split that every line has.
    parsed = HostLine{};
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos) {
        parsed.name = line;
    } else {
        parsed.address = line.substr(0, space);
        parsed.name = line.substr(space + 1);
    }
    return parsed;
}

std::string SwitchedOffLine(std::string_view entry) {
    std::string line;
    line.reserve(OffEntryMark.size() + entry.size());
    line.append(OffEntryMark).append(entry);
    return line;
}

} // namespace velocitor
