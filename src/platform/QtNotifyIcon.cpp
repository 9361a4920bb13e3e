#include "platform/QtNotifyIcon.h"

#include <QSystemTrayIcon>

namespace velocitor {

namespace {
int32_t MouseMessageOf(QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        return MouseMessage::LeftDown;
    case QSystemTrayIcon::DoubleClick:
        return MouseMessage::LeftDoubleClick;
    case QSystemTrayIcon::Context:
        return MouseMessage::RightDown;
    case QSystemTrayIcon::MiddleClick:
        return MouseMessage::MiddleDown;
    case QSystemTrayIcon::Unknown:
        break;
    }
    return MouseMessage::Move;
}
} // namespace

QtNotifyIcon::QtNotifyIcon(QIcon icon) : icon_(std::move(icon)) {}

QtNotifyIcon::~QtNotifyIcon() {
    Remove();
}

bool QtNotifyIcon::Add(const NotifyIconData& record, Callback callback) {
    if (trayIcon_ != nullptr || !QSystemTrayIcon::isSystemTrayAvailable()) {
        return false;
    }
    trayIcon_ = std::make_unique<QSystemTrayIcon>(icon_);
    if ((record.uFlags & NotifyIconData::NifTip) != 0) {
        trayIcon_->setToolTip(QString::fromLocal8Bit(TipOf(record)));
    }
    if ((record.uFlags & NotifyIconData::NifMessage) != 0 && callback) {
        // Queued: the owner may remove the icon in its handler, which must not happen while
        // the icon's own mouse event is still being delivered.
        QObject::connect(
            trayIcon_.get(), &QSystemTrayIcon::activated, trayIcon_.get(),
            [callback = std::move(callback)](QSystemTrayIcon::ActivationReason reason) {
                callback(MouseMessageOf(reason));
            },
            Qt::QueuedConnection);
    }
    trayIcon_->show();
    if (!trayIcon_->isVisible()) {
        trayIcon_.reset();
        return false;
    }
    return true;
}

void QtNotifyIcon::Remove() {
    if (trayIcon_ == nullptr) {
        return;
    }
    trayIcon_->hide();
    trayIcon_.reset();
}

} // namespace velocitor
