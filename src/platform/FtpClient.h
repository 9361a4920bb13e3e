#pragma once

#include <cstdint>
#include <string>

namespace velocitor {

// The FTP client control FTP of the main window: one session with the update server named
// by the settings ([Update] Host, Port, User, Password, Tls, CaFile). Each operation blocks
// until it has finished. Inside a busy step it yields every BlockedWaitSliceMs
// (platform/BlockedWait.h); the windows may then call Abort() and Disconnect(), which is how a
// Return button stops a transfer that runs on the user-interface thread.
class IFtpClient {
public:
    virtual ~IFtpClient() = default;

    // Connects and logs in. Returns the reason of a failure ("" on success), which never
    // holds the password.
    virtual std::string Connect() = 0;
    // Downloads remoteName (relative to the folder the session starts in) to the native path
    // localPath. The file appears under localPath only when it is complete; a failed or
    // aborted download leaves nothing there and an older file there untouched. Returns the
    // reason of a failure ("" on success).
    virtual std::string GetFile(const std::string& remoteName, const std::string& localPath) = 0;
    // Closes the session. During an operation: that operation is aborted and the session
    // closed as soon as it returns.
    virtual void Disconnect() = 0;
    // Aborts the operation in progress, if any; it then fails with the reason "aborted".
    virtual void Abort() = 0;
    // 1 while a session or a transfer is active, else 0.
    virtual int16_t State() const = 0;
};

} // namespace velocitor
