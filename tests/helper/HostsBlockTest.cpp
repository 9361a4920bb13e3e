#include "hostsblock/HostsBlock.h"
#include "support/DebianHosts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velocitor {
namespace {

HostEdit Set(std::string name, std::string address) {
    return HostEdit::Set(std::move(name), std::move(address));
}
HostEdit Delete(std::string name) {
    return HostEdit::Delete(std::move(name));
}
HostEdit Replace(std::string name, std::string address) {
    return HostEdit::Replace(std::move(name), std::move(address));
}
HostEdit Disable(std::string name) {
    return HostEdit::Disable(std::move(name));
}
HostEdit Enable(std::string name) {
    return HostEdit::Enable(std::move(name));
}

struct ApplyCase {
    const char* what;
    std::string before;
    std::vector<HostEdit> edits;
    std::string after;
    std::vector<std::string> outside = {};
    std::vector<std::string> missing = {};
};

void ExpectApplied(const std::vector<ApplyCase>& cases) {
    for (const ApplyCase& c : cases) {
        SCOPED_TRACE(c.what);
        const BlockEditResult result = ApplyBlockEdits(c.before, c.edits);
        EXPECT_EQ(result.error, "");
        EXPECT_EQ(result.changed, c.after != c.before);
        const std::string written = c.before.substr(0, result.keptBefore) + result.blockText +
                                    c.before.substr(result.keptFrom);
        EXPECT_EQ(result.changed ? written : c.before, c.after);
        // The block as it stands afterwards, as the program shows it.
        EXPECT_EQ(result.lines, ReadHostsBlock(c.after).lines);
        EXPECT_EQ(result.outside, c.outside);
        EXPECT_EQ(result.missing, c.missing);
    }
}

TEST(HostsBlockTest, AppliesEditsInsideTheBlockAndKeepsEveryOtherLine) {
    const std::string block = "# BEGIN Velocitor\n"
                              "10.0.0.1 alpha.example\n"
                              "10.0.0.3 Charlie.example\n"
                              "# END Velocitor\n";
    const std::vector<ApplyCase> cases = {
        {"a new name into Debian's file, which has no block yet",
         DebianHosts,
         {Set("www.example.org", "93.184.216.34")},
         DebianHosts + "# BEGIN Velocitor\n93.184.216.34 www.example.org\n# END Velocitor\n"},
        {"new names at their places in the block, sorted by the whole line, letter case aside",
         DebianHosts + block,
         {Set("bravo.example", "10.0.0.3"), Set("d.example", "10.0.0.22")},
         DebianHosts + "# BEGIN Velocitor\n10.0.0.1 alpha.example\n10.0.0.22 d.example\n"
                       "10.0.0.3 bravo.example\n10.0.0.3 Charlie.example\n# END Velocitor\n"},
        {"a stored name gets its new address",
         DebianHosts + block,
         {Set("alpha.example", "0.0.0.0")},
         DebianHosts + "# BEGIN Velocitor\n0.0.0.0 alpha.example\n10.0.0.3 Charlie.example\n"
                       "# END Velocitor\n"},
        {"names that differ in case are separate entries, as in Velocitor's own database",
         DebianHosts + block,
         {Set("ALPHA.example", "10.0.0.9"), Delete("charlie.example")},
         DebianHosts + "# BEGIN Velocitor\n10.0.0.1 alpha.example\n10.0.0.3 Charlie.example\n"
                       "10.0.0.9 ALPHA.example\n# END Velocitor\n",
         {},
         {"charlie.example"}},
        {"a replace changes a stored name only, and adds none",
         DebianHosts + block,
         {Replace("alpha.example", "10.0.0.7"), Replace("gone.example", "10.0.0.8")},
         DebianHosts + "# BEGIN Velocitor\n10.0.0.3 Charlie.example\n10.0.0.7 alpha.example\n"
                       "# END Velocitor\n"},
        {"a delete, and the administrator's lines after the block stay after it",
         "127.0.0.1 localhost\n" + block + "192.168.1.10 nas\n# last line",
         {Delete("Charlie.example")},
         "127.0.0.1 localhost\n# BEGIN Velocitor\n10.0.0.1 alpha.example\n# END Velocitor\n"
         "192.168.1.10 nas\n# last line"},
        {"deleting every entry keeps the two marker lines",
         DebianHosts + block,
         {Delete("alpha.example"), Delete("Charlie.example")},
         DebianHosts + "# BEGIN Velocitor\n# END Velocitor\n"},
        {"a delete of a name that is not in the block changes nothing",
         DebianHosts + block,
         {Delete("nas"), Delete("host")},
         DebianHosts + block,
         {},
         {"nas", "host"}},
        {"a name that stands outside, as a host name or an alias in any case, with or without "
         "a final dot, is not added",
         DebianHosts + "192.168.1.10 nas # the NAS\n10.1.1.1\tmyhost.\n",
         {Set("HOST", "10.9.9.9"), Set("nas", "10.9.9.8"), Set("ip6-allnodes", "10.9.9.7"),
          Set("the", "10.9.9.6"), Set("nas.", "10.9.9.5"), Set("MyHost", "10.9.9.4"),
          Set("host.example.org.", "10.9.9.3"), Set("myhost.example", "10.9.9.2")},
         DebianHosts + "192.168.1.10 nas # the NAS\n10.1.1.1\tmyhost.\n# BEGIN Velocitor\n"
                       "10.9.9.2 myhost.example\n10.9.9.6 the\n# END Velocitor\n",
         {"HOST", "nas", "ip6-allnodes", "nas.", "MyHost", "host.example.org."}},
        {"the edits apply in their order",
         "",
         {Set("a.example", "1.1.1.1"), Delete("a.example"), Set("b.example", "2.2.2.2"),
          Set("b.example", "3.3.3.3")},
         "# BEGIN Velocitor\n3.3.3.3 b.example\n# END Velocitor\n"},
        {"a file of CR LF lines gets CR LF lines",
         "127.0.0.1 localhost\r\n# BEGIN Velocitor\r\n10.0.0.1 alpha.example\r\n"
         "# END Velocitor\r\n",
         {Set("bravo.example", "10.0.0.2")},
         "127.0.0.1 localhost\r\n# BEGIN Velocitor\r\n10.0.0.1 alpha.example\r\n"
         "10.0.0.2 bravo.example\r\n# END Velocitor\r\n"},
        {"a CR LF file without a block gets one of CR LF lines",
         "127.0.0.1 localhost\r\n::1 localhost",
         {Set("a.example", "1.1.1.1")},
         "127.0.0.1 localhost\r\n::1 localhost\r\n# BEGIN Velocitor\r\n1.1.1.1 a.example\r\n"
         "# END Velocitor\r\n"},
        {"without a block, edits that add nothing leave the file as it is",
         DebianHosts,
         {Delete("a.example"), Set("localhost", "1.2.3.4")},
         DebianHosts,
         {"localhost"},
         {"a.example"}},
    };
    ExpectApplied(cases);
}

// Switched off, an entry stays in the block, with its address, as a line that no resolver
// reads; switched on, it is the entry it was. Only Velocitor's entries switch: an
// administrator's comment in the block is never found by a name.
TEST(HostsBlockTest, SwitchesEntriesOffAndOnAgain) {
    const std::string block = "# BEGIN Velocitor\n"
                              "#off# 10.0.0.2 bravo.example\n"
                              "10.0.0.1 alpha.example\n"
                              "# END Velocitor\n";
    const std::vector<ApplyCase> cases = {
        {"off: the entry as it was, after the mark, in its sorted place",
         DebianHosts + block,
         {Disable("alpha.example")},
         DebianHosts + "# BEGIN Velocitor\n#off# 10.0.0.1 alpha.example\n"
                       "#off# 10.0.0.2 bravo.example\n# END Velocitor\n"},
        {"on: with the address it had",
         DebianHosts + block,
         {Enable("bravo.example")},
         DebianHosts + "# BEGIN Velocitor\n10.0.0.1 alpha.example\n10.0.0.2 bravo.example\n"
                       "# END Velocitor\n"},
        {"off when off, on when on: nothing to change, nothing missing",
         DebianHosts + block,
         {Disable("bravo.example"), Enable("alpha.example")},
         DebianHosts + block},
        {"a name not stored in either form is missing",
         DebianHosts + block,
         {Disable("gone.example"), Enable("gone.example")},
         DebianHosts + block,
         {},
         {"gone.example", "gone.example"}},
        {"a set stores an off name switched on with the new address",
         DebianHosts + block,
         {Set("bravo.example", "10.0.0.9")},
         DebianHosts + "# BEGIN Velocitor\n10.0.0.1 alpha.example\n10.0.0.9 bravo.example\n"
                       "# END Velocitor\n"},
        {"a replace (a verify's result) leaves an off entry as it is",
         DebianHosts + block,
         {Replace("bravo.example", "10.0.0.9"), Replace("alpha.example", "10.0.0.8")},
         DebianHosts + "# BEGIN Velocitor\n#off# 10.0.0.2 bravo.example\n"
                       "10.0.0.8 alpha.example\n# END Velocitor\n"},
        {"a delete deletes an off entry",
         DebianHosts + block,
         {Delete("bravo.example")},
         DebianHosts + "# BEGIN Velocitor\n10.0.0.1 alpha.example\n# END Velocitor\n"},
        {"on again is not made for a name that the file now sets elsewhere",
         DebianHosts + "10.1.1.1 bravo.example\n" + block,
         {Enable("bravo.example")},
         DebianHosts + "10.1.1.1 bravo.example\n" + block,
         {"bravo.example"}},
        {"off and on in one list, in order",
         DebianHosts + block,
         {Disable("alpha.example"), Enable("alpha.example"), Enable("bravo.example")},
         DebianHosts + "# BEGIN Velocitor\n10.0.0.1 alpha.example\n10.0.0.2 bravo.example\n"
                       "# END Velocitor\n"},
        {"an administrator's comment in the block is never switched, deleted or replaced",
         "# BEGIN Velocitor\n# a note\n#off# # kept\n# END Velocitor\n",
         {Disable("a note"), Enable("# kept"), Delete("a note"), Replace("a note", "1.1.1.1")},
         "# BEGIN Velocitor\n# a note\n#off# # kept\n# END Velocitor\n",
         {},
         {"a note", "# kept", "a note"}},
    };
    ExpectApplied(cases);
}

TEST(HostsBlockTest, RefusesAFileWhoseMarkersAreDamaged) {
    const std::vector<std::string> damaged = {
        "# BEGIN Velocitor\n1.1.1.1 a\n",                                           // no end
        "1.1.1.1 a\n# END Velocitor\n",                                             // no begin
        "# END Velocitor\n# BEGIN Velocitor\n",                                     // out of order
        "# BEGIN Velocitor\n# END Velocitor\n# BEGIN Velocitor\n# END Velocitor\n", // twice
    };
    for (const std::string& content : damaged) {
        SCOPED_TRACE(content);
        const BlockEditResult result = ApplyBlockEdits(content, {Set("a.example", "1.1.1.1")});
        EXPECT_NE(result.error, "");
        EXPECT_FALSE(result.changed);
        EXPECT_NE(ReadHostsBlock(content).error, "");
    }
}

TEST(HostsBlockTest, ReadsTheBlockForTheProgram) {
    const HostsBlock block = ReadHostsBlock(DebianHosts + "# BEGIN Velocitor\r\n1.1.1.1 a\r\n\r\n"
                                                          "2.2.2.2 b\r\n# END Velocitor\r\n");
    EXPECT_TRUE(block.present);
    EXPECT_EQ(block.error, "");
    EXPECT_EQ(block.lines, (std::vector<std::string>{"1.1.1.1 a", "2.2.2.2 b"}));

    const HostsBlock none = ReadHostsBlock(DebianHosts);
    EXPECT_FALSE(none.present);
    EXPECT_EQ(none.error, "");
    EXPECT_TRUE(none.lines.empty());
}

TEST(HostsBlockTest, ParsesTheEditListAndFormatsItBack) {
    const std::string input = "set www.example.org 93.184.216.34\n"
                              "set failed.example 0.0.0.0\n"
                              "delete old.example\n"
                              "replace kept.example 10.0.0.1\n"
                              "disable off.example\n"
                              "enable on.example\n"
                              "end\n";
    const ParsedBlockEdits parsed = ParseBlockEdits(input);
    ASSERT_EQ(parsed.error, "");
    ASSERT_EQ(parsed.edits.size(), 6u);
    EXPECT_EQ(parsed.edits[0].kind, HostEdit::Kind::Set);
    EXPECT_EQ(parsed.edits[0].name, "www.example.org");
    EXPECT_EQ(parsed.edits[0].address, "93.184.216.34");
    EXPECT_EQ(parsed.edits[2].kind, HostEdit::Kind::Delete);
    EXPECT_EQ(parsed.edits[2].name, "old.example");
    EXPECT_EQ(parsed.edits[3].kind, HostEdit::Kind::Replace);
    EXPECT_EQ(parsed.edits[3].address, "10.0.0.1");
    EXPECT_EQ(parsed.edits[4].kind, HostEdit::Kind::Disable);
    EXPECT_EQ(parsed.edits[4].name, "off.example");
    EXPECT_EQ(parsed.edits[5].kind, HostEdit::Kind::Enable);
    EXPECT_EQ(parsed.edits[5].name, "on.example");
    EXPECT_EQ(FormatBlockEdits(parsed.edits), input);
    EXPECT_EQ(ParseBlockEdits("end\n").error, "");
    EXPECT_EQ(FormatBlockEdits({}), "end\n");
    // Cut anywhere, a list is refused whole: at a line end too, where it still parses line by
    // line.
    EXPECT_NE(ParseBlockEdits("").error, "");
    EXPECT_NE(ParseBlockEdits("set www.example.org 93.184.216.34\n").error, "");
    EXPECT_NE(ParseBlockEdits("set www.example.org 93.184.216.34\nen").error, "");
    EXPECT_NE(ParseBlockEdits(input + "delete after.end\n").error, "");
}

TEST(HostsBlockTest, RefusesTheWholeListForOneBadEdit) {
    const std::string good = "set a.example 1.2.3.4\n";
    const std::vector<std::pair<const char*, std::string>> bad = {
        {"no line end", "set a.example 1.2.3.4"},
        {"CR LF", "set a.example 1.2.3.4\r\n"},
        {"an empty line", "\n"},
        {"another verb", "add a.example 1.2.3.4\n"},
        {"a set without an address", "set a.example\n"},
        {"a delete with an address", "delete a.example 1.2.3.4\n"},
        {"a disable with an address", "disable a.example 1.2.3.4\n"},
        {"an enable of a name with a space", "enable a b\n"},
        {"a disable of a '#' name", "disable #off#\n"},
        {"two spaces", "set a.example  1.2.3.4\n"},
        {"a tab", "set a.example\t1.2.3.4\n"},
        {"a '#' in the name", "set a#b 1.2.3.4\n"},
        {"a control character", "set a\x01"
                                "b 1.2.3.4\n"},
        {"DEL", "set a\x7f 1.2.3.4\n"},
        {"a byte above ASCII", "set caf\xc3\xa9.example 1.2.3.4\n"},
        {"a name of 254 bytes", "delete " + std::string(254, 'a') + "\n"},
        {"a part above 255", "set a 1.2.3.256\n"},
        {"three parts", "set a 1.2.3\n"},
        {"five parts", "set a 1.2.3.4.5\n"},
        {"an empty part", "set a 1..3.4\n"},
        {"a sign", "set a +1.2.3.4\n"},
        {"a leading zero", "set a 1.2.3.04\n"},
        {"four digits", "set a 1.2.3.0004\n"},
        {"an IPv6 address", "set a ::1\n"},
        {"a line of 301 bytes (and so a name too long)", "delete " + std::string(294, 'a') + "\n"},
    };
    for (const auto& [what, line] : bad) {
        SCOPED_TRACE(what);
        const ParsedBlockEdits parsed = ParseBlockEdits(good + line + good + "end\n");
        EXPECT_NE(parsed.error, "");
        EXPECT_TRUE(parsed.edits.empty());
    }
    // The bounds themselves pass.
    EXPECT_EQ(ParseBlockEdits("delete " + std::string(253, 'a') + "\nend\n").error, "");
    EXPECT_EQ(ParseBlockEdits("set a 255.255.255.255\nset b 0.0.0.0\nend\n").error, "");
}

TEST(HostsBlockTest, BoundsTheNumberOfEditsAndTheInput) {
    std::string input;
    for (std::size_t i = 0; i < MaxBlockEdits; ++i) {
        input += "delete n" + std::to_string(i) + "\n";
    }
    EXPECT_EQ(ParseBlockEdits(input + "end\n").edits.size(), MaxBlockEdits);
    EXPECT_NE(ParseBlockEdits(input + "delete one.more\nend\n").error, "");

    const std::string line = "delete " + std::string(250, 'a') + "\n";
    std::string huge;
    while (huge.size() <= MaxEditInputBytes) {
        huge += line;
    }
    EXPECT_NE(ParseBlockEdits(huge).error, "");
}

} // namespace
} // namespace velocitor
