#pragma once

#include "platform/NotifyIconData.h"

#include <QWidget>
#include <memory>

class QLabel;

namespace velocitor {

class INotifyIcon;
class INotifyIconFactory;

// The never-shown window that owns the program's notification-area icon. It exists only while
// the program sits in the notification area: loading it adds the icon; a double-click on the
// icon asks for the window that went there to come back and unloads it again. FrmMain loads
// it and answers RestoreRequested.
class FrmTrayIcon : public QWidget {
    Q_OBJECT

public:
    explicit FrmTrayIcon(INotifyIconFactory& notifyIcons);
    ~FrmTrayIcon() override;

    // Fills the icon record and adds the icon; false when the icon could not be added (no
    // notification area).
    bool Form_Load();
    // The icon's mouse message: X carries the message number in twips (Y, Button and Shift
    // are not used).
    void pichook_MouseMove(int button, int shift, double x, double y);
    // Removes the icon and destroys the window (later: it may be in its own handler).
    void Unload();

    // The record the window holds for the icon (the tests compare it with the one added).
    const NotifyIconData& IconRecord() const { return record_; }
    bool IsUnloaded() const { return unloaded_; }

    QWidget* pichook;
    QLabel* Label1;

signals:
    // The double-click: bring back the window that went to the notification area.
    void RestoreRequested();

private:
    void CreateControls();

    INotifyIconFactory& notifyIcons_;
    std::unique_ptr<INotifyIcon> icon_;
    NotifyIconData record_;
    bool busy_ = false;
    bool unloaded_ = false;
};

} // namespace velocitor
