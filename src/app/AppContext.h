#pragma once

#include "platform/Settings.h"

#include <string>

namespace velocitor {

class IDdeClient;
class IFileDialog;
class IFileSystem;
class IMessageBox;
class INotifyIconFactory;
class IPathMapper;
class IResolver;
class IShell;

// Everything a window needs from outside: the settings and the platform services. main()
// builds the real ones; tests hand in scripted message boxes, the scripted resolver or a
// loopback server, and their own notification area. No service is ever missing.
struct AppContext {
    Settings settings;
    IMessageBox& messageBox;
    IResolver& resolver; // NetControl
    IFileSystem& fileSystem;
    const IPathMapper& paths;
    INotifyIconFactory& notifyIcons;
    std::string commandLine = {}; // the argument text after the program's path, as one string
    // The program's folder as a Windows path (the folder of the running executable, links
    // resolved, through IPathMapper::ToWindows), without a trailing backslash. Map it with
    // paths.ToNative for I/O, as every other path.
    std::string programFolder = {};
    // The settings file that was read (named when a setting is missing).
    std::string settingsFile = {};
    // Web page opening: the shell calls and the DDE client. Null means this platform's own
    // (GIO, and no DDE).
    IShell* shell = nullptr;
    IDdeClient* dde = nullptr;
    // The file-open dialog; null means Qt's own (QtFileDialog).
    IFileDialog* fileDialog = nullptr;
};

} // namespace velocitor
