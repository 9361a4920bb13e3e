/*
 * Shows one notification-area icon through Qt and hands its activations to the owner as mouse
 * message numbers. Add first asks the session bus whether a StatusNotifier host is present; that
 * answer decides how a click is translated and whether Add waits for the watcher to list the icon.
 * Watcher queries block with a time limit, and a failed one counts as "no". Remove ends the icon
 * and may be followed by another Add.
 */
#include "platform/QtNotifyIcon.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QSystemTrayIcon>
#include <QThread>

namespace velocitor {

namespace {

const QString WatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString WatcherPath = QStringLiteral("/StatusNotifierWatcher");
constexpr int WatcherCallTimeoutMs = 1000;
// How long the watcher may take to list a new icon before the add counts as failed.
constexpr int RegistrationTimeoutMs = 2000;

// The same Trigger becomes 515 when activationIsDoubleClick is set and 513 otherwise. Reasons
// without a button end as Move.
int32_t MouseMessageOf(QSystemTrayIcon::ActivationReason reason, bool activationIsDoubleClick) {
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        return activationIsDoubleClick ? MouseMessage::LeftDoubleClick : MouseMessage::LeftDown;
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

// An invalid QVariant stands for an error, a time-out or an empty reply; callers then read it as
// false or as an empty list.
QVariant WatcherProperty(const QDBusConnection& bus, const QString& name) {
    QDBusMessage get = QDBusMessage::createMethodCall(
        WatcherService, WatcherPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    // The watcher's interface has the same name as its service, so one constant serves for both.
    get.setArguments({WatcherService, name});
    const QDBusMessage reply = bus.call(get, QDBus::Block, WatcherCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return {};
    }
    // Get wraps its value in a D-Bus variant, which is unpacked here.
    return reply.arguments().constFirst().value<QDBusVariant>().variant();
}

// The watcher lists an item as its service name, optionally followed by its object path.
bool WatcherListsItemOfThisProcess(const QDBusConnection& bus) {
    const QStringList items =
        WatcherProperty(bus, QStringLiteral("RegisteredStatusNotifierItems")).toStringList();
    for (const QString& item : items) {
        // ":1.52/StatusNotifierItem" gives ":1.52"; a name without a slash stays whole.
        const QString service = item.section(QLatin1Char('/'), 0, 0);
        const QDBusReply<uint> pid = bus.interface()->servicePid(service);
        // The bus tells which process owns the name. Any icon of this process counts, not just the
        // one being added.
        if (pid.isValid() && pid.value() == QCoreApplication::applicationPid()) {
            return true;
        }
    }
    return false;
}

// Asks at least once, then about every 20 ms until the time is up. The calling thread is blocked
// meanwhile.
bool WaitUntilListed(const QDBusConnection& bus) {
    const QDeadlineTimer deadline(RegistrationTimeoutMs);
    for (;;) {
        if (WatcherListsItemOfThisProcess(bus)) {
            return true;
        }
        if (deadline.hasExpired()) {
            return false;
        }
        QThread::msleep(20);
    }
}

} // namespace

QtNotifyIcon::QtNotifyIcon(QIcon icon, IBlockedWait& blockedWait)
    : icon_(std::move(icon)), blockedWait_(blockedWait) {}

QtNotifyIcon::~QtNotifyIcon() {
    Remove();
}

bool QtNotifyIcon::StatusNotifierHostRegistered() {
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()->isServiceRegistered(WatcherService)) {
        return false;
    }
    return WatcherProperty(bus, QStringLiteral("IsStatusNotifierHostRegistered")).toBool();
}

bool QtNotifyIcon::Add(const NotifyIconData& record, Callback callback) {
    // A second Add without Remove is refused and leaves the present icon as it is.
    if (trayIcon_ != nullptr || !QSystemTrayIcon::isSystemTrayAvailable()) {
        return false;
    }
    // Found out before the icon is shown and copied into the handler, so the meaning of a click
    // stays fixed for this icon's life.
    const bool onDBus = StatusNotifierHostRegistered();
    trayIcon_ = std::make_unique<QSystemTrayIcon>(icon_);
    if ((record.uFlags & NotifyIconData::NifTip) != 0) {
        trayIcon_->setToolTip(QString::fromLocal8Bit(TipOf(record)));
    }
    if ((record.uFlags & NotifyIconData::NifMessage) != 0 && callback) {
        // Queued: the owner may remove the icon in its handler, which must not happen while
        // the icon's own event is still being delivered. Whether input is blocked is decided
        // when the activation arrives, not when it is handed on.
        QSystemTrayIcon* trayIcon = trayIcon_.get();
        // The icon is also the context of the connection and of the queued call, so destroying it
        // drops messages still waiting and callback is not run after Remove. blockedWait is held
        // by reference and must outlive the icon.
        QObject::connect(
            trayIcon, &QSystemTrayIcon::activated, trayIcon,
            [trayIcon, onDBus, &blockedWait = blockedWait_,
             callback = std::move(callback)](QSystemTrayIcon::ActivationReason reason) {
                if (blockedWait.Active()) {
                    return;
                }
                const int32_t message = MouseMessageOf(reason, onDBus);
                QMetaObject::invokeMethod(
                    trayIcon, [callback, message] { callback(message); }, Qt::QueuedConnection);
            });
    }
    trayIcon_->show();
    // An icon that did not appear is destroyed again, so a failed Add leaves nothing behind and
    // can be repeated.
    if (!trayIcon_->isVisible() || (onDBus && !WaitUntilListed(QDBusConnection::sessionBus()))) {
        trayIcon_.reset();
        return false;
    }
    return true;
}

// Does nothing without an icon, so the destructor can call it after the owner already has.
void QtNotifyIcon::Remove() {
    if (trayIcon_ == nullptr) {
        return;
    }
    trayIcon_->hide();
    trayIcon_.reset();
}

} // namespace velocitor
