/*
 * Checks the translation between Windows and native paths, in both directions, against real
 * folders in a temporary directory. The fixture builds a small drive C: and points the settings at
 * it. Each test then makes its own WindowsPaths over those settings and compares the answers with
 * what is expected, mostly row by row from a table. Tests that need other settings change them
 * before they build the object. Some rows also rely on the machine's own /etc, reached as drive
 * Z:, being there.
 */
#include "platform/WindowsPaths.h"
#include "support/TempDir.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>

namespace velocitor {
namespace {

namespace fs = std::filesystem;

// Works on its own copy of the path. "/tmp/x" becomes "\tmp\x", so a caller only has to put "Z:"
// in front to get the full Windows name.
std::string Backslashed(std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

class WindowsPathsTest : public ::testing::Test {
protected:
    WindowsPathsTest() {
        settings.driveC = dir.File("drive_c");
        dir.Write("drive_c/Windows/hosts", "");
        // Two folders that differ only in case, so the tests need a case-sensitive file system.
        // "C:\data" has an exact match here; "C:\DATA" has none and gets "Data", because "D" sorts
        // before "d".
        dir.Write("drive_c/Data/a", "");
        dir.Write("drive_c/data/b", "");
    }

    // GoogleTest builds a new fixture object for each test, so files and settings changed by one
    // test do not reach the next.
    TempDir dir;
    Settings settings;
};

TEST_F(WindowsPathsTest, MapsWindowsPathsToNative) {
    WindowsPaths paths(settings);
    const std::string c = settings.driveC;
    struct Case {
        std::string windows;
        std::string native;
    };
    // Parts that exist take the spelling found on disk, and parts that do not exist keep the
    // spelling given. An empty result means that the path has no native place.
    const Case cases[] = {
        {"C:\\WINDOWS\\hosts.", c + "/Windows/hosts"}, // any case, trailing dot dropped
        {"c:\\windows\\HOSTS", c + "/Windows/hosts"},
        {"C:/Windows/hosts", c + "/Windows/hosts"},
        {"\\Windows\\Favorites", c + "/Windows/Favorites"}, // "\" is on C:, new name as given
        {"c:\\autoexec.bat", c + "/autoexec.bat"},
        {"C:\\New\\Sub\\file.txt", c + "/New/Sub/file.txt"},
        {"C:\\data\\x", c + "/data/x"}, // an exact match wins
        {"C:\\DATA\\x", c + "/Data/x"}, // else the first in name order
        {"C:\\WINDOWS\\..\\autoexec.bat", c + "/autoexec.bat"},
        {"C:\\..\\..\\x", c + "/x"}, // ".." stops at the root of the drive
        {"C:\\WINDOWS\\.\\hosts", c + "/Windows/hosts"},
        {"C:", c},
        {"C:\\", c},
        {"C:\\WINDOWS\\", c + "/Windows"},
        {"Z:\\etc\\hosts.", "/etc/hosts"},
        {"z:\\ETC", "/etc"},
        {"Z:\\", "/"},
        {"/usr/share/../bin/Some.", "/usr/share/../bin/Some."}, // native: used as it is
        {"D:\\x", ""},                                          // no such drive
        {"", ""},
    };
    for (const auto& tc : cases) {
        EXPECT_EQ(paths.ToNative(tc.windows), tc.native) << tc.windows;
    }
}

// The place a file would go: its drive, then its folder.
TEST_F(WindowsPathsTest, TellsWhatPartOfAFilesPlaceIsMissing) {
    WindowsPaths paths(settings);
    // An empty answer means that nothing is missing. A missing drive is named by its capital
    // letter even when asked for as "q:", and a missing folder is named in the style of the path
    // given, Windows or native.
    const struct {
        std::string windows;
        std::string missing;
    } cases[] = {
        {"C:\\WINDOWS\\hosts.", ""},
        {"C:\\windows\\new-file", ""}, // the file itself need not be there
        {"C:\\hosts", ""},
        {"\\Windows\\hosts", ""},
        {"Z:\\etc\\hosts", ""},
        {"/etc/hosts", ""},
        {"Q:\\hosts", "drive Q:"},
        {"q:\\x\\hosts.", "drive Q:"},
        {"C:\\nosuch\\hosts", "the folder C:\\nosuch"},
        {"C:\\Windows\\hosts\\x", "the folder C:\\Windows\\hosts"}, // a file, not a folder
        {"Z:\\nosuch-velocitor\\hosts", "the folder Z:\\nosuch-velocitor"},
        {"/nosuch-velocitor/hosts", "the folder /nosuch-velocitor"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(paths.MissingPlace(c.windows), c.missing) << c.windows;
    }
}

TEST_F(WindowsPathsTest, MapsNativePathsToWindows) {
    WindowsPaths paths(settings);
    const std::string c = settings.driveC;
    struct Case {
        std::string native;
        std::string windows;
    };
    // What lies under drive_c gets a C: name and everything else a Z: name. The "_other" row
    // guards against comparing bare string prefixes: "drive_c_other" starts with "drive_c" but is
    // a neighbour of it, not inside it.
    const Case cases[] = {
        {c + "/Windows/hosts", "C:\\Windows\\hosts"},
        {c, "C:\\"},
        {c + "/", "C:\\"},
        {c + "/Windows/../autoexec.bat", "C:\\autoexec.bat"},
        {c + "_other/x", "Z:" + Backslashed(c) + "_other\\x"}, // same prefix, other folder
        {"/etc/hosts", "Z:\\etc\\hosts"},
        {"/", "Z:\\"},
    };
    for (const auto& tc : cases) {
        EXPECT_EQ(paths.ToWindows(tc.native), tc.windows) << tc.native;
    }
    // Both ways round for existing paths.
    for (const std::string& native : {c + "/Windows/hosts", std::string("/etc")}) {
        // "/etc" goes to "Z:\etc" and back to "/etc". Existing paths are used because their
        // spelling on disk is then an exact match.
        EXPECT_EQ(paths.ToNative(paths.ToWindows(native)), native);
    }
}

TEST_F(WindowsPathsTest, CreatesDriveCOnFirstUse) {
    // The slash at the end of the setting must not show up doubled in the mapped path below.
    settings.driveC = dir.File("fresh/drive_c/");
    WindowsPaths paths(settings);
    // Building the object must leave the disk alone; the folder may appear only with the first
    // mapping.
    EXPECT_FALSE(fs::exists(dir.File("fresh")));
    EXPECT_EQ(paths.ToNative("C:\\WINDOWS\\hosts."), dir.File("fresh/drive_c/WINDOWS/hosts"));
    EXPECT_TRUE(fs::is_directory(dir.File("fresh/drive_c")));
    // Only the root of the drive is made. Folders inside it stay missing, which is also why
    // "WINDOWS" kept its capitals above.
    EXPECT_FALSE(fs::exists(dir.File("fresh/drive_c/WINDOWS")));
}

TEST_F(WindowsPathsTest, WindowsDirectoryComesFromTheSettingWithoutTrailingBackslash) {
    // The first element spells out std::pair because the type of the list is deduced from it; the
    // plain braces after it could not supply one.
    for (auto [setting, expected] : {std::pair{"C:\\WINDOWS", "C:\\WINDOWS"},
                                     {"C:\\WINDOWS\\", "C:\\WINDOWS"},
                                     {"Z:\\etc", "Z:\\etc"}}) {
        settings.windowsDir = setting;
        EXPECT_EQ(WindowsPaths(settings).GetWindowsDirectoryA(), expected);
    }
    settings.windowsDir = "Z:\\etc";
    WindowsPaths paths(settings);
    // Callers join a file name with a backslash of their own, so the directory must come without
    // one: "Z:\etc" and "\hosts." give "Z:\etc\hosts.", which maps to "/etc/hosts".
    EXPECT_EQ(paths.ToNative(paths.GetWindowsDirectoryA() + "\\hosts."), "/etc/hosts");
}

TEST_F(WindowsPathsTest, NativeWindowsDirectoryIsThatFolderUnderItsWindowsName) {
    dir.Write("etc/hosts", "");
    struct Case {
        std::string setting;
        std::string windowsName;
        std::string hostsFile;
    };
    const Case cases[] = {
        {dir.File("etc"), "Z:" + Backslashed(dir.File("etc")), dir.File("etc/hosts")},
        {dir.File("etc") + "/", "Z:" + Backslashed(dir.File("etc")), dir.File("etc/hosts")},
        // Inside drive C: it has a C: name, as the program's own folders do.
        {dir.File("drive_c/Windows"), "C:\\Windows", dir.File("drive_c/Windows/hosts")},
    };
    for (const auto& tc : cases) {
        settings.windowsDir = tc.setting;
        WindowsPaths paths(settings);
        EXPECT_EQ(paths.GetWindowsDirectoryA(), tc.windowsName) << tc.setting;
        EXPECT_EQ(paths.ToNative(paths.GetWindowsDirectoryA() + "\\hosts."), tc.hostsFile)
            << tc.setting;
    }
}

} // namespace
} // namespace velocitor
