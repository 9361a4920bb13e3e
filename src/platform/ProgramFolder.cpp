/*
 * Resolves the link through an error code rather than an exception, then drops the executable's
 * own name.
 */
#include "platform/ProgramFolder.h"

#include <filesystem>

namespace velocitor {

std::string NativeProgramFolder() {
    std::error_code ec;
    const std::filesystem::path executable = std::filesystem::canonical("/proc/self/exe", ec);
    if (ec) {
        return {};
    }
    return executable.parent_path().string();
}

} // namespace velocitor
