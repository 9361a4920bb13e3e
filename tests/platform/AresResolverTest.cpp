#include "platform/AresResolver.h"
#include "platform/BlockedWait.h"
#include "core/HostDatabase.h"
#include "platform/PosixFileSystem.h"
#include "support/Dnsmasq.h"
#include "support/ScriptedMessageBox.h"
#include "support/TestWindowsEnv.h"

#include <chrono>
#include <gtest/gtest.h>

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
    AresResolver resolver(WithServers({dns.Server()}));

    EXPECT_EQ(Resolve(resolver, "known.test"), "10.1.2.3");
    EXPECT_EQ(Resolve(resolver, "KNOWN.test"), "10.1.2.3");
    EXPECT_EQ(Resolve(resolver, "www.other.test"), "192.168.7.8");

    dns.SetRecord("known.test", "10.9.9.9");
    EXPECT_EQ(Resolve(resolver, "known.test"), "10.9.9.9");
}

TEST(AresResolverTest, FailedLookupLeavesTheAddressAsItWasSet) {
    Dnsmasq dns({{"known.test", "10.1.2.3"}});
    AresResolver resolver(WithServers({dns.Server()}));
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
    AresResolver resolver(WithServers({dead.Server()}, 1000));
    auto start = Clock::now();
    EXPECT_EQ(Resolve(resolver, "known.test"), "0.0.0.0");
    auto elapsed = Clock::now() - start;
    EXPECT_LT(elapsed, std::chrono::milliseconds(1000 + 2000));
}

TEST(AresResolverTest, MovesOnFromADeadServerToTheNext) {
    DeadDnsServer dead;
    Dnsmasq dns({{"known.test", "10.1.2.3"}});
    AresResolver resolver(WithServers({dead.Server(), dns.Server()}, 1500));
    EXPECT_EQ(Resolve(resolver, "known.test"), "10.1.2.3");
}

TEST(AresResolverTest, NumericNameComesBackUnchangedWithoutAsking) {
    DeadDnsServer dead;
    AresResolver resolver(WithServers({dead.Server()}, 1000));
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
    AresResolver resolver(WithServers({dns.Server()}));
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
    AresResolver resolver(WithServers({dns.Server(), "no-such-server"}));
    EXPECT_EQ(Resolve(resolver, "known.test"), "0.0.0.0");
}

TEST(AresResolverTest, ResolveHostGivesTheAddressTextOrTheFailureValue) {
    Dnsmasq dns({{"known.test", "10.1.2.3"}});
    TestWindowsEnv env(dns.Server());
    PosixFileSystem fileSystem;
    ScriptedMessageBox boxes;
    AresResolver resolver(env.settings);
    HostDatabase database(fileSystem, env.paths, boxes, resolver);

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

// A lookup started while another one waits (the windows repaint, and an event handled then
// starts a lookup) keeps its own name and address: the outer one that fails gives its own
// failure value, not the inner one's answer.
TEST(AresResolverTest, ALookupStartedInsideAnotherOnesWaitKeepsItsOwnAnswer) {
    DeadDnsServer dead;
    Dnsmasq dns({{"known.test", "10.1.2.3"}});
    AresResolver resolver(WithServers({dead.Server(), dns.Server()}, 1500));
    static AresResolver* inner = nullptr;
    static std::string innerAnswer;
    inner = &resolver;
    innerAnswer.clear();
    CurrentBlockedWaitHooks().yield = [] {
        if (innerAnswer.empty()) {
            innerAnswer = "asked";
            innerAnswer = Resolve(*inner, "known.test");
        }
    };
    const std::string outer = Resolve(resolver, "unknown.test");
    CurrentBlockedWaitHooks().yield = nullptr;
    EXPECT_EQ(innerAnswer, "10.1.2.3");
    EXPECT_EQ(outer, "0.0.0.0");
}

TEST(AresResolverTest, TellsNoAnswerFromNoSuchName) {
    Dnsmasq dns({{"known.test", "10.1.2.3"}});
    DeadDnsServer dead;
    AresResolver answering(WithServers({dns.Server()}));
    AresResolver silent(WithServers({dead.Server()}, 300));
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
    };
    for (const auto& c : cases) {
        Resolve(*c.resolver, c.name);
        EXPECT_EQ(c.resolver->LastLookupGotNoAnswer(), c.noAnswer) << c.name;
    }
}

} // namespace
} // namespace velocitor
