#include "tray/FrmTrayIcon.h"

#include "Version.h"
#include "app/FrmMain.h"
#include "app/Look.h"
#include "app/Twips.h"
#include "platform/MessageBox.h"
#include "platform/NotifyIcon.h"
#include "platform/QtNotifyIcon.h"
#include "verify/FrmVerifyAll.h"

#include <QLabel>

namespace velocitor {

FrmTrayIcon::FrmTrayIcon(FrmMain& frmMain)
    : QWidget(nullptr, Qt::Tool | Qt::CustomizeWindowHint | Qt::MSWindowsFixedSizeDialogHint),
      frmMain_(frmMain) {
    setObjectName(QStringLiteral("FrmTrayIcon"));
    setWindowIcon(ProgramIcon());
    SetTwipsGeometry(this, 4440, 1800, 2880, 735);
    setFixedSize(size());

    pichook = new QWidget(this);
    pichook->setObjectName(QStringLiteral("pichook"));
    SetTwipsGeometry(pichook, 2205, 135, 555, 465);
    Label1 = new QLabel(QStringLiteral("Tray Icon.  If you see this, please let us know!!!"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    SetTwipsGeometry(Label1, 180, 135, 1950, 465);
}

FrmTrayIcon::~FrmTrayIcon() {
    // Never leave a dead icon behind, whichever way the window goes.
    if (icon_ != nullptr) {
        icon_->Remove();
    }
}

FrmTrayIcon* FrmTrayIcon::Loaded(FrmMain& frmMain) {
    FrmTrayIcon* tray = frmMain.trayIcon_.data();
    return tray != nullptr && !tray->unloaded_ ? tray : nullptr;
}

FrmTrayIcon* FrmTrayIcon::Load(FrmMain& frmMain) {
    if (FrmTrayIcon* loaded = Loaded(frmMain)) {
        return loaded;
    }
    // No parent: as a child window of the main window, the native window that pichook needs
    // would make Qt give native windows to all of the main window's controls. The main window
    // keeps it and destroys it with itself.
    auto* tray = new FrmTrayIcon(frmMain);
    frmMain.trayIcon_ = tray;
    if (!tray->Form_Load()) {
        tray->Unload();
        return nullptr;
    }
    return tray;
}

void FrmTrayIcon::UnloadIfLoaded(FrmMain& frmMain) {
    if (FrmTrayIcon* loaded = Loaded(frmMain)) {
        loaded->Unload();
    }
}

bool FrmTrayIcon::Form_Load() {
    // The record carries 32-bit handles: the window of pichook owns the icon.
    const auto window = static_cast<uint32_t>(pichook->winId());
    const auto iconHandle = static_cast<uint32_t>(windowIcon().cacheKey());
    record_ = MakeNotifyIconData(window, iconHandle, VersionMajor, VersionMinor);

    INotifyIconFactory* factory = frmMain_.Context().notifyIcons;
    icon_ = factory != nullptr ? factory->Create() : std::make_unique<QtNotifyIcon>(windowIcon());
    // The icon's messages reach pichook as a mouse move whose X is the message number in
    // twips, the way the window toolkit delivered the icon's callback message.
    iconAdded_ = icon_->Add(record_, [this](int32_t mouseMessage) {
        pichook_MouseMove(0, 0, mouseMessage * TwipsPerPixelX(), 0);
    });
    hide();
    return iconAdded_;
}

void FrmTrayIcon::pichook_MouseMove(int /*button*/, int /*shift*/, double x, double /*y*/) {
    const int32_t message = DecodeMouseMessage(x, TwipsPerPixelX());
    if (busy_ || unloaded_) {
        return;
    }
    busy_ = true;
    // Only the double-click acts; the press, movement and the right button do nothing.
    if (message == MouseMessage::LeftDoubleClick) {
        RestoreWindow();
        Unload();
    }
    busy_ = false;
}

void FrmTrayIcon::RestoreWindow() {
    QWidget* window = &frmMain_;
    if (frmMain_.IsFromVerify->text() == QLatin1String("1")) {
        if (QWidget* verifyAll = frmMain_.VerifyAllWindow()) {
            window = verifyAll;
        }
    }
    // A main window that was never shown (start with "/tray") is centred at its first show.
    const bool firstShow = window->windowHandle() == nullptr;
    window->show();
    if (firstShow) {
        CentreOnScreen(window);
    }
    window->raise();
    window->activateWindow();
}

void FrmTrayIcon::Unload() {
    if (unloaded_) {
        return;
    }
    unloaded_ = true;
    if (icon_ != nullptr) {
        icon_->Remove();
    }
    emit Unloaded();
    deleteLater();
}

void ReportNoNotificationArea(IMessageBox& messageBox) {
    messageBox.Show("The notification area is not available, so Velocitor stays in its window.",
                    Mb::OkOnly | Mb::Exclamation, "");
}

} // namespace velocitor
