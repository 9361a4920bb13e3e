#pragma once

// What both programs do before their own part (the commands' `velocitor`, the window's
// `Velocitor`): the settings and their message, the paths, the hosts file and its kind, the
// check that its drive and folder are there, its editor when it is the system's, and its store.

#include "core/HostsStore.h"
#include "platform/BlockedWait.h"
#include "platform/SettingsFile.h"
#include "platform/SystemHostsEditor.h"
#include "platform/WindowsPaths.h"

#include <memory>
#include <optional>
#include <string>

namespace velocitor {

class IFileSystem;
class IMessageBox;

inline constexpr const char* SystemHostsPath = "/etc/hosts";

// The hosts file, in this order: the command line's --hosts-file; the setting HostsFile; the
// Windows directory's "hosts." when the setting WindowsDir is set (as settings written for
// earlier versions mean); else the system's.
std::string ChooseHostsFile(const std::optional<std::string>& option, const Settings& settings,
                            const IPathMapper& paths);

class StartUp {
public:
    // Reads the settings; their problems go to boxes at once.
    StartUp(IMessageBox& boxes, const std::optional<std::string>& hostsFileOption);
    StartUp(const StartUp&) = delete;
    StartUp& operator=(const StartUp&) = delete;
    ~StartUp();

    const velocitor::Settings& Config() const { return settings_.settings; }
    const std::string& SettingsFile() const { return settings_.fileName; }
    const WindowsPaths& Paths() const { return paths_; }
    // As the user knows it: a Windows path, or a native one as given.
    const std::string& HostsFile() const { return hostsFile_; }
    const std::string& HostsNative() const { return hostsNative_; }
    bool IsSystemFile() const { return systemFile_; }
    // Neither the file nor anything in its folder exists yet.
    bool HostsFileMissing() const;
    // The folder of the running executable: the helper and the window's executable lie there.
    const std::string& ProgramFolder() const { return programFolder_; }

    // A hosts file on a drive or in a folder that is not there can be neither read nor made,
    // and nothing (a lock, a copy) may land anywhere else in its place: false, and boxes told
    // why. A fresh drive folder gets its Windows directory when the hosts file lies in it, as
    // every Windows installation has one, so that the first start can create the file there.
    bool CheckPlace(IMessageBox& boxes) const;

    // The system's file: its editor, made once (in process for a user who may write it, else
    // the hosts helper through pkexec); nullptr for any other file.
    ISystemHostsEditor* SystemHosts(IBlockedWait& wait);
    // The store of the hosts file: Velocitor's block through SystemHosts(wait) for the
    // system's file, else the program's own file.
    std::unique_ptr<IHostsStore> MakeStore(IFileSystem& fileSystem, IMessageBox& boxes,
                                           IBlockedWait& wait);

private:
    SettingsResult settings_;
    WindowsPaths paths_;
    std::string hostsFile_;
    std::string hostsNative_;
    bool systemFile_ = false;
    std::string programFolder_;
    std::unique_ptr<ISystemHostsEditor> systemHosts_;
};

} // namespace velocitor
