#pragma once

#include <QWidget>

#include <cstdint>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace velocitor {

class HostDatabase;
class IMessageBox;
class VerifyRun;

// The verify-all window: re-resolves every host entry, one per tick of Wait, shows each
// entry and counts the entries that were correct, fixed or failed. The run's rules (which
// entry is next, the new database, the copy of the old one) are VerifyRun's; the window keeps
// the timer and the controls. Closing the window early writes the database back whole.
class FrmVerifyAll : public QWidget {
    Q_OBJECT

public:
    FrmVerifyAll(HostDatabase& database, VerifyRun& run, IMessageBox& messageBox);
    ~FrmVerifyAll() override;

    void CmdBegin_Click();
    void Wait_Timer();
    void CmdExit_Click();
    // Asks for the window to go to the notification area; a run in progress goes on.
    void CmdTray_Click();

    // True from a successful Start until the hosts file holds a whole database again.
    bool Running() const;
    // The percent bar's left in twips; its pixel place is rounded, so the tests read this.
    int PercentBarLeft() const { return percentBarLeft_; }

    QLabel* Label2;
    QLabel* LblSite;
    QLineEdit* TxtSite;
    QLabel* LblCurIP;
    QLineEdit* TxtSIP;
    QLabel* LblActIP;
    QLineEdit* TxtAIP;
    QLabel* Label6;
    QLabel* Label7;
    QLabel* SitesCorrect;
    QLabel* Label9;
    QLabel* SitesFixed;
    QLabel* Label8;
    QLabel* SitesErrors;
    QLabel* PerCont;
    QLabel* PercentFigure;
    QWidget* PercentBar;
    QPushButton* CmdBegin;
    QPushButton* CmdExit;
    QPushButton* CmdTray;
    QTimer* Wait;

signals:
    // The Tray button: the switchboard sends the window to the notification area.
    void TrayRequested();
    // The Return button, after the window has closed.
    void Returned();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateControls();
    void ConnectHandlers();
    void Form_Unload();
    void VerifyNextEntry();
    void FinishRun();
    void SetPercent(int16_t percent);
    static void AddOne(QLabel* counter);

    HostDatabase& database_;
    VerifyRun& run_;
    IMessageBox& messageBox_;
    bool unloaded_ = false;
    int percentBarLeft_ = 0;
};

} // namespace velocitor
