/*
 * Clicks through the update window against an FTP server that the test runs, then checks the
 * message boxes, status line, session state, temp folder and autoexec file. Answers to message
 * boxes are queued before Go is clicked, because that click returns when the whole run is over.
 * One fixture builds the window straight from its services, and another reaches it through the
 * main window's button and modal loop. Their slow variants throttle the server, so that timers set
 * beforehand can act from inside the transfer while the click is still on the stack.
 */
#include "update/FrmNetUpdate.h"
#include "app/FrmMain.h"
#include "platform/CurlFtpClient.h"
#include "platform/MinisignVerifier.h"
#include "support/MainWindowFixture.h"
#include "support/TextFiles.h"
#include "support/UpdateTestEnv.h"
#include "ui/BusyScope.h"
#include "ui/Twips.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace velocitor {
namespace {

namespace fs = std::filesystem;

// The explicit length of 4 keeps the zero byte, at which a plain literal would end. With the high
// byte, the line end and the closing 0x1a, the 20007 bytes would show up a transfer or a read that
// treated them as text.
const std::string Exe = std::string("MZ\x90\0", 4) + std::string(20000, 'e') + "\r\n\x1a";

// The update window over a real FTP server, as the main window opens it.
class FrmNetUpdateTest : public ::testing::Test {
protected:
    explicit FrmNetUpdateTest(FtpServer::Options options = {}) : u(options) { LoadGuiAssets(); }

    // Kept out of the constructor so that a test can publish files and queue answers first. Call
    // it once per test: a second call would replace the FTP client while the earlier window, which
    // was handed it, still exists.
    FrmNetUpdate& Open() {
        ftp = std::make_unique<CurlFtpClient>(u.settings, busyWait);
        verifier = std::make_unique<MinisignVerifier>(u.settings.publisherKey);
        window = std::make_unique<FrmNetUpdate>(
            NetUpdateRun::Services{*ftp, u.fileSystem, u.windows.paths, u.boxes, *verifier},
            u.server.Host() + ":" + std::to_string(u.server.Port()), u.ProgramFolder());
        window->show();
        return *window;
    }
    std::string Status() const { return window->TxtStatus->text().toStdString(); }
    // The click is delivered synchronously, so the run and its message boxes are finished when
    // this returns. In the slow tests, other events are handled before then.
    void ClickGo() { QTest::mouseClick(window->CmdBegin, Qt::LeftButton); }
    void ClickReturn() { QTest::mouseClick(window->CmdExit, Qt::LeftButton); }

    // Members are destroyed in reverse order, so the window goes first, then the verifier and the
    // client it was handed, and last the wait object and the environment. Keep the window declared
    // last.
    UpdateTestEnv u;
    BusyWait busyWait;
    std::unique_ptr<CurlFtpClient> ftp;
    std::unique_ptr<MinisignVerifier> verifier;
    std::unique_ptr<FrmNetUpdate> window;
};

TEST_F(FrmNetUpdateTest, OpensWithEveryControlInItsPlace) {
    FrmNetUpdate& w = Open();
    EXPECT_EQ(w.objectName(), "FrmNetUpdate");
    EXPECT_EQ(w.windowTitle(), "Velocitor NetUpdate");
    // Sizes are given in twips, 1440 to the inch. At 96 dpi a pixel is 15 twips, so 5295 by 2235
    // comes to 353 by 149 pixels.
    EXPECT_EQ(w.size(), QSize(TwipsToPixelsX(5295), TwipsToPixelsY(2235)));
    EXPECT_FALSE(w.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(w.windowFlags() & Qt::WindowMinimizeButtonHint);

    // The picture reaches down to 45 + 2250 = 2295 twips, 60 more than the window's height of
    // 2235, so its lower edge is cut off.
    const struct {
        const char* name;
        int left, top, width, height;
    } places[] = {{"Image1", 0, 45, 2250, 2250},
                  {"Label1", 2565, 675, 1545, 195},
                  {"TxtStatus", 2385, 900, 2715, 285},
                  {"CmdBegin", 3150, 1845, 1005, 330},
                  {"CmdExit", 4230, 1845, 1005, 330}};
    for (const auto& p : places) {
        // The lookup goes by object name, so renaming a control's object breaks this test even if
        // the member keeps its name. The assertion after it stops the test before a null pointer
        // is used.
        auto* control = w.findChild<QWidget*>(p.name);
        ASSERT_NE(control, nullptr) << p.name;
        EXPECT_EQ(control->geometry(), QRect(TwipsToPixelsX(p.left), TwipsToPixelsY(p.top),
                                             TwipsToPixelsX(p.width), TwipsToPixelsY(p.height)))
            << p.name;
    }
    EXPECT_EQ(w.Label1->text(), "Status:");
    EXPECT_EQ(Status(), "Current Status:  Waiting Input.");
    EXPECT_TRUE(w.TxtStatus->isReadOnly());
    // The mask leaves the vertical alignment out of the comparison.
    EXPECT_EQ(w.TxtStatus->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    // The ampersand marks the next letter as the Alt shortcut: G here and R for Return.
    EXPECT_EQ(w.CmdBegin->text(), "&Go");
    EXPECT_EQ(w.CmdExit->text(), "&Return");
    EXPECT_TRUE(w.CmdBegin->isEnabled());
    EXPECT_FALSE(w.Image1->pixmap().isNull());
    EXPECT_TRUE(w.Update().empty());
}

// No update; then Return closes the session the run left open.
TEST_F(FrmNetUpdateTest, NoUpdateLeavesTheSessionForReturnToClose) {
    // The entries are the version, the text for the question and the file to download. Version
    // 4.22 brings no offer, whereas 4.23 in the later tests does.
    u.Publish({"4.22", "nothing new", "Velocitor.exe"}, Exe);
    u.boxes.Answer(MbResult::Ok);
    FrmNetUpdate& w = Open();
    ClickGo();
    ASSERT_EQ(u.boxes.Boxes().size(), 1u);
    EXPECT_EQ(u.boxes.Boxes()[0].text, "No Updates Available...");
    EXPECT_EQ(Status(), "Checking Version Numbers...");
    EXPECT_FALSE(w.CmdBegin->isEnabled());
    EXPECT_EQ(ftp->State(), 1);

    // Attached after the run, so it records just what Return changes. An entry holds the signal's
    // arguments, which is why the text is at index 0 of each.
    QSignalSpy statuses(w.TxtStatus, &QLineEdit::textChanged);
    ClickReturn();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(ftp->State(), 0);
    ASSERT_EQ(statuses.size(), 2);
    EXPECT_EQ(statuses[0][0].toString(), "Aborting Operation");
    EXPECT_EQ(statuses[1][0].toString(), "Disconnecting");
    EXPECT_TRUE(u.TempFiles().empty());
}

// The unchanged status shows that Return skips the abort and disconnect steps when no session is
// open.
TEST_F(FrmNetUpdateTest, ReturnWithNoSessionJustCloses) {
    FrmNetUpdate& w = Open();
    ClickReturn();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(Status(), "Current Status:  Waiting Input.");
}

TEST_F(FrmNetUpdateTest, RefusedUpdateChangesNothing) {
    u.Publish({"4.23", "add colour", "Velocitor-4.23.exe"}, Exe);
    u.WriteAutoexec("@echo off\r\n");
    u.boxes.Answer(MbResult::No);
    FrmNetUpdate& w = Open();
    ClickGo();
    ASSERT_EQ(u.boxes.Boxes().size(), 1u);
    // The second published entry completes the sentence "This update will ...", so it has to be
    // worded to fit.
    EXPECT_EQ(
        u.boxes.Boxes()[0].text,
        "Update Available!\n\nThis update will add colour\n\nDo you want to download it now?");
    EXPECT_EQ(u.boxes.Boxes()[0].title, "Velocitor");
    EXPECT_EQ(Status(), "Checking Version Numbers...");
    EXPECT_FALSE(w.CmdBegin->isEnabled());
    EXPECT_EQ(u.ReadAutoexec(), "@echo off\r\n");
    EXPECT_TRUE(u.TempFiles().empty());
    EXPECT_EQ(ftp->State(), 1);
    ClickReturn();
    EXPECT_EQ(ftp->State(), 0);
}

TEST_F(FrmNetUpdateTest, AcceptedUpdateIsVerifiedAndScheduled) {
    u.Publish({"4.23", "add colour", "Velocitor-4.23.exe", "further lines are ignored"}, Exe);
    // The blank line must survive, and the last line has no line end, so the rewrite has to supply
    // one before adding its closing remark.
    u.WriteAutoexec("@echo off\r\n\r\nSET PATH=C:\\WINDOWS\r\nwin");
    u.boxes.Answer(MbResult::Yes);
    u.boxes.Answer(MbResult::Cancel); // the button makes no difference
    FrmNetUpdate& w = Open();
    ClickGo();

    ASSERT_EQ(u.boxes.Boxes().size(), 2u);
    EXPECT_EQ(u.boxes.Boxes()[1].text,
              "Your system must be Restarted for the update to take effect.");
    EXPECT_EQ(u.boxes.Boxes()[1].flags, Mb::OkCancel + Mb::Information);
    EXPECT_EQ(u.boxes.Boxes()[1].title, "System must be restarted");
    EXPECT_EQ(Status(), "Disconnecting...");
    // An accepted update disconnects by itself, unlike a refused one, which leaves the session to
    // Return.
    EXPECT_EQ(ftp->State(), 0);
    EXPECT_FALSE(w.CmdBegin->isEnabled());

    // The download is stored under the program's own name, not the published Velocitor-4.23.exe,
    // so that the move puts it in place of the old program.
    EXPECT_EQ(u.TempFiles(), std::vector<std::string>{"Velocitor.exe"});
    EXPECT_EQ(u.windows.dir.Read("drive_c/WINDOWS/temp/Velocitor.exe"), Exe);
    const std::string p = u.ProgramFolder();
    // The new commands stand ahead of the final "win" line, so they run before it. On the first
    // start the temp file exists, so the old program is deleted and the new one moved in. On the
    // next start the temp file is gone and both lines do nothing.
    EXPECT_EQ(u.ReadAutoexec(), "@echo off\r\n"
                                "\r\n"
                                "SET PATH=C:\\WINDOWS\r\n"
                                "REM Added by Velocitor NetUpdate\r\n"
                                "if exist C:\\WINDOWS\\temp\\Velocitor.exe del " +
                                    p +
                                    "\\Velocitor.exe\r\n"
                                    "if exist C:\\WINDOWS\\temp\\Velocitor.exe move "
                                    "C:\\WINDOWS\\temp\\Velocitor.exe " +
                                    p +
                                    "\r\n"
                                    "win\r\n"
                                    "REM End of NetUpdate Section.\r\n");
    ClickReturn();
    EXPECT_FALSE(w.isVisible());
}

TEST_F(FrmNetUpdateTest, BadSignatureDeletesTheDownload) {
    u.Publish({"4.23", "add colour", "Velocitor-4.23.exe"}, Exe);
    // The file changed after it was signed.
    u.server.Put("Velocitor-4.23.exe", Exe + "virus");
    u.WriteAutoexec("@echo off\r\n");
    u.boxes.Answer(MbResult::Yes);
    u.boxes.Answer(MbResult::Ok);
    Open();
    ClickGo();
    ASSERT_EQ(u.boxes.Boxes().size(), 2u);
    EXPECT_EQ(u.boxes.Boxes()[1].text,
              "The downloaded update failed verification and was deleted.");
    EXPECT_EQ(u.boxes.Boxes()[1].flags, Mb::OkOnly + Mb::Critical);
    EXPECT_EQ(u.boxes.Boxes()[1].title, "Update Failed");
    // The failure path closes the session but leaves the download text standing, so the status
    // alone does not tell that the run has ended.
    EXPECT_EQ(Status(), "Downloading Update. (Approx 500Kb)");
    EXPECT_TRUE(u.TempFiles().empty());
    EXPECT_EQ(u.ReadAutoexec(), "@echo off\r\n");
    EXPECT_EQ(ftp->State(), 0);
}

// A download that takes many seconds: 2 MB at 128 KB/s.
class FrmNetUpdateSlowTest : public FrmNetUpdateTest {
protected:
    // 2 << 20 is 2097152 bytes, which at 131072 bytes a second takes 16 seconds. The time limit in
    // the abort test depends on these figures.
    FrmNetUpdateSlowTest() : FrmNetUpdateTest(FtpServer::Options{.rate = 128 * 1024}) {
        u.Publish({"4.23", "add colour", "Velocitor-4.23.exe"}, std::string(2 << 20, 'v'));
        u.WriteAutoexec("@echo off\r\n");
        u.boxes.Answer(MbResult::Yes);
    }

    // Calls act() from the event loop that runs while the download waits, once the window's
    // timer has ticked a few times during the download.
    void WhenDownloading(std::function<void()> act) {
        // Call this after Open(), since the timer is a child of the window. The action is copied
        // into the handler because this method returns before the timer fires, but whatever it
        // captures by reference must live until Go's click returns.
        auto* timer = new QTimer(window.get());
        QObject::connect(timer, &QTimer::timeout, [this, timer, act] {
            // With an error code, a folder that cannot be opened counts as empty instead of
            // throwing.
            std::error_code error;
            for (const auto& entry : fs::directory_iterator(u.TempFolder(), error)) {
                // An empty file does not advance the count. With one growing file the fifth tick
                // comes about 50 ms after data first arrives.
                if (entry.file_size() > 0 && ++ticksWhileDownloading == 5) {
                    // Stopped before the action, which may itself run events. The return
                    // afterwards ends the walk through a folder that the action may have changed.
                    timer->stop();
                    acted = true;
                    act();
                    return;
                }
            }
        });
        timer->start(10);
    }

    int ticksWhileDownloading = 0;
    bool acted = false;
};

TEST_F(FrmNetUpdateSlowTest, ReturnDuringTheDownloadAbortsAndDisconnects) {
    FrmNetUpdate& w = Open();
    std::vector<std::string> statuses;
    QObject::connect(w.TxtStatus, &QLineEdit::textChanged,
                     [&](const QString& text) { statuses.push_back(text.toStdString()); });
    WhenDownloading([&] {
        EXPECT_EQ(Status(), "Downloading Update. (Approx 500Kb)");
        EXPECT_EQ(ftp->State(), 1);
        EXPECT_TRUE(w.CmdExit->isEnabled());
        ClickReturn();
    });
    const auto start = std::chrono::steady_clock::now();
    ClickGo();
    // The full transfer would need 16 seconds, so finishing within 10 shows that it was cut short.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));

    EXPECT_TRUE(acted); // the window's timers ran during the transfer
    EXPECT_FALSE(w.isVisible());
    ASSERT_GE(statuses.size(), 2u);
    EXPECT_EQ(statuses[statuses.size() - 2], "Aborting Operation");
    EXPECT_EQ(statuses.back(), "Disconnecting");
    EXPECT_EQ(ftp->State(), 0);
    EXPECT_EQ(u.boxes.Boxes().size(), 1u); // the question only: no failure box
    EXPECT_TRUE(u.TempFiles().empty());
    EXPECT_EQ(u.ReadAutoexec(), "@echo off\r\n");
}

// Escape is no key of this window: the download goes on until Return stops it.
TEST_F(FrmNetUpdateSlowTest, EscapeDuringTheDownloadNeitherAbortsNorCloses) {
    FrmNetUpdate& w = Open();
    bool checked = false;
    WhenDownloading([&] {
        // Escape goes both to the focused control, if there is one, and to the window itself, so
        // neither may react to it.
        QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : &w;
        QTest::keyClick(focus, Qt::Key_Escape);
        QTest::keyClick(&w, Qt::Key_Escape);
        // The pause gives a wrongly started abort time to show before the checks. Return is then
        // pressed from here, as nothing else in the test stops the transfer early.
        QTimer::singleShot(300, &w, [&] {
            checked = true;
            EXPECT_TRUE(w.isVisible());
            EXPECT_EQ(ftp->State(), 1);
            EXPECT_EQ(Status(), "Downloading Update. (Approx 500Kb)");
            ClickReturn();
        });
    });
    ClickGo();
    EXPECT_TRUE(checked);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(ftp->State(), 0);
    EXPECT_EQ(u.boxes.Boxes().size(), 1u);
    EXPECT_EQ(u.ReadAutoexec(), "@echo off\r\n");
}

TEST_F(FrmNetUpdateSlowTest, TheCloseBoxDuringTheDownloadAbortsIt) {
    FrmNetUpdate& w = Open();
    // Closing from code stands in for the close box and must stop the transfer as Return does,
    // with no box beyond the question.
    WhenDownloading([&] { w.close(); });
    ClickGo();
    EXPECT_TRUE(acted);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(u.boxes.Boxes().size(), 1u);
    EXPECT_TRUE(u.TempFiles().empty());
    EXPECT_EQ(u.ReadAutoexec(), "@echo off\r\n");
}

// Net Update on the main window opens the window modally over it; the FTP session belongs to
// the main window and outlives the window when it is closed by its close box.
class NetUpdateFromMainWindow : public MainWindowFixture {
protected:
    explicit NetUpdateFromMainWindow(FtpServer::Options options = {})
        : MainWindowFixture({}), server(options) {
        // A bare version line is enough here, because 4.22 offers no update and no further entry
        // is needed.
        server.Put("updates.txt", "4.22\r\n");
        server.Configure(context.settings);
        Start(Header);
        main->show();
    }

    // Opens the update window from the main window and hands it to use() while it is up.
    bool OpenUpdate(std::function<void(FrmNetUpdate&)> use) {
        bool seen = false;
        int tries = 0;
        // The function looks for the modal window and reschedules itself while there is none,
        // which is why it is a named std::function that captures itself. It looks at most 200
        // times, 10 ms apart, so for about 2 seconds.
        std::function<void()> answer = [&] {
            auto* open = qobject_cast<FrmNetUpdate*>(QApplication::activeModalWidget());
            if (open == nullptr) {
                if (++tries < 200) {
                    QTimer::singleShot(10, answer);
                }
                return;
            }
            seen = true;
            EXPECT_EQ(open->parentWidget(), main.get());
            EXPECT_TRUE(main->isVisible());
            use(*open);
        };
        // Must be queued before the click, which does not return until the modal window has
        // closed.
        QTimer::singleShot(0, answer);
        QTest::mouseClick(main->CmdUpdate, Qt::LeftButton);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        return seen;
    }

    FtpServer server;
};

TEST_F(NetUpdateFromMainWindow, OpensModallyAndUsesTheMainWindowsFtpClient) {
    boxes.Answer(MbResult::Ok);
    EXPECT_TRUE(OpenUpdate([](FrmNetUpdate& w) {
        QTest::mouseClick(w.CmdBegin, Qt::LeftButton);
        w.close();
    }));
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, "No Updates Available...");
    // Still connected although the update window is gone, since that window was closed without
    // Return.
    EXPECT_EQ(main->FTP().State(), 1);

    // A new opening starts afresh; its Return closes the session left open.
    EXPECT_TRUE(OpenUpdate([](FrmNetUpdate& w) {
        EXPECT_TRUE(w.CmdBegin->isEnabled());
        EXPECT_EQ(w.TxtStatus->text(), "Current Status:  Waiting Input.");
        QTest::mouseClick(w.CmdExit, Qt::LeftButton);
    }));
    EXPECT_EQ(main->FTP().State(), 0);
    EXPECT_TRUE(main->isVisible());
}

class NetUpdateFromMainWindowSlow : public NetUpdateFromMainWindow {
protected:
    NetUpdateFromMainWindowSlow()
        : NetUpdateFromMainWindow(FtpServer::Options{.rate = 64 * 1024}) {}
};

// Return pressed while the window's modal loop waits inside a transfer: the window and its
// loop end as soon as the transfer has stopped.
TEST_F(NetUpdateFromMainWindowSlow, ReturnDuringATransferEndsTheModalWindow) {
    // Replaces the short list with 1048576 bytes, which take 16 seconds at 65536 a second. The run
    // is therefore still reading the list when Return is pressed, and the limit of 8 seconds can
    // be met just by stopping early.
    server.Put("updates.txt", std::string(1 << 20, '#'));
    bool clicked = false;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(OpenUpdate([&](FrmNetUpdate& w) {
        // Set before Go is clicked, because that click blocks until the transfer stops. The timer
        // fires from the events handled during the wait.
        QTimer::singleShot(300, &w, [&] {
            EXPECT_EQ(w.TxtStatus->text(), "Looking for Updates...");
            // A busy step in which this window still takes its Return.
            EXPECT_TRUE(BusyScope::IsActive());
            EXPECT_TRUE(w.isEnabled());
            clicked = true;
            QTest::mouseClick(w.CmdExit, Qt::LeftButton);
        });
        QTest::mouseClick(w.CmdBegin, Qt::LeftButton);
    }));
    EXPECT_TRUE(clicked);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
    EXPECT_EQ(main->FTP().State(), 0);
    // The run was stopped before it had a version to compare, so it neither asks nor reports
    // anything.
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_FALSE(BusyScope::IsActive());
}

} // namespace
} // namespace velocitor
