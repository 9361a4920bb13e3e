#pragma once

#include "platform/Settings.h"

#include <string>

namespace velocitor {

class IDdeClient;
class IFileDialog;
class IFileSystem;
class IFtpClient;
class IMessageBox;
class INotifyIconFactory;
class IPathMapper;
class IResolver;
class IShell;
class ISystemHostsEditor;
class ISignatureVerifier;

// Everything a window needs from outside: the settings and the platform services. main() is
// the only place that builds the real ones; tests hand in scripted message boxes, the
// scripted resolver or a loopback server, their own notification area and file dialog. No
// service is ever missing.
struct AppContext {
    Settings settings;
    IMessageBox& messageBox;
    IResolver& resolver; // NetControl
    IFileSystem& fileSystem;
    const IPathMapper& paths;
    INotifyIconFactory& notifyIcons;
    IFtpClient& ftp; // FTP: its session outlives the update window
    // Checks a downloaded update against the publisher's key ([Update] PublisherKey).
    const ISignatureVerifier& updateVerifier;
    // Web page opening: the shell calls and the DDE client.
    IShell& shell;
    IDdeClient& dde;
    IFileDialog& fileDialog;      // the file-open dialog of the bookmark import
    std::string commandLine = {}; // the argument text after the program's path, as one string
    // The program's folder as a Windows path (the folder of the running executable, links
    // resolved, through IPathMapper::ToWindows), without a trailing backslash. Map it with
    // paths.ToNative for I/O, as every other path.
    std::string programFolder = {};
    // The settings file that was read (named when a setting is missing).
    std::string settingsFile = {};
    // The hosts file given by the setting or the command line; empty: the Windows
    // directory's "hosts.".
    std::string hostsFile = {};
    // Set when the hosts file is the system's: its editor (the hosts helper through pkexec,
    // or the file itself for a user who may write it). Null: the private database.
    ISystemHostsEditor* systemHosts = nullptr;
};

} // namespace velocitor
