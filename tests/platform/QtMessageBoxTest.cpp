/*
 * Shows real Qt message boxes and answers them from a timer, since Show does not return until its
 * box is closed. WatchForBox is armed first; once the box is up it copies what can be seen into a
 * SeenBox and lets the test click or press a key. The checks run after Show has returned. One test
 * goes through combinations of flags, the other proves that markup in a text is displayed letter
 * by letter.
 */
#include "platform/QtMessageBox.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace velocitor {
namespace {

// Holds copies, because the checks run when the box is already closed; parent is only compared as
// a pointer. shown stays false if no box came up in time.
struct SeenBox {
    bool shown = false;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QList<QMessageBox::StandardButton> buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    QWidget* parent = nullptr;
};

// Waits (with a cap) for the modal box, notes what it shows and lets act answer it.
void WatchForBox(SeenBox& seen, std::function<void(QMessageBox&)> act, int triesLeft = 200) {
    // seen is held by reference and must outlive the timer, while act and the count are copied
    // into each new try. There are at most 201 looks, about 2 seconds.
    QTimer::singleShot(10, [&seen, act, triesLeft] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            if (triesLeft > 0) {
                WatchForBox(seen, act, triesLeft - 1);
            }
            return;
        }
        seen.shown = true;
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        // The list is only added to, so each box needs a fresh SeenBox.
        for (auto* button : box->buttons()) {
            seen.buttons.push_back(box->standardButton(button));
        }
        seen.defaultButton = box->standardButton(box->defaultButton());
        seen.parent = box->parentWidget();
        // This comes last because act closes the box.
        act(*box);
    });
}

TEST(QtMessageBoxTest, ShowsTextIconButtonsAndTitleAndReturnsTheClickedAnswer) {
    QWidget window;
    window.show();
    QtMessageBox messageBox;
    messageBox.SetParent(&window);

    struct Case {
        int flags;
        std::string title;
        QMessageBox::StandardButton click; // NoButton: press Escape
        QString expectedTitle;
        QMessageBox::Icon icon;
        QList<QMessageBox::StandardButton> buttons;
        QMessageBox::StandardButton defaultButton;
        int answer;
    };
    // The flags are a sum of a button set, an icon and, if wanted, a default button. The first
    // case moves the default to the second button, No; without that flag the first button is the
    // default. An empty title becomes "Velocitor".
    const Case cases[] = {
        {Mb::YesNo + Mb::Question + Mb::DefaultButton2,
         "",
         QMessageBox::Yes,
         "Velocitor",
         QMessageBox::Question,
         {QMessageBox::Yes, QMessageBox::No},
         QMessageBox::No,
         MbResult::Yes},
        {Mb::YesNo + Mb::Exclamation,
         "Check",
         QMessageBox::No,
         "Check",
         QMessageBox::Warning,
         {QMessageBox::Yes, QMessageBox::No},
         QMessageBox::Yes,
         MbResult::No},
        {Mb::OkCancel + Mb::Critical,
         "Stop",
         QMessageBox::NoButton,
         "Stop",
         QMessageBox::Critical,
         {QMessageBox::Ok, QMessageBox::Cancel},
         QMessageBox::Ok,
         MbResult::Cancel},
        {Mb::OkOnly + Mb::Information,
         "",
         QMessageBox::Ok,
         "Velocitor",
         QMessageBox::Information,
         {QMessageBox::Ok},
         QMessageBox::Ok,
         MbResult::Ok},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.flags);
        SeenBox seen;
        WatchForBox(seen, [&tc](QMessageBox& box) {
            if (tc.click == QMessageBox::NoButton) {
                // Escape has to count as Cancel, as the OK and Cancel case expects.
                QTest::keyClick(&box, Qt::Key_Escape);
            } else {
                QTest::mouseClick(box.button(tc.click), Qt::LeftButton);
            }
        });
        int answer = messageBox.Show("Line one\nline two", tc.flags, tc.title);
        ASSERT_TRUE(seen.shown);
        EXPECT_EQ(seen.text, "Line one\nline two");
        EXPECT_EQ(seen.title, tc.expectedTitle);
        EXPECT_EQ(seen.icon, tc.icon);
        EXPECT_EQ(seen.buttons, tc.buttons);
        EXPECT_EQ(seen.defaultButton, tc.defaultButton);
        EXPECT_EQ(seen.parent, &window);
        EXPECT_EQ(answer, tc.answer);
    }
}

TEST(QtMessageBoxTest, ShowsMarkupAsWritten) {
    // A server name is whatever the user typed; "<b>x</b>" must not come out as a bold x.
    QtMessageBox messageBox;
    // The second text also holds an entity: "&amp;" must stay five characters and not turn into
    // "&".
    for (const QString& text : {QStringLiteral("Could not find <b>x</b>!"),
                                QStringLiteral("<h1>big</h1> &amp; <i>it</i>")}) {
        SCOPED_TRACE(text.toStdString());
        QSize shown;
        QSize literal;
        SeenBox seen;
        WatchForBox(seen, [&](QMessageBox& box) {
            // Qt gives the label that holds the text of a QMessageBox this object name.
            auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
            if (label != nullptr) {
                shown = label->sizeHint();
                // A label with the same font that is told to show plain text gives the size the
                // text needs when nothing in it is taken as markup. Rendered as rich text, the
                // tags would vanish and the size would differ.
                QLabel plain(text);
                plain.setFont(label->font());
                plain.setTextFormat(Qt::PlainText);
                literal = plain.sizeHint();
            }
            box.accept();
        });
        messageBox.Show(text.toStdString(), Mb::OkOnly + Mb::Critical, "Error!");
        ASSERT_TRUE(seen.shown);
        // This alone proves little, as text() gives back the string that was set, however it is
        // drawn.
        EXPECT_EQ(seen.text, text);
        // If the label were not found, both sizes would keep their invalid default and compare
        // equal, so the test needs this check.
        EXPECT_TRUE(shown.isValid());
        EXPECT_EQ(shown, literal);
    }
}

} // namespace
} // namespace velocitor
