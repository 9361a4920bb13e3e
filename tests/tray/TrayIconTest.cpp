/*
 * Drives the real main, verify-all and tray windows against a fake notification area, and checks
 * which window is visible and whether an icon is present after each step. Start builds the main
 * window and loads it, a button click or the /tray argument sends it to the tray, and the fake
 * icons send the mouse messages back. The text of IsFromVerify carries the choice of window to
 * restore between the two trips. The last tests take the notification area away and expect a
 * message box and a window that stays visible.
 */
#include "support/FakeNotifyIcons.h"

#include "app/AppContext.h"
#include "app/FrmMain.h"
#include "platform/PosixFileSystem.h"
#include "platform/QtNotifyIcon.h"
#include "platform/WindowsPaths.h"
#include "support/AppServices.h"
#include "support/ScriptedMessageBox.h"
#include "support/ScriptedResolver.h"
#include "support/TempDir.h"
#include "tray/FrmTrayIcon.h"
#include "ui/Look.h"
#include "verify/FrmVerifyAll.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace velocitor {
namespace {

const char* const NoTrayText =
    "The notification area is not available, so Velocitor stays in its window.";

// ---- The tray window and its three entries ------------------------------------------------

// A main window on a hosts file in a temporary drive C:, with the test's notification area.
class TrayTest : public ::testing::Test {
protected:
    static Settings SettingsFor(const TempDir& driveC) {
        // Four lines, to which the tests that expect a ListCount of 4 refer.
        driveC.Write("WINDOWS/hosts", "# Velocitor IP Database. DO NOT MODIFY!\r\n"
                                      "# You may cause Velocitor to fail parsing this file!\r\n"
                                      "127.0.0.1 localhost\r\n"
                                      "10.1.2.3 www.example.com\r\n");
        Settings settings;
        settings.driveC = driveC.Path();
        return settings;
    }

    // The destructor body runs before the members are destroyed, so the window goes while the
    // services it was built on still exist.
    ~TrayTest() override { EndMain(); }

    // The verify-all window is a window of its own: close it before its main window goes.
    void EndMain() {
        // The null check lets this run twice: tests that end the window themselves get a second
        // call from the destructor.
        if (frmMain != nullptr && frmMain->VerifyAllWindow() != nullptr) {
            frmMain->VerifyAllWindow()->close();
        }
        delete frmMain;
        frmMain = nullptr;
        // Objects released with deleteLater go only when their DeferredDelete event is delivered.
        // No event loop runs in these tests, so the events are sent by hand.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    FrmMain& Start(const std::string& commandLine) {
        // Replaces the context and overwrites frmMain without deleting an earlier window, so a
        // test that starts more than once has to call EndMain in between.
        context = std::make_unique<AppContext>(
            AppContext{settings, boxes, resolver, fileSystem, paths, icons, services.ftp,
                       services.updateVerifier, services.shell, services.dde, services.fileDialog,
                       commandLine});
        frmMain = new FrmMain(*context);
        frmMain->Form_Load();
        return *frmMain;
    }

    FrmTrayIcon* Tray() { return frmMain->TrayIconWindow(); }

    FrmVerifyAll* OpenVerifyAll() {
        frmMain->CmdVerifyAll_Click();
        FrmVerifyAll* verifyAll = frmMain->VerifyAllWindow();
        // A fatal assertion cannot be used in a function that returns a value, so callers check
        // the pointer again with ASSERT_NE before using it.
        EXPECT_NE(verifyAll, nullptr);
        return verifyAll;
    }

    // Members are initialised in this order: settings needs temp, paths needs settings, and
    // services needs both settings and paths.
    TempDir temp;
    Settings settings = SettingsFor(temp);
    WindowsPaths paths{settings};
    PosixFileSystem fileSystem;
    // The tray never looks anything up.
    ScriptedResolver resolver = [] {
        // Set up inside the initialiser, so the ban is in force before a test can build a window.
        ScriptedResolver forbidden;
        forbidden.ForbidLookups();
        return forbidden;
    }();
    ScriptedMessageBox boxes;
    FakeNotifyIcons icons;
    AppServices services{settings, paths};
    std::unique_ptr<AppContext> context;
    FrmMain* frmMain = nullptr;
};

TEST_F(TrayTest, TrayButtonHidesMainBehindIconAndDoubleClickBringsItBack) {
    FrmMain& main = Start("");
    ASSERT_TRUE(main.isVisible());

    main.CmdTrayIcon->click();
    EXPECT_FALSE(main.isVisible());
    // A QPointer turns null when its object is destroyed. Tray() returning null only shows that
    // the main window no longer gives it out; this pointer shows that it is really gone.
    QPointer<FrmTrayIcon> tray = Tray();
    ASSERT_NE(tray, nullptr);
    EXPECT_FALSE(tray->isVisible());
    EXPECT_EQ(tray->Label1->text(), "Tray Icon.  If you see this, please let us know!!!");
    ASSERT_TRUE(icons.IconPresent());
    ASSERT_EQ(icons.adds, 1);
    // The window of pichook owns the icon; the record is the one the window holds.
    const NotifyIconData& record = icons.records.at(0);
    EXPECT_EQ(record.hWnd, static_cast<uint32_t>(tray->pichook->winId()));
    EXPECT_EQ(record.uCallbackMessage, 512u);
    EXPECT_EQ(TipOf(record), "Velocitor 4.22");
    // Compares the whole record, so fields not checked by name above must agree as well.
    EXPECT_EQ(std::memcmp(&record, &tray->IconRecord(), sizeof record), 0);

    icons.DoubleClick();
    EXPECT_TRUE(main.isVisible());
    EXPECT_EQ(Tray(), nullptr);
    EXPECT_FALSE(icons.IconPresent());
    EXPECT_EQ(icons.removes, 1);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(tray, nullptr) << "the tray window was not destroyed";
    // A trip from the main window leaves the caption empty; the trip from verify-all sets it to
    // "1".
    EXPECT_EQ(main.IsFromVerify->text(), "");

    // And again: each trip adds one fresh icon.
    main.CmdTrayIcon->click();
    EXPECT_FALSE(main.isVisible());
    EXPECT_EQ(icons.adds, 2);
    icons.DoubleClick();
    EXPECT_TRUE(main.isVisible());
    EXPECT_EQ(icons.removes, 2);
}

TEST_F(TrayTest, StartWithTrayArgumentShowsOnlyTheIcon) {
    FrmMain& main = Start("/tray");
    EXPECT_FALSE(main.isVisible());
    ASSERT_NE(Tray(), nullptr);
    EXPECT_TRUE(icons.IconPresent());
    EXPECT_EQ(main.LstHosts().ListCount(), 4) << "the host database was not loaded";

    icons.DoubleClick();
    EXPECT_TRUE(main.isVisible());
    EXPECT_EQ(Tray(), nullptr);
    EXPECT_FALSE(icons.IconPresent());
}

// Letter case, surrounding spaces, further words and the slash all count, so a near miss must
// start the program in its window.
TEST_F(TrayTest, OnlyTheExactArgumentStartsInTheTray) {
    for (const char* argument : {"/TRAY", "/tray x", " /tray", "/tray ", "tray", ""}) {
        SCOPED_TRACE(argument);
        // The fake area outlives each round's window, so its count starts again for each argument.
        icons.adds = 0;
        FrmMain& main = Start(argument);
        EXPECT_TRUE(main.isVisible());
        EXPECT_EQ(icons.adds, 0);
        EXPECT_EQ(Tray(), nullptr);
        EndMain();
    }
}

TEST_F(TrayTest, IconGoesWhenTheProgramEndsInTheTray) {
    Start("/tray");
    ASSERT_TRUE(icons.IconPresent());
    // The main window is deleted while the tray window is still up; the icon must go with it, or
    // it would stand for a program that has ended.
    EndMain();
    EXPECT_FALSE(icons.IconPresent());
    EXPECT_EQ(icons.removes, 1);
}

TEST_F(TrayTest, PressRightClickAndMovementDoNothing) {
    FrmMain& main = Start("");
    main.CmdTrayIcon->click();
    // 515, the double click, is left out on purpose: it is the one message that other tests expect
    // to restore a window.
    for (int32_t message : {512, 513, 514, 516, 517, 518, 519, 0, 1}) {
        SCOPED_TRACE(message);
        icons.Send(message);
        EXPECT_FALSE(main.isVisible());
        EXPECT_NE(Tray(), nullptr);
        EXPECT_TRUE(icons.IconPresent());
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "a menu came up";
    }
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(TrayTest, VerifyAllWindowGoesToTrayAndComesBack) {
    FrmMain& main = Start("");
    FrmVerifyAll* verifyAll = OpenVerifyAll();
    ASSERT_NE(verifyAll, nullptr);
    ASSERT_TRUE(verifyAll->isVisible());
    // Opening verify-all hides the main window, so the later check that it is still hidden shows
    // that the double click chose the right window.
    ASSERT_FALSE(main.isVisible());

    verifyAll->CmdTray->click();
    // This caption is what the double click goes by: "1" brings back verify-all instead of the
    // main window.
    EXPECT_EQ(main.IsFromVerify->text(), "1");
    EXPECT_FALSE(verifyAll->isVisible());
    ASSERT_NE(Tray(), nullptr);
    ASSERT_TRUE(icons.IconPresent());

    icons.DoubleClick();
    EXPECT_TRUE(verifyAll->isVisible());
    EXPECT_FALSE(main.isVisible());
    EXPECT_EQ(Tray(), nullptr);
    EXPECT_FALSE(icons.IconPresent());
    EXPECT_EQ(main.IsFromVerify->text(), "1") << "restoring must leave IsFromVerify as it is";

    // Return closes the window and the main window comes back.
    verifyAll->CmdExit->click();
    EXPECT_TRUE(main.isVisible());
    EXPECT_EQ(main.IsFromVerify->text(), "0");
}

// The text is compared exactly. " 1" and "1 " would pass if it were read as a number, and "11" if
// only its start were compared.
TEST_F(TrayTest, IsFromVerifyOtherThanOneRestoresMainWindow) {
    for (const char* caption : {"0", "", " 1", "1 ", "11"}) {
        SCOPED_TRACE(caption);
        FrmMain& main = Start("");
        FrmVerifyAll* verifyAll = OpenVerifyAll();
        ASSERT_NE(verifyAll, nullptr);
        verifyAll->CmdTray->click();
        // Must come after the click, which writes "1" itself and would overwrite a caption set
        // earlier.
        main.IsFromVerify->setText(QString::fromLatin1(caption));
        icons.DoubleClick();
        EXPECT_TRUE(main.isVisible());
        EXPECT_FALSE(verifyAll->isVisible());
        EXPECT_EQ(main.IsFromVerify->text(), QString::fromLatin1(caption));
        EndMain();
    }
}

TEST_F(TrayTest, ReturnOfVerifyAllUnloadsTheTrayWindow) {
    FrmMain& main = Start("");
    FrmVerifyAll* verifyAll = OpenVerifyAll();
    ASSERT_NE(verifyAll, nullptr);
    verifyAll->CmdTray->click();
    ASSERT_TRUE(icons.IconPresent());

    // Ends verify-all while it is hidden in the tray. The main window returns without a double
    // click, so the icon has to be removed on this path too.
    verifyAll->CmdExit_Click();
    EXPECT_TRUE(main.isVisible());
    EXPECT_EQ(Tray(), nullptr);
    EXPECT_FALSE(icons.IconPresent());
}

// Watches a window for its show event and runs a step while it is being shown.
class OnShow : public QObject {
public:
    OnShow(QWidget* window, std::function<void()> step) : step_(std::move(step)) {
        // An event filter sees the event before the window does, so the step runs in the middle of
        // the call that shows it. Qt drops the filter when this object is destroyed.
        window->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show && step_) {
            // Taken out and cleared before it runs, so another show, even one caused by the step
            // itself, does not run it again. A moved-from std::function has no specified state,
            // hence the explicit null.
            auto step = std::move(step_);
            step_ = nullptr;
            step();
        }
        // Returning false passes the event on, so the window is shown as usual.
        return false;
    }

private:
    std::function<void()> step_;
};

TEST_F(TrayTest, MessageArrivingWhileHandlerWorksIsDropped) {
    FrmMain& main = Start("");
    FrmVerifyAll* verifyAll = OpenVerifyAll();
    ASSERT_NE(verifyAll, nullptr);
    verifyAll->CmdTray->click();

    // While the double click brings back the verify-all window, a second double click
    // arrives, now meant for the main window: it must be dropped, not handled.
    bool nestedSent = false;
    OnShow onShow(verifyAll, [&] {
        // Makes the nested message tell itself apart: if it were handled, "0" would bring up the
        // main window, which the checks below would notice.
        main.IsFromVerify->setText(QStringLiteral("0"));
        icons.Send(515);
        nestedSent = true;
    });
    icons.Send(515);
    // Without a show event the nested message would never be sent, and the checks below would pass
    // without testing anything.
    ASSERT_TRUE(nestedSent);
    EXPECT_TRUE(verifyAll->isVisible());
    EXPECT_FALSE(main.isVisible()) << "the nested message was handled";
    EXPECT_EQ(icons.removes, 1);
    EXPECT_EQ(Tray(), nullptr);
}

// ---- No notification area: never left without a window and an icon -----------------------

TEST_F(TrayTest, WithoutNotificationAreaTrayButtonKeepsMainVisible) {
    icons.available = false;
    FrmMain& main = Start("");
    bool visibleDuringBox = false;
    // Visibility is sampled while the box is up; looking only afterwards would miss a window that
    // was hidden and then shown again.
    boxes.OnShow([&](const ScriptedMessageBox::Box&) { visibleDuringBox = main.isVisible(); });
    boxes.Answer(MbResult::Ok);
    main.CmdTrayIcon->click();
    EXPECT_TRUE(main.isVisible());
    EXPECT_TRUE(visibleDuringBox) << "the box came up over a hidden program";
    EXPECT_EQ(Tray(), nullptr);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, NoTrayText);
    EXPECT_EQ(boxes.Boxes()[0].flags, Mb::OkOnly | Mb::Exclamation);
}

TEST_F(TrayTest, WithoutNotificationAreaStartArgumentShowsMain) {
    // Once with the test's notification area switched off, once with the real Qt icon, which
    // finds no notification area on the offscreen platform.
    for (bool fakeIcons : {true, false}) {
        SCOPED_TRACE(fakeIcons ? "test area" : "Qt icon");
        icons.available = false;
        // A box double for each round keeps the count at one; a shared one would hold two boxes in
        // the second round.
        ScriptedMessageBox localBoxes;
        localBoxes.Answer(MbResult::Ok);
        context.reset();
        QtNotifyIconFactory qtIcons(ProgramIcon(), services.busyWait);
        // The cast gives both branches of the conditional a common type, since the two factories
        // are different classes.
        INotifyIconFactory& area = fakeIcons ? static_cast<INotifyIconFactory&>(icons) : qtIcons;
        context = std::make_unique<AppContext>(AppContext{
            settings, localBoxes, resolver, fileSystem, paths, area, services.ftp,
            services.updateVerifier, services.shell, services.dde, services.fileDialog, "/tray"});
        frmMain = new FrmMain(*context);
        frmMain->Form_Load();
        EXPECT_TRUE(frmMain->isVisible());
        EXPECT_EQ(Tray(), nullptr);
        ASSERT_EQ(localBoxes.Boxes().size(), 1u);
        EXPECT_EQ(localBoxes.Boxes()[0].text, NoTrayText);
        EXPECT_EQ(frmMain->LstHosts().ListCount(), 4);
        // Ends the window before localBoxes and qtIcons, which it was built on, go out of scope.
        EndMain();
    }
}

TEST_F(TrayTest, WithoutNotificationAreaVerifyAllStaysVisible) {
    icons.available = false;
    FrmMain& main = Start("");
    FrmVerifyAll* verifyAll = OpenVerifyAll();
    ASSERT_NE(verifyAll, nullptr);
    boxes.Answer(MbResult::Ok);
    verifyAll->CmdTray->click();
    EXPECT_TRUE(verifyAll->isVisible());
    // The main window was hidden when verify-all opened and stays so: the refused trip leaves the
    // same window in front as before.
    EXPECT_FALSE(main.isVisible());
    EXPECT_EQ(Tray(), nullptr);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, NoTrayText);
}

} // namespace
} // namespace velocitor
