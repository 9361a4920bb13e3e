#pragma once

#include <cstdint>
#include <string>

namespace velocitor {

class IDdeClient;
class IFileSystem;
class IMessageBox;
class IPathMapper;
class IShell;

// The help pages: "http://", the web server's host name, the page's path.
namespace HelpPath {
inline constexpr const char* HelpDesk = "/~tolvar/helpdesk/velo4x.html";
inline constexpr const char* Search = "/cgi-bin/cgiwrap/tolvar/search.cgi";
inline constexpr const char* TechSupport = "/~tolvar/support.html";
} // namespace HelpPath

std::string HelpAddress(const std::string& webServer, const std::string& path);

// Opens web addresses in the browser: first by asking a running browser over DDE, and when
// none answers, by starting the program associated with HTML files.
class WebPageOpener {
public:
    WebPageOpener(IMessageBox& messageBox, IFileSystem& fileSystem, const IPathMapper& paths,
                  IShell& shell, IDdeClient& dde);

    // The window that owns the browser's start (the help window).
    void SetOwnerWindow(std::intptr_t window) { ownerWindow_ = window; }

    // Reports its own failures in message boxes and always returns to the caller.
    void OpenWebPage(const std::string& address);

    // A link click: the page on the web server, or, when no web server is set, a box that
    // says where to set it (settingsFile names the settings file) and nothing is started.
    void OpenHelpPage(const std::string& webServer, const std::string& path,
                      const std::string& settingsFile);

    // The answer of the last DDE request: the caption of the DDE label.
    const std::string& DdeCaption() const { return ddeCaption_; }

private:
    void OpenWithAssociatedProgram(const std::string& address);
    // Creates the probe file under a name that nothing has yet; false when none can be made.
    bool CreateProbeFile(std::string& windowsName, std::string& nativeName);

    IMessageBox& messageBox_;
    IFileSystem& fileSystem_;
    const IPathMapper& paths_;
    IShell& shell_;
    IDdeClient& dde_;
    std::intptr_t ownerWindow_ = 0;
    std::string ddeCaption_;
};

} // namespace velocitor
