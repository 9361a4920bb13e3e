#include "platform/LockFiles.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velocitor {

std::string PerUserFolder() {
    const uid_t uid = ::geteuid();
    const auto ours = [uid](const std::string& folder) {
        struct stat st {};
        return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == uid &&
               (st.st_mode & 077) == 0;
    };
    const std::string login = "/run/user/" + std::to_string(uid);
    if (ours(login)) {
        return login;
    }
    const std::string own = "/tmp/velocitor-" + std::to_string(uid);
    ::mkdir(own.c_str(), 0700);
    return ours(own) ? own : std::string();
}

int OpenLockFile(const std::string& path) {
    const int flags = O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK;
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | flags, 0644);
    if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
        fd = ::open(path.c_str(), O_RDONLY | flags);
    }
    struct stat st {};
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    // Whoever may use the hosts file must be able to open its lock, whatever our umask.
    if (fd >= 0 && st.st_uid == ::geteuid() && (st.st_mode & 0444) != 0444) {
        ::fchmod(fd, (st.st_mode & 07777) | 0444);
    }
    return fd;
}

int TryLock(int fd) {
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EINTR) {
            return errno;
        }
    }
    return 0;
}

} // namespace velocitor
