#pragma once

#include <functional>
#include <string>
#include <vector>

namespace velocitor {

class IFileSystem;
class IFtpClient;
class IMessageBox;
class IPathMapper;
class ISignatureVerifier;

// What the update window's Go and Return do, without the widgets: fetch the update note,
// compare versions, ask, download and verify the new executable, and add the NetUpdate
// section to c:\autoexec.bat. The window owns the buttons and the status line.
class NetUpdateRun {
public:
    struct Services {
        IFtpClient& ftp; // the main window's FTP
        IFileSystem& fileSystem;
        const IPathMapper& paths;
        IMessageBox& messageBox;
        const ISignatureVerifier& verifier;
    };

    // server names the update server in messages ("host:port"); programFolder is the
    // program's folder as a Windows path; programVersion its version text ("4.22").
    NetUpdateRun(Services services, std::string server, std::string programFolder,
                 std::string programVersion);

    // Shows a status text (TxtStatus) and repaints it at once.
    std::function<void(const std::string&)> onStatus;

    // Go: one run; every failure ends it with a box that says what failed and why.
    void Go();
    // Return's FTP steps: when the client is active, abort and disconnect. A run that is
    // still waiting for the server then ends without a further word.
    void Return();
    // The close box: a transfer in progress is aborted; the session is left as it is.
    void CloseBox();

    bool Running() const { return running_; }
    // The line buffer Update: the note's lines, then those of c:\autoexec.bat.
    const std::vector<std::string>& Update() const { return update_; }

private:
    void SetStatus(const std::string& text);
    void Fail(const std::string& text);
    // After each blocking call: true when Return or the close box ended the run meanwhile.
    bool Stopped() const { return stopped_; }
    bool FetchNote(std::vector<std::string>& lines);
    bool FetchAndVerify(const std::string& remoteName, const std::string& windowsDir);
    void AddSection(const std::string& windowsDir);

    Services s_;
    std::string server_;
    std::string programFolder_;
    std::string programVersion_;
    std::vector<std::string> update_;
    bool running_ = false;
    bool stopped_ = false;
};

} // namespace velocitor
