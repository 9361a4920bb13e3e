/*
 * Translates a Windows-style flags value into a Qt message box, waits for the answer and
 * translates the clicked button back into a result code. The flags are read as separate bit groups
 * for icon, buttons and default button, and the button group is read again when no known button
 * was clicked.
 */
#include "platform/QtMessageBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace velocitor {

int QtMessageBox::Show(const std::string& text, int flags, const std::string& title) {
    QWidget* parent = parent_ ? parent_.data() : QApplication::activeWindow();
    QMessageBox box(parent);
    box.setWindowTitle(QString::fromStdString(title.empty() ? ProgramTitle : title));
    // The text often holds what the user typed: never read it as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(QString::fromStdString(text));

    // Bits 4 to 6 choose one icon as a number, so they are compared whole and not bit by bit.
    switch (flags & 0x70) {
    case Mb::Critical:
        box.setIcon(QMessageBox::Critical);
        break;
    case Mb::Question:
        box.setIcon(QMessageBox::Question);
        break;
    case Mb::Exclamation:
        box.setIcon(QMessageBox::Warning);
        break;
    case Mb::Information:
        box.setIcon(QMessageBox::Information);
        break;
    default:
        box.setIcon(QMessageBox::NoIcon);
        break;
    }

    // Buttons in the order Windows shows them; the default-button flag counts from the left.
    QList<QMessageBox::StandardButton> buttons;
    // The button that the Escape key stands for: the declining one where there is a choice,
    // otherwise OK.
    QMessageBox::StandardButton escape = QMessageBox::Ok;
    switch (flags & 0x07) {
    case Mb::OkCancel:
        buttons = {QMessageBox::Ok, QMessageBox::Cancel};
        escape = QMessageBox::Cancel;
        break;
    case Mb::YesNo:
        buttons = {QMessageBox::Yes, QMessageBox::No};
        escape = QMessageBox::No;
        break;
    // Button sets other than the two above are shown with OK alone.
    default:
        buttons = {QMessageBox::Ok};
        escape = QMessageBox::Ok;
        break;
    }
    for (auto button : buttons) {
        box.addButton(button);
    }
    // Bits 8 and 9 give the index: 0x100 gives 1, which is No in a Yes/No box. An index past the
    // last button falls back to the first.
    qsizetype defaultIndex = (flags & 0x300) >> 8;
    box.setDefaultButton(buttons.value(defaultIndex, buttons.front()));
    box.setEscapeButton(escape);

    box.exec();
    switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Ok:
        return MbResult::Ok;
    case QMessageBox::Cancel:
        return MbResult::Cancel;
    case QMessageBox::Yes:
        return MbResult::Yes;
    case QMessageBox::No:
        return MbResult::No;
    default:
        // Closed some other way: the answer that does nothing.
        return (flags & 0x07) == Mb::YesNo      ? MbResult::No
               : (flags & 0x07) == Mb::OkCancel ? MbResult::Cancel
                                                : MbResult::Ok;
    }
}

} // namespace velocitor
