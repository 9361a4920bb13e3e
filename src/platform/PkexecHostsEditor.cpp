#include "platform/PkexecHostsEditor.h"

#include "hostsblock/HostsBlock.h"
#include "hostsblock/HostsFileEdit.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace velocitor {

namespace {

// Closes on destruction; the child's ends are closed by exec (O_CLOEXEC) after dup2.
struct Fd {
    int fd = -1;
    Fd() = default;
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { Close(); }
    void Close() {
        if (fd >= 0) {
            close(fd);
            fd = -1;
        }
    }
};

bool MakePipe(Fd& readEnd, Fd& writeEnd) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        return false;
    }
    readEnd.fd = fds[0];
    writeEnd.fd = fds[1];
    return true;
}

std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

SystemEditResult Result(SystemEditStatus status, std::string reason) {
    SystemEditResult result;
    result.status = status;
    result.reason = std::move(reason);
    return result;
}

// The helper's reason is its last line on standard error, without its name.
std::string HelperReason(const std::string& errors) {
    std::string text = Trimmed(errors);
    const std::size_t lf = text.rfind('\n');
    if (lf != std::string::npos) {
        text.erase(0, lf + 1);
    }
    constexpr std::string_view prefix = "velocitor-hosts-helper: ";
    if (text.compare(0, prefix.size(), prefix) == 0) {
        text.erase(0, prefix.size());
    }
    return text;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// Waits in slices inside a busy step, so that its windows repaint; for good outside one.
int PollSlice(pollfd* fds, nfds_t count, IBlockedWait& blockedWait) {
    const bool yield = blockedWait.Active();
    const int ready = poll(fds, count, yield ? BlockedWaitSliceMs : -1);
    if (yield) {
        blockedWait.Yield();
    }
    return ready;
}

} // namespace

PkexecHostsEditor::PkexecHostsEditor(std::string helperPath, IBlockedWait& blockedWait)
    : helperPath_(std::move(helperPath)), hostsPath_("/etc/hosts"), blockedWait_(blockedWait) {}

PkexecHostsEditor::PkexecHostsEditor(std::string helperPath, std::string pkexecPath,
                                     IBlockedWait& blockedWait, std::string hostsPath)
    : helperPath_(std::move(helperPath)), hostsPath_(std::move(hostsPath)),
      pkexecPath_(std::move(pkexecPath)), blockedWait_(blockedWait) {}

std::string FindPkexec() {
    if (const char* path = std::getenv("PATH")) {
        std::string folders = path;
        std::size_t start = 0;
        while (start <= folders.size()) {
            std::size_t colon = folders.find(':', start);
            if (colon == std::string::npos) {
                colon = folders.size();
            }
            const std::string folder = folders.substr(start, colon - start);
            start = colon + 1;
            if (folder.empty() || folder[0] != '/') {
                continue; // only absolute folders: never a pkexec of the current folder
            }
            const std::string candidate = folder + "/pkexec";
            if (access(candidate.c_str(), X_OK) == 0) {
                return candidate;
            }
        }
    }
    return access("/usr/bin/pkexec", X_OK) == 0 ? "/usr/bin/pkexec" : "";
}

SystemEditResult PkexecHostsEditor::Apply(const std::vector<HostEdit>& edits) {
    if (std::string refusal = CheckBlockEdits(edits); !refusal.empty()) {
        return Result(SystemEditStatus::Refused, std::move(refusal));
    }
    // The file is readable by everyone: what the edits would do is judged here, and only a
    // real change asks for a password.
    HostsFileEdit judged = JudgeHostsFile(hostsPath_, edits);
    if (judged.code != HelperWritten) {
        return Result(SystemEditStatus::Unreadable, std::move(judged.reason));
    }
    if (!judged.block.changed) {
        SystemEditResult result = Result(SystemEditStatus::Written, {});
        result.outside = std::move(judged.block.outside);
        result.missing = std::move(judged.block.missing);
        result.lines = std::move(judged.block.lines);
        return result;
    }
    const std::string input = FormatBlockEdits(edits);
    const std::string pkexec = pkexecPath_ ? *pkexecPath_ : FindPkexec();
    if (pkexec.empty() || access(pkexec.c_str(), X_OK) != 0) {
        return Result(SystemEditStatus::NoPkexec, "pkexec is not installed");
    }
    // pkexec tells a missing program by the code it gives for a refusal; say what it is.
    if (access(helperPath_.c_str(), X_OK) != 0) {
        return Result(SystemEditStatus::NoHelper,
                      "The hosts helper " + helperPath_ + " cannot be run: " + strerror(errno));
    }

    // The edits go through a socket rather than a pipe: send() with MSG_NOSIGNAL, so that a
    // helper that never reads (pkexec refused to start it) cannot end this program by SIGPIPE.
    Fd toChild, childInput, fromChild, childOutput, errorsFromChild, childErrors;
    int sockets[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) {
        return Result(SystemEditStatus::Failed, std::string("socketpair: ") + strerror(errno));
    }
    toChild.fd = sockets[0];
    childInput.fd = sockets[1];
    if (!MakePipe(fromChild, childOutput) || !MakePipe(errorsFromChild, childErrors)) {
        return Result(SystemEditStatus::Failed, std::string("pipe: ") + strerror(errno));
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, childInput.fd, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, childOutput.fd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, childErrors.fd, STDERR_FILENO);
    std::string program = pkexec;
    std::string helper = helperPath_;
    char* argv[] = {program.data(), helper.data(), nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    childInput.Close();
    childOutput.Close();
    childErrors.Close();
    if (spawned != 0) {
        return Result(spawned == ENOENT ? SystemEditStatus::NoPkexec : SystemEditStatus::Failed,
                      "cannot start " + program + ": " + strerror(spawned));
    }
    for (Fd* fd : {&toChild, &fromChild, &errorsFromChild}) {
        fcntl(fd->fd, F_SETFL, fcntl(fd->fd, F_GETFL) | O_NONBLOCK);
    }

    std::string output;
    std::string errors;
    std::size_t sent = 0;
    while (fromChild.fd >= 0 || errorsFromChild.fd >= 0) {
        pollfd fds[3];
        nfds_t count = 0;
        Fd* watched[3];
        for (Fd* fd : {&toChild, &fromChild, &errorsFromChild}) {
            if (fd->fd >= 0) {
                watched[count] = fd;
                fds[count++] =
                    pollfd{fd->fd, static_cast<short>(fd == &toChild ? POLLOUT : POLLIN), 0};
            }
        }
        if (PollSlice(fds, count, blockedWait_) < 0 && errno != EINTR) {
            break;
        }
        for (nfds_t i = 0; i < count; ++i) {
            if (fds[i].revents == 0) {
                continue;
            }
            Fd* fd = watched[i];
            if (fd == &toChild) {
                const ssize_t n =
                    send(fd->fd, input.data() + sent, input.size() - sent, MSG_NOSIGNAL);
                if (n > 0) {
                    sent += static_cast<std::size_t>(n);
                }
                if ((n < 0 && errno != EAGAIN && errno != EINTR) || sent == input.size()) {
                    fd->Close(); // the end of the list, or a reader that is gone
                }
                continue;
            }
            char buffer[4096];
            const ssize_t n = read(fd->fd, buffer, sizeof buffer);
            if (n > 0) {
                (fd == &fromChild ? output : errors).append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                fd->Close();
            }
        }
    }
    toChild.Close();

    // The helper has closed its output; pkexec ends with it.
    int status = 0;
    pid_t reaped;
    const int waitFlags = blockedWait_.Active() ? WNOHANG : 0;
    while ((reaped = waitpid(pid, &status, waitFlags)) == 0 || (reaped < 0 && errno == EINTR)) {
        if (reaped == 0) {
            PollSlice(nullptr, 0, blockedWait_);
        }
    }

    SystemEditResult result = Result(SystemEditStatus::Failed, HelperReason(errors));
    for (std::size_t start = 0; start < output.size();) {
        std::size_t lf = output.find('\n', start);
        if (lf == std::string::npos) {
            lf = output.size();
        }
        const std::string_view line(output.data() + start, lf - start);
        if (StartsWith(line, HelperOutsideReply)) {
            result.outside.emplace_back(line.substr(HelperOutsideReply.size()));
        } else if (StartsWith(line, HelperMissingReply)) {
            result.missing.emplace_back(line.substr(HelperMissingReply.size()));
        } else if (StartsWith(line, HelperEntryReply)) {
            result.lines.emplace_back(line.substr(HelperEntryReply.size()));
        }
        start = lf + 1;
    }
    if (reaped < 0 || !WIFEXITED(status)) {
        if (reaped >= 0 && WIFSIGNALED(status)) {
            result.reason = "The hosts helper ended by signal " + std::to_string(WTERMSIG(status));
        }
        return result;
    }
    switch (WEXITSTATUS(status)) {
    case HelperWritten:
        result.status = SystemEditStatus::Written;
        result.reason.clear();
        return result;
    case HelperRefused:
        result.status = SystemEditStatus::Refused;
        break;
    case HelperUnreadable:
        result.status = SystemEditStatus::Unreadable;
        break;
    case HelperWriteFailed:
        result.status = SystemEditStatus::WriteFailed;
        break;
    case 126: // pkexec: the authentication dialog was dismissed
        result.status = SystemEditStatus::Dismissed;
        break;
    case 127: // pkexec: not authorized, or no agent to ask
        // Without an agent on the session, pkexec tries one of its own on the terminal; with
        // no terminal either, nobody can be asked.
        result.status =
            errors.find("No authentication agent found") != std::string::npos ||
                    errors.find("Error creating textual authentication agent") != std::string::npos
                ? SystemEditStatus::NoAgent
                : SystemEditStatus::NotAuthorized;
        break;
    default:
        if (result.reason.empty()) {
            result.reason =
                "The hosts helper ended with code " + std::to_string(WEXITSTATUS(status));
        }
        return result;
    }
    if (result.status != SystemEditStatus::Refused &&
        result.status != SystemEditStatus::Unreadable &&
        result.status != SystemEditStatus::WriteFailed) {
        result.reason.clear(); // pkexec's own words are not the user's reason
    }
    // Only what the helper wrote counts: a cut reply is no block.
    result.outside.clear();
    result.missing.clear();
    result.lines.clear();
    return result;
}

} // namespace velocitor
