#include "text/HostText.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include <string>

namespace velocitor {
namespace {

const char* KindName(HostLineKind kind) {
    switch (kind) {
    case HostLineKind::Header:
        return "header";
    case HostLineKind::Entry:
        return "entry";
    case HostLineKind::OffEntry:
        return "off";
    case HostLineKind::Other:
        return "other";
    }
    return "?";
}

// Every kind of line, in the forms both files hold (the private database's lines, the block's
// lines, the system file's own lines), and lines made to confuse the parse.
TEST(HostLine, TellsEveryKindOfLine) {
    const struct {
        std::string line;
        HostLineKind kind;
        std::string address;
        std::string name;
        std::string entry; // entries: the entry the line holds
    } cases[] = {
        // Velocitor's entries, as the window, the commands and the block write them.
        {"192.0.2.1 alpha.example", HostLineKind::Entry, "192.0.2.1", "alpha.example",
         "192.0.2.1 alpha.example"},
        {"0.0.0.0 gone.example", HostLineKind::Entry, "0.0.0.0", "gone.example",
         "0.0.0.0 gone.example"},
        {" empty.address", HostLineKind::Entry, "", "empty.address", " empty.address"},
        {"nospace.example", HostLineKind::Entry, "", "nospace.example", "nospace.example"},
        // A name as typed in the window: inner, leading and trailing spaces are its own.
        {"10.0.0.1 two words", HostLineKind::Entry, "10.0.0.1", "two words", "10.0.0.1 two words"},
        {"1.2.3.4  leading.space ", HostLineKind::Entry, "1.2.3.4", " leading.space ",
         "1.2.3.4  leading.space "},
        {"127.0.0.1 localhost", HostLineKind::Entry, "127.0.0.1", "localhost",
         "127.0.0.1 localhost"},
        {"1.2.3.4 #x", HostLineKind::Entry, "1.2.3.4", "#x", "1.2.3.4 #x"},
        {"1.2.3.4 b\xC3\xBC"
         "cher.example",
         HostLineKind::Entry, "1.2.3.4",
         "b\xC3\xBC"
         "cher.example",
         "1.2.3.4 b\xC3\xBC"
         "cher.example"},
        // Switched off: the mark, then the entry as it was.
        {"#off# 192.0.2.1 alpha.example", HostLineKind::OffEntry, "192.0.2.1", "alpha.example",
         "192.0.2.1 alpha.example"},
        {"#off#  empty.address", HostLineKind::OffEntry, "", "empty.address", " empty.address"},
        {"#off# nospace.example", HostLineKind::OffEntry, "", "nospace.example", "nospace.example"},
        {"#off# 10.0.0.1 two words", HostLineKind::OffEntry, "10.0.0.1", "two words",
         "10.0.0.1 two words"},
        // Another program's lines: comments, the system file's own lines, and the mark
        // without an entry after it (or in another case, or without its space).
        {"# BEGIN Velocitor", HostLineKind::Other, "#", "BEGIN Velocitor", ""},
        {"# Velocitor IP Database. DO NOT MODIFY!", HostLineKind::Other, "#",
         "Velocitor IP Database. DO NOT MODIFY!", ""},
        {"#solo", HostLineKind::Other, "", "#solo", ""},
        {"#off#", HostLineKind::Other, "", "#off#", ""},
        {"#off# ", HostLineKind::Other, "#off#", "", ""},
        {"#off#192.0.2.1 a.example", HostLineKind::Other, "#off#192.0.2.1", "a.example", ""},
        {"#OFF# 192.0.2.1 a.example", HostLineKind::Other, "#OFF#", "192.0.2.1 a.example", ""},
        {"#off# #off# 192.0.2.1 a.example", HostLineKind::Other, "#off#",
         "#off# 192.0.2.1 a.example", ""},
        {"#off# # a note", HostLineKind::Other, "#off#", "# a note", ""},
        {"#off# 192.0.2.1\ttabbed", HostLineKind::Other, "#off#", "192.0.2.1\ttabbed", ""},
        {"192.168.1.10\tnas", HostLineKind::Other, "", "192.168.1.10\tnas", ""},
        {"127.0.1.1\tmyhost.example.org\tmyhost", HostLineKind::Other, "",
         "127.0.1.1\tmyhost.example.org\tmyhost", ""},
        {"::1 localhost ip6-localhost", HostLineKind::Other, "::1", "localhost ip6-localhost", ""},
        {"fe80::1 router", HostLineKind::Other, "fe80::1", "router", ""},
        {"\xEF\xBB\xBF"
         "1.2.3.4 bom.example",
         HostLineKind::Other,
         "\xEF\xBB\xBF"
         "1.2.3.4",
         "bom.example", ""},
        {"256.1.1.1 bad.octet", HostLineKind::Other, "256.1.1.1", "bad.octet", ""},
        {"010.1.1.1 octal.looking", HostLineKind::Other, "010.1.1.1", "octal.looking", ""},
        {"1.2.3 short.address", HostLineKind::Other, "1.2.3", "short.address", ""},
        {"1.2.3.4.5 long.address", HostLineKind::Other, "1.2.3.4.5", "long.address", ""},
        {"1.2.3.4 ", HostLineKind::Other, "1.2.3.4", "", ""},
        {"1.2.3.4 a\x1b[31mred", HostLineKind::Other, "1.2.3.4", "a\x1b[31mred", ""},
        {std::string("1.2.3.4 a\0b", 11), HostLineKind::Other, "1.2.3.4", std::string("a\0b", 3),
         ""},
        {"1.2.3.4 next\xC2\x85line", HostLineKind::Other, "1.2.3.4", "next\xC2\x85line", ""},
        {"", HostLineKind::Other, "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const HostLine parsed = ParseHostLine(c.line);
        EXPECT_STREQ(KindName(parsed.kind), KindName(c.kind));
        EXPECT_EQ(parsed.address, c.address);
        EXPECT_EQ(parsed.name, c.name);
        EXPECT_EQ(parsed.entry, c.entry);
    }
}

// Switching off and on again gives back the entry as it was, whatever it holds.
TEST(HostLine, SwitchingOffKeepsTheEntry) {
    for (const std::string entry :
         {"192.0.2.1 alpha.example", " empty.address", "nospace", "10.0.0.1  two  words "}) {
        SCOPED_TRACE(entry);
        const std::string off = SwitchedOffLine(entry);
        EXPECT_EQ(off.front(), '#') << "no resolver reads it";
        const HostLine parsed = ParseHostLine(off);
        EXPECT_EQ(parsed.kind, HostLineKind::OffEntry);
        EXPECT_EQ(parsed.entry, entry);
        EXPECT_EQ(parsed.name, ParseHostLine(entry).name);
        EXPECT_EQ(parsed.address, ParseHostLine(entry).address);
    }
}

TEST(HostText, OneAddressCheck) {
    for (const char* good : {"0.0.0.0", "1.2.3.4", "255.255.255.255", "10.0.0.1", "192.0.2.10"}) {
        EXPECT_TRUE(IsDottedQuad(good)) << good;
    }
    for (const char* bad : {"", "1.2.3", "1.2.3.4.", ".1.2.3.4", "1.2.3.4.5", "256.1.1.1",
                            "1.2.3.1000", "01.2.3.4", "1.2.3.04", "1..2.3", "1.2.3.4 ", " 1.2.3.4",
                            "a.b.c.d", "::1", "1.2.3.-4", "0x1.2.3.4"}) {
        EXPECT_FALSE(IsDottedQuad(bad)) << bad;
    }
    EXPECT_EQ(UnresolvedAddress, "0.0.0.0");
    EXPECT_TRUE(IsDottedQuad(UnresolvedAddress));
}

// One rule, each caller's policy: what the window stores, the importers take and the block
// holds, and the words for each fault.
TEST(HostText, OneNameRuleWithEachCallersPolicy) {
    using F = HostNameFault;
    const struct {
        std::string name;
        F typed, lookedUp, imported, block;
    } cases[] = {
        {"www.example.org", F::None, F::None, F::None, F::None},
        {"my_host-1.example", F::None, F::None, F::None, F::None},
        {"", F::Empty, F::Empty, F::Empty, F::Empty},
        {"two words", F::None, F::Blank, F::Blank, F::Blank},
        {" lead", F::None, F::Blank, F::Blank, F::Blank},
        {"line\nbreak", F::ControlCharacter, F::ControlCharacter, F::ControlCharacter,
         F::ControlCharacter},
        {"tab\there", F::ControlCharacter, F::ControlCharacter, F::ControlCharacter,
         F::ControlCharacter},
        {std::string("nul\0x", 5), F::ControlCharacter, F::ControlCharacter, F::ControlCharacter,
         F::ControlCharacter},
        {"del\x7f", F::ControlCharacter, F::ControlCharacter, F::ControlCharacter,
         F::ControlCharacter},
        {"c1\xC2\x85", F::ControlCharacter, F::ControlCharacter, F::ControlCharacter,
         F::ControlCharacter},
        {"ls\xE2\x80\xA8", F::ControlCharacter, F::ControlCharacter, F::ControlCharacter,
         F::ControlCharacter},
        {"b\xC3\xBC"
         "cher.example",
         F::None, F::None, F::None, F::NotAscii},
        {"user@host", F::None, F::None, F::Reserved, F::None},
        {"a#b", F::None, F::None, F::Reserved, F::Reserved},
        {std::string(254, 'a'), F::None, F::None, F::None, F::TooLong},
        {std::string(253, 'a'), F::None, F::None, F::None, F::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CheckHostName(c.name, TypedName), c.typed);
        EXPECT_EQ(CheckHostName(c.name, LookedUpName), c.lookedUp);
        EXPECT_EQ(CheckHostName(c.name, ImportedName), c.imported);
        EXPECT_EQ(CheckHostName(c.name, BlockName), c.block);
    }
    EXPECT_EQ(HostNameFaultText(F::Empty, TypedName), "Must Enter a server to add or delete!");
    EXPECT_EQ(HostNameFaultText(F::ControlCharacter, TypedName),
              "A server name cannot hold a line break or any other control character!");
    EXPECT_EQ(HostNameFaultText(F::TooLong, BlockName),
              "A server name cannot be longer than 253 bytes!");
    EXPECT_EQ(HostNameFaultText(F::Reserved, BlockName),
              "A server name cannot hold the character #!");
}

// A control character is found wherever it stands in a long name, and a printable one,
// ASCII or not, nowhere: names are looked at eight bytes at a time.
TEST(HostText, FindsAControlCharacterAtEveryPlace) {
    const std::vector<std::pair<std::string, bool>> pieces = {
        {"\n", true},
        {std::string(1, '\0'), true},
        {"\x1f", true},
        {"\x7f", true},
        {"\xC2\x85", true},
        {"\xE2\x80\xA9", true},
        {" ", false},
        {"~", false},
        {"\xC3\xBC", false},
        {"\xC2\xA0", false},
        {"\xE2\x80\x94", false},
    };
    for (const auto& [piece, control] : pieces) {
        for (std::size_t at = 0; at <= 24; ++at) {
            std::string name(24, 'a');
            name.insert(at, piece);
            SCOPED_TRACE(testing::Message() << "at " << at << ": " << testing::PrintToString(name));
            EXPECT_EQ(CheckHostName(name, TypedName) == HostNameFault::ControlCharacter, control);
        }
    }
    // And a space, a letter outside ASCII and a reserved character, for the policies that
    // refuse them.
    const std::vector<std::pair<std::string, HostNameFault>> refused = {
        {" ", HostNameFault::Blank},
        {"\xC3\xBC", HostNameFault::NotAscii},
        {"#", HostNameFault::Reserved},
    };
    for (const auto& [piece, fault] : refused) {
        for (std::size_t at = 0; at <= 24; ++at) {
            std::string name(24, 'a');
            name.insert(at, piece);
            SCOPED_TRACE(testing::Message() << "at " << at << ": " << testing::PrintToString(name));
            EXPECT_EQ(CheckHostName(name, BlockName), fault);
        }
    }
}

} // namespace
} // namespace velocitor
