#include "app/SingleInstance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>

#include <filesystem>

namespace velocitor {

namespace {

const QByteArray ShowRequest = "show\n";
const QByteArray ShownReply = "shown\n";
// How long a later start tries to reach the running one (it may be starting up itself).
constexpr int ReachMs = 3000;

QString Folder() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return folder.isEmpty() ? QDir::tempPath() : folder;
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
    const QByteArray hash = QCryptographicHash::hash(QByteArray::fromStdString(file.string()),
                                                     QCryptographicHash::Sha256)
                                .toHex()
                                .left(20);
    const QString base = Folder() + QStringLiteral("/velocitor-") + QString::fromLatin1(hash);
    lockPath_ = base + QStringLiteral(".lock");
    socketPath_ = base + QStringLiteral(".socket");
}

SingleInstance::~SingleInstance() = default;

SingleInstance::Claim SingleInstance::ClaimOrHandOver() {
    lock_ = std::make_unique<QLockFile>(lockPath_);
    // Only a holder that is gone makes a lock stale, never the lock's age: a program may run
    // for weeks.
    lock_->setStaleLockTime(0);
    if (lock_->tryLock(0)) {
        server_ = new QLocalServer(this);
        server_->setSocketOptions(QLocalServer::UserAccessOption);
        QLocalServer::removeServer(socketPath_); // left by a killed holder
        connect(server_, &QLocalServer::newConnection, this, &SingleInstance::Answer);
        server_->listen(socketPath_);
        return Claim::First;
    }
    lock_.reset();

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
