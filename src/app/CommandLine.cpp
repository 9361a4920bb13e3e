#include "app/CommandLine.h"

#include "core/VersionText.h"

#include <algorithm>
#include <array>
#include <ostream>

namespace velocitor {

namespace {

// The options that QApplication takes out of argv itself (with the platform's: -display,
// -name, -sync on X11). Qt also accepts them with two dashes.
constexpr std::array QtOptionsWithValue{
    std::string_view("platform"),
    std::string_view("platformpluginpath"),
    std::string_view("platformtheme"),
    std::string_view("plugin"),
    std::string_view("qwindowgeometry"),
    std::string_view("geometry"),
    std::string_view("qwindowtitle"),
    std::string_view("title"),
    std::string_view("qwindowicon"),
    std::string_view("icon"),
    std::string_view("session"),
    std::string_view("display"),
    std::string_view("name"),
    std::string_view("style"),
    std::string_view("stylesheet"),
};
// These take no value, so the argument after one is read on its own: in "-reverse /tray", "/tray"
// is still a word.
constexpr std::array QtFlags{
    std::string_view("reverse"),     std::string_view("sync"),   std::string_view("widgetcount"),
    std::string_view("testability"), std::string_view("nograb"), std::string_view("dograb"),
};
// Compared as prefixes, with the value in the same argument: "-style=fusion" passes, but
// "-platform=xcb" is an unknown option because only these names have the "=" form here.
constexpr std::array QtOptionsWithInlineValue{
    std::string_view("style="),
    std::string_view("stylesheet="),
    std::string_view("qmljsdebugger="),
};

template <std::size_t N>
bool Contains(const std::array<std::string_view, N>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The option's name without its one or two leading dashes.
std::string_view OptionName(std::string_view argument) {
    // The argument must start with a dash; the parser has sorted out the words, "-" and the empty
    // argument before it asks. "--" gives an empty name, which no table holds, so it ends as an
    // unknown option.
    argument.remove_prefix(argument.starts_with("--") ? 2 : 1);
    return argument;
}

bool IsQtOptionWithValue(std::string_view argument) {
    return Contains(QtOptionsWithValue, OptionName(argument));
}

bool IsQtOption(std::string_view argument) {
    const std::string_view name = OptionName(argument);
    return Contains(QtFlags, name) || Contains(QtOptionsWithValue, name) ||
           std::any_of(QtOptionsWithInlineValue.begin(), QtOptionsWithInlineValue.end(),
                       [name](std::string_view prefix) { return name.starts_with(prefix); });
}

// The misuse messages and the usage text spell this name out again, so a change here has to be
// made there too.
constexpr std::string_view HostsFileOption = "--hosts-file";

} // namespace

CommandLine ParseCommandLine(const std::vector<std::string_view>& arguments,
                             CommandLineReader reader) {
    CommandLine result;
    const auto addToText = [&result](std::string_view argument) {
        if (!result.argumentText.empty()) {
            result.argumentText += ' ';
        }
        result.argumentText += argument;
    };
    const auto misuse = [&result](std::string problem) {
        result.action = CommandLine::Action::Misuse;
        result.problem = std::move(problem);
        return result;
    };
    const bool commands = reader == CommandLineReader::Commands;
    // Every word, in order: a command's word and its names, or the window's argument text.
    std::vector<std::string> words;
    std::string_view firstQtOption;
    // Read from left to right: the first of --help, --version or a wrong option decides.
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        if (argument == "--help" || argument == "-h") {
            result.action = CommandLine::Action::Help;
            return result;
        }
        if (argument == "--version") {
            result.action = CommandLine::Action::Version;
            return result;
        }
        if (argument == HostsFileOption) {
            if (i + 1 == arguments.size()) {
                return misuse("option --hosts-file needs a path");
            }
            result.hostsFile = std::string(arguments[++i]);
            continue;
        }
        if (argument.starts_with(HostsFileOption) && argument[HostsFileOption.size()] == '=') {
            result.hostsFile = std::string(argument.substr(HostsFileOption.size() + 1));
            if (result.hostsFile->empty()) {
                return misuse("option --hosts-file needs a path");
            }
            continue;
        }
        // "/tray" and any other word; so is "-" alone.
        if (!argument.starts_with('-') || argument == "-") {
            words.emplace_back(argument);
            addToText(argument);
            continue;
        }
        if ((commands && !words.empty() && IsHostsCommandWord(words.front())) ||
            !IsQtOption(argument)) {
            return misuse("unknown option " + std::string(argument));
        }
        // Qt takes these out later; the argument text keeps them, as it always did.
        if (firstQtOption.empty()) {
            firstQtOption = argument;
        }
        addToText(argument);
        if (IsQtOptionWithValue(argument) && i + 1 < arguments.size()) {
            addToText(arguments[++i]);
        }
    }
    // The window takes any argument text that begins with "/" (as on Windows) or with an
    // option; a first word that is neither a command nor that is a mistake, not a window.
    if (!commands || words.empty() || words.front().starts_with('/') ||
        words.front().starts_with('-')) {
        return result;
    }
    if (!IsHostsCommandWord(words.front())) {
        return misuse("'" + words.front() + "' is not a command");
    }
    if (!firstQtOption.empty()) {
        return misuse("the window's option " + std::string(firstQtOption) + " does not go with " +
                      words.front());
    }
    std::string problem;
    if (!ParseHostsCommand(words, result.command, problem)) {
        return misuse(problem);
    }
    result.action = CommandLine::Action::Command;
    result.argumentText.clear();
    return result;
}

CommandLine ParseCommandLine(int argc, char** argv, CommandLineReader reader) {
    std::vector<std::string_view> arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.emplace_back(argv[i]);
    }
    return ParseCommandLine(arguments, reader);
}

std::string UsageText() {
    return "Usage: velocitor [--hosts-file PATH] [/tray]\n" + HostsCommandUsage() +
           "       velocitor --help | --version\n"
           "\n"
           "Keeps host names and their IPv4 addresses in the hosts file.\n"
           "\n"
           "  /tray              start with only the icon in the notification area\n"
           "  add NAME...        look each name up and store \"address name\" (a stored name\n"
           "                     gets its new address); a name without one is stored as\n"
           "                     0.0.0.0\n"
           "  delete NAME...     delete each stored name\n"
           "  disable NAME...    switch each stored name off: its line stays, marked so that\n"
           "                     no resolver reads it, and keeps its address\n"
           "  enable NAME...     switch each switched-off name on again\n"
           "  list               print the stored entries, \"address name\", in the order the\n"
           "                     database keeps them (by the whole line, letter case ignored);\n"
           "                     a switched-off entry is followed by a tab and (off)\n"
           "  verify             look every stored name up again and fix its address; print\n"
           "                     the counts of correct, fixed and failed servers\n"
           "  --hosts-file PATH  use this hosts file, a Windows or native path. Without it:\n"
           "                     the setting HostsFile; else the Windows directory's hosts\n"
           "                     when the setting WindowsDir is set; else the system's\n"
           "                     /etc/hosts, changed through pkexec in Velocitor's block.\n"
           "                     'C:\\WINDOWS\\hosts' is Velocitor's own file, which the\n"
           "                     system does not read\n"
           "  -h, --help         show this help and end\n"
           "  --version          show the program's name and version and end\n"
           "\n"
           "Qt's own options (-style, -platform, -reverse ...) are taken too.\n";
}

std::string VersionLine() {
    return ProgramNameAndVersion(VersionText::Program()) + "\n";
}

std::optional<int> AnswerOnTerminal(const CommandLine& commandLine, std::ostream& out,
                                    std::ostream& err) {
    switch (commandLine.action) {
    case CommandLine::Action::Run:
    case CommandLine::Action::Command:
        return std::nullopt;
    case CommandLine::Action::Help:
        out << UsageText() << std::flush;
        return 0;
    case CommandLine::Action::Version:
        out << VersionLine() << std::flush;
        return 0;
    case CommandLine::Action::Misuse:
        err << "velocitor: " << commandLine.problem << "; see 'velocitor --help'\n" << std::flush;
        return 2;
    }
    return 2;
}

} // namespace velocitor
