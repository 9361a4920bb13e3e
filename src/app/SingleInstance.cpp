#include "app/SingleInstance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velocitor {

namespace {

const QByteArray ShowRequest = "show\n";
const QByteArray ShownReply = "shown\n";
// How long a later start tries to reach the running one (it may be starting up itself).
constexpr int ReachMs = 3000;

// A folder of this user's alone that no environment variable moves, so that every session
// of the user finds the same one: the login's runtime folder, else one of our own in /tmp.
// Empty when neither is safe to use.
std::string PerUserFolder() {
    const uid_t uid = ::getuid();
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

// A regular file to lock, or -1. A lock file made by another user (root, say) can only be
// opened for reading: flock takes that too.
int OpenLockFile(const std::string& path) {
    const int flags = O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK;
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | flags, 0644);
    if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
        fd = ::open(path.c_str(), O_RDONLY | flags);
    }
    struct stat st {};
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd);
        return -1;
    }
    // Whoever may use the hosts file must be able to open its lock, whatever our umask.
    if (fd >= 0 && st.st_uid == ::geteuid() && (st.st_mode & 0444) != 0444) {
        ::fchmod(fd, (st.st_mode & 07777) | 0444);
    }
    return fd;
}

// 0 when taken, else the errno (EWOULDBLOCK: another holds it).
int TryLock(int fd) {
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EINTR) {
            return errno;
        }
    }
    return 0;
}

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
    // The lock file stays: removing it could let a start that has it open lock a file that
    // is no longer there.
    if (lockFd_ >= 0) {
        ::close(lockFd_);
    }
}

SingleInstance::Claim SingleInstance::ClaimOrHandOver() {
    const std::string perUser = PerUserFolder();
    const QString name =
        QStringLiteral("velocitor-") +
        QString::fromLatin1(
            QCryptographicHash::hash(QByteArray::fromStdString(key_), QCryptographicHash::Sha256)
                .toHex()
                .left(20));
    if (!perUser.empty()) {
        socketPath_ = QString::fromStdString(perUser) + "/" + name + QStringLiteral(".socket");
    }

    // Beside the hosts file, every user and session who may use that file meets the lock.
    std::string lockFile = hostsFile_ + ".lock";
    lockFd_ = OpenLockFile(lockFile);
    int error = lockFd_ >= 0 ? TryLock(lockFd_) : ENOENT;
    if (error != 0 && error != EWOULDBLOCK && !perUser.empty()) {
        // A folder we may not write (the system's /etc for a user) or a file system without
        // locks: this user's own lock for that hosts file.
        if (lockFd_ >= 0) {
            ::close(lockFd_);
        }
        lockFile = perUser + "/" + name.toStdString() + ".lock";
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

    if (socketPath_.isEmpty()) {
        return Claim::Unreachable;
    }
    const QDeadlineTimer deadline(ReachMs);
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(socketPath_);
        if (socket.waitForConnected(500)) {
            socket.write(ShowRequest);
            socket.flush();
            QByteArray reply;
            while (!reply.contains('\n') &&
                   socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
                reply += socket.readAll();
            }
            if (reply == ShownReply) {
                return Claim::HandedOver;
            }
        }
        QThread::msleep(100);
    }
    return Claim::Unreachable;
}

void SingleInstance::Listen() {
    if (socketPath_.isEmpty()) {
        return;
    }
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(socketPath_); // left by a killed holder
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::Answer);
    server_->listen(socketPath_);
}

void SingleInstance::Answer() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                return;
            }
            if (socket->readLine() == ShowRequest) {
                // Answer first: the window may show a modal box before the request returns.
                socket->write(ShownReply);
                socket->flush();
                emit ShowRequested();
            }
            socket->disconnectFromServer();
        });
    }
}

} // namespace velocitor
