#pragma once

#include <QString>

class QIcon;
class QWidget;

namespace velocitor {

// The program's dark look: black background (with a picture, if given, scaled to the
// client area), light text on labels, frames and option buttons, and the program's icon.
void ApplyDarkLook(QWidget* window, const QString& pictureResource = {});

// A frame in the text colour around the control while it has the focus, plain to see on the
// dark look (the makers of focusable controls give every one of them this frame).
void DrawFocusFrame(QWidget* control);

// The program's icon, as every window shows it.
QIcon ProgramIcon();

} // namespace velocitor
