#include "app/CommandLine.h"
#include "core/HostDatabase.h"
#include "core/HostsCommand.h"
#include "platform/AresResolver.h"
#include "platform/NativePath.h"
#include "platform/PosixFileSystem.h"
#include "platform/ProgramFolder.h"
#include "startup/EndSignals.h"
#include "startup/StartUp.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <optional>
#include <string>
#include <sys/file.h>
#include <unistd.h>

using namespace velocitor;

namespace {

bool EndRequested() {
    return EndSignalNoted() != 0;
}

// Holds an exclusive lock on the folder of a private hosts file while a command line reads,
// changes and writes it: two command lines on one file take turns.
class FolderLock {
public:
    explicit FolderLock(const std::string& nativeFile)
        : fd_(::open(NativeFolder(nativeFile).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (fd_ >= 0) {
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR && !EndRequested()) {
            }
        }
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    ~FolderLock() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }

private:
    int fd_;
};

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
    // The system's file has its own lock, taken by every edit.
    std::optional<FolderLock> lock;
    if (!startUp.IsSystemFile()) {
        lock.emplace(startUp.HostsNative());
    }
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
