#include "platform/SingleInstance.h"

#include "platform/LockFiles.h"

#include <QCryptographicHash>
#include <QSocketNotifier>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <poll.h>
#include <string_view>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace velocitor {

namespace {

constexpr std::string_view ShowRequest = "show\n";
constexpr std::string_view ShownReply = "shown\n";
// How long a later start tries to reach the running one (it may be starting up itself).
constexpr std::chrono::milliseconds ReachTime(3000);
constexpr std::chrono::milliseconds ConnectTime(500);

// The socket's address; false when the path does not fit in one.
bool SocketAddress(const std::string& path, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Waits for events on fd until the deadline; false when it passed first.
bool WaitFor(int fd, short events, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd waited{fd, events, 0};
        const int ready = ::poll(&waited, 1, static_cast<int>(left.count()) + 1);
        if (ready > 0) {
            return true;
        }
        if (ready < 0 && errno != EINTR) {
            return false;
        }
    }
}

// One attempt to ask the running start to show itself: its reply, up to its first line end
// (or whatever came before the connection ended or the deadline passed).
std::string AskToShow(const std::string& path, std::chrono::steady_clock::time_point deadline) {
    sockaddr_un address{};
    if (!SocketAddress(path, address)) {
        return {};
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return {};
    }
    std::string reply;
    const auto connectDeadline = std::min(deadline, std::chrono::steady_clock::now() + ConnectTime);
    int connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    if (connected != 0 && errno == EINPROGRESS && WaitFor(fd, POLLOUT, connectDeadline)) {
        int error = 0;
        socklen_t size = sizeof error;
        connected =
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0 ? 0 : -1;
    }
    if (connected == 0 && ::send(fd, ShowRequest.data(), ShowRequest.size(), MSG_NOSIGNAL) ==
                              static_cast<ssize_t>(ShowRequest.size())) {
        while (reply.find('\n') == std::string::npos && WaitFor(fd, POLLIN, deadline)) {
            char buffer[64];
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            if (got > 0) {
                reply.append(buffer, static_cast<std::size_t>(got));
            } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
                break;
            }
        }
    }
    ::close(fd);
    return reply;
}

// A later start that connected: its request is answered once its first line is in.
class Caller : public QObject {
public:
    Caller(int fd, QObject* parent)
        : QObject(parent), fd_(fd), readable_(fd, QSocketNotifier::Read, this) {
        connect(&readable_, &QSocketNotifier::activated, this, &Caller::Read);
    }
    ~Caller() override { End(); }
    Caller(const Caller&) = delete;
    Caller& operator=(const Caller&) = delete;

    std::function<void()> showRequested;

private:
    void Read() {
        // No more than the request's length is ever read: whatever follows cannot make a
        // longer line the request, however much a caller sends.
        while (received_.size() < ShowRequest.size() && received_.find('\n') == std::string::npos) {
            char buffer[ShowRequest.size()];
            const ssize_t got = ::recv(fd_, buffer, ShowRequest.size() - received_.size(), 0);
            if (got > 0) {
                received_.append(buffer, static_cast<std::size_t>(got));
                continue;
            }
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got == 0 || errno != EAGAIN) {
                // Gone, or broken, before a whole request came.
                Finish();
                return;
            }
            break;
        }
        const std::size_t lineEnd = received_.find('\n');
        if (lineEnd == std::string::npos) {
            // A line longer than the request can never be the request.
            if (received_.size() >= ShowRequest.size()) {
                Finish();
            }
            return;
        }
        const bool show = std::string_view(received_).substr(0, lineEnd + 1) == ShowRequest;
        if (show) {
            // Answer first: the window may show a modal box before the request returns.
            ::send(fd_, ShownReply.data(), ShownReply.size(), MSG_NOSIGNAL);
        }
        // Done with the connection before the window runs, which may take a while.
        const std::function<void()> shown = show ? showRequested : nullptr;
        Finish();
        if (shown) {
            shown();
        }
    }

    void Finish() {
        End();
        deleteLater();
    }

    void End() {
        readable_.setEnabled(false);
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

    int fd_;
    QSocketNotifier readable_;
    std::string received_;
};

} // namespace

SingleInstance::SingleInstance(const std::string& nativeHostsFile, QObject* parent)
    : QObject(parent) {
    // The same file through links or "." and ".." is the same file.
    std::error_code ec;
    std::filesystem::path file = std::filesystem::weakly_canonical(nativeHostsFile, ec);
    if (ec) {
        file = nativeHostsFile;
    }
    hostsFile_ = file.string();
    // And the same folder under another path (a bind mount) is the same folder.
    key_ = hostsFile_;
    struct stat folder {};
    if (::stat(file.parent_path().c_str(), &folder) == 0) {
        key_ += "\n" + std::to_string(folder.st_dev) + ":" + std::to_string(folder.st_ino);
    }
}

SingleInstance::~SingleInstance() {
    Release();
}

void SingleInstance::Release() {
    if (listenFd_ >= 0) {
        delete listening_;
        listening_ = nullptr;
        // Before the lock goes: the next holder binds the name anew.
        ::close(listenFd_);
        listenFd_ = -1;
        ::unlink(socketPath_.c_str());
    }
    // The lock file stays: removing it could let a start that has it open lock a file that
    // is no longer there.
    if (lockFd_ >= 0) {
        ::close(lockFd_);
        lockFd_ = -1;
    }
}

SingleInstance::Claim SingleInstance::ClaimOrHandOver() {
    const std::string perUser = PerUserFolder();
    const std::string name =
        "velocitor-" +
        QCryptographicHash::hash(QByteArray::fromStdString(key_), QCryptographicHash::Sha256)
            .toHex()
            .left(20)
            .toStdString();
    if (!perUser.empty()) {
        socketPath_ = perUser + "/" + name + ".socket";
    }

    // Beside the hosts file, every user and session who may use that file meets the lock.
    // A hosts file with no folder of its own (a path that maps to nothing) has no "beside":
    // a relative lock would land in whatever folder the program was started from.
    std::string lockFile = hostsFile_ + ".lock";
    lockFd_ = hostsFile_.starts_with('/') ? OpenLockFile(lockFile) : -1;
    int error = lockFd_ >= 0 ? TryLock(lockFd_) : ENOENT;
    if (error != 0 && error != EWOULDBLOCK && !perUser.empty()) {
        // A folder we may not write (the system's /etc for a user) or a file system without
        // locks: this user's own lock for that hosts file.
        if (lockFd_ >= 0) {
            ::close(lockFd_);
        }
        lockFile = perUser + "/" + name + ".lock";
        lockFd_ = OpenLockFile(lockFile);
        error = lockFd_ >= 0 ? TryLock(lockFd_) : ENOENT;
    }
    if (error != EWOULDBLOCK) {
        // Taken; or no lock can be had anywhere, and then the program runs rather than not
        // at all.
        Listen();
        return Claim::First;
    }
    ::close(lockFd_);
    lockFd_ = -1;

    if (socketPath_.empty()) {
        return Claim::Unreachable;
    }
    const auto deadline = std::chrono::steady_clock::now() + ReachTime;
    while (std::chrono::steady_clock::now() < deadline) {
        if (AskToShow(socketPath_, deadline) == ShownReply) {
            return Claim::HandedOver;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return Claim::Unreachable;
}

void SingleInstance::Listen() {
    sockaddr_un address{};
    if (!SocketAddress(socketPath_, address)) {
        return;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return;
    }
    ::unlink(socketPath_.c_str()); // left by a killed holder
    // The folder is this user's alone; the socket is too.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(socketPath_.c_str(), S_IRWXU) != 0 || ::listen(fd, 50) != 0) {
        ::close(fd);
        return;
    }
    listenFd_ = fd;
    listening_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(listening_, &QSocketNotifier::activated, this, &SingleInstance::Answer);
}

void SingleInstance::Answer() {
    for (;;) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) {
                continue;
            }
            return; // EAGAIN: all taken
        }
        auto* caller = new Caller(fd, this);
        caller->showRequested = [this] { emit ShowRequested(); };
    }
}

} // namespace velocitor
