#pragma once

#include "core/WebPage.h"
#include "help/BrowserTestMain.h"
#include "platform/DdeClient.h"
#include "platform/GioShell.h"
#include "platform/PosixFileSystem.h"
#include "platform/WindowsPaths.h"
#include "support/ScriptedMessageBox.h"
#include "support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace velocitor {

// Web page opening as the help window does it, on this platform's parts: no DDE, GIO for
// the association, drive C: in a temporary folder.
class WebPageTest : public ::testing::Test {
protected:
    WebPageTest() { InstalledBrowser().ForgetLaunches(); }

    static Settings MakeSettings(const TempDir& dir) {
        Settings settings;
        settings.driveC = dir.File("drive_c");
        std::filesystem::create_directories(settings.driveC);
        return settings;
    }

    // Names of everything on drive C:.
    std::vector<std::string> DriveCFiles() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(settings.driveC)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

    TempDir dir;
    Settings settings = MakeSettings(dir);
    WindowsPaths paths{settings};
    PosixFileSystem fileSystem;
    ScriptedMessageBox boxes;
    GioShell shell{paths};
    NoDdeClient dde;
    WebPageOpener opener{boxes, fileSystem, paths, shell, dde};
};

} // namespace velocitor
