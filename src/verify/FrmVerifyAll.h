#pragma once

#include <QWidget>

#include <cstdint>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace velocitor {

class FrmMain;
class HostDatabase;

// Percent done once the item at index is verified, of count items (header lines counted in
// both): (index + 1) / count in floating point, times 100, truncated.
int16_t VerifyPercent(int16_t index, int16_t count);
// Left edge of the grey bar, in twips, for a percentage: it uncovers the picture to its left.
int PercentBarLeftTwips(int16_t percent);

// The verify-all run: re-resolves every host entry, one per tick of Wait, counts the
// entries that were correct, fixed or failed, and rebuilds the hosts file from the results.
// While a run is in progress the hosts file holds only the header lines and a copy of the
// old database lies beside it; closing the window early writes the database back whole.
class FrmVerifyAll : public QWidget {
    Q_OBJECT

public:
    explicit FrmVerifyAll(FrmMain& frmMain);
    ~FrmVerifyAll() override;

    void Form_Load();
    void CmdBegin_Click();
    void Wait_Timer();
    void CmdExit_Click();
    // Hands the window over to the notification-area icon; a run in progress goes on.
    void CmdTray_Click();

    // True from a successful Start until the hosts file holds a whole database again.
    bool Running() const { return running_; }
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

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Form_Unload();
    void VerifyNextEntry();
    void FinishRun();
    // Closing before the finish: the hosts file gets the lines verified so far and the
    // entries not yet verified.
    void StopRun();
    // Writes LstOutput (and, for a stopped run, the entries not yet verified) as the new
    // database; false when the write failed and the old database was put back.
    bool WriteNewDatabase(bool withUnverified);
    // After a failed write of the new database: the old one goes back from its copy.
    void ReportFailedWrite(const std::string& reason);
    // The next item after the cursor that is not one of the header lines, or -1.
    int16_t NextEntryIndex() const;
    void SetPercent(int16_t percent);
    static void AddOne(QLabel* counter);

    FrmMain& frmMain_;
    HostDatabase& database_;
    bool running_ = false;
    bool unloaded_ = false;
    int percentBarLeft_ = 0;
    // Verified lines beyond what LstOutput can hold; they follow it in the file.
    std::vector<std::string> overflow_;
};

} // namespace velocitor
