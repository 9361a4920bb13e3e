#pragma once

#include "platform/Settings.h"

#include <string>

namespace velocitor {

class IFileSystem;
class IMessageBox;
class INotifyIconFactory;
class IPathMapper;
class IResolver;

// Everything a window needs from outside: the settings and the platform services. main()
// builds the real ones; tests hand in scripted message boxes and loopback servers.
struct AppContext {
    Settings settings;
    IMessageBox& messageBox;
    IResolver& resolver; // NetControl
    IFileSystem& fileSystem;
    const IPathMapper& paths;
    std::string commandLine; // the argument text after the program's path, as one string
    // Makes the notification icons; null means the Qt one (QSystemTrayIcon).
    INotifyIconFactory* notifyIcons = nullptr;
};

} // namespace velocitor
