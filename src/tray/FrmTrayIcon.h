#pragma once

#include "core/NotifyIconData.h"

#include <QWidget>
#include <memory>

class QLabel;

namespace velocitor {

class FrmMain;
class IMessageBox;
class INotifyIcon;

// The never-shown window that owns the program's notification-area icon. It exists only while
// the program sits in the notification area: loading it adds the icon, a double-click on the
// icon brings back the window that went there and unloads it again.
class FrmTrayIcon : public QWidget {
    Q_OBJECT

public:
    // Load FrmTrayIcon: a tray window that is already loaded is kept. Returns null when the
    // icon could not be added (no notification area); no tray window is loaded then, and the
    // caller keeps its window visible.
    static FrmTrayIcon* Load(FrmMain& frmMain);
    // The loaded tray window, or null.
    static FrmTrayIcon* Loaded(FrmMain& frmMain);
    static void UnloadIfLoaded(FrmMain& frmMain);

    ~FrmTrayIcon() override;

    // The icon's mouse message: X carries the message number in twips (Y, Button and Shift
    // are not used).
    void pichook_MouseMove(int button, int shift, double x, double y);
    // Removes the icon and destroys the window (later: it may be in its own handler).
    void Unload();

    const NotifyIconData& IconRecord() const { return record_; }
    bool IsUnloaded() const { return unloaded_; }

    QWidget* pichook;
    QLabel* Label1;

signals:
    void Unloaded();

private:
    explicit FrmTrayIcon(FrmMain& frmMain);
    // Fills the icon record and adds the icon; false when the icon could not be added.
    bool Form_Load();
    void RestoreWindow();

    FrmMain& frmMain_;
    std::unique_ptr<INotifyIcon> icon_;
    NotifyIconData record_;
    bool busy_ = false;
    bool iconAdded_ = false;
    bool unloaded_ = false;
};

// Tells the user that the program cannot hide behind its icon; the caller keeps a window
// visible, so the program is never left with no window and no icon.
void ReportNoNotificationArea(IMessageBox& messageBox);

} // namespace velocitor
