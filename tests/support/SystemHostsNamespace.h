#pragma once

#include "support/Process.h"
#include "support/TempDir.h"

#include <string>
#include <vector>

namespace velocitor {

// Runs commands through tests/support/system-hosts-namespace: in a mount namespace of their own
// in which /etc is an overlay whose upper layer is a temporary folder, so that /etc/hosts there
// is this object's file and the machine's own is never touched.
class SystemHostsNamespace {
public:
    // The file at /etc/NAME in the namespace, seen from outside.
    std::string EtcFile(const std::string& name = "") const;
    void WriteHosts(const std::string& content) const;
    std::string Hosts() const;

    // options: the script's (--polkit FILE, --rule yes|no|none, --read-only-etc, --log SOCKET).
    // The result's
    // exit code is 77 when no such namespace can be made here; err then says why.
    ProgramRun Run(const std::vector<std::string>& options, const std::vector<std::string>& command,
                   const std::string& input) const;

private:
    TempDir dir_;
};

std::string ReadFileBytes(const std::string& path);

// A Unix datagram socket of the test's own, for the namespace's /dev/log (--log Path()):
// whatever a program there sends to the system log arrives here.
class SystemLogSocket {
public:
    SystemLogSocket();
    ~SystemLogSocket();
    SystemLogSocket(const SystemLogSocket&) = delete;
    SystemLogSocket& operator=(const SystemLogSocket&) = delete;

    const std::string& Path() const { return path_; }
    // The datagrams that came since the last call, each as it was sent.
    std::vector<std::string> Take();

private:
    TempDir dir_;
    std::string path_;
    int fd_ = -1;
};

// One datagram as syslog(3) sends it: "<PRI>Mmm dd hh:mm:ss TAG[PID]: MESSAGE".
struct SyslogLine {
    int facility = -1; // -1 when the datagram is not such a line
    int severity = -1;
    std::string tag; // without the pid
    std::string message;
};
SyslogLine ParseSyslogLine(const std::string& datagram);

} // namespace velocitor

// Skips the test when the namespace cannot be made here (not root, no unshare or overlay).
#define SKIP_WITHOUT_SYSTEM_HOSTS_NAMESPACE(run)                                                   \
    if ((run).exitCode == 77) {                                                                    \
        GTEST_SKIP() << (run).err;                                                                 \
    }
