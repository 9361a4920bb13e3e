/*
 * Starts child processes with posix_spawnp and collects their output and exit codes. RunProgram
 * captures stdout and stderr together through a pipe and waits for the end. StartProgram leaves
 * the child running with its output in a log file, and the caller later passes the pid to
 * StopProgram. RunProgramWithInput feeds stdin from a file, keeps the two outputs apart and
 * enforces a time limit. Whoever holds a pid must have it reaped exactly once.
 */
#include "support/Process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// POSIX leaves the declaration of environ to the program. It is passed on so that children see
// changes made with setenv.
extern char** environ;

namespace velocitor {

namespace {

// The argument vector of a spawn: pointers into args, which must outlive it.
std::vector<char*> ArgvOf(std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (auto& arg : args) {
        argv.push_back(arg.data());
    }
    // posix_spawnp finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    return argv;
}

// Output goes to outPath if given, otherwise to outFd. The arguments are copied because argv needs
// writable char pointers. Stdin is /dev/null, so a child that reads gets end of file instead of
// waiting on the terminal.
pid_t Spawn(const std::vector<std::string>& args, int outFd, const char* outPath) {
    std::vector<std::string> copy = args;
    std::vector<char*> argv = ArgvOf(copy);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (outPath) {
        posix_spawn_file_actions_addopen(&actions, 1, outPath, O_WRONLY | O_CREAT | O_APPEND, 0644);
    } else {
        posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    }
    // The actions run in the order they were added, so stderr must be duplicated after stdout has
    // its final target.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns the error number itself, so errno is not consulted.
    if (error != 0) {
        throw std::runtime_error("cannot start " + args[0] + ": " + std::strerror(error));
    }
    return pid;
}

} // namespace

// Takes over readFd and closes it. Reading comes before waiting because a child with more output
// than the pipe holds would block in write and not exit.
std::string ReadToEndAndReap(int readFd, pid_t pid, int& status) {
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(readFd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    close(readFd);
    status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return text;
}

ProgramResult RunProgram(const std::vector<std::string>& args) {
    ProgramResult result;
    int pipeFds[2];
    // Close-on-exec keeps the pipe's own descriptors out of the child; the duplicates made on 1
    // and 2 stay open there.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        return result;
    }
    pid_t pid = -1;
    try {
        pid = Spawn(args, pipeFds[1], nullptr);
    } catch (const std::exception& e) {
        close(pipeFds[0]);
        close(pipeFds[1]);
        result.output = e.what();
        return result;
    }
    // The parent's write end must go before reading, or the read would not see end of file even
    // after the child exits.
    close(pipeFds[1]);
    int status = 0;
    result.output = ReadToEndAndReap(pipeFds[0], pid, status);
    // A child ended by a signal has no exit code, so exitCode keeps its initial value.
    if (WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    }
    return result;
}

pid_t StartProgram(const std::vector<std::string>& args, const std::string& logFile) {
    return Spawn(args, -1, logFile.c_str());
}

namespace {

// A file of its own under $TMPDIR, removed when it goes.
struct ScratchFile {
    std::string path;
    explicit ScratchFile(const std::string& content) {
        const char* folder = std::getenv("TMPDIR");
        std::string pattern =
            std::string(folder && *folder ? folder : "/tmp") + "/velocitor-run-XXXXXX";
        // mkstemp replaces the X characters in place, so pattern holds the real file name
        // afterwards.
        const int fd = mkstemp(pattern.data());
        if (fd < 0) {
            throw std::runtime_error("mkstemp: " + std::string(std::strerror(errno)));
        }
        path = pattern;
        std::size_t done = 0;
        // write may take only part of the data: if 4 of 10 bytes go out, the next round writes 6
        // from offset 4.
        while (done < content.size()) {
            const ssize_t n = write(fd, content.data() + done, content.size() - done);
            if (n <= 0) {
                close(fd);
                throw std::runtime_error("cannot write " + path);
            }
            done += static_cast<std::size_t>(n);
        }
        close(fd);
    }
    ~ScratchFile() { unlink(path.c_str()); }
    std::string Read() const {
        std::ifstream file(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }
};

} // namespace

// Uses files instead of pipes, so the child cannot block on a full pipe while this loop only
// polls. A failed start or a timeout is described in err and not thrown.
ProgramRun RunProgramWithInput(const std::vector<std::string>& args, const std::string& input,
                               int timeoutSeconds) {
    using namespace std::chrono_literals;
    ProgramRun run;
    // These files are deleted on return, so each path that started the child reads them first.
    ScratchFile in(input), out(""), err("");
    std::vector<std::string> copy = args;
    std::vector<char*> argv = ArgvOf(copy);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.path.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.path.c_str(), O_WRONLY | O_TRUNC, 0);
    posix_spawn_file_actions_addopen(&actions, 2, err.path.c_str(), O_WRONLY | O_TRUNC, 0);
    pid_t pid = -1;
    const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        run.err = "cannot start " + args[0] + ": " + std::strerror(error);
        return run;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    int status = 0;
    pid_t reaped = 0;
    // With WNOHANG, waitpid gives 0 while the child runs. Leaving the loop with 0 therefore means
    // the time ran out.
    while ((reaped = waitpid(pid, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    if (reaped == 0) {
        // This also reaps the child, and may add about 3 s to the limit. Output written up to then
        // is still returned.
        StopProgram(pid);
        run.out = out.Read();
        run.err = err.Read() + "\n(stopped after " + std::to_string(timeoutSeconds) + " s)";
        return run;
    }
    if (WIFEXITED(status)) {
        run.exitCode = WEXITSTATUS(status);
    }
    run.out = out.Read();
    run.err = err.Read();
    return run;
}

// Asks with SIGTERM, then forces with SIGKILL after 3 s. The pid must be an unreaped child of this
// process.
void StopProgram(pid_t pid) {
    using namespace std::chrono_literals;
    // kill would take 0 as the caller's whole process group and -1 as every process it may signal.
    if (pid <= 0) {
        return;
    }
    kill(pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + 3s;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(pid, SIGKILL);
            // SIGKILL cannot be caught or ignored, so this wait may block; it keeps the child from
            // staying a zombie.
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(10ms);
    }
}

} // namespace velocitor
