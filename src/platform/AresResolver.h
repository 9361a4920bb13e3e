#pragma once

#include "platform/Resolver.h"
#include "platform/Settings.h"

#include <string>
#include <vector>

namespace velocitor {

// The resolver control on c-ares: A records from DNS only (never the hosts file, which this
// program writes). The servers are Settings::dnsServers, or the system's when the setting was
// not given; a setting with no valid server makes every lookup fail. dnsTimeoutMs bounds one
// whole lookup, retries included.
class AresResolver : public IResolver {
public:
    explicit AresResolver(const Settings& settings);

    void SetHostAddress(const std::string& address) override { hostAddress_ = address; }
    std::string HostAddress() const override { return hostAddress_; }
    void SetHostName(const std::string& name) override { hostName_ = name; }
    void Lookup() override;

private:
    std::vector<std::string> servers_;
    bool systemServers_;
    int timeoutMs_;
    std::string hostAddress_;
    std::string hostName_;
};

} // namespace velocitor
