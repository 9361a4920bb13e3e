/*
 * Runs the update check end to end against a test FTP server, with scripted answers in place of
 * real message boxes. Each test publishes a note and perhaps an executable, queues the answers,
 * builds a `RealRun` and calls `Go()`. It then compares the boxes, the last status, the FTP state,
 * the temp files and `autoexec.bat`. Settings and answers must be in place before `Go()`, and a
 * loop that reuses one environment has to replace its message box between rounds, or the box
 * counts would add up.
 */
#include "core/NetUpdateRun.h"
#include "platform/CurlFtpClient.h"
#include "support/UpdateTestEnv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace velocitor {
namespace {

namespace fs = std::filesystem;

// One run over the real server, with the statuses it showed.
struct RealRun {
    // The settings are handed to the client and the verifier here, so a test that changes the
    // password must do so before it builds a `RealRun`.
    explicit RealRun(UpdateTestEnv& u)
        : ftp(u.settings, NoBlockedWait()), verifier(u.settings.publisherKey),
          run({ftp, u.fileSystem, u.windows.paths, u.boxes, verifier},
              u.server.Host() + ":" + std::to_string(u.server.Port()), u.ProgramFolder(), "4.22") {
        // The callback holds `this`, so a `RealRun` must stay where it was built while `Go()` may
        // still report a status.
        run.onStatus = [this](const std::string& text) { statuses.push_back(text); };
    }
    std::string LastStatus() const { return statuses.empty() ? "" : statuses.back(); }

    // Members are built in the order they are declared: `run` is constructed from `ftp` and
    // `verifier`, so it has to come after both.
    CurlFtpClient ftp;
    MinisignVerifier verifier;
    NetUpdateRun run;
    std::vector<std::string> statuses;
};

// The note's first line against the program's 4.22: compared as text, nothing trimmed.
TEST(NetUpdateRun, OffersAnUpdateOnlyForAGreaterVersionText) {
    UpdateTestEnv u;
    // The first differing character decides: "4.3" beats "4.22" because '3' > '2', while "4.100"
    // loses on '1' < '2' and "10.0" on '1' < '4'. Where one text begins the other, the longer is
    // greater, so "4.2" and the empty text lose and "4.22a" wins, as does "4.22 " through its
    // trailing space.
    const struct {
        std::string version;
        bool offered;
    } cases[] = {{"4.22", false}, {"4.3", true},   {"4.100", false}, {"10.0", false},
                 {"4.2", false},  {"4.22a", true}, {"", false},      {"4.22 ", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE("note version '" + c.version + "'");
        u.Publish({c.version, "add colour", "Velocitor.exe"}, "new program");
        // An offer is answered with No, so both outcomes end after a single box and nothing is
        // downloaded.
        u.boxes.Answer(c.offered ? MbResult::No : MbResult::Ok);
        RealRun r(u);
        r.run.Go();
        ASSERT_EQ(u.boxes.Boxes().size(), 1u);
        const auto box = u.boxes.Boxes().back();
        if (c.offered) {
            EXPECT_EQ(box.text, "Update Available!\n\nThis update will add colour\n\n"
                                "Do you want to download it now?");
            EXPECT_EQ(box.flags, Mb::YesNo + Mb::DefaultButton1);
        } else {
            EXPECT_EQ(box.text, "No Updates Available...");
            EXPECT_EQ(box.flags, Mb::OkOnly);
        }
        EXPECT_EQ(box.title, "Velocitor");
        EXPECT_EQ(r.LastStatus(), "Checking Version Numbers...");
        EXPECT_EQ(r.ftp.State(), 1); // the session stays open
        u.boxes = ScriptedMessageBox();
    }
    EXPECT_TRUE(u.TempFiles().empty());
}

// Each failure: a box that names what failed and why; the status keeps the step reached.
TEST(NetUpdateRun, FailuresBeforeTheQuestionSayWhatFailed) {
    UpdateTestEnv u;
    const std::string server = "127.0.0.1:" + std::to_string(u.server.Port());
    const struct {
        const char* name;
        std::vector<std::string> note; // empty: no note on the server
        // Tells a note file of zero bytes from a missing one, since `note` is empty in both cases.
        bool emptyNote;
        // Null means the server's real password.
        const char* password;
        // Only the start of the box text; what follows it is not compared.
        std::string text;
        const char* status;
    } cases[] = {
        {"WrongPassword",
         {"4.23"},
         false,
         "not-the-password",
         "Could not connect to the update server " + server +
             ": the server refused the login of user velocitor",
         "Connecting to Server..."},
        {"NoNote",
         {},
         false,
         nullptr,
         "Could not download updates.txt from the update server " + server +
             ": the file updates.txt is not on the server",
         "Looking for Updates..."},
        {"EmptyNote",
         {},
         true,
         nullptr,
         "The update note updates.txt on the update server " + server + " is empty.",
         "Checking Version Numbers..."},
        {"ShortNote",
         {"4.23", "add colour"},
         false,
         nullptr,
         "The update note updates.txt on the update server " + server +
             " offers version 4.23 but has fewer than three lines",
         "Checking Version Numbers..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // `Put` returns the path of the file it wrote, so this clears whatever note the previous
        // case left.
        fs::remove(u.server.Put("updates.txt", ""));
        if (!c.note.empty()) {
            u.Publish(c.note);
        } else if (c.emptyNote) {
            u.server.Put("updates.txt", "");
        }
        // Set in every round, or the wrong password of the first case would carry over and the
        // later cases would never get past the login.
        u.settings.updatePassword = c.password ? c.password : u.server.Password();
        u.boxes.Answer(MbResult::Ok);
        RealRun r(u);
        r.run.Go();
        ASSERT_EQ(u.boxes.Boxes().size(), 1u);
        const auto box = u.boxes.Boxes().back();
        EXPECT_EQ(box.text.substr(0, c.text.size()), c.text) << box.text;
        // The rejected password must not be repeated to the user.
        EXPECT_EQ(box.text.find("not-the-password"), std::string::npos);
        EXPECT_EQ(box.flags, Mb::OkOnly + Mb::Exclamation);
        EXPECT_EQ(box.title, "Velocitor");
        EXPECT_EQ(r.LastStatus(), c.status);
        u.boxes = ScriptedMessageBox();
    }
    // One check covers all the cases, as they share the environment.
    EXPECT_FALSE(fs::exists(u.AutoexecPath()));
}

// The note goes to a private folder of its own, which is gone afterwards; a user's own
// updates.txt in the program's folder, which may not be writable, is left alone.
TEST(NetUpdateRun, TheNoteNeverTouchesTheProgramFolder) {
    UpdateTestEnv u;
    TempDir tmp;
    const char* oldTmp = std::getenv("TMPDIR");
    // Copied because `setenv` may invalidate the pointer from `getenv`; afterwards `oldTmp` serves
    // only to tell whether the variable was set.
    const std::string saved = oldTmp ? oldTmp : "";
    setenv("TMPDIR", tmp.Path().c_str(), 1);

    u.windows.dir.Write("program/updates.txt", "my own notes");
    chmod(u.NativeProgramFolder().c_str(), 0555);
    u.Publish({"4.22", "same", "Velocitor.exe"});
    u.boxes.Answer(MbResult::Ok);
    RealRun r(u);
    r.run.Go();
    // The permissions and `TMPDIR` are put back before the first assertion, because a failing
    // `ASSERT_EQ` leaves the test at once and later tests would inherit the changed variable.
    chmod(u.NativeProgramFolder().c_str(), 0755);
    oldTmp ? setenv("TMPDIR", saved.c_str(), 1) : unsetenv("TMPDIR");

    ASSERT_EQ(u.boxes.Boxes().size(), 1u);
    EXPECT_EQ(u.boxes.Boxes()[0].text, "No Updates Available...");
    // The note's lines stay readable from the run even when no update is offered.
    EXPECT_EQ(r.run.Update(), (std::vector<std::string>{"4.22", "same", "Velocitor.exe"}));
    EXPECT_EQ(u.windows.dir.Read("program/updates.txt"), "my own notes");
    EXPECT_TRUE(fs::is_empty(tmp.Path()));
}

TEST(NetUpdateRun, AMissingExecutableOrSignatureLeavesNothingBehind) {
    UpdateTestEnv u;
    u.WriteAutoexec("@echo off\r\n");
    // The note names a file that is not there.
    u.Publish({"4.23", "add colour", "Velocitor-4.23.exe"});
    // Answers are queued in the order of the boxes: Yes to the download question, Ok to the
    // failure that follows.
    u.boxes.Answer(MbResult::Yes);
    u.boxes.Answer(MbResult::Ok);
    {
        RealRun r(u);
        r.run.Go();
        ASSERT_EQ(u.boxes.Boxes().size(), 2u);
        EXPECT_NE(u.boxes.Boxes()[1].text.find("Could not download Velocitor-4.23.exe"),
                  std::string::npos)
            << u.boxes.Boxes()[1].text;
        EXPECT_EQ(r.LastStatus(), "Downloading Update. (Approx 500Kb)");
    }
    EXPECT_TRUE(u.TempFiles().empty()); // the temp folder was made, and holds nothing

    // The executable without its .minisig fails the check.
    u.boxes = ScriptedMessageBox();
    u.Publish({"4.23", "add colour", "Velocitor-4.23.exe"}, "new program", false);
    u.boxes.Answer(MbResult::Yes);
    u.boxes.Answer(MbResult::Ok);
    RealRun r(u);
    r.run.Go();
    ASSERT_EQ(u.boxes.Boxes().size(), 2u);
    EXPECT_EQ(u.boxes.Boxes()[1].text,
              "The downloaded update failed verification and was deleted.");
    EXPECT_EQ(u.boxes.Boxes()[1].flags, Mb::OkOnly + Mb::Critical);
    EXPECT_EQ(u.boxes.Boxes()[1].title, "Update Failed");
    // The session is closed here, whereas an offer that is declined leaves the state at 1.
    EXPECT_EQ(r.ftp.State(), 0);
    EXPECT_TRUE(u.TempFiles().empty());
    EXPECT_EQ(u.ReadAutoexec(), "@echo off\r\n");
}

// A signed executable over the size the program reads is refused for its size, not as a
// failed verification, and nothing of it stays.
TEST(NetUpdateRun, AnExecutableOverTheSizeBoundIsRefusedAsTooLarge) {
    UpdateTestEnv u;
    u.WriteAutoexec("@echo off\r\n");
    u.Publish({"4.23", "add colour", "Velocitor-4.23.exe"});
    const std::string exe = u.server.Put("Velocitor-4.23.exe", "");
    // One byte over the bound: 64 * 1024 * 1024 + 1 = 67108865.
    fs::resize_file(exe, 64 * 1024 * 1024 + 1); // sparse
    // Signed after the resize, so that the signature fits the final contents and the size is the
    // only ground for refusal.
    u.publisher.Sign(exe);
    u.boxes.Answer(MbResult::Yes);
    u.boxes.Answer(MbResult::Ok);
    RealRun r(u);
    r.run.Go();
    ASSERT_EQ(u.boxes.Boxes().size(), 2u);
    const auto& box = u.boxes.Boxes()[1];
    EXPECT_EQ(box.text, "The downloaded update Velocitor-4.23.exe could not be checked: it is "
                        "larger than 64 MB. It was deleted.");
    EXPECT_EQ(box.flags, Mb::OkOnly + Mb::Critical);
    EXPECT_EQ(box.title, "Update Failed");
    EXPECT_EQ(r.ftp.State(), 0);
    EXPECT_TRUE(u.TempFiles().empty());
    EXPECT_EQ(u.ReadAutoexec(), "@echo off\r\n");
}

TEST(NetUpdateRun, AMissingAutoexecIsMadeWithTheSection) {
    UpdateTestEnv u;
    u.Publish({"4.23", "add colour", "Velocitor-4.23.exe"}, "new program");
    u.boxes.Answer(MbResult::Yes);
    u.boxes.Answer(MbResult::Ok);
    RealRun r(u);
    r.run.Go();
    const std::string p = u.ProgramFolder();
    // The note names `Velocitor-4.23.exe`, yet the section uses the fixed name `Velocitor.exe`.
    // Both commands test for the new file in the temp folder, so the installed program is deleted
    // only when a replacement is waiting, and once the move is done later starts change nothing.
    EXPECT_EQ(
        u.ReadAutoexec(),
        "REM Added by Velocitor NetUpdate\r\n"
        "if exist C:\\WINDOWS\\temp\\Velocitor.exe del " +
            p +
            "\\Velocitor.exe\r\n"
            "if exist C:\\WINDOWS\\temp\\Velocitor.exe move C:\\WINDOWS\\temp\\Velocitor.exe " +
            p +
            "\r\n"
            "REM End of NetUpdate Section.\r\n");
    EXPECT_EQ(u.boxes.Boxes().back().title, "System must be restarted");
}

// autoexec.bat cannot be read or written: it stays as it was, and the verified executable,
// which nothing would put in place, is deleted; the box says both.
TEST(NetUpdateRun, AnAutoexecThatCannotBeWrittenLeavesNoExecutable) {
    UpdateTestEnv u;
    u.Publish({"4.23", "add colour", "Velocitor-4.23.exe"}, "new program");
    // Two ways to fail: with false a folder stands at the path, so it cannot be opened as a file;
    // with true the file can be read but its mode 0444 refuses the write.
    for (const bool readable : {false, true}) {
        SCOPED_TRACE(readable ? "read-only" : "a folder");
        // Removes either kind of leftover, file or folder, and does nothing if the path is absent.
        fs::remove_all(u.AutoexecPath());
        if (readable) {
            u.WriteAutoexec("@echo off\r\n");
            chmod(u.AutoexecPath().c_str(), 0444);
        } else {
            fs::create_directories(u.AutoexecPath());
        }
        u.boxes = ScriptedMessageBox();
        u.boxes.Answer(MbResult::Yes);
        u.boxes.Answer(MbResult::Ok);
        RealRun r(u);
        r.run.Go();
        ASSERT_EQ(u.boxes.Boxes().size(), 2u);
        const auto& box = u.boxes.Boxes()[1];
        EXPECT_NE(box.text.find("c:\\autoexec.bat could not be written"), std::string::npos)
            << box.text;
        EXPECT_NE(box.text.find("\n\nThe downloaded update was deleted, as nothing would put it "
                                "in place."),
                  std::string::npos)
            << box.text;
        EXPECT_EQ(box.flags, Mb::OkOnly + Mb::Exclamation);
        EXPECT_TRUE(u.TempFiles().empty());
        // Only the file case has earlier contents to compare.
        if (readable) {
            chmod(u.AutoexecPath().c_str(), 0644);
            EXPECT_EQ(u.ReadAutoexec(), "@echo off\r\n");
        }
    }
}

} // namespace
} // namespace velocitor
