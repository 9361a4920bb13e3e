#pragma once

#include "platform/BlockedWait.h"
#include "platform/FtpClient.h"
#include "platform/Settings.h"

#include <chrono>
#include <string>

namespace velocitor {

// IFtpClient on libcurl: one easy handle per session, driven by a multi handle so that a busy
// step's windows repaint between steps (blockedWait). Connect logs in with a body-less request on
// the root URL; downloads reuse the logged-in connection. TLS (explicit, AUTH TLS) as the settings
// say: off, try (used when the server offers it, and then verified), require.
class CurlFtpClient : public IFtpClient {
public:
    struct Timeouts {
        // Connecting, TLS and login together.
        std::chrono::milliseconds connect{15000};
        // A reply that does not come, or a transfer that moves no data, for this long fails.
        std::chrono::milliseconds stall{30000};
    };

    CurlFtpClient(const Settings& settings, IBlockedWait& blockedWait)
        : CurlFtpClient(settings, blockedWait, Timeouts{}) {}
    CurlFtpClient(const Settings& settings, IBlockedWait& blockedWait, Timeouts timeouts);
    ~CurlFtpClient() override;
    CurlFtpClient(const CurlFtpClient&) = delete;
    CurlFtpClient& operator=(const CurlFtpClient&) = delete;

    std::string Connect() override;
    std::string GetFile(const std::string& remoteName, const std::string& localPath) override;
    void Disconnect() override;
    void Abort() override;
    int16_t State() const override;

private:
    struct Outcome {
        int code = 0; // CURLcode
        bool aborted = false;
        std::string detail;
    };
    bool OpenSession();
    void CloseSession();
    std::string Url(const std::string& remoteName) const;
    Outcome Perform();
    std::string Reason(const Outcome& outcome, const std::string& remoteName) const;
    std::string WithoutPassword(std::string text) const;

    std::string host_;
    int port_;
    std::string user_;
    std::string password_;
    TlsMode tls_;
    std::string caFile_;
    Timeouts timeouts_;

    IBlockedWait& blockedWait_;
    void* multi_ = nullptr; // CURLM*
    void* easy_ = nullptr;  // CURL*
    bool busy_ = false;
    bool abortRequested_ = false;
    bool disconnectRequested_ = false;
    char errorBuffer_[256] = {}; // CURL_ERROR_SIZE
};

} // namespace velocitor
