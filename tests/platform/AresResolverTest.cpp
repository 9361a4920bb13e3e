#include "platform/AresResolver.h"
#include "core/HostDatabase.h"
#include "core/PrivateHostsFile.h"
#include "platform/BlockedWait.h"
#include "platform/PosixFileSystem.h"
#include "support/Dnsmasq.h"
#include "support/ScriptedMessageBox.h"
#include "support/TestWindowsEnv.h"

#include <algorithm>
#include <ares.h>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <map>
#include <netinet/in.h>
#include <poll.h>
#include <set>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace velocitor {
namespace {

using Clock = std::chrono::steady_clock;

std::string Resolve(IResolver& resolver, const std::string& name,
                    const std::string& before = "0.0.0.0") {
    resolver.SetHostAddress(before);
    resolver.SetHostName(name);
    resolver.Lookup();
    return resolver.HostAddress();
}

Settings WithServers(std::vector<std::string> servers, int timeoutMs = 1000) {
    Settings settings;
    settings.dnsServers = std::move(servers);
    settings.dnsTimeoutMs = timeoutMs;
    return settings;
}

TEST(AresResolverTest, AnswersFromTheServerAndSeesChangedRecords) {
    Dnsmasq dns({{"known.test", "10.1.2.3"}, {"www.other.test", "192.168.7.8"}});
    AresResolver resolver(WithServers({dns.Server()}), NoBlockedWait());

    EXPECT_EQ(Resolve(resolver, "known.test"), "10.1.2.3");
    EXPECT_EQ(Resolve(resolver, "KNOWN.test"), "10.1.2.3");
    EXPECT_EQ(Resolve(resolver, "www.other.test"), "192.168.7.8");

    dns.SetRecord("known.test", "10.9.9.9");
    EXPECT_EQ(Resolve(resolver, "known.test"), "10.9.9.9");
}

TEST(AresResolverTest, FailedLookupLeavesTheAddressAsItWasSet) {
    Dnsmasq dns({{"known.test", "10.1.2.3"}});
    AresResolver resolver(WithServers({dns.Server()}), NoBlockedWait());
    for (std::string name : {"unknown.test", "nodots", "", "bad name.test"}) {
        EXPECT_EQ(Resolve(resolver, name), "0.0.0.0") << name;
        EXPECT_EQ(Resolve(resolver, name, "kept"), "kept") << name;
    }
    // A removed record fails, it does not stick.
    EXPECT_EQ(Resolve(resolver, "known.test"), "10.1.2.3");
    dns.RemoveRecord("known.test");
    EXPECT_EQ(Resolve(resolver, "known.test"), "0.0.0.0");
}

TEST(AresResolverTest, DeadServerFailsWithinTheTimeOut) {
    DeadDnsServer dead;
    AresResolver resolver(WithServers({dead.Server()}, 1000), NoBlockedWait());
    auto start = Clock::now();
    EXPECT_EQ(Resolve(resolver, "known.test"), "0.0.0.0");
    auto elapsed = Clock::now() - start;
    EXPECT_LT(elapsed, std::chrono::milliseconds(1000 + 2000));
}

TEST(AresResolverTest, MovesOnFromADeadServerToTheNext) {
    DeadDnsServer dead;
    Dnsmasq dns({{"known.test", "10.1.2.3"}});
    AresResolver resolver(WithServers({dead.Server(), dns.Server()}, 1500), NoBlockedWait());
    EXPECT_EQ(Resolve(resolver, "known.test"), "10.1.2.3");
}

TEST(AresResolverTest, NumericNameComesBackUnchangedWithoutAsking) {
    DeadDnsServer dead;
    AresResolver resolver(WithServers({dead.Server()}, 1000), NoBlockedWait());
    auto start = Clock::now();
    EXPECT_EQ(Resolve(resolver, "192.168.0.1"), "192.168.0.1");
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500));
}

TEST(AresResolverTest, LocalhostNamesAreTheMachineItselfWithoutAsking) {
    // The server has its own idea of these names; a query would store it, and with the real
    // hosts file managed the machine would be cut off from itself.
    Dnsmasq dns({{"localhost", "10.6.6.1"},
                 {"www.localhost", "10.6.6.2"},
                 {"localhost.test", "10.6.6.3"},
                 {"notlocalhost", "10.6.6.4"}});
    AresResolver resolver(WithServers({dns.Server()}), NoBlockedWait());
    const std::pair<const char*, const char*> cases[] = {
        {"localhost", "127.0.0.1"},     {"LocalHost", "127.0.0.1"},
        {"localhost.", "127.0.0.1"},    {"www.localhost", "127.0.0.1"},
        {"a.b.LOCALHOST", "127.0.0.1"}, {"localhost.test", "10.6.6.3"},
        {"notlocalhost", "10.6.6.4"},
    };
    for (const auto& [name, address] : cases) {
        EXPECT_EQ(Resolve(resolver, name), address) << name;
    }
}

TEST(AresResolverTest, ServerListThatCannotBeSetFailsTheLookup) {
    // Any other outcome would mean that some server other than the configured ones answered,
    // or that a bad entry was silently dropped.
    Dnsmasq dns({{"known.test", "10.1.2.3"}});
    AresResolver resolver(WithServers({dns.Server(), "no-such-server"}), NoBlockedWait());
    EXPECT_EQ(Resolve(resolver, "known.test"), "0.0.0.0");
}

TEST(AresResolverTest, ResolveHostGivesTheAddressTextOrTheFailureValue) {
    Dnsmasq dns({{"known.test", "10.1.2.3"}});
    TestWindowsEnv env(dns.Server());
    PosixFileSystem fileSystem;
    ScriptedMessageBox boxes;
    AresResolver resolver(env.settings, NoBlockedWait());
    PrivateHostsFile store(fileSystem, env.paths, boxes);
    HostDatabase database(store, boxes, resolver);

    EXPECT_EQ(database.ResolveHost("known.test"), "10.1.2.3");
    dns.SetRecord("known.test", "10.3.2.1");
    EXPECT_EQ(database.ResolveHost("known.test"), "10.3.2.1");
    EXPECT_EQ(database.ResolveHost("unknown.test"), "0.0.0.0");
    EXPECT_EQ(database.ResolveHost("10.0.0.7"), "10.0.0.7");
    EXPECT_TRUE(boxes.Boxes().empty());
}

} // namespace
} // namespace velocitor

namespace velocitor {
namespace {

// The busy step as the resolver sees it: while armed, its first yield starts another lookup of
// name on the same resolver, as an event handled during the wait would; that lookup's answer
// is kept in answer.
class LookupDuringWait final : public IBlockedWait {
public:
    explicit LookupDuringWait(std::string name) : innerName_(std::move(name)) {}

    void Aim(AresResolver& resolver) { target_ = &resolver; }
    void Disarm() { armed_ = false; }
    bool Active() const override { return armed_; }
    void Yield() override {
        if (armed_ && target_ != nullptr && answer.empty()) {
            answer = "asked";
            answer = Resolve(*target_, innerName_);
        }
    }

    std::string answer;

private:
    std::string innerName_;
    AresResolver* target_ = nullptr;
    bool armed_ = true;
};

// A lookup started while another one waits (the windows repaint, and an event handled then
// starts a lookup) keeps its own name and address: the outer one that fails gives its own
// failure value, not the inner one's answer.
TEST(AresResolverTest, ALookupStartedInsideAnotherOnesWaitKeepsItsOwnAnswer) {
    DeadDnsServer dead;
    Dnsmasq dns({{"known.test", "10.1.2.3"}});
    LookupDuringWait inner("known.test");
    AresResolver resolver(WithServers({dead.Server(), dns.Server()}, 1500), inner);
    inner.Aim(resolver);
    const std::string outer = Resolve(resolver, "unknown.test");
    EXPECT_EQ(inner.answer, "10.1.2.3");
    EXPECT_EQ(outer, "0.0.0.0");
}

TEST(AresResolverTest, TellsNoAnswerFromNoSuchName) {
    Dnsmasq dns({{"known.test", "10.1.2.3"}});
    DeadDnsServer dead;
    AresResolver answering(WithServers({dns.Server()}), NoBlockedWait());
    AresResolver silent(WithServers({dead.Server()}, 300), NoBlockedWait());
    const struct {
        AresResolver* resolver;
        const char* name;
        bool noAnswer;
    } cases[] = {
        {&answering, "known.test", false},
        {&answering, "unknown.test", false},
        {&silent, "known.test", true},
        {&silent, "1.2.3.4", false},
        {&silent, "localhost", false},
        // Refused without asking anyone: a failed lookup, not a server that kept silent.
        {&answering, "x..test", false},
        {&silent, "x..test", false},
    };
    for (const auto& c : cases) {
        Resolve(*c.resolver, c.name);
        EXPECT_EQ(c.resolver->LastLookupGotNoAnswer(), c.noAnswer) << c.name;
    }
}

// Every c-ares result, in one table: only these mean that no server answered.
TEST(AresResolverTest, OnlyTimeOutsRefusalsConnectionErrorsAndServerFailuresAreNoAnswer) {
    const std::set<int> noAnswer = {ARES_ETIMEOUT, ARES_ECANCELLED, ARES_EREFUSED,
                                    ARES_ECONNREFUSED, ARES_ESERVFAIL};
    const int failedLookups[] = {
        ARES_SUCCESS,       ARES_ENODATA,
        ARES_EFORMERR,      ARES_ENOTFOUND,
        ARES_ENOTIMP,       ARES_EBADQUERY,
        ARES_EBADNAME,      ARES_EBADFAMILY,
        ARES_EBADRESP,      ARES_EOF,
        ARES_EFILE,         ARES_ENOMEM,
        ARES_EDESTRUCTION,  ARES_EBADSTR,
        ARES_EBADFLAGS,     ARES_ENONAME,
        ARES_EBADHINTS,     ARES_ENOTINITIALIZED,
        ARES_ELOADIPHLPAPI, ARES_EADDRGETNETWORKPARAMS,
        ARES_ESERVICE,
    };
    for (const int status : noAnswer) {
        EXPECT_TRUE(AresStatusMeansNoAnswer(status)) << ares_strerror(status);
    }
    for (const int status : failedLookups) {
        EXPECT_FALSE(AresStatusMeansNoAnswer(status)) << ares_strerror(status);
    }
    // Every result c-ares has is in one list or the other.
    EXPECT_EQ(noAnswer.size() + std::size(failedLookups), std::size_t{ARES_ESERVICE + 1});
}

// A DNS relay on 127.0.0.1 in front of a dnsmasq that holds the queries it receives until it
// holds `batch` of them (or the oldest has waited holdMs), then passes them all on. It counts
// the most queries that were asked and not yet answered at one time: a resolver that asks
// one name after another never has more than one.
// Given the number of names to come (steadyTotal), it passes on only the oldest query, and
// only while `batch` are asked and not answered (fewer at the end, when fewer are left): a
// resolver gets its answers only while it keeps that many in flight.
class HoldingRelay {
public:
    HoldingRelay(int upstreamPort, std::size_t batch, int holdMs, std::size_t steadyTotal = 0)
        : batch_(batch), holdMs_(holdMs), steadyTotal_(steadyTotal) {
        client_ = Bind(0);
        upstream_ = Bind(0);
        sockaddr_in address{};
        socklen_t length = sizeof address;
        getsockname(client_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        upstreamAddress_.sin_family = AF_INET;
        upstreamAddress_.sin_port = htons(static_cast<uint16_t>(upstreamPort));
        upstreamAddress_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        thread_ = std::thread([this] { Run(); });
    }
    ~HoldingRelay() {
        stop_ = true;
        thread_.join();
        close(client_);
        close(upstream_);
    }

    std::string Server() const { return "127.0.0.1:" + std::to_string(port_); }
    std::size_t MostOutstanding() const { return mostOutstanding_; }

private:
    static int Bind(int port) {
        const int fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            throw std::runtime_error("the relay could not bind on 127.0.0.1");
        }
        return fd;
    }

    static int IdOf(const unsigned char* packet, ssize_t size) {
        return size >= 12 ? packet[0] << 8 | packet[1] : -1;
    }

    void PassOn(std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            const std::vector<unsigned char>& query = held_[i];
            sendto(upstream_, query.data(), query.size(), 0,
                   reinterpret_cast<const sockaddr*>(&upstreamAddress_), sizeof upstreamAddress_);
        }
        held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(count));
        passed_ += count;
    }

    void Run() {
        using Clock = std::chrono::steady_clock;
        Clock::time_point heldSince{};
        unsigned char packet[4096];
        while (!stop_) {
            pollfd fds[2] = {{client_, POLLIN, 0}, {upstream_, POLLIN, 0}};
            poll(fds, 2, 5);
            if (fds[0].revents & POLLIN) {
                socklen_t length = sizeof clientAddress_;
                const ssize_t size =
                    recvfrom(client_, packet, sizeof packet, 0,
                             reinterpret_cast<sockaddr*>(&clientAddress_), &length);
                if (const int id = IdOf(packet, size); id >= 0 && !outstanding_.contains(id)) {
                    outstanding_.insert(id);
                    mostOutstanding_ = std::max<std::size_t>(mostOutstanding_, outstanding_.size());
                    if (held_.empty()) {
                        heldSince = Clock::now();
                    }
                    held_.emplace_back(packet, packet + size);
                }
            }
            if (fds[1].revents & POLLIN) {
                const ssize_t size = recv(upstream_, packet, sizeof packet, 0);
                if (const int id = IdOf(packet, size); id >= 0) {
                    outstanding_.erase(id);
                    sendto(client_, packet, static_cast<size_t>(size), 0,
                           reinterpret_cast<const sockaddr*>(&clientAddress_),
                           sizeof clientAddress_);
                }
            }
            const bool heldLong =
                !held_.empty() && Clock::now() - heldSince >= std::chrono::milliseconds(holdMs_);
            if (steadyTotal_ > 0) {
                const std::size_t wanted = std::min(batch_, steadyTotal_ - passed_);
                if (!held_.empty() && (outstanding_.size() >= wanted || heldLong)) {
                    PassOn(1);
                    heldSince = Clock::now();
                }
            } else if (!held_.empty() && (held_.size() >= batch_ || heldLong)) {
                PassOn(held_.size());
            }
        }
    }

    std::size_t batch_;
    int holdMs_;
    std::size_t steadyTotal_;
    std::size_t passed_ = 0;
    int client_ = -1;
    int upstream_ = -1;
    int port_ = 0;
    sockaddr_in upstreamAddress_{};
    sockaddr_in clientAddress_{};
    std::vector<std::vector<unsigned char>> held_;
    std::set<int> outstanding_;
    std::atomic<std::size_t> mostOutstanding_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A batch gives every name its own answer in list order, asks the server for many names at
// once, and a lookup started while the batch waits keeps its own answer.
TEST(AresResolverTest, BatchAnswersEveryNameInListOrderWithManyQueriesInFlight) {
    Dnsmasq::Records records;
    std::vector<std::string> names;
    std::vector<std::string> expected;
    for (int i = 0; i < 60; ++i) {
        const std::string name = "n" + std::to_string(i) + ".batch.test";
        names.push_back(name);
        if (i % 4 == 3) {
            expected.push_back("0.0.0.0"); // unknown to the server
        } else {
            records[name] = "10.7.0." + std::to_string(i + 1);
            expected.push_back(records[name]);
        }
    }
    // Answered without asking, wherever they stand in the list.
    names.insert(names.begin() + 5, "192.0.2.44");
    expected.insert(expected.begin() + 5, "192.0.2.44");
    names.insert(names.begin() + 20, "localhost");
    expected.insert(expected.begin() + 20, "127.0.0.1");
    names.insert(names.begin() + 30, "");
    expected.insert(expected.begin() + 30, "0.0.0.0");
    records["inner.test"] = "10.8.8.8";
    Dnsmasq dns;
    dns.SetRecords(records);
    HoldingRelay relay(dns.Port(), 16, 200);
    LookupDuringWait inner("inner.test");
    AresResolver resolver(WithServers({relay.Server()}, 3000), inner);
    inner.Aim(resolver);

    std::vector<std::size_t> progress;
    const std::vector<std::string> addresses =
        resolver.LookupMany(names, 32, [&](std::size_t done) { progress.push_back(done); });
    inner.Disarm();

    EXPECT_EQ(addresses, expected);
    EXPECT_GE(relay.MostOutstanding(), 16u);
    EXPECT_EQ(inner.answer, "10.8.8.8");
    // Counted up in list order, from none to all.
    ASSERT_GE(progress.size(), 2u);
    EXPECT_EQ(progress.front(), 0u);
    EXPECT_EQ(progress.back(), names.size());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(std::adjacent_find(progress.begin(), progress.end()), progress.end());

    // The kept channel is free again for a single lookup.
    EXPECT_EQ(Resolve(resolver, "n0.batch.test"), "10.7.0.1");
}

// As soon as an answer comes, the next name takes its place: the batch keeps as many queries
// in flight as it was asked to until the list runs out. Here the server answers only while
// that many are asked; a batch that took the places up one wait late would keep one fewer
// and see its names time out.
TEST(AresResolverTest, BatchFillsEachPlaceAsSoonAsItsAnswerComes) {
    Dnsmasq::Records records;
    std::vector<std::string> names;
    std::vector<std::string> expected;
    for (int i = 0; i < 40; ++i) {
        names.push_back("k" + std::to_string(i) + ".steady.test");
        expected.push_back("10.9.0." + std::to_string(i + 1));
        records[names.back()] = expected.back();
    }
    Dnsmasq dns;
    dns.SetRecords(records);
    HoldingRelay relay(dns.Port(), 8, 5000, names.size());
    AresResolver resolver(WithServers({relay.Server()}, 1000), NoBlockedWait());
    EXPECT_EQ(resolver.LookupMany(names, 8, nullptr), expected);
    EXPECT_EQ(relay.MostOutstanding(), 8u);
}

// At a server that never answers every asked name of a batch fails by its time-out; the
// names answered without asking keep their answers.
TEST(AresResolverTest, BatchAtASilentServerFailsEveryName) {
    DeadDnsServer dead;
    AresResolver resolver(WithServers({dead.Server()}, 300), NoBlockedWait());
    const std::vector<std::string> names = {"a.test", "10.0.0.1", "b.test", "c.test"};
    EXPECT_EQ(resolver.LookupMany(names, 32, nullptr),
              (std::vector<std::string>{"0.0.0.0", "10.0.0.1", "0.0.0.0", "0.0.0.0"}));
}

} // namespace
} // namespace velocitor
