#include "tray/FrmTrayIcon.h"

#include "core/VersionText.h"
#include "platform/NotifyIcon.h"
#include "ui/Accessibility.h"
#include "ui/Controls.h"
#include "ui/Look.h"
#include "ui/Twips.h"

#include <QLabel>

namespace velocitor {

FrmTrayIcon::FrmTrayIcon(INotifyIconFactory& notifyIcons)
    : QWidget(nullptr, Qt::Tool | Qt::CustomizeWindowHint | Qt::MSWindowsFixedSizeDialogHint),
      notifyIcons_(notifyIcons) {
    setObjectName(QStringLiteral("FrmTrayIcon"));
    setWindowIcon(ProgramIcon());
    SetTwipsGeometry(this, 4440, 1800, 2880, 735);
    setFixedSize(size());
    CreateControls();
    // Never shown, it exists for pichook's native window: a screen reader must not find it.
    HideFromAccessibility(this);
}

void FrmTrayIcon::CreateControls() {
    pichook = MakeControl<QWidget>(this, "pichook", {2205, 135, 555, 465});
    Label1 = MakeLabel(this, "Label1", {180, 135, 1950, 465},
                       QStringLiteral("Tray Icon.  If you see this, please let us know!!!"));
    Label1->setWordWrap(true);
}

FrmTrayIcon::~FrmTrayIcon() {
    // Never leave a dead icon behind, whichever way the window goes.
    if (icon_ != nullptr) {
        icon_->Remove();
    }
}

bool FrmTrayIcon::Form_Load() {
    // The record carries 32-bit handles: the window of pichook owns the icon.
    const auto window = static_cast<uint32_t>(pichook->winId());
    const auto iconHandle = static_cast<uint32_t>(windowIcon().cacheKey());
    record_ = MakeNotifyIconData(window, iconHandle, ProgramNameAndVersion(VersionText::Program()));

    icon_ = notifyIcons_.Create();
    // The icon's messages reach pichook as a mouse move whose X is the message number in
    // twips, the way the window toolkit delivered the icon's callback message.
    const bool added = icon_->Add(record_, [this](int32_t mouseMessage) {
        pichook_MouseMove(0, 0, mouseMessage * TwipsPerPixelX(), 0);
    });
    hide();
    return added;
}

void FrmTrayIcon::pichook_MouseMove(int /*button*/, int /*shift*/, double x, double /*y*/) {
    const int32_t message = DecodeMouseMessage(x, TwipsPerPixelX());
    if (busy_ || unloaded_) {
        return;
    }
    busy_ = true;
    // Only the double-click acts; the press, movement and the right button do nothing.
    if (message == MouseMessage::LeftDoubleClick) {
        emit RestoreRequested();
        Unload();
    }
    busy_ = false;
}

void FrmTrayIcon::Unload() {
    if (unloaded_) {
        return;
    }
    unloaded_ = true;
    if (icon_ != nullptr) {
        icon_->Remove();
    }
    deleteLater();
}

} // namespace velocitor
