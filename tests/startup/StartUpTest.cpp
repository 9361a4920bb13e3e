#include "startup/StartUp.h"
#include "core/MainCaption.h"
#include "platform/MessageBox.h"
#include "platform/SettingsFile.h"
#include "support/ScriptedMessageBox.h"
#include "support/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace velocitor {
namespace {

// Which hosts file a start uses, from the settings file's text and the option.
TEST(StartUpTest, ChoosesTheHostsFileInItsOrder) {
    const struct {
        const char* what;
        std::string settings;
        std::optional<std::string> option;
        std::string chosen;
    } cases[] = {
        {"nothing named: the system's", "", std::nullopt, "/etc/hosts"},
        {"a drive alone names no file", "[Paths]\nDriveC=/srv/c\n", std::nullopt, "/etc/hosts"},
        {"an empty WindowsDir names none", "[Paths]\nWindowsDir=\n", std::nullopt, "/etc/hosts"},
        {"WindowsDir, as earlier versions meant it", "[Paths]\nWindowsDir=C:\\WIN\n", std::nullopt,
         "C:\\WIN\\hosts."},
        {"a native WindowsDir", "[Paths]\nDriveC=/srv/c\nWindowsDir=/srv/c/W\n", std::nullopt,
         "C:\\W\\hosts."},
        {"a bad WindowsDir keeps the Windows directory's file", "[Paths]\nWindowsDir=WINDOWS\n",
         std::nullopt, "C:\\WINDOWS\\hosts."},
        {"HostsFile before WindowsDir", "[Paths]\nWindowsDir=C:\\WIN\nHostsFile=/srv/h\n",
         std::nullopt, "/srv/h"},
        {"the option before everything", "[Paths]\nWindowsDir=C:\\WIN\nHostsFile=/srv/h\n",
         "C:\\x\\hosts", "C:\\x\\hosts"},
        {"the option on no settings", "", "/etc/hosts", "/etc/hosts"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const SettingsResult read = LoadSettingsFrom(dir.Write("v.ini", c.settings));
        const WindowsPaths paths(read.settings);
        EXPECT_EQ(ChooseHostsFile(c.option, read.settings, paths), c.chosen);
    }
}

// The start-up as both programs make it, from the settings file named by VELOCITOR_CONFIG.
class StartUpFromSettings : public ::testing::Test {
protected:
    void SetSettings(const std::string& text) {
        const std::string file = dir.Write("Velocitor.ini", text);
        ::setenv("VELOCITOR_CONFIG", file.c_str(), 1);
    }
    void TearDown() override { ::unsetenv("VELOCITOR_CONFIG"); }

    TempDir dir;
    ScriptedMessageBox boxes;
};

TEST_F(StartUpFromSettings, TheWindowsDirectorysFileIsMadeAPlaceOnItsDrive) {
    const std::string driveC = dir.File("drive_c");
    SetSettings("[Paths]\nDriveC=" + driveC + "\nWindowsDir=C:\\WINDOWS\n");
    StartUp startUp(boxes, std::nullopt);
    EXPECT_EQ(startUp.HostsFile(), "C:\\WINDOWS\\hosts.");
    EXPECT_EQ(startUp.HostsNative(), driveC + "/WINDOWS/hosts");
    EXPECT_FALSE(startUp.IsSystemFile());
    EXPECT_TRUE(startUp.HostsFileMissing());
    EXPECT_TRUE(startUp.CheckPlace(boxes));
    EXPECT_TRUE(std::filesystem::is_directory(driveC + "/WINDOWS"));
    EXPECT_EQ(MainCaption(startUp.HostsFile(), startUp.IsSystemFile()),
              "Velocitor - C:\\WINDOWS\\hosts");
}

TEST_F(StartUpFromSettings, TheSystemsFileByDefaultMakesNoFolder) {
    const std::string driveC = dir.File("drive_c");
    SetSettings("[Paths]\nDriveC=" + driveC + "\n");
    StartUp startUp(boxes, std::nullopt);
    EXPECT_EQ(startUp.HostsFile(), "/etc/hosts");
    EXPECT_TRUE(startUp.IsSystemFile());
    EXPECT_TRUE(startUp.CheckPlace(boxes));
    EXPECT_FALSE(std::filesystem::exists(driveC));
    EXPECT_EQ(MainCaption(startUp.HostsFile(), startUp.IsSystemFile()), "Velocitor");
}

TEST_F(StartUpFromSettings, AMissingFolderOrDriveIsToldAndRefused) {
    SetSettings("[Paths]\nDriveC=" + dir.File("drive_c") + "\n[Resolver]\nDnsTimeoutMs=x\n");
    for (const auto& [file, missing] :
         {std::pair<std::string, std::string>{"C:\\NONE\\hosts", "the folder C:\\NONE"},
          {"Q:\\hosts", "drive Q:"}}) {
        SCOPED_TRACE(file);
        boxes.Answer(MbResult::Ok); // the bad setting
        StartUp startUp(boxes, file);
        boxes.Answer(MbResult::Ok);
        EXPECT_FALSE(startUp.CheckPlace(boxes));
        ASSERT_EQ(boxes.Boxes().size() % 2, 0u);
        EXPECT_NE(boxes.Boxes().end()[-2].text.find("DnsTimeoutMs"), std::string::npos);
        EXPECT_EQ(boxes.Boxes().back().text, "Velocitor cannot use the hosts file " + file + ": " +
                                                 missing + " does not exist.");
        EXPECT_EQ(boxes.Boxes().back().flags, Mb::OkOnly | Mb::Critical);
    }
}

TEST(MainCaptionTest, NamesEveryFileButTheSystems) {
    EXPECT_EQ(MainCaption("/etc/hosts", true), "Velocitor");
    EXPECT_EQ(MainCaption("C:\\WINDOWS\\hosts.", false), "Velocitor - C:\\WINDOWS\\hosts");
    EXPECT_EQ(MainCaption("c:\\Velocitor\\HOSTS", false), "Velocitor - c:\\Velocitor\\HOSTS");
    // A native name is the file's own: its dot stays.
    EXPECT_EQ(MainCaption("/srv/hosts.", false), "Velocitor - /srv/hosts.");
}

} // namespace
} // namespace velocitor
