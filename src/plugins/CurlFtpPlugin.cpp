// The FTP client on libcurl as a plugin: only Net Update needs libcurl, so the program loads
// it when the update first connects.
#include "platform/CurlFtpClient.h"
#include "platform/PluginEntries.h"

#include <type_traits>

extern "C" __attribute__((visibility("default"))) velocitor::IFtpClient*
VelocitorMakeFtpClient(const velocitor::Settings& settings, velocitor::IBlockedWait& blockedWait) {
    static_assert(
        std::is_same_v<decltype(&VelocitorMakeFtpClient), velocitor::MakeFtpClientFunction>);
    return new velocitor::CurlFtpClient(settings, blockedWait);
}
