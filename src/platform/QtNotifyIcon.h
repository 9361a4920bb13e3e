#pragma once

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
class QtNotifyIcon : public INotifyIcon {
public:
    explicit QtNotifyIcon(QIcon icon);
    ~QtNotifyIcon() override;

    bool Add(const NotifyIconData& record, Callback callback) override;
    void Remove() override;

private:
    QIcon icon_;
    std::unique_ptr<QSystemTrayIcon> trayIcon_;
};

// Makes QtNotifyIcon icons showing the given picture: what main() puts into the context.
class QtNotifyIconFactory : public INotifyIconFactory {
public:
    explicit QtNotifyIconFactory(QIcon icon) : icon_(std::move(icon)) {}
    std::unique_ptr<INotifyIcon> Create() override { return std::make_unique<QtNotifyIcon>(icon_); }

private:
    QIcon icon_;
};

} // namespace velocitor
