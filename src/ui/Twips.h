#pragma once

class QWidget;

namespace velocitor {

// Places and sizes are kept in twips (1/1440 inch), as the windows were designed; the
// screen's twips per pixel turns them into pixels (15 at 96 dpi).
double TwipsPerPixelX();
double TwipsPerPixelY();
int TwipsToPixelsX(int twips);
int TwipsToPixelsY(int twips);
void SetTwipsGeometry(QWidget* widget, int left, int top, int width, int height);
// Fixed client area of a window, in twips.
void SetTwipsClientSize(QWidget* window, int width, int height);
// Centres a top-level window on the screen it is on (the primary screen at first).
void CentreOnScreen(QWidget* window);

} // namespace velocitor
