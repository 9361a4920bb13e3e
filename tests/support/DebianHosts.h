#pragma once

#include <string>

namespace velocitor {

// /etc/hosts as Debian installs it: the machine's own name, a blank line, the IPv6 lines.
inline const std::string DebianHosts =
    "127.0.0.1\tlocalhost\n"
    "127.0.1.1\thost.example.org\thost\n"
    "\n"
    "# The following lines are desirable for IPv6 capable hosts\n"
    "::1     localhost ip6-localhost ip6-loopback\n"
    "ff02::1 ip6-allnodes\n"
    "ff02::2 ip6-allrouters\n";

} // namespace velocitor
