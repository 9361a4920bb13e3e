#include "hostsblock/HostsFileEdit.h"

#include "hostsblock/HostsIndex.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace velocitor {

namespace {

// How often the file may be replaced under us while we wait for its lock.
constexpr int LockAttempts = 20;

std::string Reason(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

HostsFileEdit Failed(int code, std::string reason) {
    HostsFileEdit edit;
    edit.code = code;
    edit.reason = std::move(reason);
    return edit;
}

class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { Reset(); }
    int Get() const { return fd_; }
    int Release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void Reset(int fd = -1) {
        if (fd_ >= 0) {
            close(fd_);
        }
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

// Reads the open file whole into a buffer sized once from its length (grown only when the
// file grew meanwhile). False on a read error (errno tells) or past the bound (errno 0).
bool ReadWhole(int fd, std::size_t size, std::string& text) {
    text.resize(size + 1);
    std::size_t done = 0;
    for (;;) {
        std::size_t got = 0;
        if (!ReadAll(fd, text.data() + done, text.size() - done, got)) {
            return false;
        }
        done += got;
        if (done < text.size()) {
            break; // the end of the file
        }
        if (text.size() > MaxHostsFileBytes) {
            errno = 0;
            return false;
        }
        text.resize(text.size() * 2);
    }
    text.resize(done);
    errno = 0;
    return done <= MaxHostsFileBytes;
}

struct LockedFile {
    Fd fd;
    std::string path; // the file itself, links followed
    struct stat info {};
};

std::string DamagedBlock(const std::string& path, const std::string& error) {
    return "The Velocitor part of " + path + " is damaged. " + error;
}

// The folder and the name of a file's path.
std::pair<std::string, std::string> SplitPath(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return {".", path};
    }
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// Creates the missing file, empty, mode 0644 whatever the umask. Another writer may create it
// first: that is no failure.
std::string CreateEmpty(const std::string& path) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        return errno == EEXIST ? std::string() : Reason("Cannot create " + path);
    }
    const bool moded = fchmod(fd, 0644) == 0;
    close(fd);
    return moded ? std::string() : Reason("Cannot give " + path + " the mode 0644");
}

// Opens the hosts file and takes its exclusive lock. Another writer may have replaced it by a
// rename while we waited: then the lock is on a file no longer in place, and we start again on
// the new one. A missing file is reported by leaving file.fd closed.
HostsFileEdit OpenAndLock(const std::string& path, LockedFile& file,
                          const std::function<void()>& pause) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(HostsLockWaitMs);
    for (int attempt = 0; attempt < LockAttempts; ++attempt) {
        char* resolved = realpath(path.c_str(), nullptr);
        if (!resolved) {
            if (errno == ENOENT) {
                struct stat link {};
                if (lstat(path.c_str(), &link) == 0) {
                    return Failed(HelperUnreadable, path + " is a link to a file that does not "
                                                           "exist");
                }
                return {}; // missing: the caller decides whether to create it
            }
            return Failed(HelperUnreadable, Reason("Cannot find " + path));
        }
        file.path = resolved;
        std::free(resolved);
        file.fd.Reset(open(file.path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
        if (file.fd.Get() < 0) {
            return Failed(HelperUnreadable, Reason("Cannot open " + file.path));
        }
        if (fstat(file.fd.Get(), &file.info) != 0) {
            return Failed(HelperUnreadable, Reason("Cannot read " + file.path));
        }
        if (!S_ISREG(file.info.st_mode)) {
            return Failed(HelperUnreadable, file.path + " is not a regular file");
        }
        while (flock(file.fd.Get(), LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK && errno != EINTR) {
                return Failed(HelperWriteFailed, Reason("Cannot lock " + file.path));
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                return Failed(HelperWriteFailed, file.path + " stays locked by another program");
            }
            if (pause) {
                pause();
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        // Still the file that the path leads to (a link may have been pointed elsewhere)?
        struct stat now {};
        if (stat(path.c_str(), &now) == 0 && now.st_dev == file.info.st_dev &&
            now.st_ino == file.info.st_ino) {
            return {};
        }
        file.fd.Reset();
    }
    return Failed(HelperWriteFailed, file.path + " keeps being replaced");
}

// Writes the edited file (the pieces of content that block keeps, and its new block) to a new
// file beside the old one, with its owner and mode, and renames it over the old one: a reader
// sees the old file or the new one, never a part. written: the new file, as it was put in
// place.
std::string Replace(const LockedFile& file, int folderFd, const std::string& folder,
                    const std::string& name, std::string_view content, const BlockEditResult& block,
                    struct stat& written) {
    std::string temporary;
    std::string failure;
    Fd fd(CreateTempFile(folderFd, folder, HostsTempPrefix(name), 0600, temporary, failure));
    if (fd.Get() < 0) {
        return failure;
    }
    struct stat made {};
    if (fstat(fd.Get(), &made) != 0) {
        failure = Reason("Cannot read " + folder + "/" + temporary);
    } else if ((made.st_uid != file.info.st_uid || made.st_gid != file.info.st_gid) &&
               fchown(fd.Get(), file.info.st_uid, file.info.st_gid) != 0) {
        failure = Reason("Cannot give the new file the owner of " + file.path);
    } else if (fchmod(fd.Get(), file.info.st_mode & 07777) != 0) {
        failure = Reason("Cannot give the new file the mode of " + file.path);
    } else if (!WriteAll(fd.Get(), content.substr(0, block.keptBefore)) ||
               !WriteAll(fd.Get(), block.blockText) ||
               !WriteAll(fd.Get(), content.substr(block.keptFrom)) || fsync(fd.Get()) != 0 ||
               fstat(fd.Get(), &written) != 0) {
        failure = Reason("Cannot write " + folder + "/" + temporary);
    }
    if (close(fd.Release()) != 0 && failure.empty()) {
        failure = Reason("Cannot write " + folder + "/" + temporary);
    }
    if (failure.empty() && renameat(folderFd, temporary.c_str(), folderFd, name.c_str()) != 0) {
        failure = Reason("Cannot replace " + file.path);
    }
    if (!failure.empty()) {
        unlinkat(folderFd, temporary.c_str(), 0);
        return failure;
    }
    // The new file is in place and read by everyone; a failed sync leaves only its survival
    // of a crash open.
    fsync(folderFd);
    return {};
}

} // namespace

HostsFileEdit JudgeHostsFile(const std::string& path, const std::vector<HostEdit>& edits) {
    HostsFileEdit edit;
    char* resolved = realpath(path.c_str(), nullptr);
    if (!resolved) {
        if (errno != ENOENT) {
            return Failed(HelperUnreadable, Reason("Cannot find " + path));
        }
        struct stat link {};
        if (lstat(path.c_str(), &link) == 0) {
            return Failed(HelperUnreadable, path + " is a link to a file that does not exist");
        }
        edit.block = ApplyBlockEdits({}, edits);
        return edit;
    }
    const std::string real = resolved;
    std::free(resolved);
    const Fd fd(open(real.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (fd.Get() < 0) {
        return Failed(HelperUnreadable, Reason("Cannot open " + real));
    }
    if (fstat(fd.Get(), &info) != 0) {
        return Failed(HelperUnreadable, Reason("Cannot read " + real));
    }
    if (!S_ISREG(info.st_mode)) {
        return Failed(HelperUnreadable, real + " is not a regular file");
    }
    std::string content;
    errno = 0;
    if (static_cast<std::size_t>(info.st_size) > MaxHostsFileBytes ||
        !ReadWhole(fd.Get(), static_cast<std::size_t>(info.st_size), content)) {
        return Failed(HelperUnreadable,
                      errno != 0 ? Reason("Cannot read " + real) : real + " is too large");
    }
    edit.block = ApplyBlockEdits(content, edits);
    if (!edit.block.error.empty()) {
        return Failed(HelperUnreadable, DamagedBlock(real, edit.block.error));
    }
    edit.block.blockText.clear();
    edit.block.blockText.shrink_to_fit();
    return edit;
}

bool WriteAll(int fd, std::string_view text) {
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

bool ReadAll(int fd, char* buffer, std::size_t capacity, std::size_t& size) {
    size = 0;
    while (size < capacity) {
        const ssize_t n = read(fd, buffer + size, capacity - size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            break;
        }
        size += static_cast<std::size_t>(n);
    }
    return true;
}

std::string HostsTempPrefix(const std::string& name) {
    return "." + name + ".velocitor-";
}

int CreateTempFile(int folderFd, const std::string& folder, const std::string& prefix, mode_t mode,
                   std::string& name, std::string& why) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char random[8];
        if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
            why = Reason("Cannot make a name for a new file in " + folder);
            return -1;
        }
        name = prefix;
        for (const unsigned char byte : random) {
            static constexpr char hex[] = "0123456789abcdef";
            name += hex[byte >> 4];
            name += hex[byte & 15];
        }
        const int fd = openat(folderFd, name.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0) {
            return fd;
        }
        if (errno != EEXIST) {
            why = Reason("Cannot create a file in " + folder);
            return -1;
        }
    }
    why = "Cannot create a file in " + folder;
    return -1;
}

void RemoveStaleCopies(int folderFd, const std::string& prefix) {
    const int scanFd = dup(folderFd);
    if (scanFd < 0) {
        return;
    }
    DIR* folder = fdopendir(scanFd);
    if (folder == nullptr) {
        close(scanFd);
        return;
    }
    while (const dirent* entry = readdir(folder)) {
        if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) != 0) {
            continue;
        }
        struct stat info {};
        if (fstatat(folderFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(info.st_mode)) {
            unlinkat(folderFd, entry->d_name, 0);
        }
    }
    closedir(folder);
}

HostsFileEdit EditHostsFile(const std::string& path, const std::vector<HostEdit>& edits,
                            const std::function<void()>& pause, const std::string& indexFolder) {
    std::string buffer;
    return EditHostsFile(path, edits, buffer, pause, indexFolder);
}

HostsFileEdit EditHostsFile(const std::string& path, const std::vector<HostEdit>& edits,
                            std::string& content, const std::function<void()>& pause,
                            const std::string& indexFolder) {
    LockedFile file;
    for (int creations = 0;; ++creations) {
        HostsFileEdit opened = OpenAndLock(path, file, pause);
        if (opened.code != HelperWritten) {
            return opened;
        }
        if (file.fd.Get() >= 0) {
            break;
        }
        // No file: an empty one, to be created only for edits that add something.
        HostsFileEdit edit;
        edit.block = ApplyBlockEdits({}, edits);
        if (!edit.block.changed || creations == 2) {
            edit.block.blockText.clear();
            if (edit.block.changed) {
                return Failed(HelperWriteFailed, path + " keeps disappearing");
            }
            if (!indexFolder.empty()) {
                edit.indexError = WriteHostsIndex(indexFolder, {});
            }
            return edit;
        }
        if (std::string why = CreateEmpty(path); !why.empty()) {
            return Failed(HelperWriteFailed, why);
        }
    }

    // The lock is held until the file is closed: it is read and replaced under it.
    if (static_cast<std::size_t>(file.info.st_size) > MaxHostsFileBytes) {
        return Failed(HelperUnreadable, file.path + " is too large");
    }
    if (!ReadWhole(file.fd.Get(), static_cast<std::size_t>(file.info.st_size), content)) {
        return Failed(HelperUnreadable, errno != 0 ? Reason("Cannot read " + file.path)
                                                   : file.path + " is too large");
    }
    HostsFileEdit edit;
    edit.block = ApplyBlockEdits(content, edits);
    if (!edit.block.error.empty()) {
        return Failed(HelperUnreadable, DamagedBlock(file.path, edit.block.error));
    }
    const auto [folder, name] = SplitPath(file.path);
    const Fd folderFd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folderFd.Get() < 0) {
        return Failed(HelperWriteFailed, Reason("Cannot open " + folder));
    }
    // Under the lock no other edit is between its copy and its rename: a copy still there was
    // left by an edit that was killed.
    RemoveStaleCopies(folderFd.Get(), HostsTempPrefix(name));
    if (edit.block.changed) {
        struct stat written {};
        std::string why = Replace(file, folderFd.Get(), folder, name, content, edit.block, written);
        if (!why.empty()) {
            return Failed(HelperWriteFailed, std::move(why));
        }
        if (!indexFolder.empty()) {
            // The outside lines are where they were read; only the block is new.
            edit.indexError = WriteHostsIndex(
                indexFolder,
                BuildHostsIndex(
                    std::string_view(content).substr(0, edit.block.keptBefore), edit.block.lines,
                    std::string_view(content).substr(edit.block.keptFrom), StampOf(written)));
        }
    } else if (!indexFolder.empty() && !HostsIndexIsCurrent(indexFolder, StampOf(file.info))) {
        edit.indexError =
            WriteHostsIndex(indexFolder, BuildHostsIndex(content, StampOf(file.info)));
    }
    edit.block.blockText.clear();
    edit.block.blockText.shrink_to_fit();
    return edit;
}

} // namespace velocitor
