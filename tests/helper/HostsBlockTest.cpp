#include "hostsblock/HostsBlock.h"
#include "support/DebianHosts.h"
#include "text/HostText.h"
#include "text/TextCase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>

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

// One row, with whole file contents before and after. outside and missing default to empty, so
// that a row names them only when a report is expected.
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
        {"a block that someone put out of order, or that names a host twice, comes out in "
         "order, each name once",
         "# BEGIN Velocitor\n10.0.0.5 echo.example\n10.0.0.1 alpha.example\n"
         "10.0.0.9 echo.example\n10.0.0.3 charlie.example\n# END Velocitor\n",
         {Set("echo.example", "10.0.0.2")},
         "# BEGIN Velocitor\n10.0.0.1 alpha.example\n10.0.0.2 echo.example\n"
         "10.0.0.3 charlie.example\n# END Velocitor\n"},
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
    // Each marker has to stand exactly once, BEGIN first. Two whole blocks are refused as well,
    // since nothing tells which one to edit.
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

// Whether name stands outside the block in content, read the plain way: each line up to a
// '#', split at blanks, every field after the first, letter case aside, a final dot dropped.
bool StandsOutside(const std::string& content, const std::string& name) {
    const auto fold = [](std::string text) {
        for (char& c : text) {
            c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
        }
        if (text.size() > 1 && text.back() == '.') {
            text.pop_back();
        }
        return text;
    };
    std::size_t start = 0;
    while (start < content.size()) {
        std::size_t end = content.find_first_of("\r\n", start);
        end = end == std::string::npos ? content.size() : end;
        std::string line = content.substr(start, end - start);
        line = line.substr(0, line.find('#'));
        std::vector<std::string> fields;
        std::string field;
        for (const char c : line + " ") {
            if (std::string_view(" \t\r\v\f").find(c) != std::string_view::npos) {
                if (!field.empty()) {
                    fields.push_back(field);
                }
                field.clear();
            } else {
                field += c;
            }
        }
        for (std::size_t i = 1; i < fields.size(); ++i) {
            if (fold(fields[i]) == fold(name)) {
                return true;
            }
        }
        start = end + 1;
    }
    return false;
}

// Lines of every shape a long file has: fields of every length around the sixteen bytes read
// at a time, every blank, comments, final dots, CR LF, LF and a lone CR, and a last line
// without an end.
TEST(HostsBlockTest, FindsASetNameOutsideTheBlockWhereverItStands) {
    std::mt19937 random(7);
    const auto pick = [&random](std::string_view from) { return from[random() % from.size()]; };
    for (int round = 0; round < 300; ++round) {
        std::string content;
        std::vector<std::string> names;
        const int lines = 1 + static_cast<int>(random() % 8);
        for (int l = 0; l < lines; ++l) {
            const int fields = static_cast<int>(random() % 5);
            for (int f = 0; f < fields; ++f) {
                if (f > 0 || random() % 3 == 0) {
                    content += std::string(1 + random() % 2, pick(" \t\v\f"));
                }
                if (random() % 9 == 0) {
                    content += "#";
                }
                std::string name;
                for (std::size_t n = 1 + random() % 34; n > 0; --n) {
                    name += pick("abcXYZ-.0");
                }
                names.push_back(name);
                content += name;
            }
            if (l + 1 < lines || random() % 2 == 0) {
                content += std::array<const char*, 3>{"\r\n", "\n", "\r"}[random() % 3];
            }
        }
        names.push_back("absent.example");
        for (const std::string& name : names) {
            if (CheckHostName(name, BlockName) != HostNameFault::None) {
                continue;
            }
            SCOPED_TRACE(testing::Message() << "name " << name << " in\n" << content);
            const BlockEditResult result = ApplyBlockEdits(content, {Set(name, "10.0.0.1")});
            EXPECT_EQ(!result.outside.empty(), StandsOutside(content, name));
        }
    }
}

// The edits applied the plain way, one line at a time, to the block's lines: what the block
// holds afterwards (sorted when anything changed), and the names missing and outside.
struct PlainResult {
    std::vector<std::string> lines;
    std::vector<std::string> missing;
    std::vector<std::string> outside;
};
PlainResult ApplyPlainly(const std::string& outsideText, std::vector<std::string> lines,
                         const std::vector<HostEdit>& edits) {
    PlainResult result;
    bool edited = false;
    const auto isEntryOf = [](const std::string& line, const std::string& name) {
        const HostLine parsed = ParseHostLine(line);
        return (parsed.kind == HostLineKind::Entry || parsed.kind == HostLineKind::OffEntry) &&
               parsed.name == name;
    };
    for (const HostEdit& edit : edits) {
        const bool answered =
            edit.kind == HostEdit::Kind::Set || edit.kind == HostEdit::Kind::Enable;
        if (answered && StandsOutside(outsideText, edit.name)) {
            result.outside.push_back(edit.name);
            continue;
        }
        std::vector<std::string> kept;
        std::vector<std::string> made;
        bool any = false;
        bool anyOn = false;
        for (const std::string& line : lines) {
            if (isEntryOf(line, edit.name)) {
                any = true;
                anyOn = anyOn || ParseHostLine(line).kind == HostLineKind::Entry;
            }
        }
        if (!any && edit.kind != HostEdit::Kind::Set) {
            if (edit.kind != HostEdit::Kind::Replace) {
                result.missing.push_back(edit.name);
            }
            continue;
        }
        if (edit.kind == HostEdit::Kind::Replace && !anyOn) {
            continue;
        }
        for (const std::string& line : lines) {
            const bool on = ParseHostLine(line).kind == HostLineKind::Entry;
            bool keep = !isEntryOf(line, edit.name);
            if (!keep) {
                switch (edit.kind) {
                case HostEdit::Kind::Set:
                case HostEdit::Kind::Delete:
                    break;
                case HostEdit::Kind::Replace:
                    keep = !on;
                    break;
                case HostEdit::Kind::Disable:
                    keep = !on;
                    if (on) {
                        made.push_back(SwitchedOffLine(line));
                    }
                    break;
                case HostEdit::Kind::Enable:
                    keep = on;
                    if (!on) {
                        made.emplace_back(ParseHostLine(line).entry);
                    }
                    break;
                }
            }
            edited = edited || !keep;
            if (keep) {
                kept.push_back(line);
            }
        }
        if (edit.HasAddress()) {
            made.push_back(edit.address + " " + edit.name);
            edited = true;
        }
        kept.insert(kept.end(), made.begin(), made.end());
        lines = kept;
    }
    if (edited) {
        std::sort(lines.begin(), lines.end(), [](const std::string& a, const std::string& b) {
            const int order = CompareNoCase(a, b);
            return order != 0 ? order < 0 : a < b;
        });
    }
    result.lines = lines;
    return result;
}

// Blocks of entries switched on and off, names stored twice, comments and lines of other
// programs, in order or not, under random edits of every kind.
TEST(HostsBlockTest, AppliesRandomEditsAsAPlainReadingDoes) {
    std::mt19937 random(11);
    const std::vector<std::string> names = {"a.example", "b.example",  "C.example",
                                            "c.example", "dd.example", "e.example"};
    const auto name = [&] { return names[random() % names.size()]; };
    const auto address = [&] {
        return "10.0." + std::to_string(random() % 3) + "." + std::to_string(1 + random() % 3);
    };
    for (int round = 0; round < 400; ++round) {
        const std::string outsideText = random() % 4 == 0 ? "10.9.9.9 " + name() + "\n" : "";
        std::vector<std::string> lines;
        for (std::size_t n = random() % 7; n > 0; --n) {
            switch (random() % 5) {
            case 0:
                lines.push_back("# a comment");
                break;
            case 1:
                lines.push_back(SwitchedOffLine(address() + " " + name()));
                break;
            case 2:
                lines.push_back("fe80::1 " + name());
                break;
            default:
                lines.push_back(address() + " " + name());
            }
        }
        if (random() % 2 == 0) {
            std::sort(lines.begin(), lines.end(), [](const std::string& a, const std::string& b) {
                const int order = CompareNoCase(a, b);
                return order != 0 ? order < 0 : a < b;
            });
        }
        std::vector<HostEdit> edits;
        for (std::size_t n = 1 + random() % 4; n > 0; --n) {
            switch (random() % 5) {
            case 0:
                edits.push_back(Set(name(), address()));
                break;
            case 1:
                edits.push_back(Delete(name()));
                break;
            case 2:
                edits.push_back(Replace(name(), address()));
                break;
            case 3:
                edits.push_back(Disable(name()));
                break;
            default:
                edits.push_back(Enable(name()));
            }
        }
        std::string content = outsideText + std::string(HostsBlockBegin) + "\n";
        for (const std::string& line : lines) {
            content += line + "\n";
        }
        content += std::string(HostsBlockEnd) + "\n";
        SCOPED_TRACE(testing::Message() << "edits " << FormatBlockEdits(edits) << "on\n"
                                        << content);
        const BlockEditResult result = ApplyBlockEdits(content, edits);
        const PlainResult plain = ApplyPlainly(outsideText, lines, edits);
        ASSERT_EQ(result.error, "");
        EXPECT_EQ(result.lines, plain.lines);
        EXPECT_EQ(result.missing, plain.missing);
        EXPECT_EQ(result.outside, plain.outside);
        EXPECT_EQ(result.changed, plain.lines != lines);
    }
}

TEST(HostsBlockTest, ReadsTheBlockForTheProgram) {
    // The block has CR LF line ends and an empty line: the entries come back without the CR, and
    // the empty line is dropped.
    const HostsBlock block = ReadHostsBlock(DebianHosts + "# BEGIN Velocitor\r\n1.1.1.1 a\r\n\r\n"
                                                          "2.2.2.2 b\r\n# END Velocitor\r\n");
    EXPECT_TRUE(block.present);
    EXPECT_EQ(block.error, "");
    EXPECT_EQ(block.lines, (std::vector<std::string>{"1.1.1.1 a", "2.2.2.2 b"}));

    // Having no block is an ordinary state and not damage: present is false while error stays
    // empty.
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
    // Stops at the first length above the limit, at most one line of 258 bytes past it; the names
    // are 250 bytes, within the 253 that a name may have.
    while (huge.size() <= MaxEditInputBytes) {
        huge += line;
    }
    EXPECT_NE(ParseBlockEdits(huge).error, "");
}

} // namespace
} // namespace velocitor
