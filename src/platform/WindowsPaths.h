#pragma once

#include "platform/PathMapper.h"
#include "platform/Settings.h"

#include <string>

namespace velocitor {

// The drive mapping: C: is the DriveC folder, Z: is "/". Other drive letters have no
// folder: they map to an empty path, so that any I/O on them fails.
class WindowsPaths : public IPathMapper {
public:
    // An empty settings.driveC means DefaultDriveC(). A native settings.windowsDir ("/etc")
    // becomes its Windows name ("Z:\etc", or "C:\..." inside DriveC).
    explicit WindowsPaths(const Settings& settings);

    // Creates the DriveC folder when a path on C: is mapped and the folder is missing.
    std::string ToNative(const std::string& windowsPath) const override;
    std::string ToWindows(const std::string& nativePath) const override;
    std::string GetWindowsDirectoryA() const override;

    // What a file at windowsPath lacks to be made or opened: "drive Q:" when its drive has no
    // folder, "the folder C:\x" when its folder is not there; empty when its place exists.
    std::string MissingPlace(const std::string& windowsPath) const;

    const std::string& DriveC() const { return driveC_; }

private:
    std::string driveC_;
    std::string windowsDir_;
};

} // namespace velocitor
