#pragma once

#include "platform/Settings.h"

#include <optional>
#include <string>
#include <vector>

namespace velocitor {

struct SettingsResult {
    Settings settings;
    std::string fileName;              // the file that was read (or would have been)
    std::vector<std::string> problems; // one text per problem, naming the file and the key
};

// The settings file: $VELOCITOR_CONFIG, else $XDG_CONFIG_HOME/Velocitor/Velocitor.ini
// ($HOME/.config when XDG_CONFIG_HOME is unset). A missing file gives the defaults without
// a problem; an unreadable file or a bad value gives a problem and the default.
SettingsResult LoadSettings();
SettingsResult LoadSettingsFrom(const std::string& fileName);

// "off", "try" or "require" in any letter case.
std::optional<TlsMode> ParseTlsMode(const std::string& text);

// The settings when no file says otherwise: the build-time defaults and DefaultDriveC().
Settings DefaultSettings();
// $XDG_DATA_HOME/Velocitor/drive_c ($HOME/.local/share when XDG_DATA_HOME is unset).
std::string DefaultDriveC();

} // namespace velocitor
