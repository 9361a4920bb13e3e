#pragma once

#include "platform/BlockedWait.h"
#include "platform/Resolver.h"
#include "platform/Settings.h"

#include <optional>
#include <string>
#include <vector>

struct ares_channeldata;

namespace velocitor {

// Which c-ares results of a lookup mean that no DNS server answered (a time-out, a refusal, a
// connection error, SERVFAIL). Every other result is a failed lookup.
bool AresStatusMeansNoAnswer(int aresStatus);

// The resolver control on c-ares: A records from DNS only (never the hosts file, which this
// program writes). The servers are Settings::dnsServers, or the system's when the setting was
// not given; a setting with no valid server makes every lookup fail. dnsTimeoutMs bounds one
// whole lookup, retries included. "localhost" and the names under it are the machine itself,
// 127.0.0.1, without asking anyone.
//
// One c-ares channel serves every lookup; with the system's servers it is made again when the
// system's resolver configuration changed. While blockedWait is active, a lookup waits in
// slices and yields between them.
class AresResolver : public IResolver {
public:
    AresResolver(const Settings& settings, IBlockedWait& blockedWait);
    ~AresResolver() override;
    AresResolver(const AresResolver&) = delete;
    AresResolver& operator=(const AresResolver&) = delete;

    void SetHostAddress(const std::string& address) override { hostAddress_ = address; }
    std::string HostAddress() const override { return hostAddress_; }
    void SetHostName(const std::string& name) override { hostName_ = name; }
    void Lookup() override;
    bool LastLookupGotNoAnswer() const override { return noAnswer_; }
    // Up to inFlight queries at a time on the kept channel, each bounded by dnsTimeoutMs
    // from when it was sent.
    std::vector<std::string> LookupMany(const std::vector<std::string>& names, int inFlight,
                                        const BatchProgress& progress) override;
    BatchAnswers LookupEach(const std::vector<std::string>& names, int inFlight,
                            const BatchProgress& progress, bool (*stopRequested)()) override;

private:
    // The kept channel, made when missing or out of date; null when it cannot be made.
    ares_channeldata* Channel();
    ares_channeldata* MakeChannel() const;
    // The address of name, or none; answered tells whether a server (or the name itself)
    // gave the answer.
    std::optional<std::string> LookUp(const std::string& name, bool& answered);
    // The channel a lookup or batch starting now takes: the kept one, or one of its own when
    // another waits on the kept one (to be destroyed after). Null when none can be made.
    ares_channeldata* TakeChannel();
    void GiveBack(ares_channeldata* channel);

    IBlockedWait& blockedWait_;
    std::vector<std::string> servers_;
    bool systemServers_;
    int timeoutMs_;
    std::string hostAddress_;
    std::string hostName_;
    ares_channeldata* channel_ = nullptr;
    std::string systemConfigStamp_;
    bool inLookup_ = false;
    bool noAnswer_ = false;
};

} // namespace velocitor
