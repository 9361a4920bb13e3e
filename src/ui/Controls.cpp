/*
 * Builds the windows' controls through MakeControl, then adds what each kind needs. Makers build
 * on one another: a locked text box is first an ordinary one, so it already has its focus frame.
 * LabelFor comes afterwards, once the label and its control both exist.
 */
#include "ui/Controls.h"

#include "ui/Accessibility.h"
#include "ui/Look.h"

#include <QApplication>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>

namespace velocitor {

QLabel* MakeLabel(QWidget* parent, const char* name, TwipsRect place, const QString& caption) {
    return MakeControl<QLabel>(parent, name, place, caption);
}

QLabel* MakeBrightLabel(QWidget* parent, const char* name, TwipsRect place,
                        const QString& caption) {
    auto* label = MakeLabel(parent, name, place, caption);
    QPalette palette = label->palette();
    // Without a colour group, setColor covers active, inactive and disabled alike, so the label
    // stays bright in all three states.
    palette.setColor(QPalette::WindowText,
                     QApplication::palette().color(QPalette::Active, QPalette::HighlightedText));
    label->setPalette(palette);
    label->setAutoFillBackground(false);
    UseNarrowFont(label);
    return label;
}

QLineEdit* MakeTextBox(QWidget* parent, const char* name, TwipsRect place) {
    auto* box = MakeControl<QLineEdit>(parent, name, place);
    // The focus frame becomes a child of the box's parent, so the box must have its parent by now.
    DrawFocusFrame(box);
    return box;
}

QLineEdit* MakeLockedTextBox(QWidget* parent, const char* name, TwipsRect place) {
    auto* box = MakeTextBox(parent, name, place);
    box->setReadOnly(true);
    box->setAlignment(Qt::AlignCenter);
    ReadAsReadOnlyText(box);
    return box;
}

QPushButton* MakeButton(QWidget* parent, const char* name, TwipsRect place,
                        const QString& caption) {
    auto* button = MakeControl<QPushButton>(parent, name, place, caption);
    DrawFocusFrame(button);
    return button;
}

QGroupBox* MakeFrame(QWidget* parent, const char* name, TwipsRect place, const QString& caption) {
    return MakeControl<QGroupBox>(parent, name, place, caption);
}

QRadioButton* MakeOptionButton(QWidget* parent, const char* name, TwipsRect place,
                               const QString& caption) {
    auto* button = MakeControl<QRadioButton>(parent, name, place, caption);
    DrawFocusFrame(button);
    return button;
}

QListWidget* MakeList(QWidget* parent, const char* name, TwipsRect place) {
    auto* list = MakeControl<QListWidget>(parent, name, place);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSortingEnabled(false);
    DrawFocusFrame(list);
    return list;
}

void LabelFor(QLabel* caption, QWidget* control) {
    caption->setBuddy(control);
    QString name = caption->text();
    // Drops an ampersand unless another follows it: "&File:" gives "File:", and "Save && Load"
    // keeps one, as the label shows it.
    name.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    if (name.endsWith(QLatin1Char(':'))) {
        name.chop(1);
    }
    // Trimmed last, so "Name :" gives "Name". This is a copy: a later change of the caption does
    // not reach it.
    control->setAccessibleName(name.trimmed());
}

void UseNarrowFont(QWidget* control, QFont::Stretch stretch) {
    QFont narrow = control->font();
    // Family and size stay as the control has them now.
    narrow.setStretch(stretch);
    control->setFont(narrow);
}

} // namespace velocitor
