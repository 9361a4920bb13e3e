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
// The control is about to lose the focus for a moment only (a step that disables it and may
// give the focus back before events are next handled): its frame goes when events are next
// handled, before the window paints, unless the focus is back by then. A frame hidden and shown
// again asks the X server where the pointer is.
void HoldFocusFrame(QWidget* control);

// The program's icon, as every window shows it.
QIcon ProgramIcon();

} // namespace velocitor
