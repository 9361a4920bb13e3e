#pragma once

#include "platform/Settings.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace velocitor {

struct SettingsResult {
    // However many problems a file holds, a box shows no more than these few.
    static constexpr std::size_t KeptProblems = 3;
    // A larger file is not read: its problem says so, and the defaults are used.
    static constexpr std::size_t LargestFile = 1024 * 1024;

    Settings settings;
    std::string fileName; // the file that was read (or would have been)
    // One text per problem, naming the file and the key: the first KeptProblems of them.
    std::vector<std::string> problems;
    std::size_t moreProblems = 0; // found after those
};

// The settings file: $VELOCITOR_CONFIG, else $XDG_CONFIG_HOME/Velocitor/Velocitor.ini
// ($HOME/.config when XDG_CONFIG_HOME is unset). A missing file gives the defaults without
// a problem; an unreadable file or a bad value gives a problem and the default.
SettingsResult LoadSettings();
SettingsResult LoadSettingsFrom(const std::string& fileName);

// The problems as one box tells them: the texts kept, then how many more there are.
std::string SettingsProblemsText(const SettingsResult& result);

// "off", "try" or "require" in any letter case.
std::optional<TlsMode> ParseTlsMode(const std::string& text);

// The settings when no file says otherwise: the build-time defaults and DefaultDriveC().
Settings DefaultSettings();
// $XDG_DATA_HOME/Velocitor/drive_c ($HOME/.local/share when XDG_DATA_HOME is unset).
std::string DefaultDriveC();

} // namespace velocitor
