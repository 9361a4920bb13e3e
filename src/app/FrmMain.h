#pragma once

#include "app/AppContext.h"
#include "core/HostDatabase.h"
#include "core/VerifyRun.h"
#include "ui/StepControls.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <array>
#include <memory>

class QAction;
class QDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;

namespace velocitor {

class FrmTrayIcon;
class IFtpClient;
class FrmVerifyAll;

// The start-up window and the program's switchboard: the Go action (add, modify or delete one
// server) and the buttons that open every other window. It is the only window that knows the
// others: it opens them, hides itself while a modeless one is open, sends itself or the
// verify-all window to the notification area and restores them. It owns what the windows
// share: the host database (LstHosts), the verify-all run (LstOutput), the hidden label
// IsFromVerify; NetControl and the FTP client FTP come with the context.
class FrmMain : public QWidget {
    Q_OBJECT

public:
    explicit FrmMain(AppContext& context, QWidget* parent = nullptr);
    ~FrmMain() override;

    // What the windows share through the switchboard; the tests read it as a window would.
    HostDatabase& Database() { return database_; }
    const TextList& LstHosts() const { return database_.Hosts(); }
    // The FTP client control FTP: its session outlives the update window.
    IFtpClient& FTP() { return context_.ftp; }
    TextList& LstOutput() { return verifyRun_.LstOutput; }
    VerifyRun& VerifyAllRun() { return verifyRun_; }

    // Start-up: reads the argument text, loads the host database and shows the window.
    void Form_Load();

    void CmdExecute_Click();
    void CmdExit_Click();
    void CmdViewSites_Click();
    // Net Update: the update window, modal, over this window's FTP client.
    void CmdUpdate_Click();
    void CmdVerifyAll_Click();
    void CmdHelp_Click();
    void CmdAbout_Click();
    // Pops up ImportMenu at the lower left corner of the Import button.
    void CmdImport_Click();
    void ImportNetscape_Click();
    void ImportInternetExplorer_Click();
    // Hides the window behind the notification-area icon.
    void CmdTrayIcon_Click();

    // ---- The switchboard ------------------------------------------------------------------
    // Shows a modeless window (verify-all, the importers) in the middle of the screen and
    // hides this one while it is open; when the window is closed (its close event accepted)
    // this one is shown again. Showing a window that is already open only brings it up.
    void ShowModeless(QWidget* window);
    // Runs a dialog modally over this window, which stays visible; its result.
    int ShowModal(QDialog* dialog);
    // Sends a window (this one or the verify-all window) to the notification area: loads the
    // tray window and hides the window. Without a notification area the user is told and the
    // window stays; false then.
    bool SendToTray(QWidget* window);
    // A double-click on the icon: shows the verify-all window when IsFromVerify reads "1"
    // (and that window is open), this window otherwise.
    void RestoreFromTray();

    // A second start of the program asked for the window: brings up the window the user
    // works in (a modal one first), from the notification area too.
    void ShowOnRequest();

    // The loaded verify-all window / tray window, or nullptr (the tests reach the windows
    // that the switchboard opened through these).
    FrmVerifyAll* VerifyAllWindow() const;
    FrmTrayIcon* TrayIconWindow() const;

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
    class ModelessWatch;

    void CreateControls();
    void ConnectHandlers();
    // EnableMainControls of the module HostActions (see core/HostDatabase.h): only the Go
    // action calls it, on this window's own controls. Disabling takes the same controls.
    void EnableMainControls();
    void DisableMainControls();
    // The Go action once its controls are disabled.
    void RunGoAction();
    std::array<QWidget*, 12> MainControls() const;
    // Load FrmTrayIcon: null when the icon could not be added (no notification area).
    FrmTrayIcon* LoadTrayIcon();
    void UnloadTrayIcon();
    void ModelessClosed(QWidget* window);

    AppContext& context_;
    std::unique_ptr<IHostsStore> store_;
    HostDatabase database_;
    VerifyRun verifyRun_;
    bool startedToTray_ = false; // the argument text was exactly "/tray"
    QPointer<FrmVerifyAll> verifyAll_;
    QPointer<FrmTrayIcon> trayIcon_;
    // Modeless windows that are open; they go with this window.
    QList<QPointer<QWidget>> modeless_;
    // The main controls while the Go has them disabled.
    StepControls goControls_;
};

} // namespace velocitor
