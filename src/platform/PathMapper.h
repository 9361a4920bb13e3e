#pragma once

#include <string>

namespace velocitor {

// Windows paths are the program's own data; this maps them to native paths at the moment
// of I/O and back. C: is the DriveC folder, a path starting with "\" is on C:, Z: is "/",
// "\" becomes "/", a trailing dot of a file name is dropped, each component is matched
// exactly or else case-insensitively against the folder's entries, and a native path
// (starting with "/") is used as it is.
class IPathMapper {
public:
    virtual ~IPathMapper() = default;
    virtual std::string ToNative(const std::string& windowsPath) const = 0;
    virtual std::string ToWindows(const std::string& nativePath) const = 0;
    // GetWindowsDirectoryA: the Windows directory, without a trailing backslash.
    virtual std::string GetWindowsDirectoryA() const = 0;
};

} // namespace velocitor
