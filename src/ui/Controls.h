#pragma once

#include "ui/Twips.h"

#include <QFont>
#include <QString>
#include <QWidget>

#include <utility>

class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace velocitor {

// A control's place in its parent's client area, in twips.
struct TwipsRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// Creates a control with its name (also its objectName, so tests can find it) at its place.
template <typename Widget, typename... Args>
Widget* MakeControl(QWidget* parent, const char* name, TwipsRect place, Args&&... args) {
    auto* widget = new Widget(std::forward<Args>(args)..., parent);
    widget->setObjectName(QString::fromLatin1(name));
    SetTwipsGeometry(widget, place.left, place.top, place.width, place.height);
    return widget;
}

// The makers every window uses; each sets the name, the place and the caption. The controls
// that take the focus show it with a frame in the text colour, which the dark artwork does not
// swallow (the style's own mark is faint there, and on the default button absent).
QLabel* MakeLabel(QWidget* parent, const char* name, TwipsRect place, const QString& caption = {});
// A label drawn in the highlight-text colour, transparent, with narrower letters: for labels
// over a dark picture or a coloured bar.
QLabel* MakeBrightLabel(QWidget* parent, const char* name, TwipsRect place,
                        const QString& caption = {});
QLineEdit* MakeTextBox(QWidget* parent, const char* name, TwipsRect place);
// Locked: the user cannot type into it; the text is centred.
QLineEdit* MakeLockedTextBox(QWidget* parent, const char* name, TwipsRect place);
QPushButton* MakeButton(QWidget* parent, const char* name, TwipsRect place, const QString& caption);
QGroupBox* MakeFrame(QWidget* parent, const char* name, TwipsRect place, const QString& caption);
QRadioButton* MakeOptionButton(QWidget* parent, const char* name, TwipsRect place,
                               const QString& caption);
// A single-selection list whose order is the program's own, never Qt's.
QListWidget* MakeList(QWidget* parent, const char* name, TwipsRect place);

// The label that stands for a control (a text box, a list): the control is read by the
// label's caption, without the access-key mark and the colon ("Bookmark File:" reads as
// "Bookmark File"), and the label's access key moves the focus there.
void LabelFor(QLabel* caption, QWidget* control);

// Narrower letters, for captions a little wider than their places.
void UseNarrowFont(QWidget* control, QFont::Stretch stretch = QFont::SemiCondensed);

} // namespace velocitor
