#pragma once

#include <string>
#include <vector>

namespace velocitor {

enum class TlsMode { Off, Try, Require };

// The settings, read once at start from the settings file (platform/SettingsFile.h). Plain
// values: a window gets them with its context.
struct Settings {
    // [Paths]
    std::string driveC;                     // native folder of drive C:
    std::string windowsDir = "C:\\WINDOWS"; // a Windows path, or a native absolute folder
    // The setting held a value (a bad one too, which leaves the default above): the hosts
    // file is then the Windows directory's, as it was before the system's became the default.
    bool windowsDirSet = false;
    // The hosts file, a Windows or native full path; empty: see windowsDirSet.
    std::string hostsFile;
    // [Resolver]
    std::vector<std::string> dnsServers; // host[:port], the valid items of the setting
    // The setting held a value. Its servers are the only ones asked: when none of its items
    // was valid, lookups fail rather than go to the system's servers.
    bool dnsServersSet = false;
    int dnsTimeoutMs = 2000;
    // [Update]
    std::string updateHost;
    int updatePort = 21;
    std::string updateUser;
    std::string updatePassword;
    // Without TLS the password would cross the network in the clear: off and try only when
    // the settings say so.
    TlsMode updateTls = TlsMode::Require;
    std::string updateCaFile;
    std::string publisherKey;
    // [Help]
    std::string helpWebServer;
};

} // namespace velocitor
