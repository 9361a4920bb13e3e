#pragma once

#include <QString>

class QAbstractItemView;
class QLabel;
class QLineEdit;
class QWidget;

namespace velocitor {

// What a screen reader hears, given where the control is made. The windows' own role (frame or
// dialog, with the caption as name) comes from InstallAccessibility, which the fixed-window
// set-up calls.

// Installs the program's accessibility factory once: top-level windows read as frames (a plain
// QWidget would read as a nameless "filler") or dialogs, controls and windows kept out of the
// tree stay out.
void InstallAccessibility();

// A name (and a description, where the caption does not say what the control is for).
void SetAccessibleText(QWidget* control, const QString& name, const QString& description = {});

// A label that shows a changing value: it reads as "<caption> <value>" (say "Errors: 3") and
// every new value reaches the screen reader as a name change.
void ReadWithCaption(QLabel* value, const QString& caption);

// A label that works as a link (it takes the focus and opens with Space or Enter): read as a
// link that can be pressed.
void ReadAsLink(QLabel* label);

// A picture that shows a run's progress (controls of its own inside): read as a progress bar
// from 0 to 100, whose value SetAccessibleProgress sets.
void ReadAsProgressBar(QLabel* picture);
void SetAccessibleProgress(QWidget* progressBar, int percent);

// A text box that the program fills and the user only reads: read-only text, not an editable
// one (Qt reads a read-only QLineEdit as "editable" too).
void ReadAsReadOnlyText(QLineEdit* box);

// A control kept hidden because canvas draws it (a picture of it that moves): read as showing
// whenever canvas is, at the place where canvas draws it.
void ReadAsDrawnBy(QWidget* control, QWidget* canvas);

// Qt marks a list's current item "focused" whether or not the list has the focus: the list
// gives up its current item while it has no focus and takes it back with the focus. The
// selection stays as it is.
void KeepCurrentItemOnlyWhileFocused(QAbstractItemView* list);

// A purely decorative control, or one the user never sees (also a window that is never shown):
// left out of the accessibility tree.
void HideFromAccessibility(QWidget* control);

} // namespace velocitor
