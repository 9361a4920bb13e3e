#pragma once

#include <QElapsedTimer>
#include <QString>

#include <functional>

class QLabel;

namespace velocitor {

// A label that a long step updates for every line, file or name. The screen is refreshed at
// most about 60 times a second (each refresh also lets the windows repaint and answer the
// desktop); texts in between are not drawn, and Flush() always shows the last one.
class ThrottledLabel {
public:
    explicit ThrottledLabel(QLabel* label);

    // makeText is called only when its text is to be shown.
    void Set(std::function<QString()> makeText);
    // Before a step that waits (a lookup): the text is set at once, so that every repaint
    // meanwhile shows it; the screen is refreshed at the usual pace.
    void SetBeforeWait(const QString& text);
    // Shows the text now, whatever the time.
    void SetNow(const QString& text);
    void Flush();
    // Between updates: lets the windows repaint and answer the desktop, at the same pace.
    void KeepAlive();

private:
    void Show(const QString& text);

    QLabel* label_;
    QElapsedTimer sinceRefresh_;
    std::function<QString()> pending_;
};

} // namespace velocitor
