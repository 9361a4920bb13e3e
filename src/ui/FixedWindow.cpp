#include "ui/FixedWindow.h"

#include "ui/Accessibility.h"
#include "ui/Look.h"
#include "ui/Twips.h"

#include <QDialog>
#include <QEvent>
#include <QFont>
#include <QKeyEvent>
#include <QWidget>

namespace velocitor {

namespace {

// Takes the Escape that no control of the window used before the window itself sees it.
class EscapeFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->matches(QKeySequence::Cancel)) {
            event->accept();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void IgnoreEscape(QWidget* window) {
    window->installEventFilter(new EscapeFilter(window));
}

void SetUpFixedWindow(QWidget* window, const char* name, const QString& caption, int widthTwips,
                      int heightTwips, MinimizeButton minimizeButton, const QString& picture) {
    InstallAccessibility();
    Qt::WindowFlags flags = qobject_cast<QDialog*>(window) != nullptr ? Qt::Dialog : Qt::Window;
    flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
             Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint;
    if (minimizeButton == MinimizeButton::Yes) {
        flags |= Qt::WindowMinimizeButtonHint;
    }
    window->setWindowFlags(flags);
    window->setObjectName(QString::fromLatin1(name));
    window->setWindowTitle(caption);
    SetTwipsClientSize(window, widthTwips, heightTwips);
    ApplyDarkLook(window, picture);
    QFont dialogFont = window->font();
    dialogFont.setPointSize(8);
    // The captions are Latin text: shaping them again at every paint only adds kerning. Scripts
    // that need shaping still get it.
    dialogFont.setStyleStrategy(QFont::PreferNoShaping);
    window->setFont(dialogFont);
}

} // namespace velocitor
