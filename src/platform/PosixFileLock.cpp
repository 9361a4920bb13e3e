#include "platform/PosixFileLock.h"

#include "platform/LockFiles.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <mutex>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velocitor {

namespace {

using Clock = std::chrono::steady_clock;

// A name made of the key that stays the same in every build (FNV-1a, 64 bits).
std::string KeyName(std::string_view key) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : key) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

// The locks this process holds, by key: one descriptor each, and how often it was taken.
struct Holding {
    int fd = -1;
    int count = 0;
};
std::mutex holdingsMutex;
std::map<std::string, Holding>& Holdings() {
    static std::map<std::string, Holding> holdings;
    return holdings;
}

class WriterLock final : public IFileLock {
public:
    explicit WriterLock(const std::string& nativeHostsFile) {
        // The same file through links or "." and ".." is the same file, and the same folder
        // under another path (a bind mount) is the same folder.
        std::error_code ec;
        std::filesystem::path file = std::filesystem::weakly_canonical(nativeHostsFile, ec);
        if (ec) {
            file = nativeHostsFile;
        }
        beside_ = file.string();
        key_ = beside_;
        struct stat folder {};
        if (::stat(file.parent_path().c_str(), &folder) == 0) {
            key_ += "\n" + std::to_string(folder.st_dev) + ":" + std::to_string(folder.st_ino);
        }
        // A hosts file with no folder of its own has no "beside": a relative lock would land
        // in whatever folder the program was started from.
        if (!beside_.starts_with('/')) {
            beside_.clear();
        } else {
            beside_ += ".write-lock";
        }
    }
    ~WriterLock() override {
        while (taken_ > 0) {
            Give();
        }
    }
    WriterLock(const WriterLock&) = delete;
    WriterLock& operator=(const WriterLock&) = delete;

    Taken Take(const LockWait& wait) override {
        {
            const std::lock_guard<std::mutex> guard(holdingsMutex);
            const auto held = Holdings().find(key_);
            if (held != Holdings().end()) {
                ++held->second.count;
                ++taken_;
                return Taken::Again;
            }
        }
        int fd = beside_.empty() ? -1 : OpenLockFile(beside_);
        int error = beside_.empty() ? ENOENT : fd >= 0 ? TryLock(fd) : errno;
        if (error != 0 && error != EWOULDBLOCK) {
            // A folder we may not write (a system folder for a user) or a file system
            // without locks: this user's own lock for that hosts file.
            if (fd >= 0) {
                ::close(fd);
            }
            const std::string perUser = PerUserFolder();
            if (perUser.empty()) {
                failure_ = "no lock file can be made beside it, and there is no folder of this "
                           "user's own for one";
                return Taken::Failed;
            }
            const std::string lockFile = perUser + "/velocitor-" + KeyName(key_) + ".write-lock";
            fd = OpenLockFile(lockFile);
            error = fd >= 0 ? TryLock(fd) : errno;
            if (error != 0 && error != EWOULDBLOCK) {
                if (fd >= 0) {
                    ::close(fd);
                }
                failure_ = "its lock file " + lockFile + " cannot be locked (" +
                           std::strerror(error) + ")";
                return Taken::Failed;
            }
        }
        const auto deadline = Clock::now() + std::chrono::milliseconds(wait.timeoutMs);
        while (error == EWOULDBLOCK) {
            if (wait.stopRequested != nullptr && wait.stopRequested()) {
                ::close(fd);
                return Taken::Stopped;
            }
            const auto left = deadline - Clock::now();
            if (left <= Clock::duration::zero()) {
                ::close(fd);
                return Taken::Held;
            }
            if (wait.blockedWait != nullptr && wait.blockedWait->Active()) {
                wait.blockedWait->Yield();
            }
            // Short slices: the holder's release is seen soon, and a signal (which ends the
            // sleep early) is looked at at once.
            const auto slice =
                std::min<Clock::duration>(left, std::chrono::milliseconds(BlockedWaitSliceMs));
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(slice).count();
            timespec pause{static_cast<time_t>(ns / 1000000000),
                           static_cast<long>(ns % 1000000000)};
            ::nanosleep(&pause, nullptr);
            error = TryLock(fd);
        }
        if (error != 0) {
            ::close(fd);
            failure_ = std::string("it cannot be locked (") + std::strerror(error) + ")";
            return Taken::Failed;
        }
        const std::lock_guard<std::mutex> guard(holdingsMutex);
        Holding& holding = Holdings()[key_];
        if (holding.count > 0) {
            // Taken by another object of this process meanwhile (while the wait yielded): ours
            // is the same lock.
            ::close(fd);
            ++holding.count;
            ++taken_;
            return Taken::Again;
        }
        holding = Holding{fd, 1};
        ++taken_;
        return Taken::First;
    }

    void Give() override {
        if (taken_ == 0) {
            return;
        }
        --taken_;
        const std::lock_guard<std::mutex> guard(holdingsMutex);
        const auto held = Holdings().find(key_);
        if (held == Holdings().end()) {
            return;
        }
        if (--held->second.count == 0) {
            // The lock file stays: removing it could let a writer that has it open lock a
            // file that is no longer there.
            ::close(held->second.fd);
            Holdings().erase(held);
        }
    }

    const std::string& Failure() const override { return failure_; }

private:
    std::string key_;
    std::string beside_;
    std::string failure_;
    // How often this object holds the lock now.
    int taken_ = 0;
};

} // namespace

std::unique_ptr<IFileLock> MakeWriterLock(const std::string& nativeHostsFile) {
    return std::make_unique<WriterLock>(nativeHostsFile);
}

} // namespace velocitor
