#pragma once

#include <QObject>

#include <string>

class QSocketNotifier;

namespace velocitor {

// One running Velocitor per hosts file, whatever the environment it was started in. The
// first start holds an advisory lock (flock) on a lock file beside the hosts file, which any
// user and session who reaches the file sees; where that folder is not writable, on one in a
// per-user folder keyed by the hosts file's folder (device and inode) and name. The kernel
// drops the lock when its holder dies, so a killed holder never blocks a start. The holder
// listens for later starts on a socket named after the same key; a later start asks it to
// show its window and ends.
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
    // Gives the socket and the lock up now, for a program that ends without unwinding.
    void Release();
    // Where the first start listens for later ones (after ClaimOrHandOver); empty when nowhere.
    const std::string& SocketPath() const { return socketPath_; }

signals:
    // A later start asked for the window.
    void ShowRequested();

private:
    void Listen();
    void Answer();

    std::string hostsFile_; // canonical
    std::string key_;
    std::string socketPath_;
    int lockFd_ = -1;
    int listenFd_ = -1;
    QSocketNotifier* listening_ = nullptr;
};

} // namespace velocitor
