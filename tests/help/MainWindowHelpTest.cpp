/*
 * Opens the About and Help windows through the main window's buttons and checks that they are
 * modal, start afresh and close only in the intended ways. A click on such a button does not
 * return while the modal window is open, so the checks run from a timer inside that window's event
 * loop. WithModal sets this up, and each check must close its window to let the click return.
 */
#include "help/FrmHelp.h"
#include "help/frmAbout.h"
#include "support/MainWindowFixture.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

namespace velocitor {

namespace {

class MainWindowHelpTest : public MainWindowFixture {
protected:
    MainWindowHelpTest() : MainWindowFixture({}) {}

    // Clicks button and hands the modal window that comes up to check, which must close it.
    template <typename Window>
    void WithModal(QPushButton* button, const std::function<void(Window*)>& check) {
        bool seen = false;
        int tries = 0;
        // Held in a named function object and captured by reference, so that it can schedule
        // itself again.
        std::function<void()> look = [&] {
            auto* window = qobject_cast<Window*>(QApplication::activeModalWidget());
            if (window == nullptr) {
                // Tries every 10 ms and gives up after 200 looks, about two seconds. A modal
                // window of another type counts as not found, because the cast then gives null.
                if (++tries < 200) {
                    QTimer::singleShot(10, look);
                }
                return;
            }
            // Set before the check, so a failure inside it is not also reported as a missing
            // window.
            seen = true;
            check(window);
            // A window left open would keep the click below from returning and hang the whole run,
            // so it is reported and closed here.
            if (window->isVisible()) {
                ADD_FAILURE() << "the window stayed open";
                window->close();
            }
        };
        // Must be queued before the click, which would otherwise block with nothing left to close
        // the window.
        QTimer::singleShot(0, look);
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_TRUE(seen) << "no modal window came up";
    }
};

} // namespace

TEST_F(MainWindowHelpTest, AboutOpensModallyAndEachOpeningStartsAnew) {
    Start(Header);
    for (int opening = 0; opening < 2; ++opening) {
        WithModal<frmAbout>(main->CmdAbout, [&](frmAbout* about) {
            EXPECT_EQ(about->windowTitle(), "Velocitor 4.22");
            EXPECT_EQ(about->parentWidget(), main.get());
            EXPECT_TRUE(main->isVisible()) << "the main window stays behind it";
            EXPECT_EQ(about->MoverTop(), 3195);
            EXPECT_TRUE(about->Timer1->isActive());
            // Calls the timer's handler directly instead of waiting. The 25 steps change the first
            // window's state, so the MoverTop check in the second opening would notice if that
            // state were carried over.
            for (int k = 0; k < 25; ++k) {
                about->Timer1_Timer();
            }
            QTest::mouseClick(about->CmdReturn, Qt::LeftButton);
            EXPECT_FALSE(about->Timer1->isActive());
        });
    }
}

TEST_F(MainWindowHelpTest, HelpOpensModally) {
    Start(Header);
    WithModal<FrmHelp>(main->CmdHelp, [&](FrmHelp* help) {
        EXPECT_EQ(help->windowTitle(), "Velocitor Help.");
        EXPECT_EQ(help->parentWidget(), main.get());
        QTest::mouseClick(help->CmdExit, Qt::LeftButton);
    });
}

// Escape is no key of these windows: they stay open until Return or the close box.
TEST_F(MainWindowHelpTest, EscapeLeavesAboutAndHelpOpen) {
    Start(Header);
    const auto escapeThenReturn = [](QDialog* window, QPushButton* ret) {
        // The key goes to the focused control first, as a real key press would, then to the window
        // itself. Without a focused widget both go to the window.
        QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : window;
        QTest::keyClick(focus, Qt::Key_Escape);
        QTest::keyClick(window, Qt::Key_Escape);
        QApplication::processEvents();
        EXPECT_TRUE(window->isVisible()) << window->objectName().toStdString();
        EXPECT_EQ(window->result(), 0);
        QTest::mouseClick(ret, Qt::LeftButton);
        EXPECT_FALSE(window->isVisible()) << window->objectName().toStdString();
    };
    WithModal<frmAbout>(main->CmdAbout, [&](frmAbout* about) {
        escapeThenReturn(about, about->CmdReturn);
        EXPECT_FALSE(about->Timer1->isActive());
    });
    WithModal<FrmHelp>(main->CmdHelp,
                       [&](FrmHelp* help) { escapeThenReturn(help, help->CmdExit); });
    // The close box still closes them.
    WithModal<frmAbout>(main->CmdAbout, [&](frmAbout* about) {
        // Closing without the button must stop the timer too.
        about->close();
        EXPECT_FALSE(about->Timer1->isActive());
    });
    WithModal<FrmHelp>(main->CmdHelp, [&](FrmHelp* help) { help->close(); });
}

} // namespace velocitor
