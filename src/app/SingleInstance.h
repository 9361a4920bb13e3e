#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <string>

class QLockFile;
class QLocalServer;

namespace velocitor {

// One running Velocitor per hosts file. The first start holds a lock (a killed holder's lock
// is taken over) and listens for later starts; a later start asks it to show its window and
// ends. The lock and the socket live in the user's runtime folder, named after the hosts
// file's full native path.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    enum class Claim {
        First,       // this start runs the program
        HandedOver,  // the running one was asked to show itself: end this start
        Unreachable, // another holds the lock but does not answer: end this start
    };

    explicit SingleInstance(const std::string& nativeHostsFile, QObject* parent = nullptr);
    ~SingleInstance() override;

    Claim ClaimOrHandOver();

    const QString& LockPath() const { return lockPath_; }

signals:
    // A later start asked for the window.
    void ShowRequested();

private:
    void Answer();

    QString lockPath_;
    QString socketPath_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer* server_ = nullptr;
};

} // namespace velocitor
