#pragma once

#include <optional>
#include <string>
#include <vector>

namespace velocitor {

enum class TlsMode { Off, Try, Require };

// The settings file, read once at start (see LoadSettings).
struct Settings {
    // [Paths]
    std::string driveC;                     // native folder of drive C:
    std::string windowsDir = "C:\\WINDOWS"; // a Windows path, or a native absolute folder
    // The hosts file; empty: the Windows directory's "hosts.". A Windows or native full path.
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

struct SettingsResult {
    Settings settings;
    std::string fileName;              // the file that was read (or would have been)
    std::vector<std::string> problems; // one text per problem, naming the file and the key
};

// The settings file: $VELOCITOR_CONFIG, else $XDG_CONFIG_HOME/Velocitor/Velocitor.ini
// ($HOME/.config when XDG_CONFIG_HOME is unset). A missing file gives the defaults without
// a problem; an unreadable file or a bad value gives a problem and the default.
SettingsResult LoadSettings();
SettingsResult LoadSettingsFrom(const std::string& fileName);

// "off", "try" or "require" in any letter case.
std::optional<TlsMode> ParseTlsMode(const std::string& text);

// The settings when no file says otherwise: the build-time defaults and DefaultDriveC().
Settings DefaultSettings();
// $XDG_DATA_HOME/Velocitor/drive_c ($HOME/.local/share when XDG_DATA_HOME is unset).
std::string DefaultDriveC();

} // namespace velocitor
