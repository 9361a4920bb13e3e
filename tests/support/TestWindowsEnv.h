#pragma once

#include "platform/Settings.h"
#include "platform/WindowsPaths.h"
#include "support/TempDir.h"

#include <string>

namespace velocitor {

// The Windows side of a test: drive C: in a temporary folder holding C:\WINDOWS, and
// settings that name the test's own DNS server (tests never use the system's servers) and,
// through WindowsDir, the hosts file C:\WINDOWS\hosts (never the system's).
//
//   Dnsmasq dns({{"known.test", "10.0.0.1"}});
//   TestWindowsEnv env(dns.Server());
//   env.WriteHostsFile("...");            // C:\WINDOWS\hosts
//   AresResolver resolver(env.settings);
//
// Change settings before building anything from it; paths is built from the settings as they
// were at construction (make a new WindowsPaths after changing driveC or windowsDir).
struct TestWindowsEnv {
    // Without a server of the test's own, the setting holds an empty entry, which the real
    // resolver refuses: it then asks no one at all.
    explicit TestWindowsEnv(const std::string& dnsServer = "", int dnsTimeoutMs = 1000);

    TempDir dir;
    Settings settings;
    WindowsPaths paths;

    std::string DriveC() const { return settings.driveC; }
    // The native folder of C:\WINDOWS and the native path of its hosts file.
    std::string WindowsDir() const { return settings.driveC + "/WINDOWS"; }
    std::string HostsFile() const { return WindowsDir() + "/hosts"; }
    void WriteHostsFile(const std::string& content) const;
    // "" (and a test failure) when the file cannot be read.
    std::string ReadHostsFile() const;
};

} // namespace velocitor
