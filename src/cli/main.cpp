#include "app/CommandLine.h"
#include "core/HostDatabase.h"
#include "core/HostsCommand.h"
#include "platform/AresResolver.h"
#include "platform/PosixFileSystem.h"
#include "platform/ProgramFolder.h"
#include "startup/EndSignals.h"
#include "startup/StartUp.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <unistd.h>

using namespace velocitor;

namespace {

bool EndRequested() {
    return EndSignalNoted() != 0;
}

// The commands: the same start-up, resolver, stores and database as the window, and no
// window; every box goes to standard error, answered without asking.
int RunCommand(const CommandLine& commandLine) {
    NoteEndSignals();
    ConsoleMessageBox boxes(std::cerr);
    StartUp startUp(boxes, commandLine.hostsFile);
    if (!startUp.CheckPlace(boxes)) {
        return CommandFileFailed;
    }
    PosixFileSystem fileSystem;
    AresResolver resolver(startUp.Config(), NoBlockedWait());
    const std::unique_ptr<IHostsStore> store =
        startUp.MakeStore(fileSystem, boxes, NoBlockedWait());
    HostDatabase database(*store, boxes, resolver);
    const int status =
        RunHostsCommand(commandLine.command, database, boxes, startUp.HostsFileMissing(), std::cout,
                        std::cerr, EndRequested);
    // Everything is written and the file's lock goes with the process: ending here spares
    // freeing the database line by line and closing the resolver, which a script waits for.
    std::cout.flush();
    std::cerr.flush();
    std::_Exit(status);
}

// The window is the window's executable, beside this one, with the same arguments.
int StartWindow(char** argv) {
    const std::string window = NativeProgramFolder() + "/Velocitor";
    ::execv(window.c_str(), argv);
    std::cerr << "velocitor: cannot start the window " << window << ": " << std::strerror(errno)
              << "\n";
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    IgnoreFileSizeSignal();
    const CommandLine commandLine = ParseCommandLine(argc, argv);
    if (const std::optional<int> code = AnswerOnTerminal(commandLine, std::cout, std::cerr)) {
        return *code;
    }
    if (commandLine.action == CommandLine::Action::Command) {
        return RunCommand(commandLine);
    }
    return StartWindow(argv);
}
