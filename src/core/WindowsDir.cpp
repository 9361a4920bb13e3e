#include "core/WindowsDir.h"

#include "platform/PathMapper.h"

namespace velocitor {

std::string GetWindowsDir(const IPathMapper& paths) {
    // GetWindowsDirectoryA fills a buffer of 255 characters.
    std::string dir = paths.GetWindowsDirectoryA();
    if (dir.size() > 255) {
        dir.resize(255);
    }
    return dir;
}

} // namespace velocitor
