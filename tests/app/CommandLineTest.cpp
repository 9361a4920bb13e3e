#include "app/CommandLine.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace velocitor {
namespace {

using Action = CommandLine::Action;

// One row of the first table. The argument text and hosts file are compared only for Action::Run;
// in other rows they are fillers. The arguments are views of string literals, which live as long
// as the program.
struct Case {
    const char* what;
    std::vector<std::string_view> arguments;
    Action action;
    std::string argumentText;
    std::optional<std::string> hostsFile;
};

// Qt's own options reach QApplication untouched and stay in the argument text, so that
// "/tray" after one of them is not the whole text (as before).
const Case Cases[] = {
    {"nothing", {}, Action::Run, "", std::nullopt},
    {"tray", {"/tray"}, Action::Run, "/tray", std::nullopt},
    {"tray upper case", {"/TRAY"}, Action::Run, "/TRAY", std::nullopt},
    {"tray and a word", {"/tray", "x"}, Action::Run, "/tray x", std::nullopt},
    {"hosts file", {"--hosts-file", "/etc/hosts", "/tray"}, Action::Run, "/tray", "/etc/hosts"},
    {"hosts file with =", {"/tray", "--hosts-file=/tmp/h"}, Action::Run, "/tray", "/tmp/h"},
    {"hosts file without path", {"--hosts-file"}, Action::Misuse, "", std::nullopt},
    {"hosts file with = and no path", {"--hosts-file="}, Action::Misuse, "", std::nullopt},
    {"help", {"--help"}, Action::Help, "", std::nullopt},
    {"short help", {"-h"}, Action::Help, "", std::nullopt},
    {"version", {"--version"}, Action::Version, "", std::nullopt},
    {"help after tray", {"/tray", "--help"}, Action::Help, "", std::nullopt},
    {"first decides", {"--version", "--bogus"}, Action::Version, "", std::nullopt},
    {"unknown long option", {"--bogus"}, Action::Misuse, "", std::nullopt},
    {"unknown short option", {"-x"}, Action::Misuse, "", std::nullopt},
    {"unknown before help", {"--tray", "--help"}, Action::Misuse, "", std::nullopt},
    {"near our option", {"--hosts-files", "a"}, Action::Misuse, "", std::nullopt},
    {"Qt flag", {"-reverse", "/tray"}, Action::Run, "-reverse /tray", std::nullopt},
    {"Qt option with value", {"-style", "fusion"}, Action::Run, "-style fusion", std::nullopt},
    {"Qt option, two dashes", {"--platform", "xcb"}, Action::Run, "--platform xcb", std::nullopt},
    {"Qt option's value is not ours",
     {"-name", "--help"},
     Action::Run,
     "-name --help",
     std::nullopt},
    {"Qt inline value", {"-style=fusion"}, Action::Run, "-style=fusion", std::nullopt},
    {"Qt option last", {"-display"}, Action::Run, "-display", std::nullopt},
    {"a lone dash", {"-"}, Action::Run, "-", std::nullopt},
};

// The rows also fix the order of reading: the first deciding option wins, so "--version --bogus"
// gives the version while "--tray --help" is a misuse.
TEST(CommandLineTest, ReadsEachCase) {
    for (const Case& c : Cases) {
        // Names the row in a failure message, since all rows share the same checks.
        SCOPED_TRACE(c.what);
        const CommandLine line = ParseCommandLine(c.arguments);
        EXPECT_EQ(line.action, c.action);
        if (c.action == Action::Run) {
            EXPECT_EQ(line.argumentText, c.argumentText);
            EXPECT_EQ(line.hostsFile, c.hostsFile);
        }
        // The problem text is filled exactly when the action is Misuse, so both directions are
        // checked at once: a misuse without a text fails, and so does a text beside a good line.
        EXPECT_EQ(line.problem.empty(), c.action != Action::Misuse);
    }
}

// A command's word first among the words runs the command; a first word that begins with "/"
// starts the window with its argument text; any other first word is a mistake, not a window.
// The window's own executable takes every word as argument text, as the window always did.
TEST(CommandLineTest, ReadsTheCommands) {
    struct CommandCase {
        std::vector<std::string_view> arguments;
        Action action;
        HostsCommand::Kind kind = HostsCommand::Kind::List;
        std::vector<std::string> names = {};
        std::optional<std::string> hostsFile = std::nullopt;
    };
    const CommandCase cases[] = {
        {{"add", "a.test", "b.test"},
         Action::Command,
         HostsCommand::Kind::Add,
         {"a.test", "b.test"}},
        {{"--hosts-file", "/etc/hosts", "delete", "a.test"},
         Action::Command,
         HostsCommand::Kind::Delete,
         {"a.test"},
         "/etc/hosts"},
        {{"list", "--hosts-file=/tmp/h"}, Action::Command, HostsCommand::Kind::List, {}, "/tmp/h"},
        {{"verify"}, Action::Command, HostsCommand::Kind::Verify},
        {{"add"}, Action::Misuse},
        {{"delete"}, Action::Misuse},
        {{"list", "extra"}, Action::Misuse},
        {{"verify", "x"}, Action::Misuse},
        {{"add", "--bogus"}, Action::Misuse},
        {{"add", "a.test", "-style", "fusion"}, Action::Misuse},
        {{"add", "a.test", "--help"}, Action::Help},
        {{"/tray", "add", "a.test"}, Action::Run},
        {{"/Tray"}, Action::Run},
        {{"-reverse", "/tray"}, Action::Run},
        {{"lsit"}, Action::Misuse},
        {{"help"}, Action::Misuse},
        {{"--hosts-file", "/tmp/h", "lsit"}, Action::Misuse},
        {{"ADD", "a.test"}, Action::Misuse},
        {{"tray"}, Action::Misuse},
        {{"-reverse", "list"}, Action::Misuse},
    };
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        const CommandLine line = ParseCommandLine(c.arguments);
        EXPECT_EQ(line.action, c.action);
        if (c.action == Action::Command) {
            EXPECT_EQ(line.command.kind, c.kind);
            EXPECT_EQ(line.command.names, c.names);
            EXPECT_EQ(line.hostsFile, c.hostsFile);
        }
    }
    EXPECT_EQ(ParseCommandLine({"lsit"}).problem, "'lsit' is not a command");
    const struct {
        std::vector<std::string_view> arguments;
        std::string argumentText;
    } window[] = {
        {{"lsit"}, "lsit"},
        {{"add", "a.test"}, "add a.test"},
        {{"--hosts-file", "/tmp/h", "list"}, "list"},
        {{"-reverse", "verify"}, "-reverse verify"},
    };
    for (const auto& w : window) {
        SCOPED_TRACE(testing::PrintToString(w.arguments));
        const CommandLine line = ParseCommandLine(w.arguments, CommandLineReader::Window);
        EXPECT_EQ(line.action, Action::Run);
        EXPECT_EQ(line.argumentText, w.argumentText);
    }
}

TEST(CommandLineTest, AnswersOnTheTerminal) {
    struct Answer {
        std::vector<std::string_view> arguments;
        std::optional<int> code;
        std::string out;
        std::string err;
    };
    const Answer answers[] = {
        {{"/tray"}, std::nullopt, "", ""},
        {{"--help"}, 0, UsageText(), ""},
        {{"--version"}, 0, "Velocitor 4.22\n", ""},
        // A misuse is one line with the way to the help, not the whole usage.
        {{"--bogus"}, 2, "", "velocitor: unknown option --bogus; see 'velocitor --help'\n"},
        {{"lsit"}, 2, "", "velocitor: 'lsit' is not a command; see 'velocitor --help'\n"},
        {{"add"}, 2, "", "velocitor: add needs at least one name; see 'velocitor --help'\n"},
    };
    for (const Answer& a : answers) {
        SCOPED_TRACE(std::string(a.arguments.front()));
        std::ostringstream out;
        std::ostringstream err;
        EXPECT_EQ(AnswerOnTerminal(ParseCommandLine(a.arguments), out, err), a.code);
        EXPECT_EQ(out.str(), a.out);
        EXPECT_EQ(err.str(), a.err);
    }
    // The usage names every way the window starts.
    for (const char* word : {"/tray", "--hosts-file PATH", "--help", "--version", "add NAME...",
                             "delete NAME...", "list", "verify"}) {
        EXPECT_NE(UsageText().find(word), std::string::npos) << word;
    }
}

} // namespace
} // namespace velocitor
