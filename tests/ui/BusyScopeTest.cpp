#include "ui/BusyScope.h"

#include "platform/AresResolver.h"
#include "platform/BlockedWait.h"
#include "support/Dnsmasq.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QShortcut>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>
#include <gtest/gtest.h>

namespace velocitor {
namespace {

// A window with a text box and a button, counting its paints, clicks and closes.
class Window : public QWidget {
public:
    Window() {
        auto* layout = new QVBoxLayout(this);
        edit = new QLineEdit(this);
        button = new QPushButton(QStringLiteral("Go"), this);
        layout->addWidget(edit);
        layout->addWidget(button);
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
        resize(200, 100);
    }

    QLineEdit* edit;
    QPushButton* button;
    int clicks = 0;
    int paints = 0;
    int closes = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
    void closeEvent(QCloseEvent* event) override {
        ++closes;
        event->accept();
    }
};

// Input as the window system hands it to the window, delivered at once (as while the step
// lets events through)...
void Type(QWidget& window, Qt::Key key, const QString& text) {
    qt_handleKeyEvent(window.windowHandle(), QEvent::KeyPress, key, Qt::NoModifier, text);
    qt_handleKeyEvent(window.windowHandle(), QEvent::KeyRelease, key, Qt::NoModifier, text);
}

void Click(QWidget& window, QWidget& control) {
    const QPointF local = control.mapTo(&window, control.rect().center());
    const QPointF global = window.mapToGlobal(local);
    qt_handleMouseEvent(window.windowHandle(), local, global, Qt::LeftButton, Qt::LeftButton,
                        QEvent::MouseButtonPress, Qt::NoModifier, 0);
    qt_handleMouseEvent(window.windowHandle(), local, global, Qt::NoButton, Qt::LeftButton,
                        QEvent::MouseButtonRelease, Qt::NoModifier, 0);
}

// ...or still queued, as input given while the step blocked.
void QueueKey(QWidget& window, Qt::Key key, const QString& text) {
    QCoreApplication::postEvent(window.windowHandle(),
                                new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
    QCoreApplication::postEvent(window.windowHandle(),
                                new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, text));
}

void QueueClick(QWidget& window, QWidget& control) {
    const QPointF local = control.mapTo(&window, control.rect().center());
    const QPointF global = window.mapToGlobal(local);
    QCoreApplication::postEvent(window.windowHandle(),
                                new QMouseEvent(QEvent::MouseButtonPress, local, local, global,
                                                Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(window.windowHandle(),
                                new QMouseEvent(QEvent::MouseButtonRelease, local, local, global,
                                                Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
}

// The close box: the window system sends a spontaneous close event to the window.
void PressCloseBox(QWidget& window) {
    QCloseEvent event;
    QSpontaneKeyEvent::setSpontaneous(&event);
    QApplication::instance()->notify(window.windowHandle(), &event);
}

class BusyScopeTest : public ::testing::Test {
protected:
    BusyScopeTest() {
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.edit->setFocus();
        QCoreApplication::processEvents();
    }

    Window window;
};

TEST_F(BusyScopeTest, InputGivenDuringTheStepIsDroppedAndNeverReplayed) {
    {
        BusyScope busy;
        EXPECT_TRUE(BusyScope::IsActive());
        EXPECT_FALSE(window.edit->isEnabled());
        EXPECT_FALSE(window.button->isEnabled());

        // Given while the step waits and lets the window repaint...
        Type(window, Qt::Key_A, QStringLiteral("a"));
        Click(window, *window.button);
        BusyScope::ProcessEvents();
        // ...and given while it blocked, still queued when it ends.
        QueueKey(window, Qt::Key_B, QStringLiteral("b"));
        QueueKey(window, Qt::Key_Return, QStringLiteral("\r"));
        QueueClick(window, *window.button);
    }
    QCoreApplication::processEvents();
    EXPECT_FALSE(BusyScope::IsActive());
    EXPECT_EQ(window.edit->text(), QString());
    EXPECT_EQ(window.clicks, 0);

    // Afterwards the window takes input again, with the focus where it was.
    EXPECT_TRUE(window.edit->isEnabled());
    EXPECT_TRUE(window.button->isEnabled());
    EXPECT_EQ(window.focusWidget(), window.edit);
    QueueKey(window, Qt::Key_C, QStringLiteral("c"));
    QueueClick(window, *window.button);
    QCoreApplication::processEvents();
    EXPECT_EQ(window.edit->text(), QStringLiteral("c"));
    EXPECT_EQ(window.clicks, 1);
}

// A window whose step disables its own controls is left enabled as a whole: its input is
// dropped all the same, other windows are disabled, and the focus it had when the step began
// comes back when the step ends, before the window paints again.
TEST_F(BusyScopeTest, AWindowLeftEnabledStillHasItsInputDropped) {
    Window other;
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    window.activateWindow();
    window.edit->setFocus();
    {
        BusyScope busy(BusyScope::LeaveEnabled{&window});
        EXPECT_TRUE(window.isEnabled());
        EXPECT_TRUE(window.button->isEnabled());
        EXPECT_FALSE(other.isEnabled());
        Type(window, Qt::Key_A, QStringLiteral("a"));
        Click(window, *window.button);
        window.edit->setEnabled(false);
        window.button->setEnabled(false);
        BusyScope::ProcessEvents();
        QueueClick(window, *window.button);
        window.edit->setEnabled(true);
        window.button->setEnabled(true);
    }
    EXPECT_EQ(window.focusWidget(), window.edit);
    QCoreApplication::processEvents();
    EXPECT_EQ(window.edit->text(), QString());
    EXPECT_EQ(window.clicks, 0);
    EXPECT_TRUE(other.isEnabled());
}

TEST_F(BusyScopeTest, KeyboardShortcutsOfTheWindowWaitForTheStepsEnd) {
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    int pressed = 0;
    QShortcut shortcut(QKeySequence(Qt::Key_F5), &window);
    QObject::connect(&shortcut, &QShortcut::activated, [&] { ++pressed; });
    {
        BusyScope busy;
        QTest::keyClick(window.windowHandle(), Qt::Key_F5);
        EXPECT_EQ(pressed, 0);
    }
    QTest::keyClick(window.windowHandle(), Qt::Key_F5);
    EXPECT_EQ(pressed, 1);
}

TEST_F(BusyScopeTest, WindowRepaintsWhileABlockingCallYields) {
    // Outside a step a blocking call keeps the old behaviour: nothing runs meanwhile.
    BusyWait wait;
    window.update();
    wait.Yield();
    const int paintsBefore = window.paints;
    EXPECT_FALSE(wait.Active());

    BusyScope busy;
    EXPECT_TRUE(wait.Active());
    bool timerRan = false;
    QTimer::singleShot(0, [&] { timerRan = true; });
    window.update();
    wait.Yield();
    EXPECT_GT(window.paints, paintsBefore);
    EXPECT_TRUE(timerRan);

    // A nested step ending leaves the outer one in force.
    { BusyScope inner; }
    EXPECT_TRUE(BusyScope::IsActive());
    EXPECT_FALSE(window.edit->isEnabled());
}

TEST_F(BusyScopeTest, LookupAtASilentServerLetsTheWindowRepaintOnlyInsideAStep) {
    DeadDnsServer dead;
    Settings settings;
    settings.dnsServers = {dead.Server()};
    settings.dnsTimeoutMs = 300;
    BusyWait wait;
    AresResolver resolver(settings, wait);
    int ticks = 0;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start();
    const auto lookUp = [&] {
        resolver.SetHostAddress("0.0.0.0");
        resolver.SetHostName("slow.test");
        resolver.Lookup();
        EXPECT_EQ(resolver.HostAddress(), "0.0.0.0");
    };

    lookUp();
    EXPECT_EQ(ticks, 0);

    BusyScope busy;
    lookUp();
    EXPECT_GE(ticks, 10);
}

TEST_F(BusyScopeTest, CloseBoxActsOnlyAfterTheStep) {
    Window other;
    other.show();
    {
        BusyScope busy;
        PressCloseBox(window);
        BusyScope::ProcessEvents();
        EXPECT_TRUE(window.isVisible());
        EXPECT_EQ(window.closes, 0);
        // The program's own close is not held back.
        other.close();
        EXPECT_FALSE(other.isVisible());
    }
    QTest::qWait(20);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.closes, 1);
}

TEST_F(BusyScopeTest, WindowOpenedDuringTheStepTakesInput) {
    // A message box that the step shows must be answerable.
    BusyScope busy;
    Window box;
    box.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&box));
    box.edit->setFocus();
    Type(box, Qt::Key_Y, QStringLiteral("y"));
    Click(box, *box.button);
    BusyScope::ProcessEvents();
    EXPECT_EQ(box.edit->text(), QStringLiteral("y"));
    EXPECT_EQ(box.clicks, 1);
}

} // namespace
} // namespace velocitor
