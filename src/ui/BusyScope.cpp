#include "ui/BusyScope.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <vector>

namespace velocitor {

namespace {

bool IsUserInput(const QEvent* event) {
    if (event->isInputEvent()) {
        return true;
    }
    switch (event->type()) {
    case QEvent::InputMethod:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

bool IsParentOf(const QWidget* window, const QWidget* child) {
    for (const QWidget* parent = child ? child->parentWidget() : nullptr; parent != nullptr;
         parent = parent->parentWidget()) {
        if (parent == window) {
            return true;
        }
    }
    return false;
}

// Takes the user's input away from the windows that were visible when the step began.
class BusyFilter : public QObject {
public:
    struct Blocked {
        QPointer<QWidget> window;
        QPointer<QWidget> focus;
    };

    BusyFilter(QWidget* exempt, QWidget* leaveEnabled) {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            const Qt::WindowType type = window->windowType();
            if (!window->isVisible() || window == exempt || type == Qt::Popup ||
                type == Qt::ToolTip || type == Qt::SplashScreen) {
                continue;
            }
            blocked_.push_back({window, window->focusWidget()});
        }
        qApp->installEventFilter(this);
        // Disabling moves the keyboard focus away; it is given back at the end.
        for (const Blocked& blocked : blocked_) {
            // Disabling a window disables its child windows too: an exempt one stays usable.
            if (blocked.window->isEnabled() && blocked.window != leaveEnabled &&
                !IsParentOf(blocked.window, exempt)) {
                blocked.window->setEnabled(false);
                disabled_.push_back(blocked.window);
            }
        }
    }

    // Gives the windows back their controls and focus; input stays blocked until the filter
    // goes.
    void Restore() {
        for (const QPointer<QWidget>& window : disabled_) {
            if (window != nullptr) {
                window->setEnabled(true);
            }
        }
        disabled_.clear();
        for (const Blocked& blocked : blocked_) {
            if (blocked.window != nullptr && blocked.focus != nullptr &&
                blocked.window->focusWidget() == nullptr && blocked.focus->isEnabled() &&
                blocked.focus->isVisible()) {
                blocked.focus->setFocus(Qt::OtherFocusReason);
            }
        }
    }

    ~BusyFilter() override {
        qApp->removeEventFilter(this);
        Restore();
        // The close box the user pressed meanwhile acts now, once the step's handler is done.
        for (const QPointer<QWidget>& window : closeAsked_) {
            if (window != nullptr) {
                QMetaObject::invokeMethod(
                    window, [window] { window->close(); }, Qt::QueuedConnection);
            }
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Close) {
            // Only the widget tells the close box (spontaneous) from the program's own close():
            // its window sees both as spontaneous.
            if (!event->spontaneous() || !watched->isWidgetType() ||
                !static_cast<QWidget*>(watched)->isWindow()) {
                return false;
            }
            QWidget* window = BlockedWindowOf(watched);
            if (window == nullptr) {
                return false;
            }
            if (std::find(closeAsked_.begin(), closeAsked_.end(), window) == closeAsked_.end()) {
                closeAsked_.emplace_back(window);
            }
            event->ignore();
            return true;
        }
        if (IsUserInput(event) && BlockedWindowOf(watched) != nullptr) {
            event->accept();
            return true;
        }
        return false;
    }

private:
    // The blocked window that an event for this object belongs to, or null.
    QWidget* BlockedWindowOf(QObject* object) const {
        if (object->isWidgetType()) {
            QWidget* window = static_cast<QWidget*>(object)->window();
            for (const Blocked& blocked : blocked_) {
                if (blocked.window == window) {
                    return window;
                }
            }
            return nullptr;
        }
        if (object->isWindowType()) {
            for (const Blocked& blocked : blocked_) {
                if (blocked.window != nullptr && blocked.window->windowHandle() == object) {
                    return blocked.window;
                }
            }
        }
        return nullptr;
    }

    std::vector<Blocked> blocked_;
    std::vector<QPointer<QWidget>> disabled_;
    std::vector<QPointer<QWidget>> closeAsked_;
};

int depth = 0;
BusyFilter* filter = nullptr;

} // namespace

BusyScope::BusyScope(QWidget* exempt) : BusyScope(exempt, nullptr) {}

BusyScope::BusyScope(LeaveEnabled leave) : BusyScope(nullptr, leave.window) {}

BusyScope::BusyScope(QWidget* exempt, QWidget* leaveEnabled) {
    if (qApp == nullptr || depth++ > 0) {
        return;
    }
    outermost_ = true;
    filter = new BusyFilter(exempt, leaveEnabled);
}

BusyScope::~BusyScope() {
    if (qApp == nullptr) {
        return;
    }
    if (outermost_) {
        // Enabled again first, so that a short step never shows its disabled look. Then the
        // input that is still on its way (the step may have blocked without yielding) is
        // taken in and dropped before the windows take input again.
        filter->Restore();
        QGuiApplication::sync();
        delete filter;
        filter = nullptr;
    }
    --depth;
}

bool BusyScope::IsActive() {
    return filter != nullptr;
}

void BusyScope::ProcessEvents() {
    if (filter != nullptr) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

} // namespace velocitor
