#pragma once

#include "platform/BlockedWait.h"
#include "platform/FtpClient.h"
#include "platform/Plugin.h"
#include "platform/Settings.h"

#include <memory>
#include <string>

namespace velocitor {

// The FTP client that the program's curl plugin makes, made on first use: libcurl and what it
// pulls in are loaded only when an update runs. Without the plugin every operation fails with
// the reason, as a server that cannot be reached does.
class PluginFtpClient : public IFtpClient {
public:
    // pluginFolder: the native folder that holds the plugin (the program's folder). The
    // settings are read when the client is made, and must live as long as this.
    PluginFtpClient(const Settings& settings, std::string pluginFolder, IBlockedWait& blockedWait);
    ~PluginFtpClient() override;

    std::string Connect() override;
    std::string GetFile(const std::string& remoteName, const std::string& localPath) override;
    void Disconnect() override;
    void Abort() override;
    int16_t State() const override;

private:
    IFtpClient* Client();

    const Settings& settings_;
    Plugin plugin_;
    IBlockedWait& blockedWait_;
    std::unique_ptr<IFtpClient> client_;
};

} // namespace velocitor
