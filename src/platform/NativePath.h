#pragma once

#include <string>

namespace velocitor {

// The folder of a native path ("." for a bare name, "/" at the root) and its last component.
inline std::string NativeFolder(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

inline std::string NativeFileName(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace velocitor
