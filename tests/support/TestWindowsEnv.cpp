#include "support/TestWindowsEnv.h"

#include <filesystem>

namespace velocitor {

namespace {

Settings MakeSettings(const TempDir& dir, const std::string& dnsServer, int dnsTimeoutMs) {
    Settings settings;
    settings.driveC = dir.File("drive_c");
    settings.windowsDir = "C:\\WINDOWS";
    // As a settings file naming WindowsDir: the hosts file is C:\WINDOWS\hosts, never the
    // system's.
    settings.windowsDirSet = true;
    settings.dnsServers = {dnsServer};
    settings.dnsTimeoutMs = dnsTimeoutMs;
    std::filesystem::create_directories(settings.driveC + "/WINDOWS");
    return settings;
}

} // namespace

// Relies on the order of declaration, dir, then settings, then paths: each is built from the one
// before it, so reordering the members would use an unbuilt object.
TestWindowsEnv::TestWindowsEnv(const std::string& dnsServer, int dnsTimeoutMs)
    : settings(MakeSettings(dir, dnsServer, dnsTimeoutMs)), paths(settings) {}

void TestWindowsEnv::WriteHostsFile(const std::string& content) const {
    dir.Write("drive_c/WINDOWS/hosts", content);
}

std::string TestWindowsEnv::ReadHostsFile() const {
    return dir.Read("drive_c/WINDOWS/hosts");
}

} // namespace velocitor
