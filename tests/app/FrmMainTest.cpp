#include "app/FrmMain.h"
#include "app/AppContext.h"
#include "platform/LockedHostsEditor.h"
#include "platform/PosixFileSystem.h"
#include "support/FakeNotifyIcons.h"
#include "support/LockHolder.h"
#include "support/MainWindowFixture.h"
#include "support/Process.h"
#include "support/ScriptedMessageBox.h"
#include "support/ScriptedResolver.h"
#include "support/TestWindowsEnv.h"
#include "support/TextFiles.h"
#include "ui/Twips.h"

#include <QCloseEvent>
#include <QFocusFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace velocitor {
namespace {

// The twelve controls that the Go action disables and EnableMainControls enables again.
std::vector<QWidget*> MainControls(FrmMain& w) {
    // GoPaths and other tests compare their count of enabled controls with the size of this list,
    // so a control added to the window's own set belongs here too.
    return {w.BtnAdd,    w.BtnDelete,   w.CmdAbout,  w.CmdExecute,   w.CmdExit,      w.CmdHelp,
            w.CmdImport, w.CmdTrayIcon, w.CmdUpdate, w.CmdVerifyAll, w.CmdViewSites, w.TxtDomain};
}

// Qt also reports a control as disabled when its parent is, so the two option buttons count as
// disabled under a disabled frame. Names are returned instead of pointers so that a failure can be
// read.
std::vector<std::string> EnabledControls(FrmMain& w) {
    std::vector<std::string> names;
    for (QWidget* control : MainControls(w)) {
        if (control->isEnabled()) {
            names.push_back(control->objectName().toStdString());
        }
    }
    return names;
}

// The main window on a temporary drive C:, with the scripted resolver; each lookup records
// which of the main controls were enabled at that moment.
class FrmMainTest : public ::testing::Test {
protected:
    FrmMainTest() {
        LoadGuiAssets();
        // Sends the resolver's delays through the same wait that the program's services use, so a
        // slow lookup can be played without a network.
        resolver.WaitThrough(services.busyWait);
        resolver.OnLookup(
            [this](const std::string&) { enabledDuringLookup.push_back(EnabledControls(window)); });
        // Same record for message boxes: one list of enabled controls for each box, in the order
        // shown.
        boxes.OnShow([this](const ScriptedMessageBox::Box&) {
            enabledDuringBox.push_back(EnabledControls(window));
        });
    }

    // Inode of the hosts file: a save replaces the file, so a new inode means it was written.
    ino_t HostsInode() const {
        struct stat info {};
        // Gives 0 when the file cannot be read, for example because it does not exist.
        return ::stat(env.HostsFile().c_str(), &info) == 0 ? info.st_ino : 0;
    }

    // Members are built in the order written here and destroyed in reverse: the environment comes
    // first because the context takes its settings and paths.
    TestWindowsEnv env;
    PosixFileSystem fileSystem;
    // The names that resolve. Another name, such as missing.test, counts as a failed lookup.
    ScriptedResolver resolver{{"alpha.test", "192.0.2.10"}, {"beta.test", "192.0.2.11"}};
    ScriptedMessageBox boxes;
    FakeNotifyIcons icons;
    AppContext context{env.settings,   boxes,        resolver,           fileSystem,
                       env.paths,      icons,        services.ftp,       services.updateVerifier,
                       services.shell, services.dde, services.fileDialog};
    AppServices services{context.settings, env.paths};
    // Declared after the context and the services, so it is built when they are complete and
    // destroyed before them.
    FrmMain window{context};
    std::vector<std::vector<std::string>> enabledDuringLookup;
    std::vector<std::vector<std::string>> enabledDuringBox;
};

TEST_F(FrmMainTest, WindowLooksAsDesigned) {
    env.WriteHostsFile(Header);
    window.Form_Load();
    ASSERT_TRUE(window.isVisible());

    // Not the system's hosts file: the caption says which.
    EXPECT_EQ(window.windowTitle(), "Velocitor - C:\\WINDOWS\\hosts");
    // Client area 6990 x 3120 twips at this screen's twips per pixel, and not resizable.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double twipsPerPixelX = 1440.0 / screen->logicalDotsPerInchX();
    const double twipsPerPixelY = 1440.0 / screen->logicalDotsPerInchY();
    EXPECT_EQ(window.size(), QSize(static_cast<int>(std::lround(6990 / twipsPerPixelX)),
                                   static_cast<int>(std::lround(3120 / twipsPerPixelY))));
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
    EXPECT_TRUE(window.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(window.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_LE(
        (window.frameGeometry().center() - screen->availableGeometry().center()).manhattanLength(),
        2);

    struct Control {
        const char* name;
        QString caption;
        QString toolTip; // checked when not empty
        QRect twips;     // left, top, width, height within the parent
    };
    const Control table[] = {
        {"Label1", "Server", "", {2205, 855, 1275, 240}},
        {"TxtDomain", "", "", {2070, 1080, 3435, 330}},
        {"CmdExecute", "&Go", "", {5580, 1080, 915, 330}},
        {"FraAction", "Action", "Select the action you wish to do.", {90, 765, 1905, 960}},
        {"BtnAdd", "A&dd/Modify Server", "", {90, 225, 1770, 285}},
        {"BtnDelete", "&Delete Server", "", {90, 495, 1725, 285}},
        {"CmdImport", "&Import", "", {3465, 2205, 1095, 375}},
        {"CmdViewSites", "View &Sites", "", {4635, 2205, 1095, 375}},
        {"CmdAbout", "&About", "", {5805, 2205, 1095, 375}},
        {"CmdUpdate",
         "Net &Update",
         "Check for the latest version of Velocitor",
         {2295, 2655, 1095, 375}},
        {"CmdHelp", "&Help", "", {3465, 2655, 1095, 375}},
        {"CmdVerifyAll", "&Verify All", "", {4635, 2655, 1095, 375}},
        {"CmdExit", "E&xit", "Exit Velocitor", {5805, 2655, 1095, 375}},
        {"CmdTrayIcon",
         "&Tray",
         "Minimise Velocitor to an Icon on the System Tray",
         {6345, 0, 645, 240}},
    };
    for (const Control& c : table) {
        SCOPED_TRACE(c.name);
        auto* widget = window.findChild<QWidget*>(QString::fromLatin1(c.name));
        ASSERT_NE(widget, nullptr);
        EXPECT_TRUE(widget->isVisible());
        QString caption;
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            caption = button->text();
        } else if (auto* label = qobject_cast<QLabel*>(widget)) {
            caption = label->text();
        } else if (auto* frame = qobject_cast<QGroupBox*>(widget)) {
            caption = frame->title();
        } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            caption = edit->text();
        }
        EXPECT_EQ(caption, c.caption);
        // The caption fits its control (the places leave no room for a large font).
        int needed = widget->fontMetrics().horizontalAdvance(QString(caption).remove('&'));
        if (qobject_cast<QRadioButton*>(widget) != nullptr) {
            needed += widget->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth) +
                      widget->style()->pixelMetric(QStyle::PM_RadioButtonLabelSpacing);
        }
        EXPECT_LE(needed, widget->width());
        if (!c.toolTip.isEmpty()) {
            EXPECT_EQ(widget->toolTip(), c.toolTip);
        }
        EXPECT_EQ(widget->geometry(),
                  QRect(TwipsToPixelsX(c.twips.x()), TwipsToPixelsY(c.twips.y()),
                        TwipsToPixelsX(c.twips.width()), TwipsToPixelsY(c.twips.height())));
    }
    EXPECT_TRUE(window.TxtDomain->toolTip().startsWith("Enter the domain address here (eg "));
    EXPECT_EQ(window.BtnAdd->parentWidget(), window.FraAction);
    EXPECT_EQ(window.BtnDelete->parentWidget(), window.FraAction);
    EXPECT_FALSE(window.IsFromVerify->isVisible());
    EXPECT_TRUE(window.CmdExecute->isDefault());

    // Selected at start, and the two option buttons exclude each other.
    EXPECT_TRUE(window.BtnAdd->isChecked());
    EXPECT_FALSE(window.BtnDelete->isChecked());
    QTest::mouseClick(window.BtnDelete, Qt::LeftButton);
    EXPECT_TRUE(window.BtnDelete->isChecked());
    EXPECT_FALSE(window.BtnAdd->isChecked());
}

TEST_F(FrmMainTest, FirstStartOffersToCreateTheDatabase) {
    // With no file at all, loading takes the same path as with an irregular line, and the same
    // question is asked.
    std::filesystem::remove(env.HostsFile());
    // The box comes up inside Form_Load, so its answer has to be waiting before the call.
    boxes.Answer(MbResult::Yes);
    window.Form_Load();

    ASSERT_EQ(boxes.Boxes().size(), 1u);
    const ScriptedMessageBox::Box& box = boxes.Boxes()[0];
    EXPECT_EQ(box.title, "Create New Database?");
    EXPECT_EQ(box.flags, Mb::YesNo | Mb::Question);
    EXPECT_EQ(box.text,
              "Velocitor has detected an irregular line while loading the database. This could "
              "be caused by using another program to edit it or your computer has corrupted the "
              "file.\n\nYou may be able to continue by pressing No. If Velocitor crashes, answer "
              "Yes to correct the problem.\n\nCreate new Database?");
    // Yes writes a new database that holds the standard header and nothing more.
    EXPECT_EQ(env.ReadHostsFile(), Header);
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.BtnAdd->isChecked());
}

// What the user chooses on the window; not related to the command line's own actions.
enum class Action { Add, Delete };
enum class Press { GoButton, EnterInTextBox };

// One press of Go, from the stored file to everything it should leave behind.
struct GoCase {
    const char* label;
    std::string hostsFile; // after the header
    Action action;
    std::string name;
    Press press;
    // Names expected at the resolver, in order. Empty means that no lookup may happen, as for a
    // delete or a refused name.
    std::vector<std::string> lookups;
    // The expected boxes also decide how many answers GoPaths queues.
    std::vector<ScriptedMessageBox::Box> expectedBoxes;
    std::string expectedHostsFile; // the whole file; "-": not written at all
    // What is left in the text box: a successful add clears it, while a delete or a refusal leaves
    // the name there.
    std::string expectedText;
};

const GoCase goCases[] = {
    {"add a new name",
     "",
     Action::Add,
     "alpha.test",
     Press::GoButton,
     {"alpha.test"},
     {},
     Header + "192.0.2.10 alpha.test\r\n",
     ""},
    {"Enter in the text box runs Go",
     "",
     Action::Add,
     "beta.test",
     Press::EnterInTextBox,
     {"beta.test"},
     {},
     Header + "192.0.2.11 beta.test\r\n",
     ""},
    {"add of a stored name replaces its line",
     "192.0.2.99 alpha.test\r\n192.0.2.11 beta.test\r\n",
     Action::Add,
     "alpha.test",
     Press::GoButton,
     {"alpha.test"},
     {},
     Header + "192.0.2.10 alpha.test\r\n192.0.2.11 beta.test\r\n",
     ""},
    {"a name differing only in case is another entry",
     "192.0.2.99 alpha.test\r\n",
     Action::Add,
     "ALPHA.test",
     Press::GoButton,
     {"ALPHA.test"},
     {},
     Header + "192.0.2.10 ALPHA.test\r\n192.0.2.99 alpha.test\r\n",
     ""},
    {"a failed lookup stores 0.0.0.0",
     "",
     Action::Add,
     "missing.test",
     Press::GoButton,
     {"missing.test"},
     {},
     // "0.0.0.0" sorts before the localhost line
     "# Velocitor IP Database. DO NOT MODIFY!\r\n"
     "# You may cause Velocitor to fail parsing this file!\r\n"
     "0.0.0.0 missing.test\r\n127.0.0.1 localhost\r\n",
     ""},
    {"delete a stored name",
     "192.0.2.10 alpha.test\r\n192.0.2.11 beta.test\r\n",
     Action::Delete,
     "alpha.test",
     Press::GoButton,
     {},
     {},
     Header + "192.0.2.11 beta.test\r\n",
     "alpha.test"},
    {"delete of a missing name rewrites the file unchanged",
     "192.0.2.10 alpha.test\r\n",
     Action::Delete,
     "Alpha.test",
     Press::EnterInTextBox,
     {},
     {{"Could not find Alpha.test!", Mb::OkOnly | Mb::Critical, "Error!"}},
     Header + "192.0.2.10 alpha.test\r\n",
     "Alpha.test"},
    {"a pasted line break is refused",
     "192.0.2.10 alpha.test\r\n",
     Action::Add,
     "x.test\n6.6.6.6 bank.test",
     Press::GoButton,
     {},
     {{"A server name cannot hold a line break or any other control character!",
       Mb::OkOnly | Mb::Critical, "Error!"}},
     "-",
     "x.test\n6.6.6.6 bank.test"},
    {"a tab is refused on delete",
     "192.0.2.10 alpha.test\r\n",
     Action::Delete,
     "alpha\t.test",
     Press::EnterInTextBox,
     {},
     {{"A server name cannot hold a line break or any other control character!",
       Mb::OkOnly | Mb::Critical, "Error!"}},
     "-",
     "alpha\t.test"},
    {"empty name on add",
     "192.0.2.10 alpha.test\r\n",
     Action::Add,
     "",
     Press::GoButton,
     {},
     {{"Must Enter a server to add or delete!", Mb::OkOnly | Mb::Critical, "Error!"}},
     "-",
     ""},
    {"empty name on delete",
     "192.0.2.10 alpha.test\r\n",
     Action::Delete,
     "",
     Press::EnterInTextBox,
     {},
     {{"Must Enter a server to add or delete!", Mb::OkOnly | Mb::Critical, "Error!"}},
     "-",
     ""},
};

// All rows run in one window. Each writes its own file and loads it again, so the entries of one
// row do not reach the next.
TEST_F(FrmMainTest, GoPaths) {
    for (const GoCase& c : goCases) {
        SCOPED_TRACE(c.label);
        env.WriteHostsFile(Header + c.hostsFile);
        window.Form_Load();
        // Cleared after loading, so that only what Go itself causes is recorded.
        resolver.ClearCalls();
        enabledDuringLookup.clear();
        enabledDuringBox.clear();
        // The list of boxes is not cleared between rows, so this row's boxes start at this offset.
        const size_t boxesBefore = boxes.Boxes().size();
        for (size_t i = 0; i < c.expectedBoxes.size(); ++i) {
            boxes.Answer(MbResult::Ok);
        }
        // Taken after the test's own write and the load, so a different inode later can only come
        // from the action.
        const ino_t inodeBefore = HostsInode();

        (c.action == Action::Add ? window.BtnAdd : window.BtnDelete)->setChecked(true);
        window.TxtDomain->setText(QString::fromStdString(c.name));
        if (c.press == Press::GoButton) {
            QTest::mouseClick(window.CmdExecute, Qt::LeftButton);
        } else {
            QTest::keyClick(window.TxtDomain, Qt::Key_Return);
        }

        // Compares names and order exactly; a second lookup of the same name would fail too.
        EXPECT_EQ(resolver.Lookups(), c.lookups);
        for (const auto& enabled : enabledDuringLookup) {
            // The message after the check is built only on failure, when the list is not empty, so
            // front() has something to return.
            EXPECT_TRUE(enabled.empty()) << "enabled while looking up: " << enabled.front();
        }
        // Stops the test here when the number differs, because the loop below indexes the boxes by
        // the expected count.
        ASSERT_EQ(boxes.Boxes().size() - boxesBefore, c.expectedBoxes.size());
        for (size_t i = 0; i < c.expectedBoxes.size(); ++i) {
            const ScriptedMessageBox::Box& box = boxes.Boxes()[boxesBefore + i];
            EXPECT_EQ(box.text, c.expectedBoxes[i].text);
            EXPECT_EQ(box.flags, c.expectedBoxes[i].flags);
            EXPECT_EQ(box.title, c.expectedBoxes[i].title);
            // These records were cleared for this row, so they are counted from 0 while the boxes
            // are counted from the offset.
            EXPECT_TRUE(enabledDuringBox.at(i).empty())
                << "enabled under the box: " << enabledDuringBox.at(i).front();
        }

        // Content alone cannot tell "not written" from "written unchanged": deleting an unknown
        // name leaves the same text but a new inode, while a refused name leaves both as they
        // were.
        if (c.expectedHostsFile == "-") {
            EXPECT_EQ(HostsInode(), inodeBefore) << "the hosts file was written";
            EXPECT_EQ(env.ReadHostsFile(), Header + c.hostsFile);
        } else {
            EXPECT_NE(HostsInode(), inodeBefore) << "the hosts file was not written";
            EXPECT_EQ(env.ReadHostsFile(), c.expectedHostsFile);
        }
        // Both lists come from the same controls, so equal sizes mean that all of them are enabled
        // again, after a refusal as well as after a success.
        EXPECT_EQ(EnabledControls(window).size(), MainControls(window).size());
        EXPECT_EQ(window.TxtDomain->text().toStdString(), c.expectedText);
        EXPECT_EQ(window.BtnAdd->isChecked(), c.action == Action::Add);
        EXPECT_NE(window.BtnAdd->isChecked(), window.BtnDelete->isChecked());
    }
}

TEST_F(FrmMainTest, ExitUnloadsTheWindow) {
    env.WriteHostsFile(Header);
    window.Form_Load();
    // The spy has to be in place before the click, since it records only signals sent after it was
    // made.
    QSignalSpy unloaded(&window, &FrmMain::Unloaded);
    QTest::mouseClick(window.CmdExit, Qt::LeftButton);
    EXPECT_EQ(unloaded.count(), 1);
    EXPECT_FALSE(window.isVisible());
}

// The path the modeless windows share: the main window hides while one is open and comes back
// once its close went through, not when the window refused to close or only hid.
TEST_F(FrmMainTest, ModelessWindowHidesMainUntilItCloses) {
    // A window whose close can be refused by a flag, to tell a close that was asked for from one
    // that went through.
    class Refusing : public QWidget {
    public:
        bool refuse = true;

    protected:
        // An event that is not accepted makes close() return false and leaves the window open.
        void closeEvent(QCloseEvent* event) override { event->setAccepted(!refuse); }
    };
    env.WriteHostsFile(Header);
    window.Form_Load();
    ASSERT_TRUE(window.isVisible());
    Refusing other;
    window.ShowModeless(&other);
    EXPECT_TRUE(other.isVisible());
    EXPECT_FALSE(window.isVisible());

    EXPECT_FALSE(other.close());
    EXPECT_FALSE(window.isVisible());
    // Hiding sends no close event, so the main window has to stay away: a window that is only
    // hidden is still in use.
    other.hide();
    EXPECT_FALSE(window.isVisible());

    window.ShowModeless(&other); // again: still one way back
    other.refuse = false;
    // Shown twice but closed once, and that one close is enough to bring the main window back.
    EXPECT_TRUE(other.close());
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.IsFromVerify->text(), "") << "only the verify-all window resets it";
}

// A second start while another window is open brings that window up, never the main window
// beside it: from there a Verify All could run under the importer.
TEST_F(FrmMainTest, ASecondStartBringsUpTheWindowTheUserWorksIn) {
    env.WriteHostsFile(Header);
    window.Form_Load();
    QWidget importer;
    window.ShowModeless(&importer);
    ASSERT_FALSE(window.isVisible());
    // Stands for the request of a second start. The importer is still open, so the main window
    // must stay hidden.
    window.ShowOnRequest();
    // Delivers what the request may have queued, so that a main window shown late would be
    // noticed.
    QApplication::processEvents();
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(importer.isVisible());

    importer.close();
    ASSERT_TRUE(window.isVisible());
    // With no other window open, the same request leaves the main window showing.
    window.ShowOnRequest();
    EXPECT_TRUE(window.isVisible());
}

// Input as the window system queues it while the program is blocked: delivered only when
// events are next processed.
void QueueKeys(QWidget& window, const QString& text, Qt::Key finalKey) {
    // Each character is a press and a release that carry only the text, without a key code; a line
    // edit inserts by text.
    for (const QChar c : text) {
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            // Posted to the native window, not to a widget, so the key takes the normal way to
            // whichever widget has the focus. The window must have been shown, or it has no
            // handle. Qt owns a posted event and deletes it, which is why each is made with new.
            QCoreApplication::postEvent(window.windowHandle(),
                                        new QKeyEvent(type, 0, Qt::NoModifier, QString(c)));
        }
    }
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QCoreApplication::postEvent(window.windowHandle(),
                                    new QKeyEvent(type, finalKey, Qt::NoModifier));
    }
}

// Queues a left click at the middle of a control. The event goes to the whole window, so the point
// is converted to the window's coordinates, and Qt finds the control under it.
void QueueClick(QWidget& window, QWidget& control) {
    const QPointF local = control.mapTo(&window, control.rect().center());
    const QPointF global = window.mapToGlobal(local);
    QCoreApplication::postEvent(window.windowHandle(),
                                new QMouseEvent(QEvent::MouseButtonPress, local, local, global,
                                                Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    // The buttons still held are given as they are after the event: the left one for the press,
    // none for the release.
    QCoreApplication::postEvent(window.windowHandle(),
                                new QMouseEvent(QEvent::MouseButtonRelease, local, local, global,
                                                Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
}

// Counts the paint events of the widgets it is installed on, all in one total.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        // Lets the event through, so the widget still paints itself.
        return false;
    }
};

TEST_F(FrmMainTest, SlowLookupKeepsTheWindowPaintedAndDropsWhatIsTypedMeanwhile) {
    env.WriteHostsFile(Header);
    window.Form_Load();
    // A window that is not yet on the screen gets no paint events, and the count below would mean
    // nothing.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    PaintCounter counter;
    window.TxtDomain->installEventFilter(&counter);
    window.CmdExecute->installEventFilter(&counter);
    resolver.SetDelay(std::chrono::milliseconds(300));
    int paintsAtLookup = -1;
    // Takes the place of the fixture's hook, so it has to record the enabled controls itself. It
    // runs at the start of the lookup, and the paint count taken here is the mark for what is
    // painted later.
    resolver.OnLookup([&](const std::string&) {
        enabledDuringLookup.push_back(EnabledControls(window));
        paintsAtLookup = counter.paints;
        // Typed and clicked while the lookup waits: a second name with Enter, and Delete.
        QueueKeys(window, QStringLiteral("beta.test"), Qt::Key_Return);
        // Would select Delete if it were delivered, which the check of BtnAdd below would show.
        QueueClick(window, *window.BtnDelete);
    });

    window.TxtDomain->setText(QStringLiteral("alpha.test"));
    QTest::mouseClick(window.CmdExecute, Qt::LeftButton);
    // The window painted itself (disabled) while the lookup waited.
    EXPECT_GT(counter.paints, paintsAtLookup);
    // Also proves that the hook ran; without a lookup the paint mark would still be -1 and the
    // comparison above would pass by itself.
    ASSERT_EQ(enabledDuringLookup.size(), 1u);
    EXPECT_TRUE(enabledDuringLookup[0].empty());

    // Gives the event loop time to deliver input that was kept instead of dropped, before the
    // checks look for its traces.
    QTest::qWait(100);
    // A queued Enter that got through would have added a second lookup, and queued text would be
    // in the text box.
    EXPECT_EQ(resolver.Lookups(), (std::vector<std::string>{"alpha.test"}));
    EXPECT_EQ(env.ReadHostsFile(), Header + "192.0.2.10 alpha.test\r\n");
    EXPECT_EQ(window.TxtDomain->text(), QString());
    EXPECT_TRUE(window.BtnAdd->isChecked());
    EXPECT_EQ(EnabledControls(window).size(), MainControls(window).size());
    EXPECT_TRUE(boxes.Boxes().empty());
}

// Each paint of a control, with what it showed: enabled or not, its text, and the focus frame
// around it or not.
struct Look {
    bool enabled;
    QString text;
    bool framed;
    bool operator==(const Look&) const = default;
};
void PrintTo(const Look& look, std::ostream* out) {
    *out << (look.enabled ? "enabled" : "disabled") << " \"" << look.text.toStdString() << "\""
         << (look.framed ? " framed" : "");
}

class PaintLog : public QObject {
public:
    std::vector<Look> paints;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            auto* control = static_cast<QWidget*>(watched);
            auto* box = qobject_cast<QLineEdit*>(control);
            bool framed = false;
            for (const QFocusFrame* frame : control->window()->findChildren<QFocusFrame*>()) {
                framed = framed || (frame->isVisible() && frame->widget() == control);
            }
            paints.push_back(
                {control->isEnabled(), box != nullptr ? box->text() : QString(), framed});
        }
        return false;
    }
};

// The window shows its controls disabled, and no focus frame, whenever it paints while the Go
// works, and enabled when the Go is done, the focus in the emptied text box. A Go that is done
// before the window paints again changed nothing of their look on the screen: it repaints the
// text box it emptied, and not the buttons.
TEST_F(FrmMainTest, TheGoRepaintsItsControlsDisabledWhileItWaitsAndTheBoxWhenItIsDone) {
    env.WriteHostsFile(Header);
    window.Form_Load();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    struct Case {
        const char* what;
        std::chrono::milliseconds lookup;
        std::vector<Look> button; // the paints of About
        bool boxPaintedDisabled;
    };
    const Case cases[] = {
        {"a lookup that waits",
         std::chrono::milliseconds(200),
         {{false, {}, false}, {true, {}, false}},
         true},
        {"a lookup answered at once", std::chrono::milliseconds(0), {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QCoreApplication::processEvents();
        PaintLog button;
        PaintLog box;
        window.CmdAbout->installEventFilter(&button);
        window.TxtDomain->installEventFilter(&box);
        resolver.SetDelay(c.lookup);
        window.TxtDomain->setText(QStringLiteral("alpha.test"));
        QCoreApplication::processEvents();
        box.paints.clear();
        QTest::keyClick(window.TxtDomain, Qt::Key_Return);
        QCoreApplication::processEvents();
        EXPECT_EQ(button.paints, c.button);
        ASSERT_FALSE(box.paints.empty());
        EXPECT_EQ(box.paints.back(), (Look{true, QString(), true}));
        const Look disabled{false, QStringLiteral("alpha.test"), false};
        EXPECT_EQ(std::count(box.paints.begin(), box.paints.end(), disabled) > 0,
                  c.boxPaintedDisabled);
        EXPECT_TRUE(std::all_of(box.paints.begin(), box.paints.end(),
                                [](const Look& look) { return look.framed || !look.enabled; }));
        EXPECT_EQ(EnabledControls(window).size(), MainControls(window).size());
        window.CmdAbout->removeEventFilter(&button);
        window.TxtDomain->removeEventFilter(&box);
    }
}

TEST_F(FrmMainTest, EnterFromAnyControlPressesGoAndAFocusedButtonKeepsSpace) {
    env.WriteHostsFile(Header);
    window.Form_Load();
    window.activateWindow();
    // Keys sent to the window go to its focused widget, which needs the window to be active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // The name is left empty throughout, so Go does nothing but show this box. That makes the box
    // a sign that Go was pressed.
    const ScriptedMessageBox::Box goWithNoName = {"Must Enter a server to add or delete!",
                                                  Mb::OkOnly | Mb::Critical, "Error!"};
    std::size_t expected = 0;
    // Twelve controls with two keys each give 24 boxes in the end.
    for (QWidget* control : MainControls(window)) {
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
            SCOPED_TRACE(control->objectName().toStdString() +
                         (key == Qt::Key_Enter ? " Enter" : " Return"));
            control->setFocus();
            boxes.Answer(MbResult::Ok);
            QTest::keyClick(window.windowHandle(), key);
            // One more box for each key press: none means that Go was not pressed, two that it was
            // pressed twice.
            ASSERT_EQ(boxes.Boxes().size(), ++expected);
            EXPECT_EQ(boxes.Boxes().back().text, goWithNoName.text);
            // If the focused Exit or Tray button had taken the key, the window would be gone.
            EXPECT_TRUE(window.isVisible());
        }
    }
    // Space presses the focused button, not Go.
    window.CmdTrayIcon->setFocus();
    QTest::keyClick(window.windowHandle(), Qt::Key_Space);
    // No new box, so Space did not reach Go; the icon added and the hidden window show that the
    // Tray button was pressed.
    EXPECT_EQ(boxes.Boxes().size(), expected);
    EXPECT_EQ(icons.adds, 1);
    EXPECT_FALSE(window.isVisible());
}

TEST_F(FrmMainTest, AfterAFailedSaveTheNameStaysForAnotherTry) {
    env.WriteHostsFile(Header);
    window.Form_Load();
    // Takes away write permission after loading, so that the load succeeds and the save is what
    // fails.
    ASSERT_EQ(::chmod(env.HostsFile().c_str(), 0444), 0);
    boxes.Answer(MbResult::Ok);
    window.TxtDomain->setText(QStringLiteral("alpha.test"));
    QTest::mouseClick(window.CmdExecute, Qt::LeftButton);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_NE(boxes.Boxes()[0].text.find("could not save"), std::string::npos)
        << boxes.Boxes()[0].text;
    // A failed save must leave the old content whole.
    EXPECT_EQ(env.ReadHostsFile(), Header);
    EXPECT_EQ(window.TxtDomain->text(), QStringLiteral("alpha.test"));

    ASSERT_EQ(::chmod(env.HostsFile().c_str(), 0644), 0);
    // Nothing is typed again: the second press uses the name that stayed in the box.
    QTest::mouseClick(window.CmdExecute, Qt::LeftButton);
    EXPECT_EQ(env.ReadHostsFile(), Header + "192.0.2.10 alpha.test\r\n");
    EXPECT_EQ(window.TxtDomain->text(), QString());
}

// On the system's hosts file, a name that the file sets outside Velocitor's block is not
// stored: one box says so in plain words, and the name stays in the box.
TEST_F(FrmMainTest, ANameSetElsewhereInTheSystemFileStaysInTheBox) {
    const std::string hosts = env.WindowsDir() + "/system-hosts";
    const std::string admin = "127.0.0.1\tlocalhost\n127.0.1.1\thost.example.org\thost\n";
    WriteWhole(hosts, admin);
    LockedHostsEditor editor(hosts, NoBlockedWait());
    AppContext systemContext = context;
    systemContext.hostsFile = hosts;
    systemContext.systemHosts = &editor;
    FrmMain system(systemContext);
    system.Form_Load();
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(system.windowTitle(), "Velocitor");

    boxes.Answer(MbResult::Ok);
    system.TxtDomain->setText(QStringLiteral("HOST"));
    QTest::mouseClick(system.CmdExecute, Qt::LeftButton);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text,
              "HOST is already set elsewhere in " + hosts + ", so Velocitor did not add it.");
    EXPECT_EQ(system.TxtDomain->text(), QStringLiteral("HOST"));
    EXPECT_EQ(ReadWhole(hosts), admin);

    system.TxtDomain->setText(QStringLiteral("alpha.test"));
    QTest::mouseClick(system.CmdExecute, Qt::LeftButton);
    EXPECT_EQ(ReadWhole(hosts),
              admin + "# BEGIN Velocitor\n192.0.2.10 alpha.test\n# END Velocitor\n");
    EXPECT_EQ(system.TxtDomain->text(), QString());
    EXPECT_EQ(system.LstHosts().Items(), std::vector<std::string>{"192.0.2.10 alpha.test"});
    EXPECT_EQ(boxes.Boxes().size(), 1u);
}

// Another writer holds the hosts file for longer than the window waits: the Go waits, the
// window handling its timers and painting meanwhile, then says so and changes nothing; the
// name stays for another try, which goes through once the other has let go.
TEST_F(FrmMainTest, AGoWhileAnotherWriterHoldsTheFileWaitsThenSaysSo) {
    env.WriteHostsFile(Header);
    window.Form_Load();
    LockHolder other(env.HostsFile() + ".write-lock");
    ASSERT_TRUE(other.Held());
    int ticks = 0;
    QTimer timer;
    timer.setInterval(50);
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start();
    boxes.Answer(MbResult::Ok);
    window.TxtDomain->setText(QStringLiteral("alpha.test"));
    const auto before = std::chrono::steady_clock::now();
    QTest::mouseClick(window.CmdExecute, Qt::LeftButton);
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
    EXPECT_GT(ticks, 20) << "the window's events waited with the change";
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_NE(boxes.Boxes()[0].text.find("Another Velocitor is using the database"),
              std::string::npos)
        << boxes.Boxes()[0].text;
    EXPECT_EQ(env.ReadHostsFile(), Header);
    EXPECT_EQ(window.TxtDomain->text(), QStringLiteral("alpha.test"));

    other.LetGo();
    QTest::mouseClick(window.CmdExecute, Qt::LeftButton);
    EXPECT_EQ(env.ReadHostsFile(), Header + "192.0.2.10 alpha.test\r\n");
    EXPECT_EQ(boxes.Boxes().size(), 1u);
}

// The built program's verify, as the daily timer runs it, against a DNS server that never
// answers, while the window changes a stored name and deletes another: both changes land,
// every name keeps one line, and the command says that nothing could be checked.
TEST_F(FrmMainTest, ChangesBesideACommandLineVerifyLandOnceEach) {
    std::string hosts = Header;
    for (int i = 0; i < 20; ++i) {
        hosts += "192.0.2." + std::to_string(100 + i) + " n" + std::to_string(10 + i) + ".test\r\n";
    }
    env.WriteHostsFile(hosts);
    window.Form_Load();
    const int silent = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::getsockname(silent, reinterpret_cast<sockaddr*>(&address), &size), 0);
    const std::string config = env.DriveC() + "/Velocitor.ini";
    WriteWhole(config, "[Paths]\nDriveC=" + env.DriveC() +
                           "\nWindowsDir=C:\\WINDOWS\n[Resolver]\nDnsServers=127.0.0.1:" +
                           std::to_string(ntohs(address.sin_port)) + "\nDnsTimeoutMs=1500\n");
    const pid_t command =
        StartProgram({"env", "-u", "DISPLAY", "VELOCITOR_CONFIG=" + config, VELOCITOR_EXECUTABLE,
                      "--hosts-file", env.HostsFile(), "verify"},
                     env.DriveC() + "/verify.log");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    resolver.SetRecord("n15.test", "192.0.2.215");
    window.TxtDomain->setText(QStringLiteral("n15.test"));
    QTest::mouseClick(window.CmdExecute, Qt::LeftButton);
    window.BtnDelete->setChecked(true);
    window.TxtDomain->setText(QStringLiteral("n25.test"));
    QTest::mouseClick(window.CmdExecute, Qt::LeftButton);
    EXPECT_TRUE(boxes.Boxes().empty());

    int status = 0;
    ASSERT_EQ(::waitpid(command, &status, 0), command);
    ::close(silent);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 5)
        << status << ": " << ReadWhole(env.DriveC() + "/verify.log");
    const std::string after = env.ReadHostsFile();
    for (int i = 0; i < 20; ++i) {
        const std::string name = " n" + std::to_string(10 + i) + ".test\r\n";
        std::size_t count = 0;
        for (std::size_t at = after.find(name); at != std::string::npos;
             at = after.find(name, at + 1)) {
            ++count;
        }
        EXPECT_EQ(count, i == 15 ? 0u : 1u) << name;
    }
    EXPECT_NE(after.find("192.0.2.215 n15.test\r\n"), std::string::npos) << after;
    EXPECT_NE(after.find("192.0.2.101 n11.test\r\n"), std::string::npos) << after;
}

} // namespace
} // namespace velocitor
