/*
 * Turns twips, 1440 to the inch, into pixels by the primary screen's logical resolution, and sizes
 * and places widgets with them. The resolution is read at each call, so widgets already placed do
 * not follow a change.
 */
#include "ui/Twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <cmath>

namespace velocitor {

namespace {
double DotsPerInch(bool horizontal) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return 96.0;
    }
    const double dpi = horizontal ? screen->logicalDotsPerInchX() : screen->logicalDotsPerInchY();
    // A zero here would make the twips per pixel infinite and every length zero pixels.
    return dpi > 0 ? dpi : 96.0;
}
} // namespace

double TwipsPerPixelX() {
    return 1440.0 / DotsPerInch(true);
}
double TwipsPerPixelY() {
    return 1440.0 / DotsPerInch(false);
}

int TwipsToPixelsX(int twips) {
    // At 96 dpi a pixel is 15 twips: 1000 twips give 66.67, rounded to 67.
    return static_cast<int>(std::lround(twips / TwipsPerPixelX()));
}
int TwipsToPixelsY(int twips) {
    return static_cast<int>(std::lround(twips / TwipsPerPixelY()));
}

void SetTwipsGeometry(QWidget* widget, int left, int top, int width, int height) {
    widget->setGeometry(TwipsToPixelsX(left), TwipsToPixelsY(top), TwipsToPixelsX(width),
                        TwipsToPixelsY(height));
}

void SetTwipsClientSize(QWidget* window, int width, int height) {
    window->setFixedSize(TwipsToPixelsX(width), TwipsToPixelsY(height));
}

void CentreOnScreen(QWidget* window) {
    const QScreen* screen =
        window->screen() != nullptr ? window->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return;
    }
    const QRect area = screen->availableGeometry();
    // Includes the title bar and borders, whose outer corner is what move() places.
    QRect frame = window->frameGeometry();
    frame.moveCenter(area.center());
    window->move(frame.topLeft());
}

} // namespace velocitor
