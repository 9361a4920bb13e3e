#pragma once

#include "platform/BlockedWait.h"
#include "platform/NotifyIcon.h"

#include <QIcon>
#include <memory>
#include <utility>

class QSystemTrayIcon;

namespace velocitor {

// The notification icon as a QSystemTrayIcon. Its activations are handed on as the mouse
// messages the icon would send: Trigger 513, DoubleClick 515, Context 516, MiddleClick 519,
// anything else 512. A double click reaches Qt as Trigger followed by DoubleClick, so the
// owner sees 513 then 515, as from the press and the double click of the original icon.
//
// Notification areas on D-Bus (StatusNotifierItem: KDE, GNOME with AppIndicator, Wayland
// panels) report a click as an activation and never as a double click. There the activation
// (Trigger) is handed on as the double click 515, so that the icon can bring a window back.
// While a busy step is active (blockedWait), activations are dropped.
class QtNotifyIcon : public INotifyIcon {
public:
    QtNotifyIcon(QIcon icon, IBlockedWait& blockedWait);
    ~QtNotifyIcon() override;

    // False when there is no notification area, and, on D-Bus, when the watcher does not
    // list the icon soon after it was shown.
    bool Add(const NotifyIconData& record, Callback callback) override;
    void Remove() override;

    // True when the icon shows on a StatusNotifierItem host (what Qt checks to choose it).
    static bool StatusNotifierHostRegistered();

private:
    QIcon icon_;
    IBlockedWait& blockedWait_;
    std::unique_ptr<QSystemTrayIcon> trayIcon_;
};

// Makes QtNotifyIcon icons showing the given picture: what main() puts into the context.
class QtNotifyIconFactory : public INotifyIconFactory {
public:
    QtNotifyIconFactory(QIcon icon, IBlockedWait& blockedWait)
        : icon_(std::move(icon)), blockedWait_(blockedWait) {}
    std::unique_ptr<INotifyIcon> Create() override {
        return std::make_unique<QtNotifyIcon>(icon_, blockedWait_);
    }

private:
    QIcon icon_;
    IBlockedWait& blockedWait_;
};

} // namespace velocitor
