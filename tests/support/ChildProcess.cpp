/*
 * Runs a piece of a test in a forked process, so that what it does to its own process, such as
 * giving up root for good, leaves the test program as it was. The verdict comes back as text
 * through a pipe, and the exit status fills in when the child could not write any.
 */
#include "support/ChildProcess.h"

#include "support/Process.h"

#include <cerrno>
#include <exception>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velocitor {

std::string RunInChild(const std::function<std::string()>& body, int timeoutSeconds) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        return "cannot make a pipe";
    }
    const pid_t pid = fork();
    if (pid < 0) {
        return "cannot fork";
    }
    if (pid == 0) {
        close(pipeFds[0]);
        alarm(static_cast<unsigned>(timeoutSeconds));
        std::string problem;
        try {
            problem = body();
        } catch (const std::exception& e) {
            problem = std::string("exception: ") + e.what();
        } catch (...) {
            problem = "unknown exception";
        }
        std::size_t written = 0;
        while (written < problem.size()) {
            const ssize_t n = write(pipeFds[1], problem.data() + written, problem.size() - written);
            if (n <= 0) {
                break;
            }
            written += static_cast<std::size_t>(n);
        }
        // _exit skips the exit handlers and stream buffers inherited from the test program, which
        // would otherwise run or be flushed twice.
        _exit(problem.empty() ? 0 : 1);
    }
    // The parent's own copy of the write end would keep the pipe from ever reaching its end.
    close(pipeFds[1]);
    int status = 0;
    const std::string text = ReadToEndAndReap(pipeFds[0], pid, status);
    if (WIFSIGNALED(status)) {
        return text + "killed by signal " + std::to_string(WTERMSIG(status));
    }
    if (WEXITSTATUS(status) != 0 && text.empty()) {
        return "exit code " + std::to_string(WEXITSTATUS(status));
    }
    return text;
}

std::string DropToNobody() {
    if (geteuid() != 0) {
        return ""; // already an ordinary user
    }
    // The user goes last: without root, the groups could no longer be changed.
    if (setgroups(0, nullptr) != 0 || setgid(NobodyId) != 0 || setuid(NobodyId) != 0) {
        return "cannot drop root";
    }
    return "";
}

} // namespace velocitor
