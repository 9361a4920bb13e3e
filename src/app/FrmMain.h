#pragma once

#include "app/AppContext.h"
#include "core/HostDatabase.h"

#include <QPointer>
#include <QWidget>

class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;

namespace velocitor {

class FrmTrayIcon;
class FrmVerifyAll;

// The start-up window and the program's hub: the Go action (add, modify or delete one
// server) and the buttons that open every other window. It owns what the windows share:
// the host database (LstHosts, LstOutput), the hidden label IsFromVerify and NetControl.
class FrmMain : public QWidget {
    Q_OBJECT

public:
    explicit FrmMain(AppContext& context, QWidget* parent = nullptr);
    ~FrmMain() override;

    AppContext& Context() { return context_; }
    HostDatabase& Database() { return database_; }
    TextList& LstHosts() { return database_.LstHosts; }
    TextList& LstOutput() { return database_.LstOutput; }
    IResolver& NetControl() { return context_.resolver; }

    // Start-up: reads the argument text, loads the host database and shows the window.
    void Form_Load();
    // True when the argument text was exactly "/tray".
    bool StartedToTray() const { return startedToTray_; }

    void CmdExecute_Click();
    void CmdExit_Click();
    void CmdViewSites_Click();
    void CmdVerifyAll_Click();

    // The loaded verify-all window, or nullptr.
    FrmVerifyAll* VerifyAllWindow() const;
    // Hides the window behind the notification-area icon.
    void CmdTrayIcon_Click();

    QLabel* Label1;
    QLineEdit* TxtDomain;
    QPushButton* CmdExecute;
    QGroupBox* FraAction;
    QRadioButton* BtnAdd;
    QRadioButton* BtnDelete;
    QPushButton* CmdImport;
    QPushButton* CmdViewSites;
    QPushButton* CmdAbout;
    QPushButton* CmdUpdate;
    QPushButton* CmdHelp;
    QPushButton* CmdVerifyAll;
    QPushButton* CmdExit;
    QPushButton* CmdTrayIcon;
    QLabel* IsFromVerify;
    QMenu* ImportMenu;
    QAction* ImportNetscape;
    QAction* ImportInternetExplorer;

signals:
    // The window was unloaded (Exit or the close box).
    void Unloaded();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void DisableMainControls();

    AppContext& context_;
    HostDatabase database_;
    bool startedToTray_ = false;
    QPointer<FrmVerifyAll> verifyAll_;
    // The tray window while it is loaded; FrmTrayIcon loads and unloads it.
    QPointer<FrmTrayIcon> trayIcon_;
    friend class FrmTrayIcon;
};

} // namespace velocitor
