/*
 * Forwards FTP calls to a client that the plugin's factory function makes at the first Connect or
 * GetFile. Without a client, those two return the plugin's failure text as their error.
 * Disconnect, Abort and State never load the library: until a client exists, the first two do
 * nothing and State gives 0.
 */
#include "platform/PluginFtpClient.h"

#include "platform/PluginEntries.h"

namespace velocitor {

PluginFtpClient::PluginFtpClient(const Settings& settings, std::string pluginFolder,
                                 IBlockedWait& blockedWait)
    : settings_(settings), plugin_(std::move(pluginFolder), FtpPluginFile),
      blockedWait_(blockedWait) {}

PluginFtpClient::~PluginFtpClient() = default;

IFtpClient* PluginFtpClient::Client() {
    if (!client_) {
        const auto make =
            reinterpret_cast<MakeFtpClientFunction>(plugin_.Symbol(MakeFtpClientName));
        // client_ stays empty here, so the next call asks again, but a library that failed to load
        // is not reopened.
        if (make == nullptr) {
            return nullptr;
        }
        client_.reset(make(settings_, blockedWait_));
    }
    return client_.get();
}

std::string PluginFtpClient::Connect() {
    IFtpClient* client = Client();
    return client != nullptr ? client->Connect() : plugin_.Failure();
}

std::string PluginFtpClient::GetFile(const std::string& remoteName, const std::string& localPath) {
    IFtpClient* client = Client();
    return client != nullptr ? client->GetFile(remoteName, localPath) : plugin_.Failure();
}

void PluginFtpClient::Disconnect() {
    if (client_) {
        client_->Disconnect();
    }
}

void PluginFtpClient::Abort() {
    if (client_) {
        client_->Abort();
    }
}

int16_t PluginFtpClient::State() const {
    return client_ ? client_->State() : 0;
}

} // namespace velocitor
