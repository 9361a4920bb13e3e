/*
 * Runs both bookmark imports with slow scripted lookups and records, from inside each lookup, what
 * the import window shows at that moment. The resolver hook and the message box answers must be in
 * place before the button is clicked, because the click runs the whole import before it returns.
 * The records and the hosts file are compared afterwards.
 */
#include "import/FrmImportIE.h"
#include "import/FrmImportNetscape.h"
#include "platform/MessageBox.h"
#include "support/MainWindowFixture.h"
#include "ui/BusyScope.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QtTest/qtestspontaneevent.h>
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>

namespace velocitor {
namespace {

// The close box: the window system sends a spontaneous close event to the window.
void PressCloseBox(QWidget& window) {
    QCloseEvent event;
    QSpontaneKeyEvent::setSpontaneous(&event);
    // Sent to the native window handle rather than the widget, so the close comes in through Qt's
    // window layer. The handle exists only once the window has been shown.
    QApplication::instance()->notify(window.windowHandle(), &event);
}

// Hidden windows are passed over, so null also stands for a window that has closed. A visible
// match of another type gives null too.
template <typename Window> Window* OpenedWindow(const char* name) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->objectName() == name && top->isVisible()) {
            return qobject_cast<Window*>(top);
        }
    }
    return nullptr;
}

// Slow lookups (the scripted resolver waits), to look at the windows while they run.
class ImportBusyTest : public MainWindowFixture {
protected:
    // c.example gets no address here, so its lookup fails.
    ImportBusyTest() : MainWindowFixture({{"a.example", "192.0.2.1"}, {"b.example", "192.0.2.2"}}) {
        resolver.SetDelay(std::chrono::milliseconds(30));
    }

    struct Seen {
        std::string name;
        std::string status;
        bool busy;
        bool closedMeanwhile;
        bool operator==(const Seen&) const = default;
        friend void PrintTo(const Seen& s, std::ostream* os) {
            *os << "{" << s.name << ", \"" << s.status << "\", busy " << s.busy << ", closed "
                << s.closedMeanwhile << "}";
        }
    };
};

TEST_F(ImportBusyTest, BookmarkLookupsRunAsABusyStepThatHoldsTheCloseBoxUntilTheEnd) {
    Start(Header);
    const std::string file = env.dir.Write("b.html", "<A HREF=\"http://a.example/\">\n"
                                                     "<A HREF=\"http://b.example/\">\n"
                                                     "<A HREF=\"http://c.example/\">\n");
    main->ImportNetscape->trigger();
    auto* w = OpenedWindow<FrmImportNetscape>("FrmImportNetscape");
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    std::vector<Seen> seen;
    resolver.OnLookup([&](const std::string& name) {
        // Only the first lookup presses the box, and before its own record is taken: a close that
        // acted at once would already show as closed in the a.example record.
        if (seen.empty()) {
            PressCloseBox(*w);
        }
        seen.push_back(
            {name, w->LblStatus->text().toStdString(), BusyScope::IsActive(), !w->isVisible()});
    });
    boxes.Answer(MbResult::Yes);
    boxes.Answer(MbResult::Ok);
    w->TxtBookmarkFile->setText(QString::fromStdString(file));
    QTest::mouseClick(w->CmdImport, Qt::LeftButton);

    // Each name asked once, its status up while it is looked up, the close box held.
    EXPECT_EQ(seen, (std::vector<Seen>{{"a.example", "Resolving Server 1 of 3", true, false},
                                       {"b.example", "Resolving Server 2 of 3", true, false},
                                       {"c.example", "Resolving Server 3 of 3", true, false}}));
    // Three names are asked but two lines are written: c.example did not resolve and leaves no
    // line behind.
    EXPECT_EQ(env.ReadHostsFile(), Header + "192.0.2.1 a.example\r\n192.0.2.2 b.example\r\n");
    // The main window stays hidden until the import window goes. QTRY_VERIFY runs the event loop,
    // which gives the held close its chance to act.
    EXPECT_FALSE(main->isVisible());
    // The close asked for during the work acts now.
    QTRY_VERIFY(main->isVisible());
    EXPECT_EQ(OpenedWindow<FrmImportNetscape>("FrmImportNetscape"), nullptr);
}

TEST_F(ImportBusyTest, FavoritesLookupsShowEachDomainWhileItIsLookedUp) {
    env.dir.Write("drive_c/WINDOWS/Favorites/A.url",
                  "[InternetShortcut]\r\nURL=http://a.example/\r\n");
    // This one lies in a subfolder and its URL has no trailing slash, yet it must be found and
    // give plain b.example.
    env.dir.Write("drive_c/WINDOWS/Favorites/Sub/B.url",
                  "[InternetShortcut]\r\nURL=http://b.example\r\n");
    Start(Header);
    main->ImportInternetExplorer->trigger();
    auto* w = OpenedWindow<FrmImportIE>("FrmImportIE");
    ASSERT_NE(w, nullptr);
    std::vector<Seen> seen;
    resolver.OnLookup([&](const std::string& name) {
        seen.push_back(
            {name, w->LblAddDomain->text().toStdString(), BusyScope::IsActive(), !w->isVisible()});
    });
    boxes.Answer(MbResult::Yes);
    boxes.Answer(MbResult::Ok);
    QTest::mouseClick(w->CmdScan, Qt::LeftButton);
    EXPECT_EQ(seen, (std::vector<Seen>{{"a.example", "Resolving Domain: 1", true, false},
                                       {"b.example", "Resolving Domain: 2", true, false}}));
    EXPECT_EQ(env.ReadHostsFile(), Header + "192.0.2.1 a.example\r\n192.0.2.2 b.example\r\n");
}

} // namespace
} // namespace velocitor
