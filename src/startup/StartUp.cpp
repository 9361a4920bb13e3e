#include "startup/StartUp.h"

#include "core/HostDatabase.h"
#include "core/WindowsDir.h"
#include "platform/MessageBox.h"
#include "platform/ProgramFolder.h"
#include "platform/SystemHostsFile.h"

#include <cerrno>
#include <filesystem>
#include <unistd.h>

namespace velocitor {

std::string ChooseHostsFile(const std::optional<std::string>& option, const Settings& settings,
                            const IPathMapper& paths) {
    if (option) {
        return *option;
    }
    if (!settings.hostsFile.empty()) {
        return settings.hostsFile;
    }
    if (settings.windowsDirSet) {
        return GetWindowsDir(paths) + "\\hosts.";
    }
    return SystemHostsPath;
}

StartUp::StartUp(IMessageBox& boxes, const std::optional<std::string>& hostsFileOption)
    : settings_(LoadSettings()), paths_(settings_.settings),
      hostsFile_(ChooseHostsFile(hostsFileOption, settings_.settings, paths_)),
      programFolder_(NativeProgramFolder()) {
    if (!settings_.problems.empty()) {
        boxes.Show(SettingsProblemsText(settings_), Mb::OkOnly | Mb::Exclamation, "");
    }
    hostsNative_ = paths_.ToNative(hostsFile_);
    systemFile_ = !hostsNative_.empty() && IsSystemHostsFile(hostsNative_, SystemHostsPath);
}

StartUp::~StartUp() = default;

bool StartUp::HostsFileMissing() const {
    return ::access(hostsNative_.c_str(), F_OK) != 0 && errno == ENOENT;
}

bool StartUp::CheckPlace(IMessageBox& boxes) const {
    const std::string windowsDir = GetWindowsDir(paths_);
    if (hostsFile_ == windowsDir + "\\hosts.") {
        std::error_code ignored;
        std::filesystem::create_directories(paths_.ToNative(windowsDir), ignored);
    }
    if (const std::string missing = paths_.MissingPlace(hostsFile_); !missing.empty()) {
        boxes.Show("Velocitor cannot use the hosts file " + hostsFile_ + ": " + missing +
                       " does not exist.",
                   Mb::OkOnly | Mb::Critical, "");
        return false;
    }
    return true;
}

ISystemHostsEditor* StartUp::SystemHosts(IBlockedWait& wait) {
    // A user who may not write the system's file changes it through the hosts helper, after
    // polkit says yes; neither program itself ever runs as root for it.
    if (systemFile_ && systemHosts_ == nullptr) {
        systemHosts_ =
            MakeSystemHostsEditor(hostsNative_, programFolder_ + "/velocitor-hosts-helper", wait);
    }
    return systemHosts_.get();
}

std::unique_ptr<IHostsStore> StartUp::MakeStore(IFileSystem& fileSystem, IMessageBox& boxes,
                                                IBlockedWait& wait) {
    return MakeHostsStore(fileSystem, paths_, boxes, hostsFile_, SystemHosts(wait));
}

} // namespace velocitor
