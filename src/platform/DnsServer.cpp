#include "platform/DnsServer.h"

#include "text/HostText.h"

#include <arpa/inet.h>
#include <charconv>
#include <netinet/in.h>

namespace velocitor {

namespace {

// The number must use up the whole text, so "53x", " 53" and "+53" fail, as do an empty text, 0
// and 65536.
std::optional<int> ParsePort(const std::string& text) {
    int port = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || port < 1 ||
        port > 65535) {
        return std::nullopt;
    }
    return port;
}

bool IsIpv6(const std::string& text) {
    in6_addr addr{};
    return inet_pton(AF_INET6, text.c_str(), &addr) == 1;
}

} // namespace

std::optional<DnsServer> ParseDnsServer(const std::string& text) {
    DnsServer server;
    if (!text.empty() && text.front() == '[') {
        auto close = text.find(']');
        if (close == std::string::npos) {
            return std::nullopt;
        }
        server.ipv6 = true;
        server.address = text.substr(1, close - 1);
        std::string rest = text.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') {
                return std::nullopt;
            }
            auto port = ParsePort(rest.substr(1));
            if (!port) {
                return std::nullopt;
            }
            server.port = *port;
        }
        if (!IsIpv6(server.address)) {
            return std::nullopt;
        }
        return server;
    }
    auto colon = text.find(':');
    if (colon != std::string::npos && text.find(':', colon + 1) != std::string::npos) {
        // More than one colon: a bare IPv6 address, which cannot carry a port.
        if (!IsIpv6(text)) {
            return std::nullopt;
        }
        server.ipv6 = true;
        server.address = text;
        return server;
    }
    server.address = text.substr(0, colon);
    if (colon != std::string::npos) {
        auto port = ParsePort(text.substr(colon + 1));
        if (!port) {
            return std::nullopt;
        }
        server.port = *port;
    }
    if (!IsDottedQuad(server.address)) {
        return std::nullopt;
    }
    return server;
}

} // namespace velocitor
