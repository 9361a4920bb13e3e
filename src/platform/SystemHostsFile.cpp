#include "platform/SystemHostsFile.h"

#include "hostsblock/HostsIndex.h"
#include "platform/LockedHostsEditor.h"
#include "platform/NativePath.h"
#include "platform/PkexecHostsEditor.h"

#include <filesystem>
#include <unistd.h>

namespace velocitor {

bool IsSystemHostsFile(const std::string& nativePath, const std::string& systemPath) {
    std::error_code error;
    const std::filesystem::path given = std::filesystem::absolute(nativePath, error);
    // Compared as text first, so the name is recognised even when no file exists there:
    // "/etc/../etc/hosts" becomes "/etc/hosts".
    if (!error &&
        given.lexically_normal() == std::filesystem::path(systemPath).lexically_normal()) {
        return true;
    }
    // Links either way, or another name of the same folder.
    return std::filesystem::equivalent(nativePath, systemPath, error) && !error;
}

std::unique_ptr<ISystemHostsEditor> MakeSystemHostsEditor(const std::string& nativePath,
                                                          const std::string& helperPath,
                                                          IBlockedWait& blockedWait) {
    std::error_code error;
    std::string real = std::filesystem::canonical(nativePath, error).string();
    if (error) {
        real = nativePath; // missing: created in its folder
    }
    const bool writable = ::access(NativeFolder(real).c_str(), W_OK) == 0 &&
                          (::access(real.c_str(), F_OK) != 0 || ::access(real.c_str(), W_OK) == 0);
    if (writable) {
        return std::make_unique<LockedHostsEditor>(nativePath, blockedWait,
                                                   std::string(SystemHostsIndexFolder));
    }
    return std::make_unique<PkexecHostsEditor>(helperPath, blockedWait);
}

} // namespace velocitor
