#pragma once

#include "core/NetUpdateRun.h"

#include <QDialog>

#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;

namespace velocitor {

class IFileSystem;
class IFtpClient;
class IMessageBox;
class IPathMapper;
class ISignatureVerifier;

// Velocitor NetUpdate: checks the update server for a newer version and, when the user
// agrees, fetches and verifies it and arranges the swap at the next start (NetUpdateRun).
// Modal over the main window, whose FTP client it uses. While a transfer runs the window
// repaints and Return (or the close box) stops it; Go takes one run per opening.
class FrmNetUpdate : public QDialog {
    Q_OBJECT

public:
    FrmNetUpdate(NetUpdateRun::Services services, const std::string& server,
                 const std::string& programFolder, QWidget* parent = nullptr);
    ~FrmNetUpdate() override;

    void CmdBegin_Click();
    void CmdExit_Click();

    // The hidden line buffer Update.
    const std::vector<std::string>& Update() const { return run_.Update(); }

    QLabel* Image1;
    QLabel* Label1;
    QLineEdit* TxtStatus;
    QPushButton* CmdBegin;
    QPushButton* CmdExit;

public slots:
    // The close box: a transfer in progress is aborted first.
    void reject() override;

private:
    void CreateControls();
    void ConnectHandlers();
    void SetStatus(const std::string& text);

    NetUpdateRun run_;
};

} // namespace velocitor
