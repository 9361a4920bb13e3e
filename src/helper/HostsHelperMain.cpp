// velocitor-hosts-helper: the only part of Velocitor that runs as root, started through pkexec
// once polkit allowed it. It reads a list of edits on standard input and applies them to
// Velocitor's block of /etc/hosts, and to nothing else: the file is a constant, and no
// argument or variable of the environment can name another.

#include "helper/HostsBlock.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

constexpr const char* HostsPath = "/etc/hosts";
// How long another holder of the lock may keep us waiting.
constexpr std::chrono::seconds LockWait{10};
// How often the file may be replaced under us while we wait for its lock.
constexpr int LockAttempts = 20;

int Fail(int code, const std::string& why) {
    std::fprintf(stderr, "velocitor-hosts-helper: %s\n", why.c_str());
    return code;
}

std::string Reason(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// Reads fd to its end, or to one byte past limit (which the caller refuses).
bool ReadBounded(int fd, std::size_t limit, std::string& text) {
    char buffer[65536];
    while (text.size() <= limit) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
}

bool WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

void OnTick(int) {}

struct OpenFile {
    int fd = -1;
    std::string path; // the file itself, links followed
    struct stat info {};
};

// Opens the hosts file (the file a link at /etc/hosts leads to) and takes its exclusive lock.
// Another writer may have replaced it by a rename while we waited: then the lock is on a file
// no longer in place, and we start again on the new one.
int OpenAndLock(OpenFile& file) {
    // A ticking timer without SA_RESTART wakes the wait for the lock, to look at the clock.
    struct sigaction tick {};
    tick.sa_handler = OnTick;
    sigemptyset(&tick.sa_mask);
    sigaction(SIGALRM, &tick, nullptr);
    const itimerval ticking{{0, 200000}, {0, 200000}};
    const itimerval stopped{};
    setitimer(ITIMER_REAL, &ticking, nullptr);
    const auto deadline = std::chrono::steady_clock::now() + LockWait;
    for (int attempt = 0; attempt < LockAttempts; ++attempt) {
        char* resolved = realpath(HostsPath, nullptr);
        if (!resolved) {
            return Fail(velocitor::HelperUnreadable,
                        Reason(std::string("cannot find ") + HostsPath));
        }
        file.path = resolved;
        std::free(resolved);
        file.fd = open(file.path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
        if (file.fd < 0) {
            return Fail(velocitor::HelperUnreadable, Reason("cannot open " + file.path));
        }
        if (fstat(file.fd, &file.info) != 0) {
            return Fail(velocitor::HelperUnreadable, Reason("cannot read " + file.path));
        }
        if (!S_ISREG(file.info.st_mode)) {
            return Fail(velocitor::HelperUnreadable, file.path + " is not a regular file");
        }
        int locked;
        while ((locked = flock(file.fd, LOCK_EX)) != 0 && errno == EINTR &&
               std::chrono::steady_clock::now() < deadline) {
        }
        if (locked != 0) {
            if (errno == EINTR) {
                return Fail(velocitor::HelperWriteFailed,
                            file.path + " stays locked by another program");
            }
            return Fail(velocitor::HelperWriteFailed, Reason("cannot lock " + file.path));
        }
        // Still the file that /etc/hosts leads to (a link may have been pointed elsewhere)?
        struct stat now {};
        if (stat(HostsPath, &now) == 0 && now.st_dev == file.info.st_dev &&
            now.st_ino == file.info.st_ino) {
            setitimer(ITIMER_REAL, &stopped, nullptr);
            return 0;
        }
        close(file.fd);
        file.fd = -1;
    }
    return Fail(velocitor::HelperWriteFailed, file.path + " keeps being replaced");
}

// Writes content to a new file beside the old one, with its owner and mode, and renames it
// over the old one: a reader sees the old file or the new one, never a part.
int Replace(const OpenFile& file, const std::string& content) {
    const std::size_t slash = file.path.rfind('/');
    const std::string folder = slash == 0 ? "/" : file.path.substr(0, slash);
    const std::string name = file.path.substr(slash + 1);
    const int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) {
        return Fail(velocitor::HelperWriteFailed, Reason("cannot open " + folder));
    }
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        unsigned char random[8];
        if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
            close(folderFd);
            return Fail(velocitor::HelperWriteFailed, Reason("no random name"));
        }
        temporary = "." + name + ".velocitor-";
        for (unsigned char byte : random) {
            static constexpr char hex[] = "0123456789abcdef";
            temporary += hex[byte >> 4];
            temporary += hex[byte & 15];
        }
        fd = openat(folderFd, temporary.c_str(),
                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) {
            const std::string why = Reason("cannot create a file in " + folder);
            close(folderFd);
            return Fail(velocitor::HelperWriteFailed, why);
        }
    }
    if (fd < 0) {
        close(folderFd);
        return Fail(velocitor::HelperWriteFailed, "cannot create a file in " + folder);
    }
    std::string failure;
    if (fchown(fd, file.info.st_uid, file.info.st_gid) != 0) {
        failure = Reason("cannot give the new file the owner of " + file.path);
    } else if (fchmod(fd, file.info.st_mode & 07777) != 0) {
        failure = Reason("cannot give the new file the mode of " + file.path);
    } else if (!WriteAll(fd, content) || fsync(fd) != 0) {
        failure = Reason("cannot write " + folder + "/" + temporary);
    }
    if (close(fd) != 0 && failure.empty()) {
        failure = Reason("cannot write " + folder + "/" + temporary);
    }
    if (failure.empty() && renameat(folderFd, temporary.c_str(), folderFd, name.c_str()) != 0) {
        failure = Reason("cannot replace " + file.path);
    }
    if (!failure.empty()) {
        unlinkat(folderFd, temporary.c_str(), 0);
        close(folderFd);
        return Fail(velocitor::HelperWriteFailed, failure);
    }
    if (fsync(folderFd) != 0) {
        // The new file is in place and read by everyone; only its survival of a crash is open.
        Fail(0, Reason("written, but cannot sync " + folder));
    }
    close(folderFd);
    return 0;
}

} // namespace

int main(int argc, char**) {
    umask(022);
    clearenv();
    setenv("PATH", "/usr/sbin:/usr/bin:/sbin:/bin", 1);
    // The caller may be gone by the time we answer; the file is written all the same.
    std::signal(SIGPIPE, SIG_IGN);

    if (argc != 1) {
        return Fail(velocitor::HelperRefused,
                    "takes no arguments; it reads its edits on standard input");
    }
    std::string input;
    if (!ReadBounded(STDIN_FILENO, velocitor::MaxEditInputBytes, input)) {
        return Fail(velocitor::HelperRefused, Reason("cannot read the edits"));
    }
    const velocitor::ParsedBlockEdits parsed = velocitor::ParseBlockEdits(input);
    if (!parsed.error.empty()) {
        return Fail(velocitor::HelperRefused, "edits refused, nothing written: " + parsed.error);
    }

    OpenFile file;
    if (const int failed = OpenAndLock(file)) {
        return failed;
    }
    // The lock is held until we exit: the file is read and replaced under it.
    if (file.info.st_size < 0 ||
        static_cast<std::size_t>(file.info.st_size) > velocitor::MaxHostsFileBytes) {
        return Fail(velocitor::HelperUnreadable, file.path + " is too large");
    }
    std::string content;
    if (!ReadBounded(file.fd, velocitor::MaxHostsFileBytes, content)) {
        return Fail(velocitor::HelperUnreadable, Reason("cannot read " + file.path));
    }
    if (content.size() > velocitor::MaxHostsFileBytes) {
        return Fail(velocitor::HelperUnreadable, file.path + " is too large");
    }

    const velocitor::BlockEditResult result = velocitor::ApplyBlockEdits(content, parsed.edits);
    if (!result.error.empty()) {
        return Fail(velocitor::HelperUnreadable,
                    "the Velocitor block of " + file.path + " is damaged: " + result.error);
    }
    if (result.changed) {
        if (const int failed = Replace(file, result.content)) {
            return failed;
        }
    }
    std::string replies;
    for (const std::string& name : result.outside) {
        replies.append(velocitor::HelperOutsideReply).append(name).append("\n");
    }
    for (const std::string& name : result.missing) {
        replies.append(velocitor::HelperMissingReply).append(name).append("\n");
    }
    WriteAll(STDOUT_FILENO, replies);
    return velocitor::HelperWritten;
}
