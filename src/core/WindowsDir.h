#pragma once

#include <string>

namespace velocitor {

class IPathMapper;

// GetWindowsDir: the Windows directory as GetWindowsDirectoryA gives it (at most 255
// characters), without a trailing backslash.
std::string GetWindowsDir(const IPathMapper& paths);

} // namespace velocitor
