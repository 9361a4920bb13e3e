#pragma once

#include <QString>

class QIcon;
class QWidget;

namespace velocitor {

// The program's dark look: black background (with a picture, if given, scaled to the
// client area), light text on labels, frames and option buttons, and the program's icon.
void ApplyDarkLook(QWidget* window, const QString& pictureResource = {});

// A frame in the text colour around the control while it has the focus: for controls the
// style draws no focus for (a label that works as a link).
void DrawFocusFrame(QWidget* control);

// The program's icon, as every window shows it.
QIcon ProgramIcon();

} // namespace velocitor
