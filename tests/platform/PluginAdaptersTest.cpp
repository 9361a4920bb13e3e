/*
 * Drives the FTP and shell adapters, which get their real work from plugin files, first against
 * folders that hold no usable plugin and then against the plugin built beside the program. In the
 * first case a plugin that cannot be loaded must come out as an ordinary failed result of each
 * call. In the second a download is aborted from inside the client's own busy step, and the same
 * connected client then fetches another file.
 */
#include "platform/PluginFtpClient.h"
#include "platform/PluginShell.h"
#include "platform/WindowsPaths.h"
#include "support/FtpServer.h"
#include "support/ScriptedBlockedWait.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace velocitor {
namespace {

// A folder without the plugins, and one whose plugin files are not libraries at all.
std::string BrokenPluginFolder(const TempDir& dir) {
    const std::string folder = dir.File("broken");
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/velocitor-curl-ftp.so") << "not a library";
    std::ofstream(folder + "/velocitor-gio-shell.so") << "not a library";
    return folder;
}

TEST(PluginAdapters, WithoutTheirPluginTheyFailWithAReason) {
    TempDir dir;
    Settings settings;
    settings.driveC = dir.File("drive_c");
    const WindowsPaths paths(settings);
    // Nothing creates the first folder, so the two rounds cover a missing plugin and one that is
    // there but cannot be loaded.
    for (const std::string& folder : {dir.File("empty"), BrokenPluginFolder(dir)}) {
        SCOPED_TRACE(folder);
        PluginFtpClient ftp(settings, folder, NoBlockedWait());
        EXPECT_EQ(ftp.State(), 0);
        const std::string reason = ftp.Connect();
        EXPECT_NE(reason.find("velocitor-curl-ftp.so could not be loaded"), std::string::npos)
            << reason;
        // Without a connection GetFile gives the reason of the failed Connect again, and no local
        // file appears.
        EXPECT_EQ(ftp.GetFile("updates.txt", dir.File("updates.txt")), reason);
        ftp.Abort();
        ftp.Disconnect();
        EXPECT_EQ(ftp.State(), 0);
        EXPECT_FALSE(std::filesystem::exists(dir.File("updates.txt")));

        PluginShell shell(paths, folder);
        std::string result;
        EXPECT_EQ(shell.FindExecutableA("C:\\test.HTM", nullptr, result), IShell::NoAssociation);
        EXPECT_EQ(shell.FindExecutableForType("text/html", result), IShell::NoAssociation);
        // As in the Windows call, a result of 32 or less means failure.
        EXPECT_LE(
            shell.ShellExecuteA(0, "open", "/usr/bin/true", "http://example.test/", nullptr, 1),
            32);
        EXPECT_NE(shell.Failure().find("velocitor-gio-shell.so"), std::string::npos);
    }
}

// The plugin built beside the program is loaded on first use and does the real work; the busy
// step reaches the client inside it, and an abort while it yields stops the transfer.
TEST(PluginAdapters, TheFtpPluginDownloadsFromALoopbackServer) {
    FtpServer server(FtpServer::Options{.rate = 128 * 1024});
    // These 2 MiB are 16 times the rate of 128 KiB, so the transfer is still running when the
    // third yield aborts it.
    server.Put("Velocitor423.exe", std::string(2 * 1024 * 1024, 'v'));
    server.Put("updates.txt", "4.23\r\nNew\r\nVelocitor423.exe\r\n");
    Settings settings;
    server.Configure(settings);
    // The client needs the busy step when it is built and the busy step needs the client, so the
    // pointer is filled in afterwards, before Connect can yield.
    PluginFtpClient* client = nullptr;
    ScriptedBlockedWait busy([&] {
        if (busy.Yields() == 3) {
            client->Abort();
        }
    });
    PluginFtpClient ftp(settings, VELOCITOR_PLUGIN_DIR, busy);
    client = &ftp;
    ASSERT_EQ(ftp.Connect(), "");
    EXPECT_EQ(ftp.State(), 1);

    TempDir dir;
    const int yieldsBefore = busy.Yields();
    // Connecting may yield too; had it used up three yields, the abort would have hit the
    // connection and not the download.
    ASSERT_LT(yieldsBefore, 3);
    EXPECT_EQ(ftp.GetFile("Velocitor423.exe", dir.File("Velocitor.exe")), "aborted");
    // Still 3: the client does not yield again once it has been aborted.
    EXPECT_EQ(busy.Yields(), 3);
    EXPECT_FALSE(std::filesystem::exists(dir.File("Velocitor.exe")));

    // No new Connect is needed after an abort, and later yields count past 3, so the hook does not
    // fire again.
    ASSERT_EQ(ftp.GetFile("updates.txt", dir.File("updates.txt")), "");
    std::ifstream in(dir.File("updates.txt"), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
              "4.23\r\nNew\r\nVelocitor423.exe\r\n");
    ftp.Disconnect();
    EXPECT_EQ(ftp.State(), 0);
}

} // namespace
} // namespace velocitor
