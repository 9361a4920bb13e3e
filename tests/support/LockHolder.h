#pragma once

#include <string>
#include <sys/types.h>

namespace velocitor {

// A second process that holds an advisory lock (flock) on a file, as another writer of a
// hosts file does, until it is let go or for holdMs at most; the lock is held once the
// constructor returns (Held()).
//
//   LockHolder other(hostsFile + ".write-lock");
//   ... a writer of hostsFile now waits ...
//   other.LetGo();
class LockHolder {
public:
    explicit LockHolder(const std::string& lockFile, int holdMs = 30000);
    ~LockHolder();
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    bool Held() const { return held_; }
    // Ends the process (which lets go of the lock) and reaps it.
    void LetGo();

private:
    pid_t pid_ = -1;
    int releaseFd_ = -1;
    bool held_ = false;
};

} // namespace velocitor
