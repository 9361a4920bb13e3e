#include "verify/FrmVerifyAll.h"
#include "core/HostEntry.h"
#include "platform/MessageBox.h"
#include "support/MainWindowFixture.h"
#include "support/Process.h"
#include "support/TextFiles.h"
#include "ui/Twips.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <sys/stat.h>

namespace velocitor {
namespace {

std::string Text(QLabel* label) {
    return label->text().toStdString();
}
std::string Text(QLineEdit* box) {
    return box->text().toStdString();
}

// The main window on a temporary drive C:, with the scripted resolver knowing alpha.test and
// beta.test.
class FrmVerifyAllTest : public MainWindowFixture {
protected:
    FrmVerifyAllTest() : MainWindowFixture({{"alpha.test", "1.2.3.4"}, {"beta.test", "5.6.7.8"}}) {}

    // The window on the main window's database and run, driven by the test.
    std::unique_ptr<FrmVerifyAll> OpenWindow() {
        auto window = std::make_unique<FrmVerifyAll>(main->Database(), main->VerifyAllRun(), boxes);
        window->show();
        return window;
    }

    std::string BackupFile() const { return env.WindowsDir() + "/hosts.verify-backup"; }
    bool BackupExists() const { return std::filesystem::exists(BackupFile()); }

    // Ticks until the run is over; returns how many ticks that took. Between entries the
    // timer runs at 250 ms, and the hosts file holds only the header lines.
    int TickToEnd(FrmVerifyAll& window, int limit = 50) {
        int ticks = 0;
        while (window.Running() && ticks < limit) {
            EXPECT_TRUE(window.Wait->isActive());
            EXPECT_EQ(window.Wait->interval(), 250);
            EXPECT_EQ(env.ReadHostsFile(), Header);
            window.Wait_Timer();
            ++ticks;
        }
        EXPECT_FALSE(window.Running());
        EXPECT_FALSE(window.Wait->isActive());
        return ticks;
    }
};

// Correct, fixed and failed entries, one that sorts among the first three items, and one
// without a space: each is verified once, counted, and carried into the new database in the
// order verified, below one copy of the header.
TEST_F(FrmVerifyAllTest, RunCountsEveryEntryAndRebuildsTheDatabase) {
    resolver.SetRecord("early.test", "100.1.1.1");
    resolver.SetRecord("nospace.test", "7.7.7.7");
    const std::string old =
        Header + Lines({"1.2.3.4 alpha.test", "1.1.1.1 beta.test", "100.1.1.1 early.test",
                        "9.9.9.9 gone.test", "nospace.test"});
    Start(old);
    ASSERT_EQ(main->LstHosts().List(2), "1.1.1.1 beta.test"); // taken for a header by index
    auto window = OpenWindow();

    window->CmdBegin->click();
    EXPECT_FALSE(window->CmdBegin->isEnabled());
    ASSERT_TRUE(window->Running());
    EXPECT_EQ(env.ReadHostsFile(), Header);
    ASSERT_TRUE(BackupExists());
    EXPECT_EQ(ReadWhole(BackupFile()), old);

    boxes.Answer(MbResult::Ok);
    EXPECT_EQ(TickToEnd(*window), 6); // five entries, then the finish

    EXPECT_EQ(Text(window->SitesCorrect), "2");
    EXPECT_EQ(Text(window->SitesFixed), "2");
    EXPECT_EQ(Text(window->SitesErrors), "1");
    EXPECT_EQ(env.ReadHostsFile(),
              Header + Lines({"5.6.7.8 beta.test", "1.2.3.4 alpha.test", "100.1.1.1 early.test",
                              "0.0.0.0 gone.test", "7.7.7.7 nospace.test"}));
    EXPECT_FALSE(BackupExists());
    EXPECT_EQ(main->LstOutput().ListCount(), 0);
    // The list is read back in sorted order.
    EXPECT_EQ(
        main->LstHosts().Items(),
        (std::vector<std::string>{HeaderLines[0], HeaderLines[1], "0.0.0.0 gone.test",
                                  "1.2.3.4 alpha.test", "100.1.1.1 early.test", HeaderLines[2],
                                  "5.6.7.8 beta.test", "7.7.7.7 nospace.test"}));

    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, "Verify Complete!");
    EXPECT_EQ(boxes.Boxes()[0].title, "Success!");
    EXPECT_EQ(boxes.Boxes()[0].flags, Mb::OkOnly | Mb::Information);

    // The last entry stays on show: no stored address for a line without a space.
    EXPECT_EQ(Text(window->TxtSite), "nospace.test");
    EXPECT_EQ(Text(window->TxtSIP), "");
    EXPECT_EQ(Text(window->TxtAIP), "7.7.7.7");
    EXPECT_FALSE(window->CmdBegin->isEnabled());
}

// Ten items, seven of them entries: each entry moves the percentage and the bar, with the
// header lines counted, and the finish comes one tick after the last entry.
TEST_F(FrmVerifyAllTest, ProgressCountsTheHeaderLines) {
    std::string hosts = Header;
    for (char c = 'a'; c <= 'g'; ++c) {
        hosts += Lines({std::string("8.8.8.8 ") + c + ".test"});
    }
    Start(hosts);
    ASSERT_EQ(main->LstHosts().ListCount(), 10);
    auto window = OpenWindow();
    EXPECT_EQ(Text(window->PercentFigure), "0%");
    EXPECT_EQ(window->PercentBar->x(), 0);

    window->CmdBegin_Click();
    const struct {
        const char* figure;
        int barLeft;
    } steps[] = {{"40%", 2160}, {"50%", 2700}, {"60%", 3240}, {"70%", 3780},
                 {"80%", 4320}, {"90%", 4860}, {"100%", 5400}};
    for (const auto& step : steps) {
        window->Wait_Timer();
        if (step.barLeft == 2160) {
            // For a look at the progress display.
            std::filesystem::create_directories(VELOCITOR_TEST_ARTIFACT_DIR);
            window->grab().save(QStringLiteral(VELOCITOR_TEST_ARTIFACT_DIR "/verify-all-40.png"));
        }
        EXPECT_EQ(Text(window->PercentFigure), step.figure);
        EXPECT_EQ(window->PercentBarLeft(), step.barLeft);
        EXPECT_EQ(window->PercentBar->x(), TwipsToPixelsX(step.barLeft));
        EXPECT_TRUE(window->Running());
        EXPECT_TRUE(window->Wait->isActive());
    }
    // At 100 % the bar lies wholly beyond the container's edge.
    EXPECT_GE(window->PercentBar->x(), window->PerCont->width());
    EXPECT_EQ(Text(window->SitesErrors), "7");

    boxes.Answer(MbResult::Ok);
    window->Wait_Timer();
    EXPECT_FALSE(window->Running());
    EXPECT_EQ(Text(window->PercentFigure), "100%");
    EXPECT_EQ(env.ReadHostsFile(),
              Header +
                  Lines({"0.0.0.0 a.test", "0.0.0.0 b.test", "0.0.0.0 c.test", "0.0.0.0 d.test",
                         "0.0.0.0 e.test", "0.0.0.0 f.test", "0.0.0.0 g.test"}));
}

TEST(VerifyPercent, TruncatesInFloatingPoint) {
    EXPECT_EQ(VerifyPercent(3, 10), 40);
    EXPECT_EQ(VerifyPercent(9, 10), 100);
    EXPECT_EQ(VerifyPercent(0, 3), 33);
    EXPECT_EQ(VerifyPercent(1, 3), 66);
    EXPECT_EQ(VerifyPercent(32766, 32767), 100);
    EXPECT_EQ(VerifyPercent(3, 32767), 0);
    EXPECT_EQ(PercentBarLeftTwips(40), 2160);
    EXPECT_EQ(PercentBarLeftTwips(33), 1782);
}

// Databases with nothing (or next to nothing) to verify: Start writes the header lines, and
// the run finishes on the first tick with nothing lost. A file of entries alone (fewer than
// three items, no header) has its entries verified and kept.
TEST_F(FrmVerifyAllTest, ShortDatabases) {
    const struct {
        std::string hosts;
        int ticks;
        std::string after;
        const char* errors;
    } cases[] = {
        {"", 1, Header, "0"},
        {Lines({HeaderLines[0]}), 1, Header, "0"},
        {Lines({HeaderLines[2], HeaderLines[0]}), 1, Header, "0"},
        {Lines({"1.2.3.4 alpha.test"}), 2, Header + Lines({"1.2.3.4 alpha.test"}), "0"},
        {Lines({"gone.test", HeaderLines[1]}), 2, Header + Lines({"0.0.0.0 gone.test"}), "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hosts);
        Start(c.hosts);
        auto window = OpenWindow();
        window->CmdBegin_Click();
        EXPECT_EQ(env.ReadHostsFile(), Header);
        boxes.Answer(MbResult::Ok);
        EXPECT_EQ(TickToEnd(*window), c.ticks);
        EXPECT_EQ(env.ReadHostsFile(), c.after);
        EXPECT_EQ(Text(window->SitesErrors), c.errors);
        EXPECT_EQ(Text(window->SitesFixed), "0");
        EXPECT_FALSE(BackupExists());
        ASSERT_FALSE(boxes.Boxes().empty());
        EXPECT_EQ(boxes.Boxes().back().text, "Verify Complete!");
        window.reset();
        main.reset();
    }
}

// Names that no server answered keep their addresses, and the last box says how many, in
// words that agree with the number.
TEST_F(FrmVerifyAllTest, ServersNoServerAnsweredAreToldInOneOrSeveral) {
    const struct {
        std::vector<std::string> silent;
        std::string told;
    } cases[] = {
        {{"9.9.9.9 gone.test"},
         "1 server could not be checked: no DNS server answered. It keeps the address it had."},
        {{"9.9.9.9 gone.test", "8.8.8.8 lost.test"},
         "2 servers could not be checked: no DNS server answered. They keep the addresses they "
         "had."},
    };
    resolver.SetSilent(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.told);
        std::vector<std::string> lines = {"1.2.3.4 alpha.test"};
        lines.insert(lines.end(), c.silent.begin(), c.silent.end());
        Start(Header + Lines(lines));
        auto window = OpenWindow();
        window->CmdBegin_Click();
        boxes.Answer(MbResult::Ok);
        TickToEnd(*window);
        EXPECT_EQ(Text(window->SitesErrors), std::to_string(c.silent.size()));
        for (const std::string& line : c.silent) {
            EXPECT_NE(env.ReadHostsFile().find(line), std::string::npos) << line;
        }
        ASSERT_FALSE(boxes.Boxes().empty());
        EXPECT_EQ(boxes.Boxes().back().text, "Verify Complete!\n\n" + c.told);
        window.reset();
        main.reset();
    }
}

// Lines that were never loaded (those after an irregular line, when the user chose to go
// on) are not verified, but the rebuilt database keeps them, as every save does.
TEST_F(FrmVerifyAllTest, LinesNotLoadedAreKept) {
    boxes.Answer(MbResult::No); // the recovery prompt
    boxes.Answer(MbResult::Ok); // the note about the lines not loaded
    Start(Header + Lines({"1.1.1.1 alpha.test", "", "5.6.7.8 beta.test"}));
    ASSERT_EQ(main->LstHosts().ListCount(), 4);
    auto window = OpenWindow();
    window->CmdBegin_Click();
    boxes.Answer(MbResult::Ok);
    EXPECT_EQ(TickToEnd(*window), 2);
    EXPECT_EQ(Text(window->SitesFixed), "1");
    EXPECT_EQ(env.ReadHostsFile(), Header + Lines({"1.2.3.4 alpha.test", "5.6.7.8 beta.test"}));
    EXPECT_EQ(main->LstHosts().ListCount(), 5);
}

// A header-only database on the real timer: Start writes the header, the first tick (one
// interval later, not at once) finishes with counters at 0 and "0%".
TEST_F(FrmVerifyAllTest, HeaderOnlyRunOnTheRealTimer) {
    Start(Header);
    auto window = OpenWindow();
    boxes.OnShow([&](const ScriptedMessageBox::Box&) { EXPECT_EQ(env.ReadHostsFile(), Header); });
    boxes.Answer(MbResult::Ok);
    QTest::mouseClick(window->CmdBegin, Qt::LeftButton);
    EXPECT_TRUE(window->Running()); // the first tick comes one interval later
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->Running(); }, 5000));
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, "Verify Complete!");
    EXPECT_EQ(Text(window->SitesCorrect), "0");
    EXPECT_EQ(Text(window->SitesFixed), "0");
    EXPECT_EQ(Text(window->SitesErrors), "0");
    EXPECT_EQ(Text(window->PercentFigure), "0%");
    EXPECT_EQ(env.ReadHostsFile(), Header);
    EXPECT_FALSE(window->Wait->isActive());
}

// A slow server: the window paints itself with its controls disabled while an entry is being
// looked up, and a click on Return given meanwhile is dropped, not acted on afterwards.
TEST_F(FrmVerifyAllTest, SlowLookupDropsAClickGivenMeanwhile) {
    Start(Header + Lines({"9.9.9.9 alpha.test"}));
    auto window = OpenWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    resolver.SetDelay(std::chrono::milliseconds(300));
    bool enabledDuringLookup = true;
    resolver.OnLookup([&](const std::string&) {
        enabledDuringLookup = window->CmdExit->isEnabled();
        const QPointF local =
            window->CmdExit->mapTo(window.get(), window->CmdExit->rect().center());
        const QPointF global = window->mapToGlobal(local);
        for (const auto& [type, buttons] : {std::pair{QEvent::MouseButtonPress, Qt::LeftButton},
                                            std::pair{QEvent::MouseButtonRelease, Qt::NoButton}}) {
            QCoreApplication::postEvent(window->windowHandle(),
                                        new QMouseEvent(type, local, local, global, Qt::LeftButton,
                                                        buttons, Qt::NoModifier));
        }
    });
    QTest::mouseClick(window->CmdBegin, Qt::LeftButton);
    window->Wait_Timer();
    EXPECT_FALSE(enabledDuringLookup);
    QTest::qWait(50);
    EXPECT_TRUE(window->isVisible()) << "the click on Return was acted on after the lookup";
    EXPECT_TRUE(window->CmdExit->isEnabled());
    EXPECT_EQ(Text(window->SitesFixed), "1");
    boxes.Answer(MbResult::Ok);
    TickToEnd(*window);
    EXPECT_EQ(env.ReadHostsFile(), Header + Lines({"1.2.3.4 alpha.test"}));
}

// Closing the window before the finish (Return, the close box, or the program ending while
// the window is open) writes the lines verified so far, then the entries not yet verified,
// and removes the backup; the main window comes back.
TEST_F(FrmVerifyAllTest, ClosingMidRunWritesTheWholeDatabase) {
    enum class How { Return, CloseBox, ProgramEnds };
    for (How how : {How::Return, How::CloseBox, How::ProgramEnds}) {
        SCOPED_TRACE(static_cast<int>(how));
        Start(Header + Lines({"1.1.1.1 beta.test", "1.2.3.4 alpha.test", "9.9.9.9 gone.test",
                              "8.8.8.8 later.test"}));
        main->CmdVerifyAll_Click();
        FrmVerifyAll* window = main->VerifyAllWindow();
        ASSERT_NE(window, nullptr);
        EXPECT_FALSE(main->isVisible());
        window->CmdBegin_Click();
        window->Wait_Timer(); // beta, fixed
        window->Wait_Timer(); // alpha, correct
        ASSERT_EQ(env.ReadHostsFile(), Header);

        if (how == How::Return) {
            QTest::mouseClick(window->CmdExit, Qt::LeftButton);
        } else if (how == How::CloseBox) {
            window->close();
        } else {
            main.reset(); // the main window takes the open verify window with it
        }
        EXPECT_EQ(env.ReadHostsFile(), Header + Lines({"5.6.7.8 beta.test", "1.2.3.4 alpha.test",
                                                       "8.8.8.8 later.test", "9.9.9.9 gone.test"}));
        EXPECT_FALSE(BackupExists());
        if (main) {
            EXPECT_TRUE(main->isVisible());
            EXPECT_EQ(main->IsFromVerify->text().toStdString(), "0");
            EXPECT_EQ(main->LstOutput().ListCount(), 0);
            EXPECT_EQ(main->LstHosts().ListCount(), 7);
            // The window goes, and the next Verify All opens a fresh one.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_EQ(main->VerifyAllWindow(), nullptr);
            main->CmdVerifyAll_Click();
            FrmVerifyAll* fresh = main->VerifyAllWindow();
            ASSERT_NE(fresh, nullptr);
            EXPECT_EQ(Text(fresh->SitesCorrect), "0");
            EXPECT_EQ(Text(fresh->SitesFixed), "0");
            EXPECT_EQ(Text(fresh->PercentFigure), "0%");
            EXPECT_EQ(fresh->PercentBar->x(), 0);
            EXPECT_TRUE(fresh->CmdBegin->isEnabled());
            fresh->close();
        }
        main.reset();
    }
}

// A run closed before its first tick gives back the old entries, also one that sorts
// among the first three items.
TEST_F(FrmVerifyAllTest, ClosingRightAfterStartChangesNothing) {
    Start(Header + Lines({"10.0.0.1 ten.test", "2.2.2.2 x.test"}));
    ASSERT_EQ(main->LstHosts().List(2), "10.0.0.1 ten.test");
    auto window = OpenWindow();
    window->CmdBegin_Click();
    ASSERT_EQ(env.ReadHostsFile(), Header);
    window->close();
    // Sorted as a save writes it.
    EXPECT_EQ(env.ReadHostsFile(), Header + Lines({"10.0.0.1 ten.test", "2.2.2.2 x.test"}));
    EXPECT_FALSE(BackupExists());
    EXPECT_FALSE(window->Wait->isActive());
}

// A program that died during a run left the backup and a header-only hosts file: the next
// start puts the backup back and says so. A hosts file with entries next to a backup means
// the run had written its database: the backup just goes.
TEST_F(FrmVerifyAllTest, StartRestoresTheBackupOfARunThatNeverEnded) {
    const std::string old = Header + Lines({"1.2.3.4 alpha.test", "9.9.9.9 gone.test"});
    env.WriteHostsFile(old);
    Start(old);
    {
        auto window = OpenWindow();
        window->CmdBegin_Click();
        window->Wait_Timer();
        ASSERT_EQ(env.ReadHostsFile(), Header);
        ASSERT_EQ(ReadWhole(BackupFile()), old);
        // The crash: the files stay as they are now.
        std::filesystem::copy_file(BackupFile(), BackupFile() + ".kept");
    }
    main.reset();
    env.WriteHostsFile(Header);
    std::filesystem::rename(BackupFile() + ".kept", BackupFile());

    boxes.Answer(MbResult::Ok);
    Start(Header);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].flags, Mb::OkOnly | Mb::Information);
    EXPECT_NE(boxes.Boxes()[0].text.find("put back"), std::string::npos);
    EXPECT_NE(boxes.Boxes()[0].text.find("C:\\WINDOWS\\hosts.verify-backup"), std::string::npos);
    EXPECT_EQ(env.ReadHostsFile(), old);
    EXPECT_FALSE(BackupExists());
    EXPECT_EQ(main->LstHosts().ListCount(), 5);
    main.reset();

    // The run had finished writing: the copy goes back all the same, and the lines written
    // since win over its lines of the same names.
    const std::string newer = Header + Lines({"1.2.3.4 alpha.test", "0.0.0.0 gone.test"});
    std::ofstream(BackupFile(), std::ios::binary | std::ios::trunc) << old;
    chmod(BackupFile().c_str(), 0600);
    env.WriteHostsFile(newer);
    boxes.Answer(MbResult::Ok);
    Start(newer);
    EXPECT_EQ(boxes.Boxes().size(), 2u);
    EXPECT_EQ(env.ReadHostsFile(), newer);
    EXPECT_FALSE(BackupExists());
}

TEST_F(FrmVerifyAllTest, BackupThatCannotBePutBackIsKept) {
    const std::string old = Header + Lines({"1.2.3.4 alpha.test"});
    env.WriteHostsFile(Header);
    std::ofstream(BackupFile(), std::ios::binary | std::ios::trunc) << old;
    chmod(env.HostsFile().c_str(), 0444);
    boxes.Answer(MbResult::Ok);
    Start(Header);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].flags, Mb::OkOnly | Mb::Critical);
    EXPECT_NE(boxes.Boxes()[0].text.find("The copy is kept"), std::string::npos);
    EXPECT_EQ(ReadWhole(BackupFile()), old);
    main.reset();

    // Once the file may be written, the next start puts it back.
    chmod(env.HostsFile().c_str(), 0644);
    boxes.Answer(MbResult::Ok);
    Start(Header);
    EXPECT_EQ(env.ReadHostsFile(), old);
    EXPECT_FALSE(BackupExists());
}

// A hosts file that cannot be replaced: at Start the run does not begin and nothing changes;
// at the finish the database on disk stays complete (the old one, kept in the backup for the
// next start when even that cannot be written back), and the window still closes.
TEST_F(FrmVerifyAllTest, HostsFileThatCannotBeWritten) {
    const std::string old = Header + Lines({"1.1.1.1 beta.test"});
    Start(old);
    chmod(env.HostsFile().c_str(), 0444);
    auto window = OpenWindow();
    boxes.Answer(MbResult::Ok);
    window->CmdBegin_Click();
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].flags, Mb::OkOnly | Mb::Critical);
    EXPECT_NE(boxes.Boxes()[0].text.find("C:\\WINDOWS\\hosts."), std::string::npos);
    EXPECT_NE(boxes.Boxes()[0].text.find("not started"), std::string::npos);
    EXPECT_FALSE(window->Running());
    EXPECT_FALSE(window->Wait->isActive());
    EXPECT_EQ(env.ReadHostsFile(), old);
    EXPECT_FALSE(BackupExists());

    // Writable at Start, read-only by the finish.
    chmod(env.HostsFile().c_str(), 0644);
    window->CmdBegin_Click();
    ASSERT_TRUE(window->Running());
    window->Wait_Timer();
    EXPECT_EQ(Text(window->SitesFixed), "1");
    chmod(env.HostsFile().c_str(), 0444);
    boxes.Answer(MbResult::Ok);
    window->Wait_Timer();
    EXPECT_FALSE(window->Running());
    // The fix never reached the file: the window does not claim it.
    EXPECT_EQ(Text(window->SitesFixed), "0");
    EXPECT_EQ(Text(window->PercentFigure), "0%");
    ASSERT_EQ(boxes.Boxes().size(), 2u);
    EXPECT_NE(boxes.Boxes()[1].text, "Verify Complete!");
    EXPECT_EQ(boxes.Boxes()[1].flags, Mb::OkOnly | Mb::Critical);
    EXPECT_NE(boxes.Boxes()[1].text.find("puts it back before it next reads or changes"),
              std::string::npos);
    EXPECT_EQ(ReadWhole(BackupFile()), old);
    EXPECT_EQ(main->LstHosts().ListCount(), 4); // still the old database
    window->close();
    EXPECT_EQ(boxes.Boxes().size(), 2u);
    EXPECT_TRUE(main->isVisible());
    window.reset();
    main.reset();

    chmod(env.HostsFile().c_str(), 0644);
    boxes.Answer(MbResult::Ok);
    Start(Header);
    EXPECT_EQ(env.ReadHostsFile(), old);
}

// The built program's command line, run while the window's run holds the database: it changes
// nothing, says why, and exits with status 3; the run's database is whole at its end.
TEST_F(FrmVerifyAllTest, ACommandLineDuringTheRunWritesNothingUnderIt) {
    const std::string old = Header + Lines({"1.1.1.1 beta.test"});
    Start(old);
    auto window = OpenWindow();
    window->CmdBegin_Click();
    ASSERT_TRUE(window->Running());
    const std::string config = env.DriveC() + "/Velocitor.ini";
    WriteWhole(config, "[Paths]\nDriveC=" + env.DriveC() +
                           "\nWindowsDir=C:\\WINDOWS\n[Resolver]\nDnsServers=127.0.0.1:9\n"
                           "DnsTimeoutMs=200\n");
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"add", "alpha.test"}, {"delete", "beta.test"}, {"list"}}) {
        std::vector<std::string> args{"env", "-u", "DISPLAY", "VELOCITOR_CONFIG=" + config,
                                      VELOCITOR_EXECUTABLE};
        args.insert(args.end(), command.begin(), command.end());
        const ProgramRun run = RunProgramWithInput(args, "");
        SCOPED_TRACE(command.front());
        EXPECT_EQ(run.exitCode, 3) << run.err;
        EXPECT_NE(run.err.find("is verifying all servers"), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(env.ReadHostsFile(), Header) << "written under the run";
    }
    boxes.Answer(MbResult::Ok); // "Verify Complete!"
    TickToEnd(*window);
    EXPECT_EQ(env.ReadHostsFile(), Header + Lines({"5.6.7.8 beta.test"}));
}

// The window as designed: caption, client area, places of the controls in twips, captions.
TEST_F(FrmVerifyAllTest, Layout) {
    Start(Header);
    auto window = OpenWindow();
    EXPECT_EQ(window->windowTitle().toStdString(), "Velocitor Verify All");
    EXPECT_EQ(window->width(), TwipsToPixelsX(6240));
    EXPECT_EQ(window->height(), TwipsToPixelsY(2505));
    const struct {
        QWidget* control;
        int left, top, width, height;
        const char* caption;
    } controls[] = {
        {window->Label2, 180, 45, 735, 240, "Details:"},
        {window->LblSite, 270, 315, 510, 285, "Site:"},
        {window->TxtSite, 1080, 270, 1995, 285, ""},
        {window->LblCurIP, 270, 675, 780, 285, "Stored IP:"},
        {window->TxtSIP, 1080, 630, 1995, 330, ""},
        {window->LblActIP, 270, 1080, 735, 240, "Actual IP:"},
        {window->TxtAIP, 1080, 1035, 1995, 330, ""},
        {window->Label6, 3465, 45, 960, 195, "Current Stats:"},
        {window->Label7, 3825, 315, 1185, 285, "Correct Servers:"},
        {window->SitesCorrect, 5040, 315, 420, 240, "0"},
        {window->Label9, 3825, 630, 1095, 285, "Fixed Servers:"},
        {window->SitesFixed, 5040, 630, 510, 285, "0"},
        {window->Label8, 3825, 945, 600, 240, "Errors:"},
        {window->SitesErrors, 5040, 945, 915, 285, "0"},
        {window->PerCont, 450, 1575, 5325, 420, nullptr},
        {window->PercentFigure, 1260, 45, 3075, 285, "0%"},
        {window->PercentBar, 0, 0, 5370, 420, nullptr},
        {window->CmdBegin, 3915, 2070, 1095, 375, "&Start"},
        {window->CmdExit, 5085, 2070, 1095, 375, "&Return"},
        {window->CmdTray, 5490, 0, 780, 240, "Tray"},
    };
    for (const auto& c : controls) {
        SCOPED_TRACE(c.control->objectName().toStdString());
        EXPECT_EQ(window->findChild<QWidget*>(c.control->objectName()), c.control);
        EXPECT_EQ(c.control->geometry(), QRect(TwipsToPixelsX(c.left), TwipsToPixelsY(c.top),
                                               TwipsToPixelsX(c.width), TwipsToPixelsY(c.height)));
        if (c.caption != nullptr) {
            const QString text = c.control->property("text").toString();
            EXPECT_EQ(text.toStdString(), c.caption);
        }
    }
    EXPECT_EQ(window->PercentFigure->parentWidget(), window->PerCont);
    EXPECT_EQ(window->PercentBar->parentWidget(), window->PerCont);
    EXPECT_TRUE(window->TxtSite->isReadOnly());
    EXPECT_FALSE(window->PerCont->pixmap().isNull());
    EXPECT_FALSE(window->Wait->isActive());
}

} // namespace
} // namespace velocitor
