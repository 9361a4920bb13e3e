#pragma once

#include <QString>

class QWidget;

namespace velocitor {

enum class MinimizeButton { No, Yes };

// The set-up every window shares: its name (also its objectName), caption and fixed client
// area in twips; a fixed border (title, system menu and close box, no maximise, a minimise
// button when asked); the dark look with the program's icon and the background picture (a
// resource; empty for plain black); and the 8-point dialog font that the twips places were
// laid out for (a larger one cuts captions off). A QDialog stays a dialog; any other widget
// becomes a top-level window. Screen readers get them as a dialog or a frame with the caption.
void SetUpFixedWindow(QWidget* window, const char* name, const QString& caption, int widthTwips,
                      int heightTwips, MinimizeButton minimizeButton = MinimizeButton::No,
                      const QString& picture = {});

// Escape does nothing in the window (a QDialog rejects on it): only its own buttons and its
// close box close it. Text boxes and other controls inside still see Escape first.
void IgnoreEscape(QWidget* window);

} // namespace velocitor
