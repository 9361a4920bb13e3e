#include "support/LockHolder.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velocitor {

LockHolder::LockHolder(const std::string& lockFile, int holdMs) {
    int ready[2];
    int release[2];
    if (pipe2(ready, O_CLOEXEC) != 0) {
        return;
    }
    if (pipe2(release, O_CLOEXEC) != 0) {
        close(ready[0]);
        close(ready[1]);
        return;
    }
    pid_ = fork();
    if (pid_ == 0) {
        // Only system calls here: the parent may run threads.
        close(ready[0]);
        close(release[1]);
        alarm(120);
        const int fd = open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        const char ok = fd >= 0 && flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
        [[maybe_unused]] const ssize_t told = write(ready[1], &ok, 1);
        // Until the parent lets go (its end of the pipe closes) or the time is up.
        pollfd until{release[0], POLLIN, 0};
        poll(&until, 1, holdMs);
        _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    releaseFd_ = release[1];
    char ok = 'n';
    held_ = pid_ > 0 && read(ready[0], &ok, 1) == 1 && ok == 'y';
    close(ready[0]);
}

LockHolder::~LockHolder() {
    LetGo();
}

void LockHolder::LetGo() {
    if (releaseFd_ >= 0) {
        close(releaseFd_);
        releaseFd_ = -1;
    }
    if (pid_ > 0) {
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
}

} // namespace velocitor
