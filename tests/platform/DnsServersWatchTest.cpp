#include "platform/AresResolver.h"
#include "platform/SettingsFile.h"
#include "support/ChildProcess.h"
#include "support/Dnsmasq.h"
#include "support/TempDir.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

namespace velocitor {
namespace {

// Where would a lookup go if not to the configured servers? To the system's, named in
// /etc/resolv.conf. The child gets a network of its own (loopback only: nothing can leave
// it) and its own view of /etc/resolv.conf, which names 127.0.0.1:53, where a socket counts
// every query that arrives. The configured server is a dnsmasq on another loopback port.
class LoopbackOnlyNetwork {
public:
    // Empty when set up; else why not.
    std::string SetUp(const TempDir& dir) {
        if (unshare(CLONE_NEWNET | CLONE_NEWNS) != 0) {
            return "skip: no network namespace here (" + std::string(std::strerror(errno)) + ")";
        }
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            return "cannot make the mounts private";
        }
        int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ifreq loopback{};
        std::strcpy(loopback.ifr_name, "lo");
        const bool up = ioctl(fd, SIOCGIFFLAGS, &loopback) == 0 &&
                        (loopback.ifr_flags |= IFF_UP, ioctl(fd, SIOCSIFFLAGS, &loopback) == 0);
        close(fd);
        if (!up) {
            return "cannot bring loopback up";
        }
        const std::string resolvConf = dir.Write("resolv.conf", "nameserver 127.0.0.1\n");
        if (mount(resolvConf.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0) {
            return "cannot put a resolv.conf in place: " + std::string(std::strerror(errno));
        }
        watcher_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(53);
        if (bind(watcher_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            return "cannot watch 127.0.0.1:53";
        }
        return "";
    }
    ~LoopbackOnlyNetwork() {
        if (watcher_ >= 0) {
            close(watcher_);
        }
    }

    // Queries that reached the system's server since the last call.
    int SystemQueries() const {
        int count = 0;
        char packet[512];
        while (recv(watcher_, packet, sizeof packet, 0) > 0) {
            ++count;
        }
        return count;
    }

private:
    int watcher_ = -1;
};

TEST(DnsServersWatch, QueriesGoOnlyToTheConfiguredServers) {
    const std::string problem = RunInChild(
        []() -> std::string {
            TempDir dir;
            LoopbackOnlyNetwork network;
            if (std::string failed = network.SetUp(dir); !failed.empty()) {
                return failed;
            }
            Dnsmasq dns({{"known.test", "10.9.8.7"}});
            const std::string server = dns.Server();
            struct Case {
                std::string value;
                std::string address; // what a lookup of known.test gives
                bool systemAsked;
            };
            const Case cases[] = {
                {server + ",typo", "10.9.8.7", false},
                {"typo, " + server + " ,", "10.9.8.7", false},
                {",,,", "0.0.0.0", false},
                {"typo", "0.0.0.0", false},
                // Shows that the watch sees a query to the system's servers: no value means
                // those servers.
                {"", "0.0.0.0", true},
            };
            std::string wrong;
            for (const Case& c : cases) {
                const SettingsResult settings = LoadSettingsFrom(dir.Write(
                    "v.ini", "[Resolver]\nDnsServers=" + c.value + "\nDnsTimeoutMs=500\n"));
                AresResolver resolver(settings.settings, NoBlockedWait());
                resolver.SetHostAddress("0.0.0.0");
                resolver.SetHostName("known.test");
                resolver.Lookup();
                const int systemQueries = network.SystemQueries();
                if (resolver.HostAddress() != c.address || (systemQueries > 0) != c.systemAsked) {
                    wrong += "DnsServers=" + c.value + ": " + resolver.HostAddress() + ", " +
                             std::to_string(systemQueries) + " queries to the system's server; ";
                }
            }
            return wrong;
        },
        60);
    if (problem.rfind("skip: ", 0) == 0) {
        GTEST_SKIP() << problem;
    }
    EXPECT_EQ(problem, "");
}

} // namespace
} // namespace velocitor
