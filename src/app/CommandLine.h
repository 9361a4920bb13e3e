#pragma once

#include "core/HostsCommand.h"

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velocitor {

// What the command line asks for, read before anything else starts (no display is needed to
// answer --help or --version).
struct CommandLine {
    // Run: the window; Command: one of the commands, without a window.
    enum class Action { Run, Command, Help, Version, Misuse };
    Action action = Action::Run;
    // Everything after the program's path, as one string, less our own options: what
    // FrmMain compares with "/tray". Qt's options stay in it, as they were given.
    std::string argumentText;
    std::optional<std::string> hostsFile;
    // Command: what to do.
    HostsCommand command;
    // Misuse: what was wrong, for the first line on standard error.
    std::string problem;
};

// Who reads the command line: `velocitor` runs the commands itself and refuses a first word
// that is neither a command nor the window's (one that begins with "/"); the window's own
// executable takes every word into its argument text.
enum class CommandLineReader { Commands, Window };

CommandLine ParseCommandLine(const std::vector<std::string_view>& arguments,
                             CommandLineReader reader = CommandLineReader::Commands);
CommandLine ParseCommandLine(int argc, char** argv,
                             CommandLineReader reader = CommandLineReader::Commands);

std::string UsageText();
std::string VersionLine();

// Help, Version and Misuse are answered on the terminal (a misuse in one line on err, with
// the hint to --help): returns the exit code then, nothing when the program is to run.
std::optional<int> AnswerOnTerminal(const CommandLine& commandLine, std::ostream& out,
                                    std::ostream& err);

} // namespace velocitor
