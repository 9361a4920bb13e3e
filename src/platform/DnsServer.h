#pragma once

#include <optional>
#include <string>

namespace velocitor {

// One entry of the DnsServers setting: "host[:port]" where host is an IPv4 address, or an
// IPv6 address written bare ("::1") or in brackets ("[::1]:5353"). Names are not accepted:
// the servers are what resolves names.
struct DnsServer {
    bool ipv6 = false;
    std::string address; // without brackets
    int port = 53;
};

std::optional<DnsServer> ParseDnsServer(const std::string& text);

} // namespace velocitor
